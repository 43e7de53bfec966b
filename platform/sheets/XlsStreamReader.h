#pragma once

// The program's reading of the stream its .xls reader program sends (XlsStream.h).
//
// The stream comes from a process that reads a hostile file, so it is outside input like the
// file: the reader below bounds every record and applies SheetLimits again, and anything out
// of order or out of bounds is a damaged workbook.

#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsStream.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>

namespace tavo::sheets {

// The failure of an .xls file that is not a workbook or a damaged one; `why` (English, may be
// empty) says what was wrong.
SheetStatus xlsDamaged(const QString& why);

namespace xlsstream {

class Reader {
public:
    explicit Reader(const SheetLimits& limits);

    enum class State { More, Done, Failed };

    // What the next answer is: the names after opening (no more than `maxNames`, the sheets
    // the structural check counted), or the sheet asked for, built into *rows (which must
    // start empty).
    void expectNames(int maxNames);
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
    // What the names hold, counted as SheetLimits::maxBookChars counts.
    qint64 namesHeldChars() const { return m_namesHeld; }
    // The share done that the reader last sent (0..1).
    double progress() const { return m_progress; }

private:
    State damaged(const QString& why);
    State tooLarge();
    State record(Record type, const char* payload, std::size_t size);
    State cells(const char* payload, std::size_t size);
    State sheetSize(const char* payload, std::size_t size);

    SheetLimits m_limits;
    std::size_t m_maxPayload;
    enum class Phase { Idle, Names, Sheet } m_phase = Phase::Idle;
    State m_state = State::Done;
    SheetStatus m_status;
    bool m_reported = false;
    QStringList m_names;
    int m_maxNames = 0;
    qint64 m_namesHeld = 0;
    SheetRows* m_rows = nullptr;
    double m_progress = 0;
    std::string m_pending;  // the part of a record received so far
    // The sheet being received.
    qint64 m_cells = 0;
    int m_openRow = -1;
    int m_lastColumn = -1;
    bool m_sized = false;
};

}  // namespace xlsstream
}  // namespace tavo::sheets
