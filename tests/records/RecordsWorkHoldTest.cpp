// The record pages' long works hold the main window's input for their whole life, through
// their own work scope, and give the window back on every path: an exception in the middle of
// one leaves the window enabled and taking input.
#include "client/common/Session.h"
#include "client/records/HistoryArchive.h"
#include "client/records/RecordResend.h"
#include "client/records/ReplyPanel.h"
#include "client/records/SendRecordLists.h"
#include "client/widgets/InputHold.h"
#include "client/widgets/ListModels.h"
#include "tests/records/RecordsFixture.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <stdexcept>

namespace tavo {
namespace {

// A resend service that reports a stock of 100 and fails every send: it runs the `during` hook
// first and then throws, so the resend work breaks in the middle of a send after the window has
// been sampled.
class ThrowingResend final : public IResendService {
public:
    // Writes 100 through the out pointer and returns 0; the pointer is used without a check, so
    // the caller must pass a valid one.
    qint32 stock(qint32* s) override {
        *s = 100;
        return 0;
    }
    qint32 sendSms(const QString&, const QString&) override {
        // `during` stays empty unless the test sets it, and it runs before the throw so that it
        // sees the window while the work still holds it.
        if (during) during();
        throw std::runtime_error("send failed");
    }
    std::function<void()> during;
};

// Every case builds its work over the one `window` and its one `button`, so holds and clicks can
// be counted from outside the work.
class RecordsWorkHoldTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        ResetSession();
        // The session is reset and then put online with a user and an account before any work is
        // built.
        gOnline = true;
        gUsID = QStringLiteral("3377");
        gAccount = QStringLiteral("wang_li");
        clock.set(QDateTime(QDate(2026, 5, 4), QTime(9, 7, 5)));
        window.resize(200, 100);
        window.show();
        // Waits for the window to be exposed so that the later mouse clicks reach a shown button.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        ResetSession();
        RecordsFixture::TearDown();
    }
    // The view's look of a work: greyed while it runs (what a timer's tick may undo).
    template <typename Source>
    void wireLook(Source* source) {
        // Copies the work's windowEnabledChanged onto the window the way a view would grey it.
        // This is only the look; the hold that InputHolds counts is separate, which is why
        // lookInside enables the window before it clicks.
        QObject::connect(source, &Source::windowEnabledChanged, &window, [this](bool on) { window.setEnabled(on); });
    }
    // Taken at the throw point: the window's holds, and whether a click on its button goes
    // through once the window has been enabled (as a timer's tick does); then the window is
    // left as the work had it.
    void lookInside() {
        holdsInside = InputHolds(&window);
        const bool enabled = window.isEnabled();
        // Enabling the window first means only the work's input hold can drop the click. Setting
        // it back afterwards lets the work end from the state it had set.
        window.setEnabled(true);
        QTest::mouseClick(&button, Qt::LeftButton);
        window.setEnabled(enabled);
    }

    QWidget window;
    QPushButton button{QStringLiteral("清除数据"), &window};
    // -1 means nothing has looked inside yet, so a 1 afterwards proves the sample was taken during
    // the work.
    int holdsInside = -1;
};

TEST_F(RecordsWorkHoldTest, AnExceptionInAWorkLeavesTheMainWindowTakingInput) {
    // Passes when it stays 0 while the work runs and reaches 1 on the click made afterwards.
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    // Samples the window and then throws, standing for a failure at a point where the work has
    // handed control to one of its hooks.
    const auto throwHere = [this] {
        lookInside();
        throw std::runtime_error("failed in the middle");
    };
    QTemporaryDir folder;
    ThrowingResend service;
    service.during = [this] { lookInside(); };

    struct Case {
        const char* work;
        std::function<void()> run;
    };
    // Every case must throw std::runtime_error out of its work, and each works through a different
    // entry point and throw site.
    const std::vector<Case> cases{
        {"resend: the service throws during a send",
         [&] {
             RecordResend r(
                 RecordResend::Deps{prompter, clock, *ds, service, nullptr, [] { return true; }, {}, {}, &window});
             wireLook(&r);
             ListModel& l = list(QStringLiteral("lvwSub"));
             ListItem item;
             item.key = QStringLiteral("1K");
             item.subItems = {{{}, QStringLiteral("2026-05-01 10:00")},
                              {{}, QStringLiteral("名")},
                              {{}, QStringLiteral("13900000001")},
                              {{}, QStringLiteral("内容")}};
             // One selected item in lvwSub, so ResendSelected reaches sendSms, whose hook samples
             // the window before it throws.
             l.addItem(item);
             l.setSelected(0, true);
             r.ResendSelected(l);
         }},
        {"record lists: a turn of the batch load throws",
         [&] {
             // More batches than the load shows without its progress (and its turns).
             ASSERT_TRUE(db().exec(QStringLiteral(
                 "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 320) "
                 "INSERT INTO tblSendSM (SmID, RevCode, Content, SendDate, Note, State) "
                 "SELECT printf('26050409%04d', k), '13900000001', 'x', '2026-05-04 09:00:00', 'x', 1 FROM n")));
             SendRecordLists lists(SendRecordLists::Deps{prompter,
                                                         *ds,
                                                         list(QStringLiteral("lvwMain")),
                                                         list(QStringLiteral("lvwSub")),
                                                         {},
                                                         throwHere,
                                                         &window});
             // Connected before the load, so the greying the load asks for reaches the window
             // before throwHere samples it.
             wireLook(&lists);
             lists.LoadSendBatches(true);
         }},
        {"history archive: the sheet writer throws",
         [&] {
             HistoryArchive archive(HistoryArchive::Deps{prompter,
                                                         clock,
                                                         *ds,
                                                         folder.path(),
                                                         [&] {
                                                             SheetExport how;
                                                             // The opener throws before it returns a sheet, so
                                                             // the backup fails when it opens its output in the
                                                             // temporary folder.
                                                             how.open =
                                                                 [&](const QString&) -> std::unique_ptr<ExportSheet> {
                                                                 throwHere();
                                                                 return {};
                                                             };
                                                             return how;
                                                         }(),
                                                         {},
                                                         &window});
             wireLook(&archive);
             archive.BackupHistoryToExcel();
         }},
        {"reply panel: the count request throws",
         [&] {
             GridModel grid;
             ReplyPanel panel(ReplyPanel::Deps{prompter,
                                               clock,
                                               *ds,
                                               grid,
                                               [&](const QString&, int) -> RecordsetPtr {
                                                   throwHere();
                                                   return nullptr;
                                               },
                                               {},
                                               {},
                                               [](const QString& t) { return t; },
                                               {},
                                               &window});
             panel.pbQef_Click();
         }},
        {"reply panel: a turn of the names' read throws",
         [&] {
             // 300 cards give the names' read enough rows to yield, and throwHere runs at that
             // yield.
             for (int k = 0; k < 300; ++k)
                 addCard(QStringLiteral("名%1").arg(k), QStringLiteral("139%1").arg(k, 8, 10, QLatin1Char('0')));
             GridModel grid;
             ReplyPanel panel(ReplyPanel::Deps{
                 prompter, clock, *ds, grid, {}, {}, {}, [](const QString& t) { return t; }, throwHere, &window});
             panel.loadNames();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        // Resetting here lets each case start from an enabled window, no clicks and no sample,
        // whatever the previous case left.
        holdsInside = -1;
        clicks = 0;
        window.setEnabled(true);
        EXPECT_THROW(c.run(), std::runtime_error);
        EXPECT_EQ(holdsInside, 1) << "the work holds the main window's input";
        EXPECT_EQ(clicks, 0) << "a click inside the work is dropped, even with the window enabled";
        // The window must be enabled again with no hold left, even though the work ended by an
        // exception.
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(InputHolds(&window), 0);
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(clicks, 1) << "the window takes input again";
    }
}

}  // namespace
}  // namespace tavo
