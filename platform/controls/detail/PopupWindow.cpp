// Popup windows on Qt.
//
// A control whose CreateParams give WS_POPUP gets a top-level Qt::Popup window, transient for
// WndParent (TWinControl::ApplyParams). The program is written for the Win32 popup: it becomes
// the active window when it takes the focus, keeps its owner's caption active with
// WM_NCACTIVATE, and is told by WM_ACTIVATE (WA_INACTIVE, lParam = the window being activated)
// when it loses activation, which it answers by closing. A Qt::Popup behaves differently, and
// this file makes the difference up:
//
// - It takes the keyboard while its owner form stays the window manager's active window, so the
//   form's title bar stays active by itself; WM_NCACTIVATE needs no work (DefaultHandler
//   answers 1).
// - It never receives WindowActivate or WindowDeactivate. The layer sends the control
//   WM_ACTIVATE (WA_INACTIVE) itself when, while the popup is shown,
//     1. a mouse button goes down outside the popup. Qt delivers that press to the popup with
//        outside coordinates and does not close it (a scroll area ignores the press); lParam is
//        the top-level window under the point, 0 when there is none. The press, and the moves
//        and the release that belong to it, are not the popup's and do not reach the control;
//     2. the popup is closed from outside (Qt closes it when another window is activated or the
//        window system takes the grab away): it gets closeEvent, then hideEvent. The layer's own
//        hiding never closes, so every close is from outside; lParam is the active window, 0
//        when that is the popup;
//     3. another window of the program becomes the focus window (not the popup, nor the form
//        that owns it, which keeps the focus window while its popup has the keyboard): lParam
//        is that window;
//     4. the program as a whole stops being the active application: lParam is 0;
//     5. the form that owns it is asked to close (its close button, Alt+F4): the popup is
//        cancelled before the form hears of it;
//     6. (X11) the window manager gives the form that owns it the focus while the pointer is
//        on neither the form's client area nor the popup: the form's title bar or border was
//        clicked (FrameClicks.h). The form is the active window already, so nothing else
//        tells; lParam is the form. A click on the client area comes to the popup (1 above).
// - The press that cancels the popup still does its job, as under Win32, where it activates the
//   window it lands on and goes to it. On X11 the popup holds no pointer grab (Qt takes one when
//   it shows a popup; the layer gives it back at once): a press on another program's window
//   goes to that window and the window manager, which activate it, and that cancels the popup
//   (4 above); a press on the form's own frame goes to the window manager, which gives the form
//   the focus it has (6 above), or closes it (5). A press on another window of the program reaches
//   the popup (Qt sends it there while a popup is shown): the popup is cancelled (1 above) and
//   the press is then given again to the widget under the pointer, whose window is activated
//   first. Qt does this itself on platforms that replay a press outside a popup; X11 is not one
//   of them.
// - The popup keeps the keyboard grab, so that its keys are its own (and no input method of
//   the form composes them). The window manager then never sees Alt+F4: the popup takes it as
//   the window manager would, and asks its form to close (which cancels the popup first).
// - A press that went down before the popup opened (the click that opened it) has its release
//   delivered by Qt to the popup. Under Win32 the window that got the press has the mouse
//   capture and gets the release; here the release goes to the widget under the pointer, and
//   the popup does not take it as a click on an entry.
// - The drop shadow (CS_DROPSHADOW): a Qt::Popup gets the window system's popup shadow where it
//   draws one (Windows registers popup windows with CS_DROPSHADOW, macOS shadows its panels,
//   an X11 compositor shadows popup-menu windows; plain X11 and the offscreen platform draw
//   none). A class style without CS_DROPSHADOW asks for no shadow (NoDropShadowWindowHint).
//   CS_SAVEBITS needs nothing: the window system restores what the popup covered.
#include "controls/detail/PopupWindow.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "Controls.h"
#include "controls/detail/EventBridge.h"
#include "controls/detail/FrameClicks.h"
#include "db/detail/Waiting.h"

namespace detail {
namespace {

class PopupWatcher : public QObject {
public:
    PopupWatcher(TWinControl* Control, QWidget* Window)
        : QObject(Window), FControl(Control), FWindow(Window) {
        // Installed after the control's own bridge, so this filter sees the events first.
        Window->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this,
                [this](QWindow* w) { FocusWindowChanged(w); });
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) {
                    if (s != Qt::ApplicationActive) Deactivate(nullptr);
                });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TWinControl> FControl;
    QWidget* FWindow;
    bool FPressInside = false;   // a button went down inside since the popup was shown
    bool FPressOutside = false;  // a button that went down outside is still held
    std::unique_ptr<FrameFocusWatch> FFrameClicks;  // on the owner form, while the popup shows

    bool Contains(const QPoint& Global) const {
        return QRect(FWindow->mapToGlobal(QPoint(0, 0)), FWindow->size()).contains(Global);
    }
    void Deactivate(QWidget* Other);
    void FocusWindowChanged(QWindow* Window);
    void FrameClicked();
    void Shown();
    bool Mouse(QMouseEvent* e);
    void HandOn(QMouseEvent* e);
    void Replay(QMouseEvent* e);
    void ReleasePointerGrab();
    QWidget* Owner() const {
        return FWindow->parentWidget() ? FWindow->parentWidget()->window() : nullptr;
    }
};

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

void PopupWatcher::Deactivate(QWidget* Other) {
    if (!FControl || !FWindow->isVisible()) return;
    QPointer<TWinControl> control(FControl);
    Guarded([&] {
        control->Perform(WM_ACTIVATE, WA_INACTIVE, LPARAM(reinterpret_cast<std::intptr_t>(Other)));
    });
}

void PopupWatcher::FocusWindowChanged(QWindow* Window) {
    if (!Window || !FWindow->isVisible() || Window == FWindow->windowHandle()) return;
    QWidget* owner = Owner();
    if (owner && Window == owner->windowHandle()) return;
    QWidget* other = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == Window) other = w;
    Deactivate(other);
}

void PopupWatcher::FrameClicked() {
    QWidget* owner = Owner();
    if (!owner || !FWindow->isVisible()) return;
    const QPoint pointer = QCursor::pos();
    if (owner->geometry().contains(pointer) || Contains(pointer)) return;
    Deactivate(owner);
}

void PopupWatcher::Shown() {
    FPressInside = FPressOutside = false;
    // Presses inside land on the popup's children (the viewport, the scroll bars).
    for (QWidget* child : FWindow->findChildren<QWidget*>()) child->installEventFilter(this);
    // A close of the owner form is seen before the form's own handling.
    if (QWidget* owner = Owner()) {
        owner->installEventFilter(this);
        FFrameClicks = std::make_unique<FrameFocusWatch>(owner, this, [this] { FrameClicked(); });
    }
    if (OnX11()) {
        ReleasePointerGrab();
        // Qt may take the grab again once the window is mapped.
        Later(this, [this] { ReleasePointerGrab(); });
    }
}

void PopupWatcher::ReleasePointerGrab() {
    if (!FWindow->isVisible()) return;
    if (QWindow* w = FWindow->windowHandle()) w->setMouseGrabEnabled(false);
}

// Gives a press that cancelled the popup to the window of the program under the pointer, as a
// press of the window system, so that it activates, focuses and clicks as any press does.
void PopupWatcher::Replay(QMouseEvent* e) {
    if (!OnX11() || FWindow->isVisible()) return;
    const QPoint global = e->globalPosition().toPoint();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target->window() == FWindow) return;
    QWidget* window = target->window();
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    if (!window->isActiveWindow()) window->activateWindow();
    const QPointF local = handle->mapFromGlobal(global);
    auto* press = new QMouseEvent(QEvent::MouseButtonPress, local, local, e->globalPosition(),
                                  e->button(), e->buttons(), e->modifiers());
    press->setTimestamp(e->timestamp());
    QCoreApplication::postEvent(handle, press);
}

// Gives a release that is not the popup's to the widget under the pointer.
void PopupWatcher::HandOn(QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target->window() == FWindow) return;
    QMouseEvent copy(e->type(), QPointF(target->mapFromGlobal(global)), e->globalPosition(),
                     e->button(), e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(target, &copy);
}

bool PopupWatcher::Mouse(QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (Contains(global) && !FPressOutside) {
                FPressInside = true;
                return false;
            }
            FPressOutside = true;
            Deactivate(QApplication::topLevelAt(global));
            Replay(e);
            return true;
        case QEvent::MouseMove:
            if (FPressOutside) return true;
            // Without a press of its own, the popup sees the pointer only over itself.
            return !FPressInside && !Contains(global);
        case QEvent::MouseButtonRelease: {
            const bool last = e->buttons() == Qt::NoButton;
            if (FPressOutside) {
                if (last) FPressOutside = false;
                return true;
            }
            if (FPressInside) {
                if (last) FPressInside = false;
                return false;
            }
            HandOn(e);
            return true;
        }
        default:
            return false;
    }
}

bool PopupWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FWindow && watched == Owner()) {
        if (event->type() == QEvent::Close) Deactivate(nullptr);
        return false;
    }
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* k = static_cast<QKeyEvent*>(event);
            if (!OnX11() || !FWindow->isVisible() || k->key() != Qt::Key_F4 ||
                (k->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
                return false;
            if (QPointer<QWidget> owner = Owner()) owner->close();
            return true;
        }
        case QEvent::Show:
            if (watched == FWindow) Shown();
            return false;
        case QEvent::Hide:
            if (watched == FWindow) FFrameClicks.reset();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (!FWindow->isVisible()) return false;
            return Mouse(static_cast<QMouseEvent*>(event));
        case QEvent::Close:
            if (watched == FWindow) {
                QWidget* active = QApplication::activeWindow();
                Deactivate(active == FWindow ? nullptr : active);
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

Qt::WindowFlags PopupWindowFlags(unsigned ClassStyle) {
    Qt::WindowFlags flags = Qt::Popup | Qt::FramelessWindowHint;
    if (!(ClassStyle & CS_DROPSHADOW)) flags |= Qt::NoDropShadowWindowHint;
    return flags;
}

void WatchPopupWindow(TWinControl* Control, QWidget* Window) { new PopupWatcher(Control, Window); }

}  // namespace detail
