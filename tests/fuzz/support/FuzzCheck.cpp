/*
 * Keeps the name of the replayed input in one shared string and, on a broken property, prints
 * location, detail and that name to stderr, then aborts.
 */
#include "tests/fuzz/support/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace tavo::fuzz {

namespace {
// A function-local static exists from its first call, whatever the order of static initialisation.
std::string& currentInput() {
    static std::string name;
    return name;
}
}  // namespace

void setCurrentInput(const std::string& name) {
    currentInput() = name;
}

const std::string& currentInputName() {
    return currentInput();
}

void fail(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "property broken at %s:%d: %s\n", file, line, condition);
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
    if (!currentInput().empty()) std::fprintf(stderr, "  input: %s\n", currentInput().c_str());
    // abort() does not flush stdio streams, so the report is flushed first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace tavo::fuzz
