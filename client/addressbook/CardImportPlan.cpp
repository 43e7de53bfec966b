#include "client/addressbook/CardImportPlan.h"

#include "client/common/PackedNumber.h"

#include <QSet>

#include <vector>

namespace tavo {

namespace {

bool allDigits(QStringView text) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

namespace {

// Reads `min`..`max` digits at `at` into *value; false when fewer than `min` are there.
bool digits(QStringView t, qsizetype& at, int min, int max, int* value) {
    int n = 0, v = 0;
    while (n < max && at < t.size() && t[at] >= QLatin1Char('0') && t[at] <= QLatin1Char('9')) {
        v = v * 10 + (t[at].unicode() - u'0');
        ++at;
        ++n;
    }
    *value = v;
    return n >= min;
}

bool dateSeparator(QStringView t, qsizetype& at) {
    if (at < t.size() && (t[at] == QLatin1Char('-') || t[at] == QLatin1Char('/'))) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

QDate ImportedDate(const QString& text) {
    // "yyyy-M-d" or "yyyy/M/d" (either separator in either place), then optionally a space or
    // "T" and "H:mm" or "H:mm:ss", blanks around; parsed by hand, as every imported row asks.
    const QStringView t = QStringView(text).trimmed();
    qsizetype at = 0;
    int year = 0, month = 0, day = 0, unused = 0;
    if (!digits(t, at, 4, 4, &year) || !dateSeparator(t, at) || !digits(t, at, 1, 2, &month) || !dateSeparator(t, at) ||
        !digits(t, at, 1, 2, &day))
        return {};
    if (at < t.size()) {
        if (t[at] != QLatin1Char(' ') && t[at] != QLatin1Char('T')) return {};
        ++at;
        if (!digits(t, at, 1, 2, &unused) || at >= t.size() || t[at] != QLatin1Char(':')) return {};
        ++at;
        if (!digits(t, at, 2, 2, &unused)) return {};
        if (at < t.size()) {
            if (t[at] != QLatin1Char(':')) return {};
            ++at;
            if (!digits(t, at, 2, 2, &unused)) return {};
        }
        if (at != t.size()) return {};
    }
    return QDate(year, month, day);
}

int ImportedState(const QString& text) {
    // The export writes the stored number, so a file written by it reads back as it was.
    if (text == u"退订" || text == u"1") return 1;
    if (text == u"无效" || text == u"2") return 2;
    return 0;  // "订阅", "0" and anything else
}

bool IsImportTextNumber(QStringView trimmedLine) {
    return trimmedLine.size() == 11 && trimmedLine.at(0) == QLatin1Char('1') && allDigits(trimmedLine);
}

QVariantList ImportedCard(const QStringList& row) {
    auto cell = [&row](int column) { return column < row.size() ? row.at(column) : QString(); };
    const QString sex = cell(ImportSex);
    const QDate birthday = ImportedDate(cell(ImportBirthday));
    QVariantList card(ImportColumns);
    card[ImportNumber] = cell(ImportNumber);
    card[ImportName] = cell(ImportName);
    card[ImportSex] = sex == u"男" || sex == u"女" ? sex : QString();
    card[ImportBirthday] = birthday.isValid() ? QVariant(birthday) : QVariant();
    card[ImportState] = ImportedState(cell(ImportState));
    card[ImportNote] = cell(ImportNote);
    return card;
}

CardImportPlan PlanCardImport(qsizetype rows, const std::function<QString(qsizetype)>& number,
                              const std::function<quint64(qsizetype)>& code, const quint8* flags,
                              const std::function<bool()>& turn, qsizetype turnEvery) {
    CardImportPlan plan;
    // The numbers this import links (new cards and known ones): a repeat of one is a duplicate.
    // Rows are indexed by their number's code; a number without one (not 1 to 15 digits) is
    // kept aside by its text.
    std::vector<quint64> codes(static_cast<size_t>(std::max<qsizetype>(rows, 0)));
    packed::RowIndex added;
    const auto keyOf = [&codes](quint32 row) { return codes[row]; };
    added.reserve(static_cast<size_t>(rows), keyOf);
    QSet<QString> addedTexts;
    plan.links.reserve(rows);
    turnEvery = std::max<qsizetype>(turnEvery, 1);
    for (qsizetype i = 0; i < rows; ++i) {
        if (turn && i > 0 && i % turnEvery == 0 && !turn()) {
            plan.stopped = true;
            return plan;
        }
        quint64 c = code(i);
        QString phone;
        if (c == 0) {
            phone = number(i);
            if (phone.isEmpty()) continue;
            c = packed::pack(phone);
        }
        codes[static_cast<size_t>(i)] = c;
        const auto isRepeat = [&] {
            if (c != 0) return added.findOrInsert(c, quint32(i), keyOf) != packed::RowIndex::kNone;
            if (addedTexts.contains(phone)) return true;
            addedTexts.insert(phone);
            return false;
        };
        const quint8 f = flags[i];
        if (f & NumberKnown) {
            // A known card keeps its fields and gains the link, unless it has it already.
            if (f & NumberLinked) continue;
            if (isRepeat()) continue;
            plan.links.append(i);
            if (f & NumberRooted) plan.unrooted.append(i);
            ++plan.successes;
            continue;
        }
        // Only the text file asks for a leading "1"; a workbook number needs 11 digits.
        if (c == 0 || packed::length(c) != 11) continue;
        if (isRepeat()) continue;
        plan.cards.append(i);
        plan.links.append(i);
        ++plan.successes;
    }
    plan.failures = static_cast<int>(rows) - plan.successes;
    return plan;
}

}  // namespace tavo
