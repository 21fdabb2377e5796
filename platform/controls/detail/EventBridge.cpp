/*
 * Translates the Qt events of watched widgets into messages and sends them through the control's
 * WndProc. eventFilter picks the message and packs its parameters, with ShiftState and VirtualKey
 * supplying the key data; Deliver runs WndProc and reports whether the widget may still act. Key
 * presses go through KeyPressed, since one press can become several messages. Qt reads a filter's
 * true as "stop here", the reverse of Deliver's answer, so the branches that let the control
 * consume an event return the negation.
 */
#include "controls/detail/EventBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "Controls.h"

namespace detail {

EventBridge::EventBridge(TWinControl* Control) : FControl(Control) {}

void EventBridge::Watch(QWidget* w) {
    // Watching the same widget twice still delivers each event once: Qt moves an installed filter
    // to the front instead of adding it again.
    if (w) w->installEventFilter(this);
}

int EventBridge::ShiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    int s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

Word EventBridge::VirtualKey(const QKeyEvent* e) {
    const int k = e->key();
    // Letters give the capital's code whether or not Shift is down. The ranges rely on Qt
    // numbering these keys consecutively: F5 is Key_F1 + 4, so it becomes 112 + 4 = 116.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return Word('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return Word('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return Word(112 + (k - Qt::Key_F1));
    switch (k) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        default:
            return Word(0xFF);  // a key without a virtual-key code of its own
    }
}

bool EventBridge::Deliver(TMessage& m) {
    // Stays false when WndProc throws, so an event whose handler failed is consumed. A handler may
    // also destroy the control; the guarded pointer then turns null and the answer is false as
    // well.
    bool pass = false;
    QPointer<QObject> alive(FControl);
    Guarded([&] {
        FControl->WndProc(m);
        pass = m.PassToWidget;
    });
    return alive && pass;
}

bool EventBridge::KeyPressed(QKeyEvent* e) {
    // A key press is a key-down message and, for a key that types a character, a character
    // message; the widget handles the key itself only when neither was consumed.
    TMessage down;
    down.Msg = WM_KEYDOWN;
    down.WParam = VirtualKey(e);
    down.LParam = ShiftState(e->modifiers());
    down.Event = e;
    QPointer<QObject> alive(FControl);
    bool pass = Deliver(down);
    // Deliver's false does not tell a consumed message from a destroyed control, so this is
    // checked separately before FControl is used again.
    if (!alive) return false;
    const QString text = e->text();
    // Ctrl+A types the control character 1, which is not printable, so it ends here as a key-down
    // alone. Without Ctrl or Alt even an unprintable character goes on: Backspace still sends
    // WM_CHAR with 8.
    if (text.isEmpty() ||
        (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier) && !text.at(0).isPrint()))
        return pass;
    // Characters are sent even when the key-down was consumed. A character outside the basic plane
    // arrives as two messages, one for each UTF-16 surrogate.
    for (QChar ch : text) {
        TMessage chr;
        chr.Msg = WM_CHAR;
        chr.WParam = ch.unicode();
        chr.Event = e;
        if (!Deliver(chr)) pass = false;
        if (!alive) return false;
    }
    return pass;
}

bool EventBridge::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !FControl->HandleAllocated()) return false;
    const bool isClient = widget == FControl->ClientWidget();
    TMessage m;
    m.Event = event;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (widget != FControl->FHandle && !isClient) return false;
            return !KeyPressed(static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease: {
            if (widget != FControl->FHandle && !isClient) return false;
            auto* e = static_cast<QKeyEvent*>(event);
            m.Msg = WM_KEYUP;
            m.WParam = VirtualKey(e);
            m.LParam = ShiftState(e->modifiers());
            return !Deliver(m);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const bool press = event->type() == QEvent::MouseButtonPress;
            const bool dbl = event->type() == QEvent::MouseButtonDblClick;
            if (event->type() == QEvent::MouseMove)
                m.Msg = WM_MOUSEMOVE;
            else if (e->button() == Qt::LeftButton)
                m.Msg = dbl ? WM_LBUTTONDBLCLK : (press ? WM_LBUTTONDOWN : WM_LBUTTONUP);
            else if (e->button() == Qt::RightButton)
                m.Msg = press || dbl ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            else
                return false;
            // Client coordinates, whichever of the control's widgets got the event.
            const QPoint client =
                FControl->ClientWidget()->mapFromGlobal(e->globalPosition().toPoint());
            // Qt's buttons() is the state after the event: a left press with Shift carries ssShift
            // and ssLeft, its release only ssShift.
            m.WParam = WPARAM(ShiftState(e->modifiers(), e->buttons()));
            m.LParam = PointToLParam(client);
            return !Deliver(m);
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            int delta = e->angleDelta().y();
            if (delta == 0 && e->angleDelta().x() == 0 && e->pixelDelta().isNull()) delta = 0;
            m.Msg = WM_MOUSEWHEEL;
            // The low 16 bits hold the shift state, the high 16 the signed delta. One notch down,
            // -120, is stored as 0xFF88, so a reader must convert the high word back to a signed
            // 16-bit value. The position below is in screen coordinates, unlike that of the other
            // mouse messages.
            m.WParam = WPARAM(ShiftState(e->modifiers(), e->buttons()) & 0xFFFF) |
                       (WPARAM(Word(std::int16_t(delta))) << 16);
            m.LParam = PointToLParam(e->globalPosition().toPoint());
            const bool pass = Deliver(m);
            // An unaccepted wheel event would be offered to the parent widget next and could
            // scroll that too.
            if (!pass) e->accept();
            return !pass;
        }
        case QEvent::Enter:
            if (!isClient) return false;
            m.Msg = CM_MOUSEENTER;
            return !Deliver(m);
        case QEvent::Leave:
            if (!isClient) return false;
            m.Msg = CM_MOUSELEAVE;
            return !Deliver(m);
        case QEvent::FocusIn:
            if (widget != FControl->FHandle && !isClient) return false;
            m.Msg = CM_ENTER;
            Deliver(m);
            return false;  // the widget keeps its own focus handling
        case QEvent::FocusOut:
            if (widget != FControl->FHandle && !isClient) return false;
            m.Msg = CM_EXIT;
            Deliver(m);
            return false;
        case QEvent::Resize:
            // A viewport also resizes when scroll bars come and go; only the handle's size is the
            // control's.
            if (widget != FControl->FHandle) return false;
            m.Msg = WM_SIZE;
            Deliver(m);
            return false;
        default:
            return false;
    }
}

}  // namespace detail
