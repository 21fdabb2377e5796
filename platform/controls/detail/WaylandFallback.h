#pragma once
// On a Wayland desktop the window runs through XWayland unless the user chose a platform.
//
// The State pick list is a top-level popup that the program places itself, beneath its cell,
// upward when it does not fit below, inside the monitor's work area left and right: it needs
// the window's position on the screen. A Wayland client is never told where its windows are;
// Qt 6.4 has no API to give a widget popup the compositor's constraint adjustment (flip and
// slide) instead, so on Qt's wayland platform the list would open below the cell wherever the
// window sits, off the output near its edges. Through XWayland (Qt's xcb platform) positions
// are known and the list keeps its place. A user who sets QT_QPA_PLATFORM (wayland included)
// gets what was asked for.

namespace detail {

// Sets QT_QPA_PLATFORM=xcb when it is not set, the session is Wayland (WAYLAND_DISPLAY, or
// XDG_SESSION_TYPE=wayland) and XWayland offers an X display (DISPLAY). Call before the Qt
// application is made.
void PreferXWayland();

}  // namespace detail
