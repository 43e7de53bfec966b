/*
 * Shows reply notices in one process-wide window, gAlert, which is created on the first
 * DisplayAlert and reused after that. AlertController decides geometry, text, label style, showing
 * and unloading, and emits them as signals. This window converts the controller's twips to pixels,
 * paints the gradient picture and feeds pointer moves and clicks back to the controller. For
 * assistive technology, a factory describes the window as a notification named by its message, and
 * an Alert event is sent each time it is shown. On unload the window hides and deletes itself;
 * gAlert then clears, so the next DisplayAlert builds a new window.
 */
#include "client/records/frmAlert.h"

#include "client/records/AlertController.h"
#include "client/records/CGradient.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStyle>

namespace tavo {

namespace {
constexpr int kTwipsPerPixel = 15;
// A QPointer becomes null once the window is deleted through deleteLater, which is how
// DisplayAlert knows to build a new one.
QPointer<frmAlert> gAlert;

// What assistive technology is told of the notice: a notification whose name is its message,
// announced when it appears (it shows without taking the focus, so nothing else would speak).
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(frmAlert* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        // The name is read from the label at the moment it is asked for, so what is announced
        // always matches the current message.
        if (t == QAccessible::Name) return static_cast<frmAlert*>(widget())->lblAlert->text();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks every installed factory for every object; returning null for anything but a frmAlert
// leaves other widgets to the default interfaces.
QAccessibleInterface* noticeAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(frmAlert::staticMetaObject.className())) return nullptr;
    auto* notice = qobject_cast<frmAlert*>(object);
    // lblAlert is checked because an interface can be requested while the constructor is still
    // running, before the label exists.
    return notice && notice->lblAlert ? new NoticeAccessible(notice) : nullptr;
}

// Integer division truncates, e.g. 4000 twips → 266 pixels.
QRect toPixels(const QRect& twips) {
    return QRect(twips.x() / kTwipsPerPixel, twips.y() / kTwipsPerPixel, twips.width() / kTwipsPerPixel,
                 twips.height() / kTwipsPerPixel);
}
}  // namespace

frmAlert::frmAlert()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_controller(new AlertController(this)) {
    // The static initializer runs once per process, so the factory is installed once however many
    // windows are built.
    static const bool described = (QAccessible::installFactory(noticeAccessible), true);
    Q_UNUSED(described);
    setObjectName(QStringLiteral("frmAlert"));
    // The notice appears without taking focus from whatever the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(85, 189, 234));
    setPalette(p);

    picBackground = new QLabel(this);
    picBackground->setObjectName(QStringLiteral("picBackground"));
    picBackground->setGeometry(1, 1, AlertController::kPictureWidth / kTwipsPerPixel,
                               AlertController::kPictureHeight / kTwipsPerPixel);
    // Mouse tracking delivers moves with no button held, which pointerOverBackground depends on.
    picBackground->setMouseTracking(true);
    picBackground->installEventFilter(this);
    Image1 = new QLabel(picBackground);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(90 / kTwipsPerPixel, 180 / kTwipsPerPixel, 32, 32);
    Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    lblAlert = new QLabel(picBackground);
    lblAlert->setObjectName(QStringLiteral("lblAlert"));
    lblAlert->setTextFormat(Qt::PlainText);
    lblAlert->setWordWrap(true);
    lblAlert->setGeometry(630 / kTwipsPerPixel, 180 / kTwipsPerPixel, 1905 / kTwipsPerPixel, 465 / kTwipsPerPixel);
    lblAlert->setFont(QFont(QStringLiteral("Tahoma"), 9));
    lblAlert->setCursor(Qt::PointingHandCursor);
    lblAlert->setAttribute(Qt::WA_Hover);
    lblAlert->installEventFilter(this);

    AlertController* c = m_controller;
    // The controller works in twips; every geometry change is converted here.
    connect(c, &AlertController::geometryChanged, this, [this](const QRect& twips) { setGeometry(toPixels(twips)); });
    connect(c, &AlertController::textChanged, lblAlert, &QLabel::setText);
    connect(c, &AlertController::labelStyleChanged, this, [this](bool underlined) {
        QFont f = lblAlert->font();
        f.setUnderline(underlined);
        lblAlert->setFont(f);
        // Underlined blue while the label is in its hover style, black otherwise.
        lblAlert->setStyleSheet(underlined ? QStringLiteral("color: rgb(0,0,255)") : QStringLiteral("color: black"));
    });
    connect(c, &AlertController::shown, this, [this] {
        show();
        // The gradient is repainted each time the notice is shown.
        paintBackground();
        // Spoken once each time a notice comes, with the text it shows now.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    });
    connect(c, &AlertController::unloaded, this, [this] {
        hide();
        // Deleting later lets the controller finish the signal that triggered this; gAlert clears
        // once the delete happens.
        deleteLater();
    });
}

void frmAlert::paintBackground() {
    QPixmap image(picBackground->size());
    // Filled with the Base colour first, so the area the gradient leaves undrawn is not left
    // uninitialized; drawing failures go to the prompter as a warning.
    image.fill(palette().color(QPalette::Base));
    CGradient gradient;
    gradient.onFailure = [](const QString& text, const QString& title) { appPrompter().warn(text, title); };
    gradient.setAngle(130);
    gradient.setColor1(CGradient::rgb(255, 255, 255));
    gradient.setColor2(CGradient::rgb(128, 230, 255));
    gradient.Draw(&image);
    picBackground->setPixmap(image);
}

bool frmAlert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblAlert) {
        // Entering and moving over the label both report the pointer; a release of any button
        // counts as a click.
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) m_controller->pointerOverLabel();
        if (event->type() == QEvent::MouseButtonRelease) m_controller->labelClicked();
    } else if (watched == picBackground && event->type() == QEvent::MouseMove) {
        m_controller->pointerOverBackground();
    }
    return QWidget::eventFilter(watched, event);
}

bool frmAlert::DisplayAlert(QWidget* owner, const QString& messageText, qint32 durationMs) {
    if (!gAlert) gAlert = new frmAlert;
    // The owner's lower right corner; with no owner on the screen (none given, hidden in the
    // tray, or not shown yet) the work area's, never an unplaced window's corner at 0,0.
    const QRect o = placementArea(owner);
    // Pixels to twips by multiplying, e.g. an 800-pixel wide owner → 12000 twips.
    const QRect ownerTwips(o.x() * kTwipsPerPixel, o.y() * kTwipsPerPixel, o.width() * kTwipsPerPixel,
                           o.height() * kTwipsPerPixel);
    return gAlert->m_controller->DisplayAlert(ownerTwips, messageText, durationMs);
}

frmAlert* frmAlert::loadedInstance() {
    return gAlert;
}

void frmAlert::unloadAlert() {
    // Unloading goes through the controller, whose unloaded signal hides and deletes the window.
    if (gAlert) gAlert->m_controller->unload();
}

}  // namespace tavo
