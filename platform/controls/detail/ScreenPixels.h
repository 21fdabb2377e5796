#pragma once
// Where a widget's pixel lies on the screen, in the screen's logical coordinates.
//
// At a fractional scale factor (QT_SCALE_FACTOR 1.5) a window's device position need not be a
// whole number of logical pixels, and Qt rounds twice on the way from a client point to a
// top-level window placed there: mapToGlobal rounds the logical point, and placing the window
// rounds its logical position times the scale to device pixels. The two roundings can put a
// popup one device pixel beside the cell it drops from. ScreenPoint goes the other way round:
// it takes the device pixel that the client point is painted on and gives the logical point
// that Qt places a window's corner on that same device pixel. Where no whole logical point
// lands there (at 1.5, one device position in three), it gives the one that lands nearest.
// The device position of a window is known on X11 only (asked of the X server, also at scale 1:
// under some window managers, weston's for XWayland among them, Qt's idea of where a framed
// window lies is the frame's corner); elsewhere the logical point is Qt's.

#include <QPoint>

class QWidget;

namespace detail {

QPoint ScreenPoint(const QWidget* Widget, const QPoint& ClientPoint);

}  // namespace detail
