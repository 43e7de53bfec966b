#pragma once

// Texts a store or an .xls can hold that XML cannot take as they are (a NUL, U+FFFE, U+FFFF),
// and one that looks like the escape such a character is written as: what an export must
// write whole, for the tests of each export.

#include <QString>
#include <QStringList>

namespace tavo::test {

inline QStringList AwkwardCellTexts() {
    return {QStringView(u"abc\0def", 7).toString(),
            QStringView(u"13800138000\0"
                        u"9",
                        13)
                .toString(),
            QStringLiteral("名") + QChar(char16_t(0xFFFE)) + QStringLiteral("字") + QChar(char16_t(0xFFFF)),
            QStringLiteral("_x0041_")};
}

}  // namespace tavo::test
