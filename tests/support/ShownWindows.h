#pragma once

// Finding and answering the windows a test has on screen, as a user sees and clicks them.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTest>
#include <QWidget>
#include <QWindow>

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
