#pragma once

// Tests, benchmarks and fuzz harnesses run outside the program folder, so the program's own
// search does not find the .xls reader program: they run the one this build laid out.

namespace tavo::test {

void useBuiltXlsReader();

}  // namespace tavo::test
