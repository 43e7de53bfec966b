#pragma once

// Property checks of the fuzz harnesses. A failed check prints where and what (and, in a
// replay, which seed) and aborts, so libFuzzer records the input as a crash and a replay
// under ctest fails.

#include <string>

namespace tavo::fuzz {

[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& detail);

// The replay program names the seed it is running, so a failure says which one broke.
void setCurrentInput(const std::string& name);
// That name (empty under libFuzzer): a harness may hold a named seed to what its name promises.
const std::string& currentInputName();

}  // namespace tavo::fuzz

#define FUZZ_CHECK(cond)                                                           \
    do {                                                                           \
        if (!(cond)) ::tavo::fuzz::fail(__FILE__, __LINE__, #cond, std::string()); \
    } while (0)

// detail: anything that converts to std::string, evaluated only on failure.
#define FUZZ_CHECK_MSG(cond, detail)                                                     \
    do {                                                                                 \
        if (!(cond)) ::tavo::fuzz::fail(__FILE__, __LINE__, #cond, std::string(detail)); \
    } while (0)
