// The custom send's bulk work beside plain references doing the same work in the same run:
//  - building and splitting the messages of 10,000 rows from a 200-character template with
//    three placeholders, and joining the batch items; the reference is a plain loop that
//    concatenates the same literals and cells and joins the same strings;
//  - "名片夹" of 10,000 cards into a table that holds 10,000 rows already; the reference
//    makes a QSet of the table's numbers, then appends each new number with its name.
// Both sides are measured alike: one untimed warm-up, then the best of the repetitions, each
// after an untimed setup that also drops the previous run's result, with peak memory.
// Run: custom_send_bench [repetitions]
#include "bench/support/PeakRuns.h"
#include "client/send/CardDirectory.h"
#include "client/send/CstBatchLink.h"
#include "client/send/CstMessages.h"
#include "client/send/CustomSendController.h"
#include "client/send/KeywordClient.h"
#include "platform/core/Clock.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

using namespace tavo;
using bench::bestRun;
using bench::reportRuns;

class NoCards final : public ICardDirectory {
public:
    std::optional<CardInfo> find(const QString&) override { return std::nullopt; }
    QSet<QString> barredNumbers() override { return {}; }
};
class NoLink final : public ICstBatchLink {
public:
    bool SendCstUdp(const CstBatch&) override { return true; }
};
class NoCheck final : public IKeywordClient {
public:
    bool chkHttpKeyWord(const QString&, const QString&) override { return false; }
};

QString number(qint64 i) {
    return QString::number(13000000000LL + i);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    constexpr int kRows = 10000;

    // A 200-character template: literal text around three placeholders.
    const QStringList headers{QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额"),
                              QStringLiteral("地址")};
    const QString filler = QString(60, QChar(u'好'));
    const QString tmpl = QStringLiteral("尊敬的{客户}：") + filler + QStringLiteral("{金额}") + filler +
                         QStringLiteral("{地址}") + filler.left(60 - 12);
    CstTableData table{headers, {}};
    for (int i = 0; i < kRows; ++i)
        table.rows.append({number(i), QStringLiteral("客户%1").arg(i), QStringLiteral("%1.50").arg(i),
                           QStringLiteral("路%1号").arg(i)});

    std::optional<CstBuild> built;
    QString items;
    const auto build = bestRun(
        reps,
        [&] {
            built.reset();
            items.clear();
        },
        [&] {
            int flag = 0;
            built = BuildCstMessages(table, ParseCstTemplate(tmpl, headers), flag, QStringLiteral("(物业)"),
                                     CstSessionSplit(0, 70));
            items = JoinCstItems(built->rsSend);
        });
    // The reference makes the same message texts and joins the same item strings.
    QStringList all;
    QString refItems;
    const auto buildRef = bestRun(
        reps,
        [&] {
            all = QStringList();
            refItems.clear();
        },
        [&] {
            all.reserve(kRows * 4);
            for (const QStringList& row : table.rows) {
                const QString text = QStringLiteral("尊敬的") + row[1] + QStringLiteral("：") + filler + row[2] +
                                     filler + row[3] + filler.left(48) + QStringLiteral("(物业)");
                // The same numbered parts: 61 characters each, "(k/n)" before, "(待续)" after all but the last.
                const qsizetype n = (text.size() + 60) / 61;
                for (qsizetype k = 0; k < n; ++k) {
                    QString item = row[0] + QLatin1Char(',') + QLatin1Char('(') + QString::number(k + 1) +
                                   QLatin1Char('/') + QString::number(n) + QLatin1Char(')') + text.mid(k * 61, 61);
                    if (k + 1 < n) item += QStringLiteral("(待续)");
                    all.append(item);
                }
            }
            refItems = all.join(QChar(31));
        });
    std::printf("%lld messages, %lld parts\n", static_cast<long long>(built->rsSend.size()),
                static_cast<long long>(built->parts()));
    reportRuns("build and split 10,000 messages, join the items", build, "plain loop", buildRef);

    ScriptedPrompter prompter;
    NoCheck check;
    NoLink link;
    NoCards cards;
    CustomSendController c(CustomSendController::Deps{prompter, SystemClock::instance(), check, link, cards});
    CardPickEntries picked;
    for (int i = 0; i < kRows; ++i)
        picked.append({number(kRows + i) + QLatin1Char('K'), QStringLiteral("卡%1").arg(i)});
    QList<QStringList> existing;
    for (int i = 0; i < kRows; ++i) existing.append({number(i), QStringLiteral("旧%1").arg(i)});
    const auto pick = bestRun(
        reps,
        [&] {
            c.table().replace({QStringLiteral("手机号码"), QStringLiteral("姓名")}, existing);
        },
        [&] { c.addPickedCards(picked); });
    if (c.table().dataRowCount() != 2 * kRows) std::printf("unexpected row count %d\n", c.table().dataRowCount());
    // The same work done plainly: the set of the numbers the table holds is made in the timed
    // part, as the page makes it; each picked number without its mark, when new, joins it and
    // is appended with its name.
    QList<QStringList> rows;
    const auto pickRef = bestRun(
        reps,
        [&] {
            rows = existing;
            rows.detach();
        },
        [&] {
            QSet<QString> present;
            present.reserve(rows.size() + picked.size());
            for (const QStringList& r : rows) present.insert(r.value(0));
            QList<QStringList> added;
            added.reserve(picked.size());
            for (const auto& [key, name] : picked) {
                QString number = key;
                number.remove(QLatin1Char('K'));
                if (number.size() != 11 ||
                    !std::all_of(number.cbegin(), number.cend(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
                    continue;
                if (present.contains(number)) continue;
                present.insert(number);
                added.append(QStringList{number, name});
            }
            rows.append(std::move(added));
        });
    if (rows.size() != 2 * kRows) std::printf("unexpected reference rows %lld\n", static_cast<long long>(rows.size()));
    reportRuns("\"名片夹\" of 10,000 cards into 10,000 rows", pick, "plain loop", pickRef);
    return 0;
}
