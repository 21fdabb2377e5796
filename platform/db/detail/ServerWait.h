#pragma once
// How the window's thread waits for a database server's answer.
//
// A round trip sends its statements without blocking and then waits here for the connection's
// socket: after a first millisecond on the socket alone (QuietWaitNs; a server close by has
// answered by then) the thread runs the window's events, so that the window repaints, but no
// user input (it stays queued for after the wait) and none of the layer's deferred calls or
// timers, which may reach a dataset (Waiting.h: they come after the wait). Half a second into
// the wait the wait box shows (the view that the controls install, below), which takes the
// input then and whose cancel button ends the wait with CancelAsked. A wait runs on the
// window's thread; one reached from a paint, or without an application, runs no events.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <functional>
#include <memory>

namespace detail {

class ServerWaitView;

class ServerWait {
public:
    // Box: the wait box may show (not while closing).
    explicit ServerWait(bool Box);
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

    enum Wake { SocketReady, TimedOut, CancelAsked };
    // Until Socket can be read (or written, when Write), Until passes, or the user cancels.
    Wake For(int Socket, bool Write, const QDeadlineTimer& Until);

private:
    bool FBox;
    bool FEvents;  // the window's events run during the wait
    QElapsedTimer FSince;
    std::unique_ptr<ServerWaitView> FView;
    bool FBoxShown = false;
    bool FCancel = false;
};

// What the window shows while a request to a server waits for its answer; the controls install
// it at start-up. Made when a wait that runs the window's events begins: from then on the form
// takes no input, and a close asked of a window meanwhile comes once the wait is over. ShowBox,
// half a second in, shows the wait box, modal, whose cancel button calls Cancel. Destroyed when
// the wait ends: the box goes, and every widget is painted again when the box showed. What a
// paint during the wait could not read comes after the wait, and its dataset says so
// (Cursor::RowAt). Without one the wait shows nothing.
class ServerWaitView {
public:
    virtual ~ServerWaitView() = default;
    virtual void ShowBox(std::function<void()> Cancel) = 0;
};
using ServerWaitViewMaker = std::unique_ptr<ServerWaitView> (*)();
void SetServerWaitView(ServerWaitViewMaker Maker);

// How long into a wait the wait box shows.
inline constexpr int WaitBoxDelayMs = 500;
// How long a wait watches the socket alone before it runs the window's events.
inline constexpr qint64 QuietWaitNs = 1000000;

}  // namespace detail
