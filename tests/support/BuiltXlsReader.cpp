/*
 * Points the .xls reader lookup at the TavoXlsReader in the build's program folder.
 */
#include "tests/support/BuiltXlsReader.h"

#include "platform/sheets/XlsChild.h"

namespace tavo::test {

void useBuiltXlsReader() {
    sheets::setXlsReaderProgram(QStringLiteral(TAVO_BUILT_PROGRAM_DIR "/TavoXlsReader"));
}

}  // namespace tavo::test
