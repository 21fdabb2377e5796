#pragma once
// Hands the Qt events of a control's widgets to the control's WndProc as messages, and turns
// the answer back into Qt's terms: an event that the control's default handling passed on goes
// to the widget's own handling; any other is consumed. Exceptions raised by the program's
// handlers stop here and are shown by the application, as the message loop does.

#include <QObject>
#include <QPointer>

#include "Messages.h"
#include "db/detail/Waiting.h"

class TWinControl;
class QKeyEvent;

namespace detail {

class EventBridge : public QObject {
public:
    explicit EventBridge(TWinControl* Control);
    // Starts delivering the events of w (the handle, its viewport, ...).
    void Watch(QWidget* w);

    static Word VirtualKey(const QKeyEvent* e);
    static int ShiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWinControl* FControl;
    bool Deliver(TMessage& m);  // true when the widget should handle the Qt event itself
    bool KeyPressed(QKeyEvent* e);
};

// Runs f; an exception that leaves it is shown by the application and does not reach Qt.
template <typename F>
void Guarded(F&& f);

}  // namespace detail

void HandleLayerException(const std::exception& e);

template <typename F>
void detail::Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        const FaultShowing showing(e);
        HandleLayerException(e);
    }
}
