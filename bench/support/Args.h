#pragma once
// A benchmark's named number on its command line: "--cards 100000".

#include <cstdlib>
#include <cstring>

namespace tavo::bench {

inline long namedArg(int argc, char** argv, const char* name, long fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atol(argv[i + 1]);
    return fallback;
}

}  // namespace tavo::bench
