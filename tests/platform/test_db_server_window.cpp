// A window's grid on a server table while requests wait for the server: a paint never waits
// (nor costs a round trip), a key typed during a wait is handled once the answer has come, and
// the waits that must show no wait box show none. The server is a PostgreSQL cluster of the
// test's own, reached through a relay that counts round trips and delays or stalls the traffic.
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include "controls/detail/DatabaseDialogs.h"
#include "db/detail/ServerWait.h"
#include "event_delivery.h"
#include "grid_support.h"
#include "pg_support.h"

namespace {

using Window = GridWindow<TDBGrid>;

// The offscreen platform has no keyboard: the test plays the window system's part and queues a
// key as a platform plugin does, through Qt's interface for platform plugins, which delivers it
// when the event loop takes input.
void QueueKey(QWindow* Window, Qt::Key Key) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            Window, type, Key, Qt::NoModifier);
}

// Writes down the keys that reach the grid, and whether a request was under way then.
struct KeyWatch : QObject {
    bool requesting = false;
    QList<QPair<int, bool>> keys;  // the key, and whether it came while requesting
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::KeyPress)
            keys << qMakePair(static_cast<QKeyEvent*>(E)->key(), requesting);
        return false;
    }
};

// Whether the wait box has shown at any time while it watched, looked at every 10 ms.
struct BoxWatch : QObject {
    bool seen = false;
    QTimer timer;
    BoxWatch() {
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("ServerWaitBox") && w->isVisible())
                    seen = true;
        });
        timer.start(10);
    }
};

}  // namespace

class TestDbServerWindow : public QObject {
    Q_OBJECT
    PgCluster cluster;
    QTemporaryDir dir;
    QString relayWhy;

    // DBDEMOS leads to the cluster through Relay, Extra keys after.
    void ThroughRelay(PgRelay& Relay, const QString& Extra = QString()) {
        QString why;
        QVERIFY2(Relay.Start(cluster.Socket(), &why), qPrintable(why));
        QFile ini(dir.filePath("aliases.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(Relay.Alias("customers", Extra).toUtf8());
        ini.close();
        qputenv("DATABASE_ALIASES", QFile::encodeName(ini.fileName()));
    }
    // A shown grid over Sql on the server, the grid focused, the run begun.
    void OpenGrid(Window& W, const QString& Sql) {
        qputenv("DATABASE_ALIASES", QFile::encodeName(dir.filePath("aliases.ini")));
        W.session.Open(Sql);
        W.session.database->StartTransaction();
        W.grid->SetDataSource(W.session.source);
        QVERIFY(W.Ready());
        QVERIFY(EventsDelivered());
    }
    QStringList Stored(const QString& Sql) const { return cluster.Sql("customers", Sql); }

private slots:
    void initTestCase() {
        QString why;
        if (!cluster.Start(&why)) QSKIP(qPrintable("no PostgreSQL server for the test: " + why));
        detail::InstallServerWaitBox();
        QVERIFY(cluster.LoadSample("customers"));
        const QStringList made = Stored(
            "create table big (id integer primary key, v text);"
            "insert into big select i * 7, 'row ' || i from generate_series(1, 3000) i;"
            "analyze big");
        QVERIFY2(!made.join("").contains("<error"), qPrintable(made.join('\n')));
    }

    // After a rollback the grid's rows are read again, and not by the paint that comes first:
    // it paints at once, with no round trip, and the rows are read right after it.
    void aPaintAfterARollbackCostsNoRoundTrip() {
        PgRelay relay;
        ThroughRelay(relay);
        if (QTest::currentTestFailed()) return;
        Window w(false);
        OpenGrid(w, "select * from big");
        if (QTest::currentTestFailed()) return;
        w.query()->MoveBy(40);
        QVERIFY(EventsDelivered());
        w.session.database->Rollback();
        relay.WindowTrips();
        w.viewport()->repaint();
        QCOMPARE(relay.WindowTrips(), 0);
        QVERIFY(EventsDelivered());
        QVERIFY(relay.WindowTrips() > 0);
        QCOMPARE(w.value("v"), QStringLiteral("row 41"));
        w.viewport()->repaint();
        QCOMPARE(relay.WindowTrips(), 0);
    }

    // A key that comes while a post waits for the server stays queued until the answer has come,
    // then is handled: Right, typed during the post, moves to the next column once it is posted.
    void aKeyTypedDuringAWaitIsHandledAfterIt() {
        PgRelay relay;
        ThroughRelay(relay);
        if (QTest::currentTestFailed()) return;
        Window w(false);
        OpenGrid(w, "select CustNo, Company, State, City from customer");
        if (QTest::currentTestFailed()) return;
        KeyWatch watch;
        w.grid->Handle()->installEventFilter(&watch);
        const int column = w.grid->Col();
        w.query()->Edit();
        w.query()->FieldByName("City")->SetAsString("待ち中");
        // Each piece of the post's round trip is held back: the wait lasts well past the first
        // turns of its event loop, and ends before the wait box would show.
        QCOMPARE(relay.Command("delay 100"), QStringLiteral("ok delay"));
        QWindow* window = w.form->Handle()->windowHandle();
        QTimer::singleShot(50, window, [&] {
            QVERIFY(watch.requesting);
            QueueKey(window, Qt::Key_Right);
        });
        QElapsedTimer posting;
        watch.requesting = true;
        posting.start();
        w.query()->Post();
        watch.requesting = false;
        QVERIFY2(posting.elapsed() >= 200 && posting.elapsed() < detail::WaitBoxDelayMs,
                 qPrintable(QString::number(posting.elapsed())));
        QCOMPARE(w.query()->State(), dsBrowse);
        QVERIFY(QTest::qWaitFor([&] { return !watch.keys.isEmpty(); }, 5000));
        QCOMPARE(watch.keys, (QList<QPair<int, bool>>{{Qt::Key_Right, false}}));
        QCOMPARE(w.grid->Col(), column + 1);
        QCOMPARE(w.value("City"), QStringLiteral("待ち中"));
        w.session.database->Rollback();
    }

    // Waits that must show no box: the close's rollback (a second at most) and the connect (5 s
    // at most) on a server that says nothing.
    void noBoxOnAWaitThatShowsNone_data() {
        QTest::addColumn<bool>("connect");
        QTest::newRow("the close's rollback") << false;
        QTest::newRow("the connect") << true;
    }
    void noBoxOnAWaitThatShowsNone() {
        QFETCH(bool, connect);
        const QStringList before = Stored("select * from customer order by custno");
        PgRelay relay;
        ThroughRelay(relay);
        if (QTest::currentTestFailed()) return;
        ServerSession s("NoBox", "select CustNo, State from customer");
        std::unique_ptr<BoxWatch> box;
        QElapsedTimer waited;
        if (connect) {
            QCOMPARE(relay.Command("stall"), QStringLiteral("ok stall"));
            box = std::make_unique<BoxWatch>();
            waited.start();
            QString msg;
            DB_ERROR_MESSAGE(s.Open(), msg);
            QVERIFY2(msg.contains("did not answer in time"), qPrintable(msg));
        } else {
            s.OpenRun();
            s.SetState(3001, "北海道");
            QCOMPARE(relay.Command("stall"), QStringLiteral("ok stall"));
            box = std::make_unique<BoxWatch>();
            waited.start();
            s.Close();
        }
        // Long enough for the box to have shown, had it been let.
        QVERIFY2(waited.elapsed() > detail::WaitBoxDelayMs + 200,
                 qPrintable(QString::number(waited.elapsed())));
        QVERIFY(EventsDelivered());
        QVERIFY(!box->seen);
        relay.Command("resume");
        relay.process.closeWriteChannel();
        QCOMPARE(Stored("select * from customer order by custno"), before);
    }
};

QTEST_MAIN(TestDbServerWindow)
#include "test_db_server_window.moc"
