#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP at a session's logout) close
// the main form as its close button does, so that whatever the form does on closing (a rollback)
// is done and the program exits normally.
//
// While an EndSignals object exists, the three signals are caught: the handler only writes the
// signal's number into a pipe (all a signal handler may safely do), and the event loop reads it.
// A message box or a popup open at that moment is closed first, and the main form is closed once
// the loops they ran have returned. The handlers that were there before come back when the object
// goes.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace detail {

class EndSignals : public QObject {
public:
    // CloseMain closes the main form as its close button does.
    explicit EndSignals(std::function<void()> CloseMain);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    std::function<void()> FCloseMain;
    QSocketNotifier* FNotifier = nullptr;
    int FAttempts = 0;

    void Received();
    void CloseWhenUnwound();
};

}  // namespace detail
