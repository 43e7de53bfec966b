#include "client/widgets/AccessibleNames.h"

#include "client/widgets/HeadedTableAccessible.h"
#include "client/widgets/ItemViewAccessible.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWidget>

namespace tavo {

namespace {

bool isLatin(QChar c) {
    return c.unicode() < 0x0300;
}

// The text without its "&" marks, "&&" read as one "&".
QString unmarked(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&') {
            if (i + 1 < text.size() && text.at(i + 1) == u'&') out += c, ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// The text without the blanks that space its characters out: a run of blanks between two
// characters is kept, as one blank, only between two Latin ones.
QString unspaced(const QString& text) {
    QString spoken;
    spoken.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            qsizetype end = i;
            while (end < text.size() && text.at(end).isSpace()) ++end;
            const bool latinBoth =
                !spoken.isEmpty() && isLatin(spoken.back()) && end < text.size() && isLatin(text.at(end));
            if (latinBoth) spoken += u' ';
            i = end - 1;
            continue;
        }
        spoken += c;
    }
    return spoken;
}

// A push button, a tick box or a round button as Qt reads one (its role, states and actions),
// named by its spoken caption.
class SpokenButton final : public QAccessibleWidget {
public:
    explicit SpokenButton(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)") : QStringLiteral("clicked()"));
    }

    QAccessible::Role role() const override {
        if (qobject_cast<const QCheckBox*>(button())) return QAccessible::CheckBox;
        if (qobject_cast<const QRadioButton*>(button())) return QAccessible::RadioButton;
        if (pushButton() && pushButton()->menu()) return QAccessible::ButtonMenu;
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        QString text;
        if (t == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty()) text = SpokenCaption(button()->text());
        } else if (t == QAccessible::Accelerator) {
            const bool isDefault = pushButton() && pushButton()->isDefault();
            const QKeySequence key = isDefault ? QKeySequence(Qt::Key_Enter) : QKeySequence::mnemonic(button()->text());
            text = key.toString(QKeySequence::NativeText);
        }
        return text.isEmpty() ? QAccessibleWidget::text(t) : text;
    }

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        st.checkable = b->isCheckable();
        st.checked = b->isChecked();
        if (const auto* box = qobject_cast<const QCheckBox*>(b); box && box->checkState() == Qt::PartiallyChecked)
            st.checkStateMixed = true;
        st.pressed = b->isDown();
        if (const QPushButton* push = pushButton()) {
            st.defaultButton = push->isDefault();
            st.hasPopup = push->menu() != nullptr;
        }
        return st;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            if (pushButton() && pushButton()->menu())
                names << showMenuAction();
            else if (button()->isCheckable())
                names << toggleAction();
            else
                names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) return;
        if (action == pressAction() || action == showMenuAction()) {
            if (pushButton() && pushButton()->menu())
                pushButton()->showMenu();
            else
                button()->animateClick();
        } else if (action == toggleAction()) {
            button()->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action != pressAction() || button()->shortcut().isEmpty()) return {};
        return {button()->shortcut().toString(QKeySequence::NativeText)};
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QPushButton* pushButton() const { return qobject_cast<QPushButton*>(widget()); }
};

// A drop-down as Qt reads one (its list and, when it can be typed in, its line as children;
// its value; opening and closing its list), named by its accessible name: its label's words.
class SpokenComboBox final : public QAccessibleWidget {
public:
    explicit SpokenComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == box()->view()) return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QLineEdit* line = box()->isEditable() ? box()->lineEdit() : nullptr;
        if (line && QRect(line->mapToGlobal(QPoint(0, 0)), line->size()).contains(x, y)) return child(1);
        return nullptr;
    }
    // The line of a drop-down that can be typed in has the keyboard, through the drop-down.
    QAccessibleInterface* focusChild() const override { return box()->isEditable() ? child(1) : nullptr; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Value:
                return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
            case QAccessible::Accelerator:
                return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.expandable = true;
        st.expanded = box()->view()->isVisible();
        st.collapsed = !st.expanded;
        st.editable = box()->isEditable();
        return st;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction())
            return QCoreApplication::translate("QComboBox", "Open the combo box selection popup");
        return {};
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// The field takes the label's spoken words as its name; a drop-down's list and the line it can
// be typed in are named so too.
void nameByLabel(QLabel* label, QWidget* field) {
    const QString name = SpokenLabel(label->text());
    field->setAccessibleName(name);
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        label->setAccessibleName(name);
        combo->view()->setAccessibleName(name);  // its list, read while it is open
        if (QLineEdit* line = combo->lineEdit()) line->setAccessibleName(name);
    }
}

// Qt's own file dialog gives only its name field a label as buddy: its drop-downs (查找范围,
// 文件类型) would be read without a name. Each field is named by the label beside it, as the
// program's own fields are, unless something has named it already.
void nameFileDialogFields(QFileDialog* dialog) {
    static const std::pair<QLatin1String, QLatin1String> beside[] = {
        {QLatin1String("lookInLabel"), QLatin1String("lookInCombo")},
        {QLatin1String("fileNameLabel"), QLatin1String("fileNameEdit")},
        {QLatin1String("fileTypeLabel"), QLatin1String("fileTypeCombo")},
    };
    for (const auto& [labelName, fieldName] : beside) {
        auto* label = dialog->findChild<QLabel*>(labelName);
        auto* field = dialog->findChild<QWidget*>(fieldName);
        if (!label || !field || !field->accessibleName().isEmpty()) continue;
        if (!label->buddy()) label->setBuddy(field);
        nameByLabel(label, field);
    }
}

// Names, as each widget is made ready to show, what Qt's reading would name otherwise by raw
// text: a field given a label as its buddy but no name is named by the label's spoken words
// (Qt reads "包含(&I)" as "包含(I)" and keeps a label's colon), and the line of a drop-down that
// can be typed in (made when it becomes so) by the drop-down's name.
class SpokenBuddies final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish) return false;
        if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            nameFileDialogFields(dialog);
        } else if (auto* label = qobject_cast<QLabel*>(watched)) {
            QWidget* field = label->buddy();
            if (field && field->accessibleName().isEmpty()) nameByLabel(label, field);
        } else if (auto* line = qobject_cast<QLineEdit*>(watched); line && line->accessibleName().isEmpty()) {
            if (auto* combo = qobject_cast<QComboBox*>(line->parentWidget()); combo && combo->lineEdit() == line)
                line->setAccessibleName(combo->accessibleName());
        }
        return false;
    }
};

QAccessibleInterface* makeSpoken(const QString& className, QObject* object) {
    if (className == QLatin1String("QPushButton") || className == QLatin1String("QCheckBox") ||
        className == QLatin1String("QRadioButton")) {
        if (auto* button = qobject_cast<QAbstractButton*>(object)) return new SpokenButton(button);
    } else if (className == QLatin1String("QComboBox")) {
        if (auto* box = qobject_cast<QComboBox*>(object)) return new SpokenComboBox(box);
    }
    return nullptr;
}

}  // namespace

QString SpokenLabel(const QString& labelText) {
    // A mnemonic written after the words in brackets, "(&D)", is the key alone, not a word.
    static const QRegularExpression bracketed(QStringLiteral("[(（]&[^&][)）]"));
    QString text = unmarked(QString(labelText).remove(bracketed)).trimmed();
    while (text.endsWith(u'：') || text.endsWith(u':')) text = text.chopped(1).trimmed();
    return unspaced(text);
}

QString SpokenCaption(const QString& caption) {
    return unspaced(unmarked(caption).trimmed());
}

void NameByLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    nameByLabel(label, field);
}

QLabel* LabelFor(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    NameByLabel(label, field);
    return label;
}

void NameByCurrentTab(QTabWidget* tabs) {
    const auto name = [tabs] { tabs->setAccessibleName(SpokenLabel(tabs->tabText(tabs->currentIndex()))); };
    name();
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, name);
}

void InstallSpokenNames() {
    // Factories installed later are asked first: these go before Qt's own for widgets, which
    // the application object installs.
    static const bool installed = [] {
        QAccessible::installFactory(&makeSpoken);
        ItemViewAccessible::install();
        HeadedTableAccessible::install();
        qApp->installEventFilter(new SpokenBuddies(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace tavo
