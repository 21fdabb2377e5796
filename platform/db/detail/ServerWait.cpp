#include "ServerWait.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <optional>
#include <vector>

#include "Waiting.h"

namespace detail {

namespace {

// What the window's thread knows of its waits: one object, read and changed on that thread only.
struct WaitState {
    int Waits = 0;      // waits under way, one inside the other
    int Paintings = 0;  // paints under way
    // The deferred calls that came during a wait, for once no wait is under way: each comes
    // then as it was asked for, a timer's by a timer.
    struct Deferred {
        QPointer<QObject> Context;
        std::function<void()> Call;
        bool Timer;
    };
    std::vector<Deferred> AfterWait;
    ServerWaitViewMaker View = nullptr;
};

WaitState& State() {
    static WaitState state;
    return state;
}

// A wait runs the window's event loop, and the state above is that thread's.
void AssertWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(!app || QThread::currentThread() == app->thread(), "detail::ServerWait",
               "a wait for a server runs on the window's thread");
}

// Call, between events: now, or once the wait under way is over.
void BetweenEvents(QObject* Context, const std::function<void()>& Call, bool Timer) {
    WaitState& state = State();
    if (state.Waits > 0) {
        state.AfterWait.push_back({Context, Call, Timer});
        return;
    }
    Contained(Call);
}

// Without an event loop to run (no application, another thread): the socket alone.
ServerWait::Wake Poll(int Socket, bool Write, const QDeadlineTimer& Until) {
    pollfd wait{Socket, short(POLLIN | (Write ? POLLOUT : 0)), 0};
    for (;;) {
        const int ready = poll(&wait, 1, int(qMin<qint64>(Until.remainingTime(), 1 << 30)));
        if (ready > 0) return ServerWait::SocketReady;
        if (ready == 0) return ServerWait::TimedOut;
        if (errno != EINTR) return ServerWait::SocketReady;  // libpq then reads the error
    }
}

}  // namespace

ServerWait::ServerWait(bool Box) : FBox(Box) {
    AssertWindowThread();
    // What a window paints has been read before: painting puts off what it would wait for.
    Q_ASSERT(!Painting());
    WaitState& state = State();
    // A window being painted cannot paint again meanwhile: the wait runs no events, shows no
    // box, and keeps the same bound.
    FEvents = QCoreApplication::instance() && state.Paintings == 0;
    FSince.start();
    if (FEvents && state.View) FView = state.View();
    ++state.Waits;
}

ServerWait::~ServerWait() {
    FView.reset();
    WaitState& state = State();
    if (--state.Waits > 0) return;
    for (WaitState::Deferred& d : std::exchange(state.AfterWait, {})) {
        if (!d.Context) continue;
        if (d.Timer)
            After(0, d.Context, std::move(d.Call));
        else
            Later(d.Context, std::move(d.Call));
    }
}

ServerWait::Wake ServerWait::For(int Socket, bool Write, const QDeadlineTimer& Until) {
    if (!FEvents) return Poll(Socket, Write, Until);
    // The socket alone first, for a moment: the answer of a server close by comes within it
    // and needs no turn of the window's events, whose paints would run inside the round trip.
    if (const qint64 quiet = QuietWaitNs - FSince.nsecsElapsed(); quiet > 0) {
        const qint64 ns = qMin(quiet, Until.remainingTimeNSecs());
        const timespec span{time_t(ns / 1000000000), long(ns % 1000000000)};
        pollfd wait{Socket, short(POLLIN | (Write ? POLLOUT : 0)), 0};
        const int ready = ppoll(&wait, 1, &span, nullptr);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return SocketReady;
        if (Until.hasExpired()) return TimedOut;
    }
    std::optional<Wake> woke;
    QSocketNotifier readable(qintptr(Socket), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] { woke = SocketReady; });
    std::unique_ptr<QSocketNotifier> writable;
    if (Write) {
        writable = std::make_unique<QSocketNotifier>(qintptr(Socket), QSocketNotifier::Write);
        QObject::connect(writable.get(), &QSocketNotifier::activated, [&] { woke = SocketReady; });
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [&] { woke = TimedOut; });
    deadline.start(int(qMin<qint64>(Until.remainingTime(), 1 << 30)));
    QTimer box;
    box.setSingleShot(true);
    QObject::connect(&box, &QTimer::timeout, [&] {
        if (FBoxShown || !FView) return;
        FBoxShown = true;
        FView->ShowBox([this] { FCancel = true; });
    });
    if (FBox && FView && !FBoxShown)
        box.start(int(qMax<qint64>(0, WaitBoxDelayMs - FSince.elapsed())));
    QEventLoop loop;
    while (!woke && !FCancel) {
        // Until the box shows, the form's input waits in the queue; the box, once shown, is
        // modal and takes it.
        const QEventLoop::ProcessEventsFlags flags =
            FBoxShown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        loop.processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
    if (std::exchange(FCancel, false)) return CancelAsked;
    return *woke;
}

void SetServerWaitView(ServerWaitViewMaker Maker) { State().View = Maker; }

bool ServerWaiting() { return State().Waits > 0; }

PaintingScope::PaintingScope() {
    AssertWindowThread();
    ++State().Paintings;
}
PaintingScope::~PaintingScope() { --State().Paintings; }
bool Painting() { return State().Paintings > 0; }

void Later(QObject* Context, std::function<void()> Call) {
    QMetaObject::invokeMethod(
        Context, [Context, Call = std::move(Call)] { BetweenEvents(Context, Call, false); },
        Qt::QueuedConnection);
}

void After(int Ms, QObject* Context, std::function<void()> Call) {
    // A timer of its own even for no delay: it comes as a timer does, after what is ready.
    auto* timer = new QTimer(Context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, Context, [timer, Context, Call = std::move(Call)] {
        timer->deleteLater();
        BetweenEvents(Context, Call, true);
    });
    timer->start(Ms);
}

}  // namespace detail
