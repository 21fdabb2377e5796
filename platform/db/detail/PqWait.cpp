#include "PqWait.h"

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

#include "Engine.h"

namespace detail {

namespace {

int gWaits = 0;
int gPaintings = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> gAfterWait;

bool OnEventThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Without an event loop to run (no application, another thread): the socket alone.
ServerWait::Wake Poll(int Socket, bool Write, const QDeadlineTimer& Until) {
    pollfd wait{Socket, short(POLLIN | (Write ? POLLOUT : 0)), 0};
    for (;;) {
        // The time left is taken anew on each pass, so a signal that interrupts poll does not
        // lengthen the wait. The cap keeps the milliseconds within an int.
        const int ready = poll(&wait, 1, int(qMin<qint64>(Until.remainingTime(), 1 << 30)));
        if (ready > 0) return ServerWait::SocketReady;
        if (ready == 0) return ServerWait::TimedOut;
        if (errno != EINTR) return ServerWait::SocketReady;  // libpq then reads the error
    }
}

}  // namespace

ServerWait::ServerWait(bool Box) : FBox(Box), FEvents(OnEventThread() && !Painting()) {
    // What a window paints has been read before: painting puts off what it would wait for.
    Q_ASSERT(!Painting());
    FSince.start();
    if (FEvents)
        if (const ServerWaitViewMaker make = CurrentServerWaitView()) FView = make();
    if (FView && !FView->EventsMayRun()) {
        FView.reset();
        FEvents = false;
    }
    ++gWaits;
}

ServerWait::~ServerWait() {
    FView.reset();
    // Waits can nest, so only the outermost one releases the calls. They are queued to their
    // contexts rather than run here, and a call whose context has died is dropped.
    if (--gWaits > 0) return;
    for (auto& [context, call] : std::exchange(gAfterWait, {}))
        if (context) QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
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

bool ServerWaiting() { return gWaits > 0; }

PaintingScope::PaintingScope() { ++gPaintings; }
PaintingScope::~PaintingScope() { --gPaintings; }
bool Painting() { return gPaintings > 0 && OnEventThread(); }

void AfterServerWait(QObject* Context, std::function<void()> Call) {
    if (gWaits == 0) {
        Call();
        return;
    }
    gAfterWait.emplace_back(Context, std::move(Call));
}

}  // namespace detail
