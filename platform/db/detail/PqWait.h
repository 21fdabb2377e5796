#pragma once
// How the window's thread waits for a database server's answer.
//
// A round trip sends its statements without blocking and then waits here for the connection's
// socket: after a first millisecond on the socket alone (QuietWaitNs; a server close by has
// answered by then) the thread runs the window's events, so that the window repaints, but no
// user input (it stays queued for after the wait) and no timer or queued call of the layer
// that would reach a dataset (they ask ServerWaiting, Engine.h, and come after it). Half a second
// into the wait the wait box shows (the view that the controls install, Engine.h), which takes
// the input then and whose cancel button ends the wait with CancelAsked.

#include <QDeadlineTimer>
#include <QElapsedTimer>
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

// How long into a wait the wait box shows.
inline constexpr int WaitBoxDelayMs = 500;
// How long a wait watches the socket alone before it runs the window's events.
inline constexpr qint64 QuietWaitNs = 1000000;

}  // namespace detail
