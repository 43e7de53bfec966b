/*
 * Fills a list model in one batch from a count and an item maker. While it works, the window is
 * greyed and the busy cursor shown. Loads above kListProgressAbove rows also get a progress window
 * and turn the event loop (or call ui.yield) each time the bar reaches a multiple of ten, so a
 * newer load can stop this one there. ListBusy gives ShowListSource the same cursor and greyed
 * window as a scope guard. An exception is caught and shown through the prompter only after the
 * window is enabled again.
 */
#include "client/schedule/ListLoad.h"

#include "client/common/WorkScope.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Prompter.h"

#include <stdexcept>

namespace tavo {

namespace {
const QString kLoading = QStringLiteral("正在加载列表数据，请稍候...");
const QString kLoadError = QStringLiteral("加载列表数据发生错误：");
}  // namespace

ListBusy::ListBusy(const ListLoadUi& ui) : m_ui(ui) {
    if (m_ui.pushBusyCursor) m_ui.pushBusyCursor();
    if (m_ui.setWindowEnabled) m_ui.setWindowEnabled(false);
}

ListBusy::~ListBusy() {
    if (m_ui.setWindowEnabled) m_ui.setWindowEnabled(true);
    if (m_ui.popBusyCursor) m_ui.popBusyCursor();
}

bool LoadListItems(ListModel& list, qsizetype n, const std::function<ListItem(qsizetype)>& makeItem,
                   const ListLoadUi& ui, IPrompter& prompter, const QString& error,
                   const std::function<bool()>& stopped) {
    if (ui.pushBusyCursor) ui.pushBusyCursor();
    if (ui.setWindowEnabled) ui.setWindowEnabled(false);
    QString failure;
    bool ended = true;
    WorkScope work(ui.window);
    try {
        list.clearItems();
        // The list has already been cleared, so rows that could not be read leave it empty and the
        // error box shows `error`.
        if (n < 0) throw std::runtime_error(error.toStdString());
        const bool withProgress = n > kListProgressAbove;
        int bar = 10;
        QVector<ListItem> items;
        items.reserve(n);
        for (qsizetype pos = 0; pos < n; ++pos) {
            if (withProgress) {
                if (pos == 0 && ui.showProgress) ui.showProgress(kLoading);
                // The bar runs from 20 to 100. For example, with n = 400, pos 0 gives 80/400 + 20
                // = 20 and pos 399 gives 100. Above 300 rows each step adds less than one, so
                // every value is reached once, each tenth included.
                const int v = int((pos + 1) * 80 / n + 20);
                if (v > bar) {
                    bar = v;
                    if (ui.setProgress) ui.setProgress(v);
                    if (v % 10 == 0) {
                        if (ui.yield)
                            ui.yield();
                        else
                            work.turn();
                        // `stopped` is asked only right after a turn, since only a turn lets a
                        // newer load or a release come in.
                        if (stopped && stopped()) {
                            ended = false;
                            break;
                        }
                    }
                }
            }
            items.push_back(makeItem(pos));
        }
        // A stopped load appends nothing, so none of its rows mix with the work that overtook it.
        if (ended) list.appendItems(std::move(items));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // The failure is marked by a non-null text, so an exception whose text comes out null is
        // still counted as one.
        if (failure.isNull()) failure = QStringLiteral("");
    }
    if (ui.setWindowEnabled) ui.setWindowEnabled(true);
    if (ui.unloadProgress) ui.unloadProgress();
    if (!failure.isNull()) prompter.warn(kLoadError + failure);
    if (ui.popBusyCursor) ui.popBusyCursor();
    // False both when stopped and when something failed.
    return ended && failure.isNull();
}

void ShowListSource(ListModel& list, std::shared_ptr<const ListItemSource> source, const ListLoadUi& ui) {
    {
        // The scope ends, giving back the cursor and the window before the progress window is
        // unloaded.
        const ListBusy busy(ui);
        list.setItemSource(std::move(source));
    }
    if (ui.unloadProgress) ui.unloadProgress();
}

}  // namespace tavo
