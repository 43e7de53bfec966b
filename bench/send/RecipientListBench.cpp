// How the recipient list scales: a paste of 25,000 numbers into a list that holds 200,000
// already (also with the list on screen), and 1,000,000 additions with duplicates. Each
// figure is printed beside a plain reference doing the same work in the same run, so the
// ratio holds on a noisy machine: for the paste, parsing the same pasted text, keeping the new
// numbers in a set made during the paste and appending them to a list of the held items and
// its index, as the list does; for the additions, inserting the same strings into a QSet.
// Both sides: one warm-up run, then the best of the repetitions, with peak memory.
// Run: send_bench [repetitions]
#include "bench/support/PeakRuns.h"
#include "client/send/CardDirectory.h"
#include "client/send/RecipientController.h"
#include "platform/core/Prompter.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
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

QString number(qint64 i) {
    return QString::number(13000000000LL + i);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    ScriptedPrompter prompter;
    NoCards cards;

    // ---- 25,000 pasted into 200,000 --------------------------------------------------------------
    QList<RecipientItem> held;
    held.reserve(200000);
    QStringList existing;
    for (int i = 0; i < 200000; ++i) {
        held.append({number(i), number(i), kIconCard});
        existing << number(i);
    }
    QStringList pasted;
    for (int i = 0; i < 25000; ++i) pasted << number(1000000 + i * 3);
    const QString clipboard = pasted.join(QStringLiteral("\r\n"));

    std::unique_ptr<RecipientController> c;
    auto fillList = [&] {
        c = std::make_unique<RecipientController>(prompter, cards);
        c->model()->addBatch(held);
    };
    const auto paste = bestRun(reps, fillList, [&] { c->pasteClipboard(clipboard); });
    if (c->model()->count() != 225000) std::printf("unexpected count %d\n", c->model()->count());

    // The same work done plainly. Before it, as before ours, the list holds its items and an
    // index of their numbers. The paste cuts the text at line ends, commas and semicolons in
    // one pass, trims each piece and checks it as a mobile number; a new number goes into the
    // set of this paste's numbers and a list of new items, which then join the held items and
    // the index.
    QList<RecipientItem> rows;
    QSet<QString> index;
    auto fillRef = [&] {
        rows = held;
        rows.detach();
        index = QSet<QString>(existing.cbegin(), existing.cend());
    };
    const auto pasteRef = bestRun(reps, fillRef, [&] {
        QSet<QString> fresh;
        QList<RecipientItem> added;
        const QChar* p = clipboard.constData();
        const qsizetype n = clipboard.size();
        qsizetype start = 0;
        for (qsizetype i = 0; i <= n; ++i) {
            if (i < n && p[i] != u'\r' && p[i] != u'\n' && p[i] != u',' && p[i] != u';') continue;
            qsizetype b = start, e = i;
            while (b < e && p[b] == u' ') ++b;
            while (e > b && p[e - 1] == u' ') --e;
            start = i + 1;
            if (e - b != 11 || p[b] != u'1') continue;
            bool digits = true;
            for (qsizetype k = b; k < e && digits; ++k) digits = p[k] >= u'0' && p[k] <= u'9';
            if (!digits) continue;
            QString number(p + b, e - b);
            if (index.contains(number) || fresh.contains(number)) continue;
            fresh.insert(number);
            added.append({number, number, kIconCard});
        }
        for (const RecipientItem& item : added) index.insert(item.number);
        rows.append(added);
    });
    if (rows.size() != 225000) std::printf("unexpected reference count %lld\n", static_cast<long long>(rows.size()));
    reportRuns("paste 25,000 numbers into a list of 200,000", paste, "reference", pasteRef);

    QListView view;
    view.setUniformItemSizes(true);
    view.setLayoutMode(QListView::Batched);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(true);
    view.resize(700, 300);
    view.show();
    const auto shown = bestRun(
        reps,
        [&] {
            fillList();
            view.setModel(c->model());
            app.processEvents();
        },
        [&] {
            c->pasteClipboard(clipboard);
            app.processEvents();
        });
    reportRuns("the same with the list on screen", shown, "reference", pasteRef);
    view.setModel(nullptr);

    // ---- 1,000,000 additions with duplicates ----------------------------------------------------------
    // 1,000,000 numbers in scattered order, 600,000 distinct: 400,000 repeat an earlier one.
    QList<RecipientItem> million;
    QStringList millionStrings;
    million.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
        const qint64 n = (qint64(i) * 7919) % 600000;
        million.append({number(n), number(n), kIconTyped});
        millionStrings << number(n);
    }
    RecipientListModel model;
    const auto add = bestRun(
        reps, [&] { model.clear(); },
        [&] {
            // In chunks, as a long addition hands the list over between its yields.
            for (qsizetype at = 0; at < million.size(); at += 5000) model.addBatch(million.mid(at, 5000));
        });
    if (model.count() != 600000) std::printf("unexpected distinct items: %d\n", model.count());
    QSet<QString> set;
    const auto addRef = bestRun(
        reps, [&] { set.clear(); },
        [&] {
            for (const QString& s : millionStrings) set.insert(s);
        });
    reportRuns("add 1,000,000 numbers with duplicates", add, "QSet", addRef);
    return 0;
}
