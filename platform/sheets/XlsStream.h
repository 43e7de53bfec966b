#pragma once

// What the .xls reader program sends back over its socket, and the program's reading of it.
//
// A record is a type byte, a 32-bit little-endian payload length and the payload:
//   'N' text        a sheet name (UTF-8), in the workbook's order
//   'O'             the names are all sent
//   'C' row col text a cell: row and column as 32-bit little-endian numbers, then its text
//                    (UTF-8, not empty), in ascending rows, then columns
//   'P' share       progress: a 32-bit number of millionths done
//   'S'             the sheet asked for is all sent
//   'F' kind text   a failure: a SheetError kind byte, then an English detail
// The program asks for a sheet by writing its index (32-bit little-endian); the reader
// answers with cells, then 'S' or 'F'. After opening it sends the names, then 'O' (or 'F').
//
// The stream comes from a process that reads a hostile file, so it is outside input like the
// file: the reader below bounds every record and applies SheetLimits again, and anything
// out of order or out of bounds is a damaged workbook.

#include "platform/sheets/Workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo::sheets::xlsstream {

// Writing (the reader program): records appended to `out`.
void putName(std::string* out, const QString& name);
void putNamesEnd(std::string* out);
void putCell(std::string* out, int row, int column, const QString& text);
void putProgress(std::string* out, double done);
void putSheetEnd(std::string* out);
void putFailure(std::string* out, const SheetStatus& status);
// A sheet request (the program).
std::string sheetRequest(int index);

// Reading (the program): fed the bytes as they come, in pieces of any size.
class Reader {
public:
    explicit Reader(const SheetLimits& limits);

    enum class State { More, Done, Failed };

    // What the next answer is: the names after opening, or the sheet asked for, built into
    // *rows (which must start empty).
    void expectNames();
    void expectSheet(SheetRows* rows);

    // Takes the next bytes of the stream. More: the answer is not complete; Done: it is (any
    // byte after it is damage); Failed: see status() (the reader's own failure, or damage).
    State feed(const char* data, std::size_t size);
    // The end of the stream before the answer was complete: damage.
    State endOfStream();

    State state() const { return m_state; }
    const SheetStatus& status() const { return m_status; }
    // Whether the failure is one the reader program reported (the stream is still in step),
    // not damage in the stream.
    bool reportedFailure() const { return m_reported; }
    const QStringList& names() const { return m_names; }
    // The share done that the reader last sent (0..1).
    double progress() const { return m_progress; }

private:
    State damaged(const QString& why);
    State record(char type, const char* payload, std::size_t size);
    State cell(const char* payload, std::size_t size);

    SheetLimits m_limits;
    std::size_t m_maxPayload;
    enum class Phase { Idle, Names, Sheet } m_phase = Phase::Idle;
    State m_state = State::Done;
    SheetStatus m_status;
    bool m_reported = false;
    QStringList m_names;
    SheetRows* m_rows = nullptr;
    double m_progress = 0;
    std::string m_pending;  // the part of a record received so far
    QString m_text;         // the text of the cell being read
    // The sheet being received.
    qint64 m_cells = 0;
    int m_openRow = -1;
    int m_lastColumn = -1;
};

}  // namespace tavo::sheets::xlsstream
