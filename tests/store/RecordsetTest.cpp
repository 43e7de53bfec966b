/*
 * Exercises the in-memory Recordset: typed fields and conversion on write, cursor navigation with
 * BOF and EOF ends, filter predicates, sorting that ignores the default locale, forward finds,
 * clones sharing one row store, row states for pending changes, and date-text parsing. Most tests
 * start from the five-row people() fixture and read results through ids(), which walks the cursor
 * from the first visible row to EOF, so each list follows the current filter and sort. Clones see
 * one another's edits, additions and deletions but keep their own filter, sort and cursor.
 */
#include "platform/store/Recordset.h"
#include "platform/store/RowStore.h"

#include <gtest/gtest.h>
#include <QLocale>

using namespace tavo;

namespace {

// Five rows cover every field type: null birthdays in rows 2 and 5, a null score in row 3, Chinese
// names for the sort, and row 5 whose name and phone hold quotes, percent, star and bracket so
// filters can show they match literally.
Recordset people() {
    Recordset rs({{"ID", FieldType::Integer, 0},
                  {"Name", FieldType::Text, 50},
                  {"CellPhone", FieldType::Text, 20},
                  {"State", FieldType::Integer, 0},
                  {"Birthday", FieldType::DateTime, 0},
                  {"Score", FieldType::Double, 0},
                  {"Vip", FieldType::Boolean, 0}});
    rs.appendRow({1, QStringLiteral("张三"), "13800000001", 0, QDate(1990, 5, 1), 1.5, true});
    rs.appendRow({2, QStringLiteral("李四"), "13800000002", 1, QVariant(), 2.5, false});
    rs.appendRow({3, QStringLiteral("王五"), "13900000003", 0, QDate(1985, 12, 31), QVariant(), false});
    rs.appendRow({4, QStringLiteral("阿Q"), "13700000004", 2, QDate(2000, 1, 1), 0.0, true});
    rs.appendRow({5, QStringLiteral("' Or ''='"), "%*]", 0, QVariant(), 3.0, false});
    return rs;
}

// Moves the cursor of the recordset passed in, so callers find it at EOF afterwards.
QList<qint64> ids(Recordset& rs) {
    QList<qint64> out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) out.append(rs.integer(u"ID"));
    return out;
}

}  // namespace

TEST(Recordset, FieldsValuesNullsAndConversions) {
    Recordset rs = people();
    EXPECT_EQ(rs.fieldCount(), 7);
    EXPECT_EQ(rs.fieldIndex(u"cellphone"), 2);  // names ignore case
    EXPECT_EQ(rs.fieldIndex(u"Nope"), -1);
    EXPECT_EQ(rs.field(1).size, 50);
    EXPECT_EQ(rs.recordCount(), 5);
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.text(u"Name"), QStringLiteral("张三"));
    // A DateTime field given a QDate reads back as that date at midnight; lines reading by index
    // use 5 for Score and 6 for Vip.
    EXPECT_EQ(rs.dateTime(u"Birthday"), QDateTime(QDate(1990, 5, 1), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(rs.real(5), 1.5);
    EXPECT_TRUE(rs.boolean(6));
    rs.moveNext();
    // Row 2 was stored with QVariant() for Birthday: isNull, an invalid value and an empty text
    // all describe that null.
    EXPECT_TRUE(rs.isNull(u"Birthday"));
    EXPECT_FALSE(rs.value(u"Birthday").isValid());
    EXPECT_TRUE(rs.text(u"Birthday").isEmpty());

    // Writes convert to the field's type; a value that does not convert changes nothing.
    EXPECT_TRUE(rs.setValue(u"State", QStringLiteral("1")));
    // The text "1" is stored as a LongLong for the Integer field rather than kept as a string, and
    // the edit marks the row Modified.
    EXPECT_EQ(rs.value(u"State").typeId(), QMetaType::LongLong);
    EXPECT_EQ(rs.integer(u"State"), 1);
    EXPECT_EQ(rs.rowState(), RowState::Modified);
    // The refused write returns false and keeps 1, the value before it.
    EXPECT_FALSE(rs.setValue(u"State", QStringLiteral("abc")));
    EXPECT_EQ(rs.integer(u"State"), 1);
    EXPECT_TRUE(rs.setValue(u"Birthday", QStringLiteral("2021-03-04 05:06")));
    EXPECT_EQ(rs.dateTime(u"Birthday"), QDateTime(QDate(2021, 3, 4), QTime(5, 6)));
    // A slash form without a time gives midnight, while the dotted day-first form is refused.
    EXPECT_TRUE(rs.setValue(u"Birthday", QStringLiteral("2021/3/4")));
    EXPECT_EQ(rs.dateTime(u"Birthday"), QDateTime(QDate(2021, 3, 4), QTime(0, 0)));
    EXPECT_FALSE(rs.setValue(u"Birthday", QStringLiteral("04.03.2021")));
    EXPECT_TRUE(rs.setValue(u"Vip", QStringLiteral("True")));
    EXPECT_TRUE(rs.boolean(6));
    EXPECT_TRUE(rs.setNull(1));
    EXPECT_TRUE(rs.isNull(1));
    // originalValue keeps the field as it was before this row's edits, so the name now set to null
    // still shows its stored text there.
    EXPECT_EQ(rs.originalValue(1).toString(), QStringLiteral("李四"));

    // A failed write to an unchanged row leaves it unchanged.
    rs.moveNext();
    // Row 3 has no edits, and the rejected write must not move it to Modified.
    EXPECT_FALSE(rs.setValue(u"ID", QStringLiteral("x")));
    EXPECT_EQ(rs.rowState(), RowState::Unchanged);
}

TEST(Recordset, NavigationEndsAndPositions) {
    Recordset empty({{"A", FieldType::Integer, 0}});
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_EQ(empty.absolutePosition(), 0);
    empty.moveNext();
    empty.movePrevious();
    // An empty recordset is at both BOF and EOF with position 0, and moving either way keeps it
    // there.
    EXPECT_TRUE(empty.eof() && empty.bof());

    Recordset rs = people();
    EXPECT_FALSE(rs.bof());
    // absolutePosition counts from 1 and reads 0 once the cursor is at EOF.
    EXPECT_EQ(rs.absolutePosition(), 1);
    rs.moveLast();
    EXPECT_EQ(rs.integer(u"ID"), 5);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), 0);
    rs.movePrevious();
    EXPECT_EQ(rs.integer(u"ID"), 5);
    rs.moveFirst();
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    rs.setAbsolutePosition(3);
    EXPECT_EQ(rs.integer(u"ID"), 3);
    // bookmark gives the current row's RowId; moveTo returns to it after other moves.
    const RowId mark = rs.bookmark();
    rs.moveFirst();
    EXPECT_TRUE(rs.moveTo(mark));
    EXPECT_EQ(rs.integer(u"ID"), 3);
    // textAt, valueAt and isNullAt take a zero-based row and field index, so row 3 is ID 4 and row
    // 1, field 4 is the null Birthday of ID 2.
    EXPECT_EQ(rs.textAt(3, 1), QStringLiteral("阿Q"));
    EXPECT_EQ(rs.valueAt(0, 0).toLongLong(), 1);
    EXPECT_TRUE(rs.isNullAt(1, 4));
}

TEST(Recordset, FilterPredicatesMatchTypedValuesAndLiteralText) {
    struct Case {
        const char* what;
        Predicate p;
        QList<qint64> expected;
    };
    // Each case replaces the previous filter; with no sort set, the IDs come in row order. Values
    // are converted to the field's type: "2" matches State 2 and "x" matches nothing. A null fails
    // every comparison, so ID 3 with its null Score drops out of greaterOrEqual(Score, -100). Text
    // equality counts case while contains ignores it.
    const QList<Case> cases = {
        {"equal number", Predicate::equal("State", 0), {1, 3, 5}},
        {"equal number given as text", Predicate::equal("State", "2"), {4}},
        {"not equal", Predicate::notEqual("State", 0), {2, 4}},
        {"not a number matches nothing", Predicate::equal("State", "x"), {}},
        {"equal text", Predicate::equal("CellPhone", "13800000002"), {2}},
        {"text case counts for equality", Predicate::equal("Name", QStringLiteral("阿q")), {}},
        {"prefix", Predicate::prefix("CellPhone", "138"), {1, 2}},
        {"contains ignores case", Predicate::contains("Name", "q"), {4}},
        {"in list", Predicate::in("State", {1, 2}), {2, 4}},
        {"in list of texts", Predicate::in("CellPhone", {"13700000004", "nope"}), {4}},
        {"range on dates", Predicate::between("Birthday", QDate(1985, 1, 1), QDate(1995, 1, 1)), {1, 3}},
        {"date text compares as a date", Predicate::greater("Birthday", "1999-12-31 23:59:59"), {4}},
        {"less on doubles", Predicate::less("Score", 2), {1, 4}},
        {"null never compares", Predicate::greaterOrEqual("Score", -100), {1, 2, 4, 5}},
        {"is null", Predicate::isNull("Birthday"), {2, 5}},
        {"boolean", Predicate::equal("Vip", true), {1, 4}},
        {"and", Predicate::equal("State", 0) && Predicate::notNull("Birthday"), {1, 3}},
        {"injection text is literal", Predicate::equal("Name", "' Or ''='"), {5}},
        {"percent is literal", Predicate::contains("CellPhone", "%"), {5}},
        {"star is literal", Predicate::prefix("CellPhone", "*"), {}},
        {"bracket is literal", Predicate::contains("CellPhone", "]"), {5}},
        {"quote in equality matches nothing else", Predicate::equal("CellPhone", "' Or ''='"), {}},
    };
    Recordset rs = people();
    for (const Case& c : cases) {
        EXPECT_TRUE(rs.setFilter(c.p)) << c.what;
        EXPECT_EQ(ids(rs), c.expected) << c.what;
        EXPECT_EQ(rs.recordCount(), c.expected.size()) << c.what;
    }
    // An unknown field shows nothing rather than everything.
    EXPECT_FALSE(rs.setFilter(Predicate::equal("Nope", 1)));
    // The refused filter still replaces the previous one and hides every row; clearFilter brings
    // back all five.
    EXPECT_EQ(rs.recordCount(), 0);
    rs.clearFilter();
    EXPECT_EQ(rs.recordCount(), 5);
}

TEST(Recordset, SortsChinesePinyinWhateverTheProcessLocale) {
    const QLocale old;
    // A German default locale shows that the Name order does not follow QLocale's default; the
    // earlier default is put back at the end of the test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Recordset rs = people();
    ASSERT_TRUE(rs.setSort("Name"));
    QStringList names;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) names.append(rs.text(u"Name"));
    // a (阿) < li (李) < wang (王) < zhang (张); punctuation first.
    EXPECT_EQ(names, (QStringList{QStringLiteral("' Or ''='"), QStringLiteral("阿Q"), QStringLiteral("李四"),
                                  QStringLiteral("王五"), QStringLiteral("张三")}));
    // A sort text lists fields, each optionally DESC, separated by commas: State DESC gives 2,
    // then 1, then the three 0s with ties broken by ascending ID.
    ASSERT_TRUE(rs.setSort("State DESC, ID"));
    EXPECT_EQ(ids(rs), (QList<qint64>{4, 2, 1, 3, 5}));
    ASSERT_TRUE(rs.setSort("Birthday"));  // nulls first
    // Null birthdays come first in row order (2, 5), then 1985 (ID 3), 1990 (ID 1) and 2000 (ID
    // 4).
    EXPECT_EQ(ids(rs), (QList<qint64>{2, 5, 3, 1, 4}));
    ASSERT_TRUE(rs.setSort("Birthday DESC"));
    // Descending puts the dated rows from newest first, with the null birthdays 2 and 5 last.
    EXPECT_EQ(ids(rs), (QList<qint64>{4, 1, 3, 2, 5}));
    // An unknown field or a text that is not a field list is refused and leaves the previous sort
    // in place, as sort() then shows.
    EXPECT_FALSE(rs.setSort("Nope"));
    EXPECT_FALSE(rs.setSort("Name; DROP"));
    EXPECT_EQ(rs.sort(), QStringLiteral("Birthday DESC"));
    ASSERT_TRUE(rs.setSort("Birthday"));
    rs.setFilter(Predicate::equal("State", 0));  // filter and sort together
    // The State 0 rows 1, 3 and 5 ordered by Birthday, with ID 5's null first.
    EXPECT_EQ(ids(rs), (QList<qint64>{5, 3, 1}));
    ASSERT_TRUE(rs.setSort(QString()));
    EXPECT_EQ(ids(rs), (QList<qint64>{1, 3, 5}));
    QLocale::setDefault(old);
}

TEST(Recordset, FindSearchesForwardFromTheCurrentRowAndMissesAtTheEnd) {
    for (const bool sorted : {false, true}) {
        Recordset rs = people();
        if (sorted) rs.setSort("ID DESC");  // no index help: a plain walk
        // findFirst searches from the first visible row, so under ID DESC the first State 0 match
        // is 5 rather than 1.
        ASSERT_TRUE(rs.findFirst(Predicate::equal("State", 0))) << sorted;
        const qint64 first = rs.integer(u"ID");
        EXPECT_EQ(first, sorted ? 5 : 1);
        rs.moveNext();
        // In both orders the row after the first match is ID 2 or ID 4, and the next State 0 row
        // from there is ID 3.
        ASSERT_TRUE(rs.find(Predicate::equal("State", 0)));
        EXPECT_EQ(rs.integer(u"ID"), 3);
        EXPECT_TRUE(rs.find(Predicate::equal("State", 0)));  // the current row counts
        EXPECT_EQ(rs.integer(u"ID"), 3);
        EXPECT_TRUE(rs.findFirst(Predicate::equal("CellPhone", "13700000004")));
        EXPECT_EQ(rs.integer(u"ID"), 4);
        // A miss leaves the cursor at EOF, and a find from EOF finds nothing even though ID 1 has
        // that phone.
        EXPECT_FALSE(rs.findFirst(Predicate::equal("CellPhone", "19999999999")));
        EXPECT_TRUE(rs.eof());
        EXPECT_FALSE(rs.find(Predicate::equal("CellPhone", "13800000001")));  // from EOF nothing
    }
}

TEST(Recordset, FindByEqualityFollowsEditsAdditionsAndDeletions) {
    Recordset rs = people();
    ASSERT_TRUE(rs.findFirst(Predicate::equal("CellPhone", "13800000001")));  // builds the index
    // The edit of the current row reaches the index: the old phone finds nothing and the new one
    // finds row 1.
    rs.setValue(u"CellPhone", "13811111111");
    EXPECT_FALSE(rs.findFirst(Predicate::equal("CellPhone", "13800000001")));
    EXPECT_TRUE(rs.findFirst(Predicate::equal("CellPhone", "13811111111")));
    rs.markDeleted();
    EXPECT_FALSE(rs.findFirst(Predicate::equal("CellPhone", "13811111111")));
    // addNew places the cursor on the new row, which becomes findable by phone once the field is
    // set.
    rs.addNew();
    rs.setValue(u"CellPhone", "13822222222");
    rs.setValue(u"ID", 9);
    EXPECT_TRUE(rs.findFirst(Predicate::equal("CellPhone", "13822222222")));
    EXPECT_EQ(rs.integer(u"ID"), 9);
    // Under a filter the found row must also pass the filter.
    rs.setFilter(Predicate::equal("State", 1));
    // Under the State 1 filter only ID 2 is visible, so ID 3's phone is not found although the row
    // exists.
    EXPECT_FALSE(rs.findFirst(Predicate::equal("CellPhone", "13900000003")));
    EXPECT_TRUE(rs.findFirst(Predicate::equal("CellPhone", "13800000002")));
}

TEST(Recordset, ClonesShareRowsEditsAdditionsAndDeletions) {
    Recordset a = people();
    // The clone shares the row store with its source but filters and moves on its own.
    Recordset b = a.clone();
    b.setFilter(Predicate::equal("State", 0));
    EXPECT_EQ(b.recordCount(), 3);
    EXPECT_EQ(a.recordCount(), 5);

    a.moveFirst();
    a.setValue(u"Name", QStringLiteral("张三丰"));
    b.moveFirst();
    EXPECT_EQ(b.text(u"Name"), QStringLiteral("张三丰"));

    a.addNew();
    a.setValue(u"ID", 6);
    a.setValue(u"State", 0);
    // The row added through a has State 0, so it passes b's filter and b's count goes from 3 to 4.
    EXPECT_EQ(b.recordCount(), 4);
    EXPECT_EQ(ids(b), (QList<qint64>{1, 3, 5, 6}));

    ASSERT_TRUE(b.findFirst(Predicate::equal("ID", 3)));
    b.markDeleted();
    // Deleting ID 3 through b removes it from a too; a still counts 5 because ID 6 was added.
    EXPECT_EQ(a.recordCount(), 5);
    EXPECT_EQ(ids(a), (QList<qint64>{1, 2, 4, 5, 6}));
    EXPECT_FALSE(a.findFirst(Predicate::equal("ID", 3)));

    // The clone does not take the filter and sort of its source.
    Recordset c = b.clone();
    EXPECT_FALSE(c.hasFilter());
    EXPECT_EQ(c.recordCount(), 5);
    EXPECT_EQ(a.pendingRows().size(), 3);  // modified 1, deleted 3, added 6
}

TEST(Recordset, DeletionIsARowStateAndNoteDelIsData) {
    Recordset rs({{"ID", FieldType::Integer, 0}, {"Note", FieldType::Text, 0}});
    // Row 2's Note holds the text Del, to show that a note's content has no bearing on deletion.
    for (int i = 1; i <= 4; ++i) rs.appendRow({i, i == 2 ? "Del" : "note"});
    rs.setFilter(Predicate::greater("ID", 1));
    // The usual loop deletes every row under the filter, whatever Note says.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) rs.markDeleted();
    // Deleted rows leave the filtered view, yet moveNext after each markDeleted still reaches the
    // next row, so IDs 2, 3 and 4 are all marked.
    EXPECT_EQ(rs.recordCount(), 0);
    rs.clearFilter();
    EXPECT_EQ(ids(rs), (QList<qint64>{1}));
    QList<RowState> states;
    // pendingRows lists the three deleted rows, each reporting Deleted.
    for (const RowId r : rs.pendingRows()) states.append(rs.rowState(r));
    EXPECT_EQ(states, (QList<RowState>{RowState::Deleted, RowState::Deleted, RowState::Deleted}));

    // A row added and deleted again leaves nothing to save.
    rs.addNew();
    rs.markDeleted();
    EXPECT_EQ(rs.pendingRows().size(), 3);

    // Cancel brings every pending change back for every clone.
    Recordset other = rs.clone();
    // cancelPending undoes the deletions in the shared store, so the clone made before it sees
    // four rows again.
    rs.cancelPending();
    EXPECT_EQ(ids(rs), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(other.recordCount(), 4);
    EXPECT_TRUE(rs.pendingRows().isEmpty());
    rs.findFirst(Predicate::equal("ID", 2));
    // Row 2 comes back with its Note text unchanged.
    EXPECT_EQ(rs.text(u"Note"), QStringLiteral("Del"));
}

TEST(Recordset, CursorAfterDeletingTheCurrentRowMovesToTheNext) {
    Recordset rs = people();
    rs.setAbsolutePosition(2);
    rs.markDeleted();
    EXPECT_EQ(rs.integer(u"ID"), 2);  // still readable until moved
    // The deleted current row refuses writes.
    EXPECT_FALSE(rs.setValue(u"Name", "x"));
    rs.moveNext();
    EXPECT_EQ(rs.integer(u"ID"), 3);
    // ID 3 now sits at position 2 because the deleted row no longer counts, and moving back skips
    // it to reach ID 1.
    EXPECT_EQ(rs.absolutePosition(), 2);
    rs.movePrevious();
    EXPECT_EQ(rs.integer(u"ID"), 1);
}

TEST(Recordset, AddNewStandsOnTheNewRowEvenUnderAFilter) {
    Recordset rs = people();
    rs.setFilter(Predicate::equal("State", 2));
    // The new row does not pass the State 2 filter, yet the cursor stands on it with every field
    // null.
    rs.addNew();
    EXPECT_FALSE(rs.eof());
    EXPECT_EQ(rs.rowState(), RowState::Added);
    EXPECT_TRUE(rs.isNull(u"State"));
    // lastAdded gives the bookmark of the row addNew made.
    EXPECT_EQ(rs.lastAdded(), rs.bookmark());
    rs.setValue(u"Name", QStringLiteral("新"));
    EXPECT_EQ(rs.text(u"Name"), QStringLiteral("新"));
}

TEST(Recordset, BuiltInMemoryForReaders) {
    Recordset rs;
    // A default-built recordset starts without fields; appendField returns the new field's index,
    // or -1 when it refuses.
    EXPECT_EQ(rs.appendField({"Code", FieldType::Text, 10}), 0);
    EXPECT_EQ(rs.appendField({"code", FieldType::Integer, 0}), -1);  // names are unique ignoring case
    EXPECT_EQ(rs.appendField({"Amount", FieldType::Integer, 0}), 1);
    EXPECT_TRUE(rs.eof());
    // Appended values are converted to each field's type: "12" becomes 12 for Amount.
    rs.appendRow({"a", "12"});
    rs.appendRow({"b", "twelve"});  // does not convert: null
    // Once rows exist, appendField refuses new fields.
    EXPECT_EQ(rs.appendField({"Late", FieldType::Text, 0}), -1);
    ASSERT_FALSE(rs.eof());  // filled from empty: on the first row
    EXPECT_EQ(rs.text(0), "a");
    EXPECT_EQ(rs.integer(1), 12);
    rs.moveNext();
    EXPECT_TRUE(rs.isNull(1));
    // Appended rows are not pending changes.
    EXPECT_TRUE(rs.pendingRows().isEmpty());
}

TEST(Recordset, LongAndManyTextsKeepTheirContent) {
    Recordset rs({{"T", FieldType::Text, 0}});
    const QString longText = QString(5000, QChar(0x4E2D));  // longer than an arena slot
    rs.appendRow({longText});
    for (int i = 0; i < 70000; ++i) rs.appendRow({QStringLiteral("文本%1").arg(i)});  // several chunks
    rs.moveFirst();
    EXPECT_EQ(rs.text(0), longText);
    // Position 70001 is the last appended row, since the long text sits at position 1 and 70,000
    // rows follow it.
    rs.setAbsolutePosition(70001);
    EXPECT_EQ(rs.text(0), QStringLiteral("文本69999"));
    EXPECT_TRUE(rs.setValue(0, QString()));  // an empty text is not null
    EXPECT_FALSE(rs.isNull(0));
    EXPECT_TRUE(rs.text(0).isEmpty());
}

// A stored date-time's text reads as the moment QDate and QTime make of it, and a text they call
// impossible reads as none: the store's own form, the other forms a user's file may hold, every
// day of the centuries in use and the first and last days of every year.
TEST(Recordset, DateTextsReadAsTheMomentTheyName) {
    // Parses one text with both forms of detail::parseDateTime, UTF-8 bytes and QStringView, and
    // expects them to agree on success and, when they succeed, on the packed value; it returns the
    // byte parser's answer.
    const auto packed = [](const QString& text, qint64* out) {
        const QByteArray utf8 = text.toUtf8();
        const bool fromBytes = detail::parseDateTime(utf8.constData(), utf8.size(), out);
        qint64 fromText = 0;
        EXPECT_EQ(detail::parseDateTime(QStringView(text), &fromText), fromBytes) << text.toStdString();
        if (fromBytes) {
            EXPECT_EQ(fromText, *out) << text.toStdString();
        }
        return fromBytes;
    };
    // Requires the text to parse and to pack to the value packDateTime gives for the same date and
    // time.
    const auto expectMoment = [&](const QString& text, const QDate& d, const QTime& t) {
        qint64 got = 0;
        ASSERT_TRUE(packed(text, &got)) << text.toStdString();
        EXPECT_EQ(got, detail::packDateTime(d, t)) << text.toStdString();
    };
    QList<QDate> days;
    // Every day from 1899 through 2101, then for each year 1 to 9999 its first day, the last day
    // of February (29 in leap years) and its last day.
    for (QDate d(1899, 1, 1); d.year() <= 2101; d = d.addDays(1)) days.append(d);
    for (int y = 1; y <= 9999; ++y) {
        days.append(QDate(y, 1, 1));
        days.append(QDate(y, 2, QDate(y, 2, 1).daysInMonth()));
        days.append(QDate(y, 12, 31));
    }
    int k = 0;
    for (const QDate& d : days) {
        // Times vary with a counter so hours, minutes and seconds cover their ranges: k = 25 gives
        // 01:55:25.
        const QTime t(k % 24, k * 7 % 60, k * 13 % 60);
        ++k;
        expectMoment(d.toString(QStringLiteral("yyyy-MM-dd ")) + t.toString(QStringLiteral("hh:mm:ss")), d, t);
    }
    // The same leap day in other forms: a date alone reads as midnight; slash separators are
    // accepted; single-digit month and hour with a T and a fraction parse; surrounding spaces are
    // allowed; and a fraction longer than milliseconds is cut to 123 ms.
    const QDate d(2024, 2, 29);
    const struct {
        const char* text;
        QTime time;
    } others[] = {
        {"2024-02-29", QTime(0, 0)},
        {"2024/02/29 08:09", QTime(8, 9)},
        {"2024-2-29T8:09:05.5", QTime(8, 9, 5, 500)},
        {"  2024-02-29 23:59:59.999  ", QTime(23, 59, 59, 999)},
        {"2024-02-29 00:00:00.1234", QTime(0, 0, 0, 123)},
    };
    for (const auto& o : others) expectMoment(QString::fromLatin1(o.text), d, o.time);
    // Each must fail in both parsers: days that do not exist, year 0, a month, day, hour, minute
    // or second out of range, stray characters, mixed separators, a trailing dot and the compact
    // form.
    for (const char* impossible :
         {"2023-02-29 00:00:00", "1900-02-29 00:00:00", "2100-02-29 12:00:00", "0000-01-01 00:00:00",
          "2024-13-01 00:00:00", "2024-00-10 00:00:00", "2024-04-31 00:00:00", "2024-04-00 00:00:00",
          "2024-01-01 24:00:00", "2024-01-01 23:60:00", "2024-01-01 23:59:60", "2024-01-01 23:59:5x",
          "2024-01-0a 00:00:00", "2024-01/01 00:00:00", "2024-01-01 00:00:00.", "2024-01-01x00:00:00", "20240101",
          ""}) {
        qint64 got = 0;
        EXPECT_FALSE(packed(QString::fromLatin1(impossible), &got)) << impossible;
    }
}
