#pragma once

#include "platform/sheets/Workbook.h"

#include <QString>

#include <gtest/gtest.h>

namespace tavo::test {

// The first sheet of an .xlsx file the program wrote, read back through its own reader; a file
// that does not open or read fails the test that asks.
inline sheets::SheetRows readBack(const QString& path) {
    sheets::SheetRows rows;
    QString error;
    auto book = sheets::Workbook::open(path, sheets::BookKind::Xlsx, &error);
    EXPECT_TRUE(book) << error.toStdString();
    if (book) {
        EXPECT_TRUE(book->readSheet(0, &rows, &error)) << error.toStdString();
    }
    return rows;
}

}  // namespace tavo::test
