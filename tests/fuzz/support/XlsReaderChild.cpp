#include "tests/fuzz/support/XlsReaderChild.h"

#include "platform/sheets/XlsChild.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/support/BuiltXlsReader.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace tavo::fuzz {

namespace {

// Adds `option` to the sanitizer options in the variable `name`, which the child inherits.
void addOption(const char* name, const char* option) {
    const char* now = std::getenv(name);
    const std::string value = now && *now ? std::string(now) + ":" + option : std::string(option);
    setenv(name, value.c_str(), 1);
}

}  // namespace

void useXlsReaderChild() {
    tavo::test::useBuiltXlsReader();
    // A sanitizer's report ends the child with an exit code unless it is told to abort.
    addOption("ASAN_OPTIONS", "abort_on_error=1");
    addOption("UBSAN_OPTIONS", "abort_on_error=1");
    // A kill is how the program stops its child (and how the system takes back its memory).
    sheets::XlsChild::setEndedHook([](int status) {
        if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
            fail(__FILE__, __LINE__, "the .xls reader child ended on a signal",
                 "signal " + std::to_string(WTERMSIG(status)));
    });
}

}  // namespace tavo::fuzz
