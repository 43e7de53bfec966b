#pragma once

// The first start after an upgrade of the program: while a store made by an earlier version is
// brought up to this one's layout (UpgradeStoreLayout), a small window says so over a bar;
// then the start goes on as always.

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace tavo {

inline const QString kStoreUpgradeText = QStringLiteral("正在升级数据库，请稍候…");

class frmStoreUpgrade final : public QWidget {
    Q_OBJECT
public:
    explicit frmStoreUpgrade(QWidget* parent = nullptr);
    QLabel* lblTil() const { return m_lblTil; }
    QProgressBar* pb() const { return m_pb; }

protected:
    void closeEvent(QCloseEvent* event) override;  // it goes when the work is done, not before

private:
    QLabel* m_lblTil;
    QProgressBar* m_pb;
};

// When the store at path needs it, shows the window and upgrades the store in it, its event
// loop turning (input aside) while the indexes are built. True when an upgrade ran and was
// committed; false when none was needed or it failed (the store is then as it was, and the
// login's opening of it reports the failure as for any store it cannot open).
bool UpgradeStoreAtStart(const QString& path);

}  // namespace tavo
