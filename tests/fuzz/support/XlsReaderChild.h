#pragma once

// The .xls reader child as the harnesses run it: the one this build laid out, whose death by a
// signal is a finding (the harness fails). The child reads what the harness made of the input
// in a process of its own, so a fault there would otherwise show only on its stderr while the
// harness reads a damaged workbook and goes on. A sanitizer's report in the child (in a build
// with them) is made to end it by a signal too.

namespace tavo::fuzz {

// Once, before the first workbook is opened.
void useXlsReaderChild();

}  // namespace tavo::fuzz
