#pragma once

// The .xls reader program (TavoXlsReader) run as a child process: started on a workbook
// that passed the structural check, under memory and CPU limits it sets itself, spoken to
// over a socket pair (xlsstream's records). A child that dies, overruns the wait for an
// answer or sends a malformed stream is killed; the workbook then reads as damaged. The
// child is always killed and reaped before this object is gone: no zombie, no orphan.

#include "platform/sheets/ReadProgress.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsStream.h"

#include <QString>

#include <string>

#include <sys/types.h>

namespace tavo::sheets {

// Where the reader program is: beside the running executable, else in the program folder
// ($TAVOSMS_HOME), else where this build lays out its program folder. Empty when none of
// them holds it.
QString xlsReaderProgram();

class XlsChild {
public:
    XlsChild() = default;
    ~XlsChild() { stop(); }
    XlsChild(const XlsChild&) = delete;
    XlsChild& operator=(const XlsChild&) = delete;

    // Starts the reader on the open workbook `fd` (the file the check passed, whatever its
    // path names by now); false with *status.
    bool start(int fd, const SheetLimits& limits, SheetStatus* status);
    bool running() const { return m_pid > 0; }

    // Sends a request; false (and the child stopped) when it cannot be delivered.
    bool send(const std::string& bytes);

    // Feeds the child's output to `reader` until its answer is complete. True when it is;
    // false with *status when the reader reported a failure (the child stays, in step), or
    // when it died, overran the wait, sent damage or the hook asked to stop (the child is
    // stopped). The hook is called about every progress.intervalMs while waiting.
    bool await(xlsstream::Reader& reader, const ReadProgress& progress, SheetStatus* status);

    // Kills the child, if any, and waits for it to end.
    void stop();

private:
    bool damaged(const QString& why, SheetStatus* status);

    pid_t m_pid = -1;
    int m_socket = -1;
    int m_waitMs = 0;
};

}  // namespace tavo::sheets
