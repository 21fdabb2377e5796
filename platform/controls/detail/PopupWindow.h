#pragma once
// Popup windows (WS_POPUP): what Win32 gives such a window and a Qt::Popup lacks, made by the
// layer. The whole story is told in PopupWindow.cpp.

#include <QtCore/qnamespace.h>

class QWidget;
class TWinControl;

namespace detail {

// Qt window flags for a popup window of the given window-class style (the drop shadow).
Qt::WindowFlags PopupWindowFlags(unsigned ClassStyle);
// Watches the control's popup window and sends the control WM_ACTIVATE (WA_INACTIVE) when the
// popup loses activation. Call after the control's own event bridge watches the window.
void WatchPopupWindow(TWinControl* Control, QWidget* Window);

}  // namespace detail
