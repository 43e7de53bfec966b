#pragma once

// The card dialog "添加名片" / "修改名片": the fixed card fields on page 0, the custom columns on
// page 1. It checks the values and leaves them in dctEdit; the card page writes the card.

#include "platform/store/Recordset.h"

#include <QDialog>
#include <QVariantMap>

#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

namespace tavo {

class IPrompter;

class frmAddCd : public QDialog {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        // Whether a card of any directory, or of none, holds the number.
        std::function<bool(const QString& number)> numberTaken;
    };

    // customColumns: the card column definitions (those of fldType 1 make page 1).
    frmAddCd(Deps deps, const Recordset& customColumns, QWidget* owner = nullptr);

    // A new card: the values when confirmed.
    static std::optional<QVariantMap> AddCd(Deps deps, const Recordset& columns, QWidget* owner);
    // A card's values (field -> value) changed: the new values when confirmed.
    static std::optional<QVariantMap> EditCd(Deps deps, const QVariantMap& card, const Recordset& columns,
                                             QWidget* owner);

    // Fills the boxes from a card (edit).
    void load(const QVariantMap& card);
    // OK: checks, fills dctEdit and closes; false (dialog open) on a refusal.
    bool confirm();

    QVariantMap dctEdit;
    QLineEdit* txtEdit(int i) const { return m_text.value(i); }
    QPlainTextEdit* note() const { return m_note; }
    QTabWidget* ctCd() const { return m_tabs; }
    QTableWidget* vfgCd() const { return m_custom; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refuse(const QString& text, QWidget* box);

    Deps m_deps;
    QTabWidget* m_tabs;
    QList<QLineEdit*> m_text;  // Name, CellPhone, City, IDCard, Company, Duty, (Note), Title
    QPlainTextEdit* m_note;
    QComboBox* m_sex;
    QComboBox* m_state;
    QCheckBox* m_hasBirthday;
    QDateEdit* m_birthday;
    QTableWidget* m_custom;
    QString m_loadedNumber;
    QString m_loadedIdCard;
};

}  // namespace tavo
