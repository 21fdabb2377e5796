#include "controls/detail/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <array>
#include <cerrno>

#include "db/detail/Waiting.h"

namespace detail {

namespace {

constexpr std::array<int, 3> Signals = {SIGTERM, SIGINT, SIGHUP};
// The pipe the handler writes into: [0] read by the event loop, [1] written by the handler.
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[Signals.size()];

void OnSignal(int Signal) {
    const int saved = errno;
    const char byte = char(Signal);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

// How often the close waits for a message box's loop to return before it closes regardless.
constexpr int UnwindAttempts = 100;
constexpr int UnwindIntervalMs = 20;

}  // namespace

EndSignals::EndSignals(std::function<void()> CloseMain) : FCloseMain(std::move(CloseMain)) {
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &EndSignals::Received);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Signals.size(); ++i) sigaction(Signals[i], &action, &gPrevious[i]);
}

EndSignals::~EndSignals() {
    if (!FNotifier) return;
    for (size_t i = 0; i < Signals.size(); ++i) sigaction(Signals[i], &gPrevious[i], nullptr);
    delete FNotifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void EndSignals::Received() {
    char bytes[16];
    while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
    }
    // What stands in front of the main form goes first: its close button could not be reached.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal) break;  // it would not go
    }
    FAttempts = 0;
    // Between events: not inside a wait for a server's answer, whose loop hears signals too.
    Later(this, [this] { CloseWhenUnwound(); });
}

// The loop of a message box just closed returns into the code that showed it: the form is
// closed from the main loop, once that code has finished.
void EndSignals::CloseWhenUnwound() {
    // A message box's own loop runs this call too (a wait for a server's answer does not).
    if (QThread::currentThread()->loopLevel() > 1 && ++FAttempts < UnwindAttempts) {
        After(UnwindIntervalMs, this, [this] { CloseWhenUnwound(); });
        return;
    }
    FCloseMain();
}

}  // namespace detail
