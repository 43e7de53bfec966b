#pragma once

// How send records show in the record lists, and the rule of the progress window that
// long list loads share.

#include "client/widgets/ListModels.h"

#include <QString>

#include "platform/store/Recordset.h"

#include <functional>

namespace tavo {

inline const QString kStateSent = QStringLiteral("已发送");
inline const QString kStateFailed = QStringLiteral("发送失败");
inline const QString kListLoadingText = QStringLiteral("正在加载列表数据，请稍候...");
// A list load above this many rows shows the progress window.
inline constexpr int kListProgressRows = 300;
inline constexpr int kRecordIcon = 4;

// "已发送" for state 1, "发送失败" for 2, empty for anything else.
QString RecordStateText(qint64 state);

// One record item: state text, icon 4, key "<n>K", tag the record's ID; sub-items time
// ("yyyy-MM-dd hh:mm"), name (the field nameField), number, text.
ListItem RecordItem(const Recordset& rs, int running, QStringView nameField);

// The record items of a whole recordset, made only when the list reads them: the list holds
// the rows as the recordset does (no item with its strings per row). Item n (from 0) is
// RecordItem of the set's n-th row with running number n + 1.
class RecordItemSource final : public ListItemSource {
public:
    RecordItemSource(RecordsetPtr rows, QStringView nameField);
    int count() const override;
    ListItem item(int row) const override;
    QString text(int row, int logical) const override;
    QString key(int row) const override;
    QString tag(int row) const override;
    int icon(int) const override { return kRecordIcon; }
    int rowOfKey(const QString& key) const override;

private:
    QString timeText(int row) const;

    RecordsetPtr m_rows;
    int m_id, m_state, m_date, m_name, m_number, m_content;
};

// The progress of one list load: the bar starts at 10 and runs from 20 to 100 with the
// rows; it is only ever raised. `yieldEvery`: the window breathes when the bar takes a
// value that is a multiple of it.
class LoadProgress {
public:
    struct Sink {
        std::function<void(const QString& label)> show;
        std::function<void(int value)> setValue;
        std::function<void()> close;
        std::function<void()> yield;
    };
    // Nothing is shown unless rows exceed kListProgressRows (and `shown` is true).
    LoadProgress(const Sink& sink, qsizetype rows, int yieldEvery, bool shown = true,
                 const QString& label = kListLoadingText);
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;
    // The row at this 1-based position was handled.
    void step(qsizetype position);
    bool active() const { return m_active; }

private:
    const Sink& m_sink;
    qsizetype m_rows;
    int m_every;
    int m_value = 10;
    bool m_active;
};

}  // namespace tavo
