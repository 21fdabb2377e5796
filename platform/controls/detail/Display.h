#pragma once
// Whether the window system can be reached, asked before the Qt application is made: Qt's own
// answer to a display it cannot open is an abort (and a core dump). Here the program ends with
// one Japanese line on standard error that says what to set, and exit status 1.

#include <QtMessageHandler>

struct xcb_connection_t;
struct wl_display;

namespace detail {

// Lives while the Qt application is made.
// - Made: ends the process when the platform that Qt will start needs a display (X11 or
//   Wayland) and none can be opened; a platform that needs none (QT_QPA_PLATFORM=offscreen) is
//   not checked. The display it opened stays open until it is destroyed: an X server that has no
//   other client resets itself when its last client leaves, and refuses Qt's connection
//   meanwhile.
// - Meanwhile: a fatal error of Qt (its window system could not be started after all) ends the
//   process the same way instead of aborting it.
class DisplayStartGuard {
public:
    DisplayStartGuard();
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;

private:
    QtMessageHandler FPrevious = nullptr;
    xcb_connection_t* FX = nullptr;
    wl_display* FWayland = nullptr;
};

}  // namespace detail
