// One service reply, read the ways the record pages read replies: as a reply time, and as a
// row set handed to the report query (count, then a page), the reply poll and the replies
// panel. Nothing may crash, hang or grow without bound; a time that reads, written out again,
// reads back to the same second.
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/XmlRowset.h"
#include "client/records/ReplyPanel.h"
#include "client/records/ReplyPoll.h"
#include "client/records/ReportQuery.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>

#include <QTemporaryDir>
#include <QTimer>

#include <cstddef>
#include <cstdint>

using namespace tavo;

namespace {

DataSets& store() {
    static QTemporaryDir dir;
    static DataSets ds;
    static bool opened = [] {
        const QString path = dir.filePath(QStringLiteral("StanDard.mdb"));
        CreateStore(path);
        return ds.DatInit(DataSets::ConnectionString(path)) && ds.DatQefInit(DataSets::ConnectionString(path));
    }();
    (void)opened;
    return ds;
}

void checkTime(const QString& text) {
    const QDateTime t = ParseReplyTime(text);
    if (!t.isValid()) return;
    const QString written = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    FUZZ_CHECK_MSG(ParseReplyTime(written).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) == written,
                   written.toStdString());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QApplication app(*argc, *argv);  // the pages' timers and the progress window need one
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkTime(fromAnsi(bytes));
    checkTime(QString::fromUtf8(bytes));

    std::optional<Recordset> read = ReadXmlRowset(bytes);
    if (!read) return 0;
    const RecordsetPtr rows = std::make_shared<Recordset>(std::move(*read));

    gUsID = QStringLiteral("3377");
    gAccount = QStringLiteral("wang_li");
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2025, 11, 21), QTime(9, 0)));
    QTimer timer;
    GridModel grid;
    int posts = 0;
    ReportQuery reports({prompter,
                         clock,
                         timer,
                         grid,
                         [&](const QString&, const QString&) { return ++posts < 50; },
                         {},
                         {},
                         [](const QString& t) { return t; }});
    reports.setBegin(QDate(2025, 11, 20), QTime(8, 0));
    reports.setEnd(QDate(2025, 11, 21), QTime(8, 0));
    reports.PBtnQuery_Click();
    reports.xmlDState_RevStateFinish(rows, true);  // as the count
    reports.xmlDState_RevStateFinish(rows, true);  // as a page
    reports.xmlDState_RevStateFinish(rows, true);

    ReplyPoll poll({store(),
                    // Answered within the call: the poll takes that as well as a later answer.
                    [&](QObject*, const QString&, int, const ReplyPoll::SqlAnswer& answer) { answer(true, rows); },
                    [] { return true; },
                    [](const QString&, qint32) { return false; },
                    [](const QString&) {},
                    {}});
    (void)poll.poll([](bool) {});

    GridModel replies;
    int requests = 0;
    ReplyPanel panel({prompter,
                      clock,
                      store(),
                      replies,
                      [&](const QString&, int) { return ++requests < 5 ? rows : RecordsetPtr(); },
                      {},
                      {},
                      [](const QString& t) { return t; },
                      [] {}});
    panel.pbQef_Click();
    panel.DealRevQef();
    return 0;
}
