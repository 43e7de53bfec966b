#pragma once

// The .xls reader program (TavoXlsReader) run as a child process: started on a workbook
// whose first sector this process has looked at (it checks the rest itself before FreeXL
// opens it), under memory and CPU limits it sets itself, spoken to
// over a socket pair (xlsstream's records). A child that dies, stays silent past the wait
// while it is listened to, or sends a malformed stream is killed; the workbook then reads as
// damaged. The child is always killed and reaped before this object is gone: no zombie, no
// orphan.

#include "platform/sheets/ReadProgress.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsStreamReader.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tavo::sheets {

// Where the reader program is: beside the running executable, else in the program folder
// ($TAVOSMS_HOME), else the one a program that runs outside the program folder (a test, a
// benchmark) named with setXlsReaderProgram. Empty when none of them holds it: the
// installation is broken.
QString xlsReaderProgram();
void setXlsReaderProgram(const QString& path);

class XlsChild {
public:
    XlsChild() = default;
    ~XlsChild() { stop(); }
    XlsChild(const XlsChild&) = delete;
    XlsChild& operator=(const XlsChild&) = delete;

    // Starts the reader on the open workbook `fd` (the file this process looked at, whatever
    // its path names by now); it touches the file only after go(). False with *status
    // (NotInstalled when there is no reader to start).
    bool start(int fd, const SheetLimits& limits, SheetStatus* status);
    // Lets the reader check and open the workbook; false, and the child
    // stopped, when it cannot be told.
    bool go();
    bool running() const { return m_pid > 0; }

    // Sends a request; false (and the child stopped) when it cannot be delivered.
    bool send(const std::string& bytes);

    // Feeds the child's output to `reader` until its answer is complete. True when it is;
    // false with *status when the reader reported a failure (the child stays, in step), or
    // when it died, sent damage, the hook asked to stop, or it sent nothing for
    // SheetLimits::xlsReaderWaitMs of the time spent listening to it (the child is stopped).
    // Time spent in the hook (which may turn the event loop, open a box, ...) is not the
    // child's silence. The hook is called about every progress.intervalMs while waiting.
    bool await(xlsstream::Reader& reader, const ReadProgress& progress, SheetStatus* status);

    // Kills the child, if any, and waits for it to end.
    void stop();

    // Fuzz harnesses and tests: called with the wait status (waitpid's) of each child reaped.
    // One this object stops ends on SIGKILL, unless it had ended before. Empty: none.
    static void setEndedHook(std::function<void(int status)> hook);

private:
    bool damaged(const QString& why, SheetStatus* status);

    pid_t m_pid = -1;
    int m_socket = -1;
    int m_waitMs = 0;
    std::vector<char> m_buffer;  // what is read from the socket, kept from answer to answer
};

}  // namespace tavo::sheets
