#include "Display.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace detail {

namespace {

// The texts of this file are needed before there is an application to translate them, so the
// layer's catalog is read here directly.
const char* const NoDisplaySet = QT_TRANSLATE_NOOP(
    "platform",
    "Cannot open a window: no display is set. Start the program in a desktop session, or set "
    "DISPLAY (X11) or WAYLAND_DISPLAY (Wayland).");
const char* const DisplayUnreachable = QT_TRANSLATE_NOOP(
    "platform",
    "Cannot open a window: the display %1 cannot be reached. Set DISPLAY (X11) or "
    "WAYLAND_DISPLAY (Wayland) to the display of a running desktop session.");
const char* const WindowSystemFailed = QT_TRANSLATE_NOOP(
    "platform",
    "Cannot open a window: the window system (%1) could not be started. Set DISPLAY (X11) or "
    "WAYLAND_DISPLAY (Wayland) to the display of a running desktop session.");

QString Text(const char* Source) {
    QTranslator catalog;
    if (catalog.load(QStringLiteral(":/i18n/controls_ja.qm"))) {
        const QString text = catalog.translate("platform", Source);
        if (!text.isEmpty()) return text;
    }
    return QString::fromUtf8(Source);
}

[[noreturn]] void Fail(const QString& Message) {
    const QByteArray line = QByteArrayLiteral("custlist: ") + Message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// The X display of DISPLAY, or nullptr when it cannot be opened.
xcb_connection_t* OpenXDisplay() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) return connection;
    xcb_disconnect(connection);
    return nullptr;
}

void QuietWaylandLog(const char*, va_list) {}

// The Wayland display of WAYLAND_DISPLAY (wayland-0 when unset), or nullptr.
wl_display* OpenWaylandDisplay() {
    // libwayland says on standard error why it failed; the program says it in its own words.
    wl_log_set_handler_client(QuietWaylandLog);
    return wl_display_connect(nullptr);
}

// The platforms QT_QPA_PLATFORM asks for, in order, without their options.
QByteArrayList RequestedPlatforms() {
    QByteArrayList names;
    const QByteArrayList entries = qgetenv("QT_QPA_PLATFORM").split(';');
    for (const QByteArray& entry : entries) {
        const QByteArray name = entry.split(':').first().trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

// The display variables that are set, as "DISPLAY=:1", for the message.
QString DisplaysSet() {
    QStringList set;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) set << QString::fromLatin1(name) + u'=' + value;
    }
    return set.join(QStringLiteral("、"));
}

// The handler before DisplayStartGuard's, which gets every message but the fatal one.
QtMessageHandler PreviousHandler = nullptr;

void FatalToExit(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (Type == QtFatalMsg) {
        const QByteArrayList requested = RequestedPlatforms();
        Fail(Text(WindowSystemFailed)
                 .arg(requested.isEmpty() ? QStringLiteral("xcb")
                                          : QString::fromLocal8Bit(requested.join(';'))));
    }
    if (PreviousHandler) PreviousHandler(Type, Context, Message);
}

}  // namespace

DisplayStartGuard::DisplayStartGuard() {
    // With no QT_QPA_PLATFORM Qt starts X11 or Wayland, whichever the session is.
    const QByteArrayList requested = RequestedPlatforms();
    bool x11 = requested.isEmpty(), wayland = requested.isEmpty(), needed = true;
    for (const QByteArray& name : requested) {
        if (name == "xcb")
            x11 = true;
        else if (name.startsWith("wayland"))
            wayland = true;
        else
            needed = false;  // one that needs no display, or falls back to one that does not
    }
    if (needed) {
        if (x11) FX = OpenXDisplay();
        if (!FX && wayland) FWayland = OpenWaylandDisplay();
        if (!FX && !FWayland) {
            const QString set = DisplaysSet();
            Fail(set.isEmpty() ? Text(NoDisplaySet) : Text(DisplayUnreachable).arg(set));
        }
    }
    FPrevious = qInstallMessageHandler(FatalToExit);
    PreviousHandler = FPrevious;
}

DisplayStartGuard::~DisplayStartGuard() {
    qInstallMessageHandler(FPrevious);
    PreviousHandler = nullptr;
    if (FX) xcb_disconnect(FX);
    if (FWayland) wl_display_disconnect(FWayland);
}

}  // namespace detail
