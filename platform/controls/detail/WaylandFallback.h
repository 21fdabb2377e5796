#pragma once
// On a Wayland desktop the window runs through XWayland unless the user chose a platform.
//
// The State pick list is a top-level popup that the program places itself, beneath its cell,
// upward when it does not fit below, inside the monitor's work area left and right: it needs
// the window's position on the screen. A Wayland client is never told where its windows are.
// Qt 6.4's wayland platform asks for a popup anchored at a 1x1 point with flip and slide on
// both axes: it cannot anchor on the cell nor prefer slide to flip, there is no API to change
// that for a widget, and weston 10 adjusts nothing (the popup is configured where it was
// asked for). On Qt's wayland platform the list opens below the cell wherever the window sits,
// off the output near its bottom. Through XWayland (Qt's xcb platform) positions
// are known and the list keeps its place. A user who sets QT_QPA_PLATFORM (wayland included)
// gets what was asked for.

namespace detail {

// Sets QT_QPA_PLATFORM=xcb when it is not set, the session is Wayland (WAYLAND_DISPLAY, or
// XDG_SESSION_TYPE=wayland) and XWayland offers an X display (DISPLAY). Call before the Qt
// application is made.
void PreferXWayland();

}  // namespace detail
