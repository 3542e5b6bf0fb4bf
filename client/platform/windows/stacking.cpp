// Keeps the program's windows stacked as on Windows, also where no window
// manager does it (a bare X server): a window shown later does not bury a
// top-most window, nor the modal window that holds the input; and the
// keyboard goes back to the active window when a window that held it leaves.
#include "platform/windows/stacking.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

bool IsPopup(const QWidget* w)
{
    Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen;
}

// True when `w` belongs to `owner`: a window it owns, directly or through
// other windows (a drop-down or dialog of the modal window itself).
bool OwnedBy(const QWidget* w, const QWidget* owner)
{
    for (const QWidget* p = w; p; p = p->parentWidget() ? p->parentWidget()->window() : nullptr)
        if (p == owner) return true;
    return false;
}

void Restack(QPointer<QWidget> shown)
{
    if (!shown || !shown->isVisible()) return;
    // The modal window first: a window it blocks must not hide it.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != shown && modal->isVisible() && !IsPopup(shown) && !OwnedBy(shown, modal)) modal->raise();
    // Then every top-most window, above all the others.
    if (shown->windowFlags() & Qt::WindowStaysOnTopHint) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != shown && w->isVisible() && !w->isMinimized() && (w->windowFlags() & Qt::WindowStaysOnTopHint) &&
            !IsPopup(w) && !OwnedBy(shown, w))
            w->raise();
}

// A window that held the keyboard went away (a message box answered, a
// dialog closed): the window system hands the keyboard to the program's
// active window, as a window manager would. On a bare X server nobody does,
// and the keys would go nowhere.
void GiveBackKeyboard()
{
    QWidget* holder = QApplication::activeWindow();
    if (holder && holder->isVisible()) return;
    auto active = winimpl::Find(GetActiveWindow());
    QWidget* w = active ? active->widget : nullptr;
    active.reset();
    // Its echo changes nothing: the window is the active one already.
    if (w && w->isVisible()) w->activateWindow();
}

class StackingKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && !IsPopup(w)) {
                // After the window system has shown it: a window shown
                // later lies on top of what was raised before.
                QPointer<QWidget> shown(w);
                QTimer::singleShot(0, this, [shown] { Restack(shown); });
            }
        } else if (e->type() == QEvent::WindowActivate && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow()) lastActive_ = w;
        } else if (e->type() == QEvent::Hide && o->isWidgetType()) {
            // Qt may have let go of the window's activation already.
            auto* w = static_cast<QWidget*>(o);
            QWidget* active = QApplication::activeWindow();
            if (w->isWindow() && !IsPopup(w) && lastActive_ == w && (!active || active == w))
                QTimer::singleShot(0, this, [] { GiveBackKeyboard(); });
        }
        return false;
    }

private:
    // The window that last held the keyboard.
    QPointer<QWidget> lastActive_;
};

}  // namespace

void winimpl::KeepStackingOrder()
{
    static QPointer<StackingKeeper> keeper;
    // The offscreen platform keeps no stacking to mend.
    if (keeper || !qApp || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    keeper = new StackingKeeper(qApp);
    qApp->installEventFilter(keeper);
}
