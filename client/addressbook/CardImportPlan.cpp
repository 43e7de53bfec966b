#include "client/addressbook/CardImportPlan.h"

#include <QRegularExpression>

namespace tavo {

namespace {

bool allDigits(const QString& text) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

QDate ImportedDate(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2})?)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

int ImportedState(const QString& text) {
    // The export writes the stored number, so a file written by it reads back as it was.
    if (text == u"退订" || text == u"1") return 1;
    if (text == u"无效" || text == u"2") return 2;
    return 0;  // "订阅", "0" and anything else
}

bool IsImportTextNumber(const QString& trimmedLine) {
    return trimmedLine.size() == 11 && trimmedLine.at(0) == QLatin1Char('1') && allDigits(trimmedLine);
}

CardImportPlan PlanCardImport(const QList<QStringList>& rows, QSet<QString> known, QSet<QString> linked,
                              const QSet<QString>& rooted) {
    CardImportPlan plan;
    for (const QStringList& row : rows) {
        auto cell = [&row](int column) { return column < row.size() ? row.at(column) : QString(); };
        const QString phone = cell(ImportNumber);
        if (phone.isEmpty()) continue;
        if (known.contains(phone)) {
            // A known card keeps its fields and gains the link, unless it has it already.
            if (linked.contains(phone)) continue;
            linked.insert(phone);
            plan.links.append(phone);
            if (rooted.contains(phone)) plan.unrooted.append(phone);
            ++plan.successes;
            continue;
        }
        // Only the text file asks for a leading "1"; a workbook number needs 11 digits.
        if (phone.size() != 11 || !allDigits(phone)) continue;
        const QString sex = cell(ImportSex);
        const QDate birthday = ImportedDate(cell(ImportBirthday));
        QVariantList card(ImportColumns);
        card[ImportNumber] = phone;
        card[ImportName] = cell(ImportName);
        card[ImportSex] = sex == u"男" || sex == u"女" ? sex : QString();
        card[ImportBirthday] = birthday.isValid() ? QVariant(birthday) : QVariant();
        card[ImportState] = ImportedState(cell(ImportState));
        card[ImportNote] = cell(ImportNote);
        plan.cards.append(card);
        known.insert(phone);
        linked.insert(phone);
        plan.links.append(phone);
        ++plan.successes;
    }
    plan.failures = static_cast<int>(rows.size()) - plan.successes;
    return plan;
}

}  // namespace tavo
