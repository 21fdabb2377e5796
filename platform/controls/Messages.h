#pragma once
// Window messages: the Win32-style messages and constants that controls and their programs
// exchange. A control's native Qt events reach its WndProc as these messages (see
// detail/EventBridge.h); messages sent with SendMessageW or Perform are answered by the layer.

#include <QPoint>
#include <cstdint>

class QWidget;
class QEvent;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT = unsigned int;
using Word = std::uint16_t;
using HWND = QWidget*;  // a window handle is the control's native widget

// Messages
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ENTER = CM_BASE + 11;
inline constexpr UINT CM_EXIT = CM_BASE + 12;
inline constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
inline constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;

// WM_ACTIVATE states (low word of wParam)
inline constexpr Word WA_INACTIVE = 0;
inline constexpr Word WA_ACTIVE = 1;
inline constexpr Word WA_CLICKACTIVE = 2;

// Hit-test codes
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTHSCROLL = 6;
inline constexpr LRESULT HTVSCROLL = 7;
inline constexpr LRESULT HTBORDER = 18;

// Scroll requests (WM_VSCROLL wParam)
inline constexpr WPARAM SB_LINEUP = 0;
inline constexpr WPARAM SB_LINEDOWN = 1;
inline constexpr WPARAM SB_PAGEUP = 2;
inline constexpr WPARAM SB_PAGEDOWN = 3;
inline constexpr WPARAM SB_TOP = 6;
inline constexpr WPARAM SB_BOTTOM = 7;

// Window styles
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000u;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_BORDER = 0x00800000u;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080u;
// Window-class styles
inline constexpr std::uint32_t CS_VREDRAW = 0x0001u;
inline constexpr std::uint32_t CS_HREDRAW = 0x0002u;
inline constexpr std::uint32_t CS_DBLCLKS = 0x0008u;
inline constexpr std::uint32_t CS_SAVEBITS = 0x0800u;
inline constexpr std::uint32_t CS_DROPSHADOW = 0x00020000u;

// Virtual keys
inline constexpr Word VK_BACK = 8;
inline constexpr Word VK_TAB = 9;
inline constexpr Word VK_RETURN = 13;
inline constexpr Word VK_SHIFT = 16;
inline constexpr Word VK_CONTROL = 17;
inline constexpr Word VK_MENU = 18;
inline constexpr Word VK_ESCAPE = 27;
inline constexpr Word VK_SPACE = 32;
inline constexpr Word VK_PRIOR = 33;
inline constexpr Word VK_NEXT = 34;
inline constexpr Word VK_END = 35;
inline constexpr Word VK_HOME = 36;
inline constexpr Word VK_LEFT = 37;
inline constexpr Word VK_UP = 38;
inline constexpr Word VK_RIGHT = 39;
inline constexpr Word VK_DOWN = 40;
inline constexpr Word VK_INSERT = 45;
inline constexpr Word VK_DELETE = 46;
inline constexpr Word VK_F2 = 113;

inline constexpr Word LOWORD(std::uintptr_t v) { return Word(v & 0xFFFF); }
inline constexpr Word HIWORD(std::uintptr_t v) { return Word((v >> 16) & 0xFFFF); }
inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return LPARAM((std::uint32_t(lo) & 0xFFFF) | ((std::uint32_t(hi) & 0xFFFF) << 16));
}
// A point packed as two signed 16-bit values, as mouse messages carry it.
inline QPoint PointFromLParam(LPARAM l) {
    return QPoint(std::int16_t(std::uint32_t(l) & 0xFFFF),
                  std::int16_t((std::uint32_t(l) >> 16) & 0xFFFF));
}
inline LPARAM PointToLParam(const QPoint& p) { return MAKELPARAM(p.x(), p.y()); }

// One message. Event is the Qt event it came from (nullptr for a sent message).
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
    QEvent* Event = nullptr;
    // Set by the default handling: the Qt event goes on to the widget's own handling.
    bool PassToWidget = false;
};

// Shift state of keys and mouse buttons.
enum TShiftStateFlag {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
using TShiftState = int;

// Window services.
LRESULT SendMessageW(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
HWND SetActiveWindow(HWND Wnd);
HWND GetActiveWindow();
