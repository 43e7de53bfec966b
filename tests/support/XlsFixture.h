#pragma once

// .xls fixtures made when a test or benchmark runs (by tests/support/make_xls.py, with
// python3-xlwt), so no binary workbook is kept in the repository.

#include <QJsonArray>
#include <QString>

namespace tavo::test {

// Writes `sheets` (the "sheets" array of make_xls.py's spec) to the .xls file `path`.
// False with *error when the script failed.
bool makeXls(const QString& path, const QJsonArray& sheets, QString* error = nullptr);

}  // namespace tavo::test
