#pragma once
// What the layer needs to know of the window's events, and of a wait for a server's answer
// under way (ServerWait.h), which runs them in a loop of its own: the layer's code that runs
// between events (its deferred calls and timers) must not run inside such a wait, a window
// being painted must not wait for a server, and no fault may leave the layer into Qt's event
// dispatch, which cannot carry one.
//
// Where Qt calls into the layer outside the user's own actions (a paint, a screen reader's
// question, a deferred call or a timer) the call is Contained: a fault of the layer or an
// out-of-memory that leaves it is kept and shown once between events, as the program's
// message, and the window goes on. Each of these runs on the window's thread only.

#include <exception>
#include <functional>

class QObject;

namespace detail {

// A request to a server is waiting for its answer, and the window's events run meanwhile.
bool ServerWaiting();

// A window is being painted (its paint is Painted, below). A wait for a server could then run
// no events, so a cursor reads nothing then: what it has not read yet it reads right after,
// and says so (Cursor::RowAt).
bool Painting();
class PaintingScope {
public:
    PaintingScope();
    ~PaintingScope();
    PaintingScope(const PaintingScope&) = delete;
    PaintingScope& operator=(const PaintingScope&) = delete;
};

// Keeps the fault being handled to be shown between events (see SetFaultView); one already
// waiting to be shown, or shown last with no input of the user since, is not shown again.
void KeepFault(std::exception_ptr Fault);

// A fault being shown to the user, from the scope's start: what KeepFault keeps or has kept
// with the same message is not shown again, until the user presses a key or a button after
// the scope. The kept faults are shown in one; so is what the user's own action met (the
// controls' handlers of input show it there and then), which a paint meets again after it.
class FaultShowing {
public:
    explicit FaultShowing(const std::exception& Fault);
    ~FaultShowing();
    FaultShowing(const FaultShowing&) = delete;
    FaultShowing& operator=(const FaultShowing&) = delete;
};

// Runs Call; a fault that leaves it is kept (KeepFault), and Contained returns false.
template <typename F>
bool Contained(F&& Call) {
    try {
        Call();
        return true;
    } catch (const std::exception&) {
        KeepFault(std::current_exception());
        return false;
    }
}

// A window's paint: Painting() holds while it runs, and it is Contained.
template <typename F>
void Painted(F&& Paint) {
    const PaintingScope painting;
    Contained(Paint);
}

// Calls Call once the events queued now have been handled (Later) or Ms milliseconds from now
// (After), and once no request to a server waits any more; not when Context is gone by then.
// Call is Contained.
void Later(QObject* Context, std::function<void()> Call);
void After(int Ms, QObject* Context, std::function<void()> Call);

// Shows a kept fault to the user (the application's message, which the controls install at
// start-up); without one the fault is written to the standard error.
using FaultView = void (*)(const std::exception& Fault);
void SetFaultView(FaultView View);

}  // namespace detail
