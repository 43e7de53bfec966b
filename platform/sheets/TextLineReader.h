#pragma once

// Reading a text file line by line without holding it whole.
//
// The text is code page 936 unless it begins with a UTF-8 or UTF-16 byte-order mark. Lines
// end at CR LF, LF or CR. The pieces are those that cutting the whole text at every line end
// gives: a final line end leaves a final empty piece, and an empty file is one empty piece.

#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace tavo::sheets {

class TextLineReader {
public:
    enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };

    TextLineReader() = default;
    // Opens `path`; false with errorString() when it cannot be read.
    bool open(const QString& path);
    // The next piece; false when every piece has been given.
    bool next(QString* line);

    Encoding encoding() const { return m_encoding; }
    QString errorString() const { return m_error; }
    // False after a read error in the middle of the file (next() then stops early).
    bool ok() const { return m_error.isEmpty(); }

private:
    bool fill();  // decodes more of the file into m_buffer; false at the end

    QFile m_file;
    Encoding m_encoding = Encoding::Ansi;
    std::optional<QStringDecoder> m_decoder;  // for the Unicode encodings
    QByteArray m_ansiTail;                    // code page 936 bytes after the last line end
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_done = false;
    QString m_error;
};

}  // namespace tavo::sheets
