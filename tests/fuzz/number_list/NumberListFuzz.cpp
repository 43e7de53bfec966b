// Numbers held compactly, against plain lists of texts doing the same work. The bytes are a
// series of operations on a recipient list, a preview and a result list; each number is a few
// characters from an alphabet of digits and the characters that make a number lose its code
// (a point, a plus, a letter, a full-width digit), so numbers with and without codes, leading
// zeros and duplicates mix.
//   - every number with a code gives its text back, and texts with codes differ by code;
//   - the recipient list agrees with a plain list after every addition, removal and clearing:
//     the same items in the same order, and the same answer to "is it listed";
//   - the preview and the result give back every row as it was added.

#include "client/common/PackedNumber.h"
#include "client/send/NumberPicks.h"
#include "client/send/NumberPreviewModel.h"
#include "client/send/RecipientListModel.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <QCoreApplication>

#include <cstdint>
#include <vector>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

QString takeNumber(FuzzInput& in) {
    static const char16_t alphabet[] = u"0123456789000111.+a\uFF11";
    const int n = in.takeInt(0, 18);
    QString t;
    for (int i = 0; i < n; ++i) t += QChar(alphabet[in.takeInt(0, int(std::size(alphabet)) - 2)]);
    return t;
}

struct Plain {
    std::vector<RecipientItem> items;
    int find(const QString& number) const {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].number == number) return int(i);
        return -1;
    }
};

void sameList(const RecipientListModel& list, const Plain& plain) {
    FUZZ_CHECK(list.count() == int(plain.items.size()));
    for (int r = 0; r < list.count(); ++r) {
        const RecipientItem it = list.item(r);
        const RecipientItem& p = plain.items[size_t(r)];
        FUZZ_CHECK_MSG(it.number == p.number && it.text == p.text && it.icon == p.icon, p.number.toStdString());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    RecipientListModel list;
    Plain plain;
    NumberPreviewModel preview;
    std::vector<std::pair<QString, QString>> previewPlain;
    NumberPicks picks;
    std::vector<QString> picksPlain;
    int ops = 0;
    while (in.remaining() > 0 && ++ops < 400) {
        switch (in.takeInt(0, 5)) {
            case 0:
            case 1: {  // one item, or a few queued and shown together
                const int n = in.takeInt(1, 4);
                for (int k = 0; k < n; ++k) {
                    const QString number = takeNumber(in);
                    const int textKind = in.takeInt(0, 2);
                    const QString text = textKind == 0 ? number : textKind == 1 ? QStringLiteral("名") : QString();
                    const int icon = in.takeBool() ? kIconCard : 99;
                    const bool listed = plain.find(number) >= 0;
                    FUZZ_CHECK_MSG(list.contains(number) == listed, number.toStdString());
                    FUZZ_CHECK_MSG(list.queue(number, text, icon) == !listed, number.toStdString());
                    if (!listed) plain.items.push_back({number, text, icon});
                    if (const quint64 code = packed::pack(number)) {
                        FUZZ_CHECK(packed::text(code) == number);
                        FUZZ_CHECK(!list.queueCode(code, kIconCard));
                    }
                }
                list.publish();
                break;
            }
            case 2: {  // rows removed
                QList<int> rows;
                const int n = in.takeInt(0, 6);
                for (int k = 0; k < n; ++k) rows.append(in.takeInt(-1, int(plain.items.size())));
                list.removeRowsAt(rows);
                std::vector<bool> drop(plain.items.size(), false);
                for (int r : rows)
                    if (r >= 0 && r < int(plain.items.size())) drop[size_t(r)] = true;
                std::vector<RecipientItem> kept;
                for (size_t i = 0; i < plain.items.size(); ++i)
                    if (!drop[i]) kept.push_back(plain.items[i]);
                plain.items = std::move(kept);
                break;
            }
            case 3:
                if (in.takeInt(0, 3) == 0) {
                    list.clear();
                    plain.items.clear();
                }
                break;
            case 4: {  // a preview row and a result entry
                const QString number = takeNumber(in);
                const QString name = in.takeBool() ? QStringLiteral("姓名") : QString();
                if (in.takeInt(0, 4) == 0) {
                    preview.addBlank();
                    previewPlain.emplace_back(QString(), QStringLiteral("\x01"));
                } else {
                    preview.addRow(number, name);
                    previewPlain.emplace_back(number, name);
                }
                picks.append(number, name);
                picksPlain.push_back(number + QLatin1Char('K') + name);
                break;
            }
            default: {
                // Two numbers that differ: their codes differ too, when both have one.
                const QString a = takeNumber(in), b = takeNumber(in);
                const quint64 ca = packed::pack(a), cb = packed::pack(b);
                if (ca && cb) FUZZ_CHECK((ca == cb) == (a == b));
                break;
            }
        }
        sameList(list, plain);
    }
    preview.publish();
    FUZZ_CHECK(preview.count() == int(previewPlain.size()));
    for (int i = 0; i < preview.count(); ++i) {
        const bool blank = previewPlain[size_t(i)].second == QStringLiteral("\x01");
        FUZZ_CHECK(preview.isBlank(i) == blank);
        if (blank) continue;
        FUZZ_CHECK(preview.number(i) == previewPlain[size_t(i)].first);
        FUZZ_CHECK(preview.name(i) == previewPlain[size_t(i)].second);
    }
    FUZZ_CHECK(picks.size() == qsizetype(picksPlain.size()));
    for (qsizetype i = 0; i < picks.size(); ++i) FUZZ_CHECK(picks.key(i) + picks.name(i) == picksPlain[size_t(i)]);
    return 0;
}
