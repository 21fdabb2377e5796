/*
 * Picks out of the raw X11 events Qt receives the WM_TAKE_FOCUS messages sent to one window. The
 * constructor looks up the two atoms and installs the filter; without an X11 connection it does
 * neither, so the callback is never queued. A match only queues the callback, and the event itself
 * goes on to Qt.
 */
#include "controls/detail/FrameClicks.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/detail/Waiting.h"

namespace detail {
namespace {

xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
    // The 1 asks for existing atoms only: a name that no client has registered gives 0 and is not
    // created.
    const auto cookie = xcb_intern_atom(Connection, 1, uint16_t(strlen(Name)), Name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(Connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

FrameFocusWatch::FrameFocusWatch(QWidget* Window, QObject* Context, std::function<void()> Heard)
    : FWindow(Window), FContext(Context), FHeard(std::move(Heard)) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    FProtocols = Atom(c, "WM_PROTOCOLS");
    FTakeFocus = Atom(c, "WM_TAKE_FOCUS");
    qGuiApp->installNativeEventFilter(this);
}

FrameFocusWatch::~FrameFocusWatch() {
    if (FProtocols && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool FrameFocusWatch::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
    if (EventType != "xcb_generic_event_t" || !FWindow || !FContext) return false;
    // The top bit marks an event sent by another client, so 0xa1 is compared as 0x21, which is
    // XCB_CLIENT_MESSAGE.
    const auto* event = static_cast<const xcb_generic_event_t*>(Message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (message->type != FProtocols || message->format != 32 ||
        message->data.data32[0] != FTakeFocus || message->window != xcb_window_t(FWindow->winId()))
        return false;
    // Qt handles the message as ever; the watcher hears of it once that is done.
    Later(FContext, FHeard);
    return false;
}

}  // namespace detail
