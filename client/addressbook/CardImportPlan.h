#pragma once

// What a card import does, worked out before anything is written: which preview rows become
// new cards, which known cards are linked into the directory, and how many rows fail.
// No Qt beyond containers and texts, no store: the caller applies the plan and saves it.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

#include <functional>

namespace tavo {

// The preview's columns after "序号", in order; also the captions the import matches.
inline const QStringList kImportCaptions = {QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("性别"),
                                            QStringLiteral("生日"),     QStringLiteral("状态"), QStringLiteral("备注")};
enum ImportColumn { ImportNumber = 0, ImportName, ImportSex, ImportBirthday, ImportState, ImportNote, ImportColumns };

// A birthday text as a date: "yyyy-M-d" or "yyyy/M/d", optionally followed by a time of day
// (as the workbook readers give date cells); an invalid date for anything else.
QDate ImportedDate(const QString& text);
// "订阅", "退订", "无效" as 0, 1, 2, and so are the stored numbers "0", "1", "2" (what the
// card export writes); any other text 0.
int ImportedState(const QString& text);
// A number a text-file line gives: 11 digits beginning with "1" once blanks around are gone.
bool IsImportTextNumber(QStringView trimmedLine);

// The values a preview row gives a new card: one per ImportColumn (texts untrimmed; the sex
// "男", "女" or empty; the birthday a QDate or null; the state 0, 1 or 2). A shorter row reads
// as empty texts.
QVariantList ImportedCard(const QStringList& row);

struct CardImportPlan {
    // The preview rows that become new cards, in order (ImportedCard gives their values): the
    // rows stay where they are, so a large file is not held twice.
    QList<qsizetype> cards;
    // The rows whose numbers are linked into the directory: every new card's and each known
    // card's not there yet.
    QList<qsizetype> links;
    // The rows of known cards linked here that had been in no directory: their root link goes.
    QList<qsizetype> unrooted;
    int successes = 0;
    int failures = 0;      // every other preview row: empty, invalid, duplicate or linked already
    bool stopped = false;  // turn answered false: the plan is unfinished and not to be applied
};

// What the store says of a row's number (any other bits are ignored).
enum CardNumberFlags : quint8 { NumberKnown = 1, NumberLinked = 2, NumberRooted = 4 };

// rows: how many preview rows; number(i): row i's number text; code(i): the 64-bit code of
// those digits (client/common/PackedNumber.h) when the row holds it so, else 0 (the text is
// then read); flags[i]: the store's answer for row i's number. Repeats are found by the
// numbers' codes, and by their texts only for a number that has none. turn, when given, is
// called after every turnEvery rows (the caller's turn of its event loop); false from it stops
// the plan there (stopped).
inline constexpr qsizetype kPlanTurnRows = 8192;
CardImportPlan PlanCardImport(qsizetype rows, const std::function<QString(qsizetype)>& number,
                              const std::function<quint64(qsizetype)>& code, const quint8* flags,
                              const std::function<bool()>& turn = {}, qsizetype turnEvery = kPlanTurnRows);

}  // namespace tavo
