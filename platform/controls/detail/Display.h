#pragma once
// Whether the window system can be reached, asked before the Qt application is made: Qt's own
// answer to a display it cannot open is an abort (and a core dump). Here the program ends with
// one Japanese line on standard error that says what to set, and exit status 1.

#include <QtMessageHandler>

namespace detail {

// Ends the process when the platform that Qt will start needs a display (X11 or Wayland) and
// none can be opened. A platform that needs none (QT_QPA_PLATFORM=offscreen) is not checked.
void RequireDisplay();

// While it lives, a fatal error of Qt (its window system could not be started after all) ends
// the process the same way instead of aborting it.
class DisplayStartGuard {
public:
    DisplayStartGuard();
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;

private:
    QtMessageHandler FPrevious;
};

}  // namespace detail
