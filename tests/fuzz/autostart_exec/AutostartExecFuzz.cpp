// The Exec value of the autostart entry as read back from the user's config folder (UTF-8).
// Whatever program is read from it, written again and read back, is the same program, and the
// written value holds no line end that would cut the entry.

#include "client/shell/options/Autostart.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString program = tavo::DesktopExecProgram(value);
    if (program.isEmpty()) return 0;
    const QString written = tavo::DesktopExecArgument(program);
    FUZZ_CHECK(!written.contains(QLatin1Char('\n')) && !written.contains(QLatin1Char('\r')));
    FUZZ_CHECK_MSG(tavo::DesktopExecProgram(written) == program, program.toStdString());
    return 0;
}
