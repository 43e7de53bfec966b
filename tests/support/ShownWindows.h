#pragma once

// Finding and answering the windows a test has on screen, as a user sees and clicks them.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>

namespace tavo::test {

// When each window was last shown, counted in the order of their show events (which come before
// the window system maps the window), and when it was last put in front (shown or raised).
class ShowOrder final : public QObject {
public:
    ShowOrder() { qApp->installEventFilter(this); }
    ~ShowOrder() override { qApp->removeEventFilter(this); }
    int lastShown(const QWidget* w) const { return m_shown.value(w, -1); }
    int lastInFront(const QWidget* w) const { return m_front.value(w, -1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) return false;
        if (event->type() == QEvent::Show) m_shown[watched] = m_front[watched] = ++m_count;
        if (event->type() == QEvent::ZOrderChange) m_front[watched] = ++m_count;
        return false;
    }

private:
    QHash<const QObject*, int> m_shown;
    QHash<const QObject*, int> m_front;
    int m_count = 0;
};

// The top-level windows of type W that are shown.
template <typename W>
QList<W*> shownWindows() {
    QList<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible()) out << t;
    return out;
}

// The first shown window of type W; null when none is.
template <typename W>
W* shownWindow() {
    const QList<W*> shown = shownWindows<W>();
    return shown.isEmpty() ? nullptr : shown.first();
}

// The box shown with this text; null when none is.
inline QMessageBox* shownBox(const QString& text) {
    for (QMessageBox* b : shownWindows<QMessageBox>())
        if (b->text() == text) return b;
    return nullptr;
}

// The box's button that accepts (OK, Yes).
inline QAbstractButton* okOf(QMessageBox* box) {
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole) return b;
    return nullptr;
}

// The windows shown, newest modal first, for a failure's message: what blocks a click.
inline std::string describeShown() {
    QStringList out;
    if (QWidget* modal = QApplication::activeModalWidget())
        out << QStringLiteral("modal: %1 \"%2\"")
                   .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        QString what = QString::fromLatin1(w->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(w)) what += QStringLiteral(" \"%1\"").arg(box->text());
        if (w->isModal()) what += QStringLiteral(" (modal)");
        out << what;
    }
    return out.join(QStringLiteral("; ")).toStdString();
}

// Closes every dialog still shown, so that a loop waiting on one ends: what a failed test
// leaves open neither hangs it nor blocks the next.
inline void closeShownDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->done(QDialog::Rejected);
}

// Whether a click on button reaches it: none does while a modal window blocks its window. The
// click comes as the window system's (a click sent to the widget itself would pass any block).
inline bool clickReaches(QAbstractButton* button) {
    bool clicked = false;
    const QMetaObject::Connection c = QObject::connect(button, &QAbstractButton::clicked, [&] { clicked = true; });
    QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(button->window(), button->rect().center()));
    QObject::disconnect(c);
    return clicked;
}

}  // namespace tavo::test
