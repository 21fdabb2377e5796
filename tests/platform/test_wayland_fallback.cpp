// The platform chosen before the Qt application is made: through XWayland on a Wayland desktop
// that offers it, unless the user chose one.
#include <QtTest>

#include "controls/detail/WaylandFallback.h"

// Each row sets up an environment, calls PreferXWayland and looks at what QT_QPA_PLATFORM holds
// afterwards.
class TestWaylandFallback : public QObject {
    Q_OBJECT

private slots:
    // The first four columns are the variables before the call, and chosen is QT_QPA_PLATFORM
    // after it. An empty value means set but empty, which is why not set needs a mark of its own.
    void thePlatformAsTheSessionAndTheUserHaveIt_data() {
        QTest::addColumn<QByteArray>("platform");  // "-" for not set
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("chosen");
        QTest::newRow("Wayland with XWayland")
            << QByteArray("-") << QByteArray("wayland-0") << QByteArray() << QByteArray(":0")
            << QByteArray("xcb");
        // The session type alone is enough to count as Wayland, even with WAYLAND_DISPLAY empty.
        QTest::newRow("Wayland session, no socket named")
            << QByteArray("-") << QByteArray() << QByteArray("wayland") << QByteArray(":0")
            << QByteArray("xcb");
        // An empty DISPLAY counts as no XWayland, so the platform stays unset.
        QTest::newRow("Wayland without XWayland")
            << QByteArray("-") << QByteArray("wayland-0") << QByteArray() << QByteArray()
            << QByteArray("-");
        QTest::newRow("X11") << QByteArray("-") << QByteArray() << QByteArray("x11")
                             << QByteArray(":0") << QByteArray("-");
        QTest::newRow("the user's wayland")
            << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray() << QByteArray(":0")
            << QByteArray("wayland");
        // An empty value is still the user's choice and must not be replaced by xcb.
        QTest::newRow("the user's empty choice")
            << QByteArray("") << QByteArray("wayland-0") << QByteArray() << QByteArray(":0")
            << QByteArray("");
    }
    void thePlatformAsTheSessionAndTheUserHaveIt() {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, chosen);
        // The environment outlives a row, so all four variables are set or removed each time and
        // no row depends on the one before.
        auto set = [](const char* name, const QByteArray& value) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("QT_QPA_PLATFORM", platform);
        set("WAYLAND_DISPLAY", wayland);
        set("XDG_SESSION_TYPE", session);
        set("DISPLAY", display);
        detail::PreferXWayland();
        if (chosen == "-")
            QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
        else
            QCOMPARE(qgetenv("QT_QPA_PLATFORM"), chosen);
    }
};

// No application object is created, which fits a function meant to run before there is one.
QTEST_APPLESS_MAIN(TestWaylandFallback)
#include "test_wayland_fallback.moc"
