// The row replies of the UDP SQL link, from the datagram's bytes (RC4 under the request key
// over GBK text, opened as the link opens it).
// Properties: rows are refused only when the reply is too short, has an empty column name or
// one twice, or has a record with more values than names; rows that are taken hold exactly the names and the
// values of the text, missing trailing values null. Line ends at the end of a record separate
// records on some servers and belong to no name or value.

#include "client/common/Ansi.h"
#include "client/protocol/frmUdpShort.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QSet>

#include <cstdint>

using namespace tavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer writes the plain reply; the link would have received it sealed.
    const QByteArray plain(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = openRc4(rc4Bytes(plain));
    FUZZ_CHECK(text == fromAnsi(plain));
    if (!text.startsWith(QLatin1Char('A'))) return 0;

    const std::optional<Recordset> rs = SqlReplyRows(text);
    if (text.size() < 3) {
        FUZZ_CHECK(!rs);
        return 0;
    }
    const QChar us(31);
    QStringList records = text.mid(1, text.size() - 2).split(QLatin1Char('\t'));
    for (QString& record : records) {
        qsizetype end = record.size();
        while (end > 0 && (record[end - 1] == QLatin1Char('\r') || record[end - 1] == QLatin1Char('\n'))) --end;
        record.truncate(end);
    }
    const QStringList names = records.first().split(us);
    QSet<QString> seen;
    bool unique = true;
    for (const QString& n : names) {
        if (n.isEmpty() || seen.contains(n.toLower())) unique = false;
        seen.insert(n.toLower());
    }
    bool fits = true;
    for (qsizetype i = 1; i < records.size(); ++i)
        if (!records[i].isEmpty() && records[i].split(us).size() > names.size()) fits = false;
    FUZZ_CHECK_MSG(rs.has_value() == (unique && fits), text.toStdString());
    if (!rs) return 0;

    FUZZ_CHECK(rs->fieldCount() == names.size());
    for (int f = 0; f < rs->fieldCount(); ++f) FUZZ_CHECK(rs->field(f).name == names[f]);
    FUZZ_CHECK(rs->recordCount() == records.size() - 1);
    for (qsizetype r = 0; r + 1 < records.size(); ++r) {
        const QStringList values = records[r + 1].isEmpty() ? QStringList() : records[r + 1].split(us);
        for (int f = 0; f < rs->fieldCount(); ++f) {
            if (f < values.size())
                FUZZ_CHECK(!rs->isNullAt(r, f) && rs->textAt(r, f) == values[f]);
            else
                FUZZ_CHECK(rs->isNullAt(r, f));
        }
    }
    return 0;
}
