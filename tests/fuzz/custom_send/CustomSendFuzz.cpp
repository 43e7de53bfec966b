// The custom send's inputs from outside: the keyword check's reply as the custom send reads
// it, and imported cells with a template built into messages.
// First byte: the form of the input.
//   even: the rest is a reply (GBK bytes). A passed reply sets all four split values from its
//         fields; any other leaves them as they were.
//   odd:  a split length, then zero-ended texts: three headers, a template, then cells three at a
//         time. The template's segments give the template back; no message holds TAB or char 31;
//         every part fits the length; the items are the parts.

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/send/CstMessages.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <cstdint>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

void reply(std::string_view bytes) {
    ResetSession();
    gSendMode = 7;
    gWordNum = 7;
    gLongWordNum = 7;
    gStock = 7;
    const QString r = fromAnsi(QByteArray(bytes.data(), qsizetype(bytes.size())));
    const CstCheckState state = ApplyCstCheckReply(r);
    const QStringList fields = r.split(QLatin1Char(':'));
    if (state == CstCheckState::Passed) {
        FUZZ_CHECK(fields.size() >= 5 && fields[0] == QLatin1String("OK"));
        FUZZ_CHECK(gSendMode == fields[1].trimmed().toInt() && gStock == fields[4].trimmed().toInt());
    } else {
        FUZZ_CHECK(gSendMode == 7 && gWordNum == 7 && gLongWordNum == 7 && gStock == 7);
    }
}

void build(FuzzInput& in) {
    const int wordNum = in.takeInt(10, 80);
    QStringList headers{QStringLiteral("手机号码")};
    for (int i = 0; i < 2; ++i) headers << text(in.takeUntilZero());
    const QString tmpl = text(in.takeUntilZero());
    CstTableData table{headers, {}};
    while (in.remaining() > 0 && table.rows.size() < 50) {
        QStringList row;
        for (int i = 0; i < 3; ++i) row << text(in.takeUntilZero());
        table.rows.append(row);
    }
    const QList<CstSegment> segments = ParseCstTemplate(tmpl, headers);
    QString back;
    for (const CstSegment& s : segments) {
        FUZZ_CHECK(!s.isIns || (s.ColIdx >= 1 && s.ColIdx < headers.size()));
        back += s.isIns ? QLatin1Char('{') + headers[s.ColIdx] + QLatin1Char('}') : s.Content;
    }
    FUZZ_CHECK(back == tmpl);

    int flag = 0;
    const std::optional<CstBuild> b =
        BuildCstMessages(table, segments, flag, QStringLiteral("(签)"), CstSessionSplit(0, qint16(wordNum)));
    FUZZ_CHECK(b.has_value());
    qint64 parts = 0;
    for (const CstRecipient& r : b->rsSend) {
        FUZZ_CHECK(IsCstNumber(r.phone));
        FUZZ_CHECK(!r.note.contains(QLatin1Char('\t')) && !r.note.contains(QChar(31)));
        for (const QString& p : r.subCt) FUZZ_CHECK(p.size() <= wordNum);
        parts += r.subCt.size();
    }
    FUZZ_CHECK(parts == b->parts());
    const QString items = JoinCstItems(b->rsSend);
    FUZZ_CHECK(parts == 0 ? items.isEmpty() : items.count(QChar(31)) == parts - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    if (in.takeByte() % 2 == 0) {
        reply(in.rest());
    } else {
        build(in);
    }
    return 0;
}
