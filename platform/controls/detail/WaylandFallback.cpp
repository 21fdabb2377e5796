/*
 * Selects Qt's xcb platform through the process environment, which Qt reads when the application
 * object is constructed.
 */
#include "controls/detail/WaylandFallback.h"

#include <QByteArray>
#include <QString>

namespace detail {

void PreferXWayland() {
    // Even an empty value counts as set here, unlike the display variables below.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (wayland && !qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace detail
