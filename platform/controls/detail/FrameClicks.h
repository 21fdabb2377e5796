#pragma once
// A click on a window's frame (its title bar, its border), which the window manager draws and
// the program never sees. On X11 the window manager answers such a click by giving the window
// the focus (WM_TAKE_FOCUS), even when it has it already: that message is the program's only
// word of the click.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace detail {

// Calls Heard, between events (while Context lives), each time the window manager gives Window
// the focus while this exists. Nothing is ever heard on another window system.
class FrameFocusWatch : public QAbstractNativeEventFilter {
public:
    FrameFocusWatch(QWidget* Window, QObject* Context, std::function<void()> Heard);
    ~FrameFocusWatch() override;
    FrameFocusWatch(const FrameFocusWatch&) = delete;
    FrameFocusWatch& operator=(const FrameFocusWatch&) = delete;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
    QPointer<QWidget> FWindow;
    QPointer<QObject> FContext;
    std::function<void()> FHeard;
    unsigned FProtocols = 0;  // the atoms WM_PROTOCOLS and WM_TAKE_FOCUS, 0 when not on X11
    unsigned FTakeFocus = 0;
};

}  // namespace detail
