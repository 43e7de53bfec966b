#pragma once

// Reading a text file line by line without holding it whole.
//
// The text is code page 936 unless it begins with a UTF-8 or UTF-16 byte-order mark, or its
// start holds zero bytes every other byte (UTF-16 without a mark, its order told by which
// bytes are zero). Lines
// end at CR LF, LF or CR. The pieces are those that cutting the whole text at every line end
// gives: a final line end leaves a final empty piece, and an empty file is one empty piece.
//
// The file is the user's pick, so a line is bounded: a line longer than maxLineBytes bytes of
// the file is given as its first maxLineBytes bytes (cut at a character boundary) with
// lastLineTooLong() true, and the rest of it is passed over without being held. The work is
// linear in the file however long its lines, and a progress hook (setProgress) is called on
// time inside a long next(), not only between lines, so a window can turn its event loop and
// cancel.

#include "platform/sheets/ReadProgress.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>

namespace tavo::sheets {

class TextLineReader {
public:
    enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };
    static constexpr qsizetype kDefaultMaxLineBytes = 64 * 1024;

    explicit TextLineReader(qsizetype maxLineBytes = kDefaultMaxLineBytes);
    // Opens `path`; false with errorString() when it cannot be read or is not a regular file
    // (a FIFO, a device or a folder is refused at once, never waited on).
    bool open(const QString& path);
    // The next piece; false when every piece has been given, after a read error, or when the
    // progress hook cancelled.
    bool next(QString* line);

    // Whether the piece just given was cut at maxLineBytes (the rest of that line skipped).
    bool lastLineTooLong() const { return m_lastTooLong; }
    // How many pieces so far were cut.
    qint64 tooLongLines() const { return m_tooLongLines; }
    qsizetype maxLineBytes() const { return m_maxLineBytes; }

    // The hook is given the share of the file read; returning false cancels.
    void setProgress(const ReadProgress& progress) { m_progress = progress; }
    bool cancelled() const { return m_cancelled; }
    qint64 bytesRead() const { return m_read; }
    qint64 fileSize() const { return m_size; }

    Encoding encoding() const { return m_encoding; }
    QString errorString() const { return m_error; }
    // False after a read error in the middle of the file (next() then stops early).
    bool ok() const { return m_error.isEmpty(); }

private:
    bool fill();                              // reads one more chunk; false at the end
    qsizetype findEnd(qsizetype from) const;  // the next CR or LF unit at or after `from`, or -1
    bool isCr(qsizetype at) const {
        const char* b = m_buffer.constData() + at;
        if (m_unit == 1) return b[0] == '\r';
        return m_encoding == Encoding::Utf16LE ? (b[0] == '\r' && b[1] == 0) : (b[0] == 0 && b[1] == '\r');
    }
    bool isLf(qsizetype at) const {
        const char* b = m_buffer.constData() + at;
        if (m_unit == 1) return b[0] == '\n';
        return m_encoding == Encoding::Utf16LE ? (b[0] == '\n' && b[1] == 0) : (b[0] == 0 && b[1] == '\n');
    }
    qsizetype cutPoint(qsizetype from, qsizetype bytes) const;  // <= bytes, at a character boundary
    void decode(qsizetype from, qsizetype bytes, QString* out) const;
    bool tick();

    // Where the next byte `ch` lies in m_buffer, remembered between lines so a file that never
    // holds it is searched once per chunk, not once per line.
    struct NextByte {
        qsizetype from = 0;  // none of it in [from, at)
        qsizetype at = 0;    // its position, or `to` when there is none up to `to`
        qsizetype to = 0;
        qsizetype find(const QByteArray& buffer, qsizetype start, char ch);
        void shift(qsizetype by);
    };

    QFile m_file;
    mutable NextByte m_nextCr;
    mutable NextByte m_nextLf;
    qsizetype m_maxLineBytes;
    Encoding m_encoding = Encoding::Ansi;
    int m_unit = 1;           // bytes of a code unit
    QByteArray m_buffer;      // read, not yet given
    qsizetype m_pos = 0;      // start of the current line in m_buffer
    qsizetype m_scan = 0;     // where the search for its end goes on
    bool m_overlong = false;  // the current line passed the cap; m_cut holds its start
    QString m_cut;
    bool m_lastTooLong = false;
    qint64 m_tooLongLines = 0;
    bool m_eof = false;
    bool m_done = false;
    bool m_cancelled = false;
    qint64 m_read = 0;
    qint64 m_size = 0;
    ReadProgress m_progress;
    std::chrono::steady_clock::time_point m_lastTick;
    QString m_error;
};

}  // namespace tavo::sheets
