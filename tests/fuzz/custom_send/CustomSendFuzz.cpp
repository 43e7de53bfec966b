// The custom send's inputs from outside: the keyword check's reply as the custom send reads
// it, and imported cells with a template built into messages.
// First byte: the form of the input.
//   even: the rest is a reply (GBK bytes). A passed reply sets all four split values from its
//         fields; any other leaves them as they were.
//   odd:  a split length, then zero-ended texts: three headers, a template, then cells three at a
//         time. The template's segments give the template back. The build has messages exactly
//         when every recipient's message can be cut at the length: some count n of parts, each
//         "(k/n)" and "(待续)" around at most length - 2 x digits(n) - 7 characters, covers it
//         (a message within the length is one part as it stands). Each message is the row's
//         template text without TAB or char 31, then the signature; every part fits the
//         length; the items are the parts.

#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/send/CstMessages.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <cstdint>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

int digits(qint64 n) {
    return n < 10 ? 1 : 1 + digits(n / 10);
}

bool canCut(qsizetype length, int wordNum) {
    if (length <= wordNum) return true;
    for (qint64 n = 1; n <= length; ++n) {
        const qint64 room = wordNum - 2 * digits(n) - 7;
        if (room <= 0) return false;  // more parts only widen the numbering
        if (n * room >= length) return true;
    }
    return false;
}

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

    const QString signature = QStringLiteral("(签)");
    QStringList messages;  // one per recipient row
    bool allCut = true;
    for (const QStringList& row : table.rows) {
        if (!IsCstNumber(row.value(0))) continue;
        QString m;
        for (const CstSegment& s : segments) m += s.isIns ? row.value(s.ColIdx) : s.Content;
        m.remove(QLatin1Char('\t')).remove(QChar(31));
        m += signature;
        allCut = allCut && canCut(m.size(), wordNum);
        messages << m;
    }

    int flag = 0;
    const std::optional<CstBuild> b =
        BuildCstMessages(table, segments, flag, signature, CstSessionSplit(0, qint16(wordNum)));
    FUZZ_CHECK_MSG(b.has_value() == allCut, "word length " + std::to_string(wordNum));
    if (!b) return;
    FUZZ_CHECK(b->rsSend.size() == messages.size());
    qint64 parts = 0;
    for (qsizetype i = 0; i < b->rsSend.size(); ++i) {
        const CstRecipient& r = b->rsSend[i];
        FUZZ_CHECK(IsCstNumber(r.phone));
        FUZZ_CHECK(r.note == messages[i]);
        for (const QString& p : r.subCt) FUZZ_CHECK(p.size() <= wordNum);
        FUZZ_CHECK(r.subCt.size() == 1 ? r.subCt[0] == r.note : r.subCt.size() > 1);
        parts += r.subCt.size();
    }
    FUZZ_CHECK(parts == b->parts());
    const QString items = JoinCstItems(b->rsSend);
    FUZZ_CHECK(parts == 0 ? items.isEmpty() : items.count(QChar(31)) == parts - 1);

    // Keeping only the first parts counts the rest: the same flag, count and first messages.
    const qint64 keep = parts / 2;
    int keptFlag = 0;
    const std::optional<CstBuild> kept = BuildCstMessages(table, segments, keptFlag, signature,
                                                          CstSessionSplit(0, qint16(wordNum)), {}, CstBuildPace{keep});
    FUZZ_CHECK(kept && keptFlag == flag && kept->parts() == parts);
    FUZZ_CHECK(kept->rsSend.size() + kept->unkeptMessages == b->rsSend.size());
    qint64 keptParts = 0;
    for (qsizetype i = 0; i < kept->rsSend.size(); ++i) {
        FUZZ_CHECK(kept->rsSend[i].subCt == b->rsSend[i].subCt);
        keptParts += kept->rsSend[i].subCt.size();
    }
    FUZZ_CHECK(keptParts <= keep);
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
