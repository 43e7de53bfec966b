// Numbers held compactly: the code of a number and back, the recipient list over codes (texts,
// icons, keys, duplicates, removal and the numbers that have no code), and the import window's
// result.
#include "client/common/PackedNumber.h"
#include "client/send/NumberPicks.h"
#include "client/send/RecipientListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Texts that must come back exactly as they went in, whether they have a code or not.
const QString kNumbers[] = {
    QStringLiteral("13912345678"),
    QStringLiteral("01012345678"),             // leading zero, 11 digits
    QStringLiteral("1012345678"),              // the same digits without it: another number
    QStringLiteral("010123456789"),            // a 12-digit landline
    QStringLiteral("0"),                       //
    QStringLiteral("000000000000000"),         // 15 digits, all zeros
    QStringLiteral("999999999999999"),         // the largest with a code
    QStringLiteral("1234567890123456"),        // 16 digits: no code
    QStringLiteral("1391234.678"),             // a decimal point
    QStringLiteral("+8613912345678"),          //
    QStringLiteral("１３９１２３４５６７８"),  // full-width digits
    QStringLiteral("1391234567a"),             //
    QString(),                                 // a card without a number
};

TEST(PackedNumber, TextsComeBackExactlyAndCodesTellDigitsApart) {
    QSet<quint64> codes;
    for (const QString& t : kNumbers) {
        const quint64 code = packed::pack(t);
        const bool digits = !t.isEmpty() && t.size() <= 15 &&
                            std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        EXPECT_EQ(code != 0, digits) << t.toStdString();
        if (!code) continue;
        EXPECT_EQ(packed::text(code), t);
        EXPECT_EQ(packed::text(code, QLatin1Char('K')), t + QLatin1Char('K'));
        EXPECT_EQ(packed::length(code), t.size());
        EXPECT_EQ(code & ~packed::kCodeMask, 0u) << "the holder's flag bits stay free";
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 7) << "every text with a code has a code of its own";
}

// Dense rows, and rows far apart (a list whose other rows are numbers without a code, which the
// index leaves out): every row is found through the table's growth, and a second insertion finds
// the first.
TEST(PackedNumber, RowIndexFindsEveryRowThroughGrowth) {
    for (const quint32 gap : {1u, 97u}) {
        std::vector<quint64> rows;
        packed::RowIndex index;
        const auto keyOf = [&rows](quint32 r) { return rows[r]; };
        for (int i = 0; i < 5000; ++i) {
            rows.resize(rows.size() + gap - 1, 0);
            const quint64 code = packed::pack(QString::number(13000000000LL + i * 7919LL));
            ASSERT_EQ(index.find(code, keyOf), packed::RowIndex::kNone) << gap;
            ASSERT_EQ(index.findOrInsert(code, quint32(rows.size()), keyOf), packed::RowIndex::kNone) << gap;
            rows.push_back(code);
            ASSERT_EQ(index.findOrInsert(code, quint32(rows.size()), keyOf), rows.size() - 1) << gap;
        }
        for (quint32 r = 0; r < rows.size(); ++r) {
            if (rows[r]) {
                ASSERT_EQ(index.find(rows[r], keyOf), r) << gap;
            }
        }
        EXPECT_EQ(index.size(), 5000u);
        EXPECT_EQ(index.find(packed::pack(u"13000000001"), keyOf), packed::RowIndex::kNone) << gap;
    }
}

TEST(CompactRecipientList, ItemsKeepTheirTextsIconsAndKeys) {
    RecipientListModel list;
    QList<RecipientItem> items;
    for (const QString& n : kNumbers) items.append({n, n, kIconTyped});
    items.append({QStringLiteral("13900000001"), QStringLiteral("张三"), kIconCard});
    items.append({QStringLiteral("13900000002"), QString(), kIconGridCard});        // a card with no name
    items.append({QStringLiteral("13900000003"), QStringLiteral("很多图标"), 99});  // an icon past 4 bits
    items.append({QStringLiteral("1391234.679"), QStringLiteral("李四"), kIconLandline});
    ASSERT_EQ(list.addBatch(items), items.size());
    ASSERT_EQ(list.count(), items.size());
    for (int r = 0; r < list.count(); ++r) {
        const RecipientItem it = list.item(r);
        EXPECT_EQ(it.number, items[r].number) << r;
        EXPECT_EQ(it.text, items[r].text) << r;
        EXPECT_EQ(it.icon, items[r].icon) << r;
        const QModelIndex at = list.index(r);
        EXPECT_EQ(list.data(at, Qt::DisplayRole).toString(), items[r].text) << r;
        EXPECT_EQ(list.data(at, RecipientListModel::KeyRole).toString(), items[r].number + QLatin1Char('K')) << r;
        EXPECT_EQ(list.data(at, RecipientListModel::IconRole).toInt(), items[r].icon) << r;
    }
    EXPECT_EQ(list.sendItems().size(), items.size());
    EXPECT_EQ(list.sendItems()[int(std::size(kNumbers))].key, QStringLiteral("13900000001K"));
    EXPECT_EQ(list.sendItems()[int(std::size(kNumbers))].text, QStringLiteral("张三"));
}

// The views' type-ahead finds, from every start, with and without wrapping and case, exactly
// what the model's usual search finds, over numbers with and without a code and named cards.
TEST(CompactRecipientList, TypeAheadFindsWhatTheUsualSearchFinds) {
    RecipientListModel list;
    QList<RecipientItem> items;
    for (const QString& n : kNumbers)
        if (!n.isEmpty()) items.append({n, n, kIconTyped});
    items.append({QStringLiteral("13900000001"), QStringLiteral("张三"), kIconCard});
    items.append({QStringLiteral("13900000002"), QString(), kIconGridCard});
    items.append({QStringLiteral("13900000003"), QStringLiteral("Zhao"), kIconCard});
    items.append({QStringLiteral("13900000004"), QStringLiteral("13800000000"), kIconCard});  // a name of digits
    items.append({QStringLiteral("1391234.679"), QStringLiteral("zhang"), kIconLandline});
    items.append({QStringLiteral("13812345678"), QStringLiteral("13812345678"), kIconCard});
    ASSERT_EQ(list.addBatch(items), items.size());

    const QString prefixes[] = {QString(),
                                QStringLiteral("1"),
                                QStringLiteral("13"),
                                QStringLiteral("138"),
                                QStringLiteral("0"),
                                QStringLiteral("01"),
                                QStringLiteral("0101"),
                                QStringLiteral("0000"),
                                QStringLiteral("999999999999999"),
                                QStringLiteral("1234567890123456"),  // longer than any code
                                QStringLiteral("12345678901234567"),
                                QStringLiteral("+86"),
                                QStringLiteral("张"),
                                QStringLiteral("z"),
                                QStringLiteral("Z"),
                                QStringLiteral("１"),
                                QStringLiteral("1391234"),
                                QStringLiteral("7")};
    const Qt::MatchFlags flagSets[] = {Qt::MatchStartsWith, Qt::MatchStartsWith | Qt::MatchWrap,
                                       Qt::MatchStartsWith | Qt::MatchWrap | Qt::MatchCaseSensitive};
    for (const QString& prefix : prefixes) {
        for (const Qt::MatchFlags flags : flagSets) {
            for (const int start : {0, 3, list.count() - 1}) {
                for (const int hits : {1, -1}) {
                    SCOPED_TRACE(testing::Message() << "prefix " << prefix.toStdString() << ", flags " << int(flags)
                                                    << ", from " << start << ", hits " << hits);
                    const QModelIndex from = list.index(start);
                    EXPECT_EQ(list.match(from, Qt::DisplayRole, prefix, hits, flags),
                              list.QAbstractListModel::match(from, Qt::DisplayRole, prefix, hits, flags));
                }
            }
        }
    }
}

// Every number, with a code or without, is listed once whatever text or icon it comes with,
// and "01012345678" is not "1012345678".
TEST(CompactRecipientList, EachNumberOnceWhateverItsForm) {
    RecipientListModel list;
    for (const QString& n : kNumbers) ASSERT_TRUE(list.add(n, n, kIconTyped)) << n.toStdString();
    for (const QString& n : kNumbers) {
        EXPECT_TRUE(list.contains(n)) << n.toStdString();
        EXPECT_FALSE(list.add(n, QStringLiteral("别名"), kIconCard)) << n.toStdString();
        EXPECT_FALSE(list.add(n, n, 99)) << n.toStdString();
    }
    EXPECT_FALSE(list.contains(QStringLiteral("13912345679")));
    EXPECT_FALSE(list.contains(QStringLiteral("001012345678")));
    EXPECT_EQ(list.numbers(), QStringList(std::begin(kNumbers), std::end(kNumbers)));

    // A number held apart for its icon is a duplicate of the same digits held by code.
    RecipientListModel other;
    EXPECT_TRUE(other.add(QStringLiteral("13900000009"), QStringLiteral("甲"), 99));
    EXPECT_FALSE(other.add(QStringLiteral("13900000009"), QStringLiteral("13900000009"), kIconCard));
    EXPECT_FALSE(other.queueCode(packed::pack(u"13900000009"), kIconCard));
    EXPECT_EQ(other.count(), 1);
}

// Removal renumbers the rows: what went can come back, what stayed is still a duplicate, and
// the texts follow their numbers.
TEST(CompactRecipientList, RemovalKeepsTheIndexAndTextsTrue) {
    const struct {
        const char* what;
        int size;
        QList<int> remove;
    } cases[] = {
        {"one run in the middle", 10, {3, 4, 5}},
        {"scattered rows, compacted at once", 200,
         [] {
             QList<int> rows;
             for (int r = 0; r < 200; r += 3) rows.append(r);
             return rows;
         }()},
        {"first and last", 10, {9, 0, 0}},
    };
    for (const auto& k : cases) {
        RecipientListModel list;
        QList<RecipientItem> items;
        for (int i = 0; i < k.size; ++i) {
            const QString n = i % 5 == 0 ? QStringLiteral("+86%1").arg(i) : QString::number(13800000000LL + i);
            items.append({n, i % 2 ? QStringLiteral("名%1").arg(i) : n, i % 7 == 0 ? 99 : kIconCard});
        }
        list.addBatch(items);
        list.removeRowsAt(k.remove);
        const QSet<int> gone(k.remove.begin(), k.remove.end());
        int row = 0;
        for (int i = 0; i < k.size; ++i) {
            if (gone.contains(i)) {
                EXPECT_FALSE(list.contains(items[i].number)) << k.what << " " << i;
                continue;
            }
            ASSERT_LT(row, list.count()) << k.what;
            EXPECT_EQ(list.item(row).number, items[i].number) << k.what << " " << i;
            EXPECT_EQ(list.item(row).text, items[i].text) << k.what << " " << i;
            EXPECT_EQ(list.item(row).icon, items[i].icon) << k.what << " " << i;
            EXPECT_FALSE(list.add(items[i].number, items[i].number, kIconCard)) << k.what << " " << i;
            ++row;
        }
        EXPECT_EQ(list.count(), row) << k.what;
        for (int r : gone) EXPECT_TRUE(list.add(items[r].number, items[r].text, items[r].icon)) << k.what << " " << r;
        EXPECT_EQ(list.count(), k.size) << k.what;

        list.clear();
        EXPECT_EQ(list.count(), 0);
        for (const RecipientItem& it : items) EXPECT_FALSE(list.contains(it.number)) << k.what;
    }
}

// Queued items are duplicates at once but reach the views only when published, in one insertion.
TEST(CompactRecipientList, QueuedItemsAreShownTogether) {
    RecipientListModel list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    const QString name = QStringLiteral("王五");
    EXPECT_TRUE(list.queueCode(packed::pack(u"13900000001"), kIconCard));
    EXPECT_TRUE(list.queueCode(packed::pack(u"13900000002"), kIconCard, &name));
    EXPECT_TRUE(list.queue(QStringLiteral("1391234.678"), QStringLiteral("1391234.678"), kIconCard));
    EXPECT_FALSE(list.queueCode(packed::pack(u"13900000001"), kIconTyped));
    EXPECT_TRUE(list.contains(QStringLiteral("13900000002")));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    list.publish();
    EXPECT_EQ(list.count(), 3);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(list.item(1).text, name);
    EXPECT_EQ(list.item(0).text, QStringLiteral("13900000001"));
}

// Room made a piece at a time for a list that holds many numbers, with turns between pieces:
// whatever a turn does to the list (nothing, an item added, items removed, the list emptied),
// while the entries move or while the index is placed anew, the list ends as those changes left
// it and its index finds every number it holds, and no other.
TEST(CompactRecipientList, RoomMadeWithTurnsBetweenKeepsTheListAndItsIndexTrue) {
    const int n = 200000;  // 4 pieces of entries (turns 1-4), then 4 of the index's 2^18 slots
    const auto number = [](qint64 i) { return QString::number(13000000000LL + i); };
    // kSwap: as many added as removed, so the index's size is what it was before the turn.
    enum Change { kNone, kAdd, kRemove, kClear, kSwap };
    const struct {
        Change change;
        int atTurn;
    } cases[] = {{kNone, 0}, {kAdd, 2}, {kRemove, 2}, {kClear, 2}, {kAdd, 6}, {kRemove, 6}, {kClear, 6}, {kSwap, 6}};
    for (const auto& k : cases) {
        const std::string what = std::to_string(k.change) + " at turn " + std::to_string(k.atTurn);
        RecipientListModel list;
        for (int i = 0; i < n; ++i) list.queue(number(i), number(i), kIconCard);
        list.publish();
        QStringList expected;
        for (int i = 0; i < n; ++i) expected.append(number(i));
        int turns = 0;
        list.reserve(3 * n, [&] {
            if (++turns != k.atTurn) return;
            if (k.change == kAdd) {
                list.add(number(n), number(n), kIconCard);
                expected.append(number(n));
            } else if (k.change == kRemove || k.change == kSwap) {
                list.removeRowsAt({0, 5, n - 1});
                expected.removeAt(n - 1);
                expected.removeAt(5);
                expected.removeAt(0);
                for (int i = n + 2000; k.change == kSwap && i < n + 2003; ++i) {
                    list.add(number(i), number(i), kIconCard);
                    expected.append(number(i));
                }
            } else if (k.change == kClear) {
                list.clear();
                expected.clear();
            }
        });
        EXPECT_GE(turns, k.atTurn) << what;
        // Added after the room was made, as a load does.
        for (int i = n + 1; i < n + 1000; ++i) {
            ASSERT_TRUE(list.add(number(i), number(i), kIconCard)) << what << " " << i;
            expected.append(number(i));
        }
        ASSERT_EQ(list.numbers(), expected) << what;
        for (const QString& x : expected) ASSERT_TRUE(list.contains(x)) << what << " " << x.toStdString();
        if (k.change == kRemove || k.change == kSwap) {
            EXPECT_FALSE(list.contains(number(5))) << what;
        }
        EXPECT_FALSE(list.contains(number(n + 1000))) << what;
        EXPECT_FALSE(list.add(number(n + 1), number(n + 1), kIconCard)) << what;  // listed once only
    }
}

TEST(NumberPicks, OrderNamesAndNumbersWithoutACode) {
    NumberPicks picks;
    picks.append(QStringLiteral("13900000001"));
    picks.append(QStringLiteral("01012345678"), QStringLiteral("王五"));
    picks.append(QStringLiteral("1391234.678"), QStringLiteral("李四"));
    picks.appendCode(packed::pack(u"13900000000"));
    EXPECT_EQ(picks.entries(), (CardPickEntries{{QStringLiteral("13900000001K"), QString()},
                                                {QStringLiteral("01012345678K"), QStringLiteral("王五")},
                                                {QStringLiteral("1391234.678K"), QStringLiteral("李四")},
                                                {QStringLiteral("13900000000K"), QString()}}));
    EXPECT_EQ(picks.code(2), 0u);
    EXPECT_EQ(picks.code(1), packed::pack(u"01012345678"));
}

}  // namespace
}  // namespace tavo
