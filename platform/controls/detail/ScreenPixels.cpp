#include "controls/detail/ScreenPixels.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtMath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace detail {
namespace {

// The window's corner on the screen in device pixels. Qt gives window positions in logical
// pixels only, rounded; on X11 the server knows the device position.
std::optional<QPoint> DevicePosition(const QWindow* Window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto cookie = xcb_translate_coordinates(c, xcb_window_t(Window->winId()), root, 0, 0);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(c, cookie, nullptr), &std::free);
    if (!reply) return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

// One axis. Pixel: the device pixel to land on; Origin: the screen's corner, which logical and
// device coordinates share; Scale: device pixels per logical pixel.
int Axis(int Pixel, int Origin, qreal Scale) {
    // Qt places a window at qRound((L - Origin) * Scale) + Origin: try the logical points on
    // both sides of the pixel and keep the one placed nearest to it (the left one on a tie).
    auto placed = [&](int L) { return qRound((L - Origin) * Scale) + Origin; };
    const int low = qFloor((Pixel - Origin) / Scale) + Origin;
    int best = low;
    for (int L = low; L <= low + 1; ++L)
        if (std::abs(placed(L) - Pixel) < std::abs(placed(best) - Pixel)) best = L;
    return best;
}

// The device pixel that the painter fills first for an edge at Offset logical pixels into the
// window: it fills a pixel when the pixel's centre lies inside the area, so an edge at x.5 is
// painted from pixel x.
int PaintedPixel(int Offset, qreal Scale) { return qCeil(Offset * Scale - 0.5 - 1e-6); }

}  // namespace

QPoint ScreenPoint(const QWidget* Widget, const QPoint& ClientPoint) {
    const QPoint rounded = Widget->mapToGlobal(ClientPoint);
    const QWindow* window = Widget->window()->windowHandle();
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) return rounded;
    const qreal scale = window->devicePixelRatio();
    const std::optional<QPoint> device = DevicePosition(window);
    if (!device) return rounded;
    const QPoint offset = Widget->mapTo(Widget->window(), ClientPoint);
    const QPoint origin = screen->geometry().topLeft();
    return QPoint(Axis(device->x() + PaintedPixel(offset.x(), scale), origin.x(), scale),
                  Axis(device->y() + PaintedPixel(offset.y(), scale), origin.y(), scale));
}

}  // namespace detail
