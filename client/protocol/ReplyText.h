#pragma once

// A service reply's code page 936 bytes read a piece at a time: a word looked for in them, and
// their text decoded as they come.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

namespace tavo {

// Whether the text of the bytes holds `word` (ASCII, no character below 0x40), decoding only
// when the word's bytes are there at all.
bool AnsiReplyContains(const QByteArray& bytes, QLatin1StringView word);

// The text of a reply's bytes decoded as they come, as fromAnsi decodes them whole: beside the
// text only the bytes after the last byte below 0x40 are held (a run of two-byte characters
// not yet known to be whole), so a page is never held as bytes and as text at once.
class AnsiReplyText {
public:
    // maxBytes: the most bytes the reply can have. A long text takes room for that many
    // characters at once (memory is only used as it is written) and gives back what it did not
    // use, so it is never copied to a larger block while it grows.
    explicit AnsiReplyText(qsizetype maxBytes = 0) : m_maxBytes(maxBytes) {}
    void feed(const char* data, qsizetype size);
    // Bytes fed so far.
    qint64 fed() const { return m_fed; }
    // The text of every byte fed; the object is empty afterwards.
    QString take();

private:
    void decodeRun(qsizetype end);

    qsizetype m_maxBytes;
    qint64 m_fed = 0;
    QByteArray m_run;  // bytes not yet decoded
    QString m_text;
};

}  // namespace tavo
