// A database server that does not answer, as a team meets it across a network: its backend
// stopped, a network that stalls or dies, a client that vanishes. The window goes on painting
// while a request waits, the wait box offers to cancel after half a second, no wait outlasts
// the alias's time-out, closing never waits, and the server lets go of a vanished client's
// locks. And what the server refuses says why, in Japanese.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "controls/detail/DatabaseDialogs.h"
#include "db/detail/ServerWait.h"
#include "event_delivery.h"
#include "pg_support.h"
#include "test_db_support.h"

namespace {

// A window of the test's own, painted again every 20 ms by a timer on the window's thread, and
// what it sees of the wait box: when it showed, and its cancel button pressed, when asked.
class WaitWatch : public QWidget {
public:
    explicit WaitWatch(bool Cancel) : FCancel(Cancel) {
        resize(100, 100);
        show();
        since.start();
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            ++ticks;
            update();
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box->objectName() != QLatin1String("ServerWaitBox")) return;
            if (boxAt < 0) boxAt = since.elapsed();
            if (FCancel) box->findChild<QPushButton*>("CancelWait")->click();
        });
        timer.start(20);
    }
    int ticks = 0, paints = 0;
    qint64 boxAt = -1;
    QElapsedTimer since;
    QTimer timer;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }

private:
    bool FCancel;
};

// Counts the paints of a widget.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* W) { W->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

// Whether Condition (which asks the server, and takes its time) holds within Ms of wall time.
bool Within(int Ms, const std::function<bool()>& Condition) {
    const QDeadlineTimer bound(Ms);
    while (!Condition()) {
        if (bound.hasExpired()) return false;
        QTest::qWait(100);
    }
    return true;
}

}  // namespace

class TestDbServerWait : public QObject {
    Q_OBJECT
    PgCluster cluster;
    QTemporaryDir dir;
    QTranslator japanese;

    QStringList Stored(const QString& Sql) const { return cluster.Sql("customers", Sql); }
    // DBDEMOS leads to the cluster as User, on its socket or through a relay's port.
    void WriteAlias(const QString& User, const QString& Extra = QString(), int RelayPort = 0) {
        QFile ini(dir.filePath("aliases.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString where =
            RelayPort ? QStringLiteral("Host=127.0.0.1\nPort=%1\n").arg(RelayPort)
                      : QStringLiteral("Host=%1\nPort=%2\n").arg(cluster.dir, cluster.Port());
        ini.write(("[DBDEMOS]\nDriver=PostgreSQL\n" + where + "Database=customers\nUser=" + User +
                   "\n" + Extra)
                      .toUtf8());
    }
    QString Backend() const {
        const QStringList pids = cluster.Sql(
            "postgres", "select pid from pg_stat_activity where application_name = 'custlist'");
        return pids.size() == 1 ? pids.first() : QString();
    }
    int Sessions() const {
        return cluster
            .Sql("postgres",
                 "select count(*) from pg_stat_activity where application_name = 'custlist'")
            .value(0)
            .toInt();
    }
    // Another user's update of the row goes through (none holds it), as the server sees it.
    bool RowFree(int CustNo) const {
        return !Stored(QStringLiteral("set lock_timeout = 200; begin; update customer set state "
                                      "= state where custno = %1; rollback")
                           .arg(CustNo))
                    .join("")
                    .contains("<error");
    }

private slots:
    void initTestCase() {
        QString why;
        if (!cluster.Start(&why, true))
            QSKIP(qPrintable("no PostgreSQL server for the test: " + why));
        QVERIFY(cluster.LoadSample("customers"));
        const QStringList setUp = Stored(
            // A table whose posts outlast the statement time-out of a user.
            "create table slow (id int primary key, v text); insert into slow values (1, 'a');"
            "create function slow_down() returns trigger language plpgsql as "
            "$$ begin perform pg_sleep(2); return new; end $$;"
            "create trigger slow_down before update on slow for each row "
            "execute function slow_down();"
            "create role custlist_slow login; grant all on slow to custlist_slow;"
            "alter role custlist_slow set statement_timeout = '300ms';"
            // A column of five characters; a user who may only read; two rows to fight over.
            "create table short (id int primary key, code varchar(5));"
            "insert into short values (1, 'abc');"
            "create role custlist_ro login; grant select on customer to custlist_ro;"
            "create table refuse (id int primary key, v text);"
            "insert into refuse values (1, 'a'), (2, 'b')");
        QVERIFY2(!setUp.join("").contains("<error"), qPrintable(setUp.join("\n")));
        qputenv("DATABASE_ALIASES", QFile::encodeName(dir.filePath("aliases.ini")));
        QVERIFY(japanese.load(":/i18n/db_ja.qm"));
        QCoreApplication::installTranslator(&japanese);
        detail::InstallServerWaitBox();
    }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&japanese); }

    // The server stops answering in the middle of a run: the request waits through the wait
    // box, the window painting, until the alias's time-out; then the connection is given up as
    // lost, and the window can close at once. The server keeps nothing of the run.
    void silentServer_data() {
        QTest::addColumn<QString>("silence");
        QTest::newRow("backend stopped") << "stop";
        QTest::newRow("network stalled") << "stall";
        QTest::newRow("network dead") << "blackhole";
    }
    void silentServer() {
        QFETCH(QString, silence);
        const QStringList before = Stored("select * from customer order by custno");
        PgRelay relay;
        const bool viaRelay = silence != "stop";
        if (viaRelay) {
            QString why;
            QVERIFY2(relay.Start(cluster.Socket(), &why), qPrintable(why));
        }
        WriteAlias("custlist", "Timeout=2\n", relay.port);
        QString backend;
        auto resume = qScopeGuard([&] {
            if (!backend.isEmpty()) kill(backend.toInt(), SIGCONT);
        });
        {
            ServerSession s("Silent", "select CustNo, State from customer");
            s.OpenRun();
            s.Find(3001);
            s.Set("State", "北海道");
            if (viaRelay) {
                QCOMPARE(relay.Command(silence), "ok " + silence);
            } else {
                backend = Backend();
                QVERIFY(!backend.isEmpty());
                QCOMPARE(kill(backend.toInt(), SIGSTOP), 0);
            }
            s.query.Next();
            WaitWatch watch(false);
            QString msg;
            DB_ERROR_MESSAGE(s.Set("State", "青森県"), msg);
            const qint64 waited = watch.since.elapsed();
            QVERIFY2(msg.contains(QString::fromUtf8("サーバーが 2 秒以内に応答しなかったため")),
                     qPrintable(msg));
            QVERIFY2(waited >= 2000 && waited < 6000, qPrintable(QString::number(waited)));
            QVERIFY2(watch.boxAt >= 400 && watch.boxAt < 2000,
                     qPrintable(QString::number(watch.boxAt)));
            // The window's thread ran its timer and painted all along.
            QVERIFY2(watch.ticks >= 20 && watch.paints >= 10,
                     qPrintable(
                         QStringLiteral("%1 ticks, %2 paints").arg(watch.ticks).arg(watch.paints)));
            QElapsedTimer closing;
            closing.start();
            s.query.Cancel();
            s.Close();
            QVERIFY(closing.elapsed() < 2000);
        }
        resume.dismiss();
        if (!backend.isEmpty()) kill(backend.toInt(), SIGCONT);
        relay.Command("resume");
        relay.process.closeWriteChannel();
        QVERIFY(Within(30000, [&] { return Sessions() == 0; }));
        QCOMPARE(Stored("select * from customer order by custno"), before);
    }

    // Closing while the server says nothing: the window goes within 2 s; the connection is
    // dropped, and the server rolls the run back when it sees it gone.
    void closingNeverWaits_data() {
        QTest::addColumn<bool>("stopBackend");
        QTest::newRow("backend stopped") << true;
        QTest::newRow("network stalled") << false;
    }
    void closingNeverWaits() {
        QFETCH(bool, stopBackend);
        const QStringList before = Stored("select * from customer order by custno");
        PgRelay relay;
        QString why;
        if (!stopBackend) QVERIFY2(relay.Start(cluster.Socket(), &why), qPrintable(why));
        WriteAlias("custlist", QString(), relay.port);
        QString backend;
        auto resume = qScopeGuard([&] {
            if (!backend.isEmpty()) kill(backend.toInt(), SIGCONT);
        });
        {
            ServerSession s("Closing", "select CustNo, State from customer");
            s.OpenRun();
            s.Find(3001);
            s.Set("State", "北海道");
            if (stopBackend) {
                backend = Backend();
                QCOMPARE(kill(backend.toInt(), SIGSTOP), 0);
            } else {
                QCOMPARE(relay.Command("stall"), QStringLiteral("ok stall"));
            }
            QElapsedTimer closing;
            closing.start();
            s.Close();
            QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
        }
        if (!backend.isEmpty()) kill(backend.toInt(), SIGCONT);
        relay.Command("resume");
        QVERIFY(Within(30000, [&] { return Sessions() == 0; }));
        QVERIFY(RowFree(3001));
        QCOMPARE(Stored("select * from customer order by custno"), before);
    }

    // Once the wait box has shown and gone every widget is painted again, a window's opaque
    // children too; a wait that ended before its box (as good as every one) leaves the windows as
    // they are.
    void windowsPaintedAgainAfterTheBox_data() {
        QTest::addColumn<int>("waitMs");
        QTest::newRow("no box") << 0;
        QTest::newRow("the box shown") << detail::WaitBoxDelayMs + 200;
    }
    void windowsPaintedAgainAfterTheBox() {
        QFETCH(int, waitMs);
        // A scroll area's viewport, as a grid's: opaque, a child of the window.
        QAbstractScrollArea window;
        window.resize(200, 100);
        PaintCount paints(window.viewport());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(paints.count > 0);
        QVERIFY(EventsDelivered());  // the first show's paints are over
        paints.count = 0;
        int sockets[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        {
            detail::ServerWait wait(true);
            // A socket with nothing to read: the wait lasts until its bound.
            QCOMPARE(wait.For(sockets[0], false, QDeadlineTimer(waitMs)),
                     detail::ServerWait::TimedOut);
            paints.count = 0;  // the box's own showing is not what is looked at
        }
        close(sockets[0]);
        close(sockets[1]);
        QVERIFY(EventsDelivered());
        QCOMPARE(paints.count > 0, waitMs > 0);
    }

    // Another user holds the record: the post waits in the wait box, whose Cancel ends it
    // before the lock time-out as the lock time-out would, the edit kept.
    void cancelEndsALockWait() {
        WriteAlias("custlist");
        const QStringList before = Stored("select * from customer order by custno");
        ServerSession a("Holder", "select CustNo, State from customer");
        ServerSession b("Waiter", "select CustNo, State from customer");
        a.OpenRun();
        b.OpenRun();
        a.Find(3001);
        a.Set("State", "北海道");
        b.Find(3001);
        WaitWatch watch(true);
        QString msg;
        DB_ERROR_MESSAGE(b.Set("State", "青森県"), msg);
        QVERIFY2(msg.contains(QString::fromUtf8(
                     "サーバーの応答待ちを取り消しました。編集内容は残っています")),
                 qPrintable(msg));
        QVERIFY2(watch.since.elapsed() < LockWaitMs(),
                 qPrintable(QString::number(watch.since.elapsed())));
        QVERIFY(watch.boxAt >= 400);
        QCOMPARE(b.query.State(), dsEdit);
        QCOMPARE(b.query.FieldByName("State")->AsString(), QStringLiteral("青森県"));
        // Once the holder is gone, the kept edit posts.
        a.Close();
        b.query.Post();
        QCOMPARE(b.query.State(), dsBrowse);
        b.Close();
        QCOMPARE(Stored("select * from customer order by custno"), before);
    }
    static qint64 LockWaitMs() { return 3000; }

    // The client's machine is gone without a word: the server ends its backend and lets go of
    // its row locks within about 30 s, and another user can change the row.
    void vanishedClientsLocksAreReleased() {
        const int tcp = cluster.TcpPort();
        if (tcp <= 0) QSKIP("the test cluster does not listen on TCP");
        PgRelay relay;
        QString why;
        QVERIFY2(relay.Start(QStringLiteral("127.0.0.1:%1").arg(tcp), &why), qPrintable(why));
        // On TCP the cluster asks for a password.
        qputenv("PGPASSWORD", PgCluster::Password().toUtf8());
        auto forget = qScopeGuard([] { qunsetenv("PGPASSWORD"); });
        WriteAlias("custlist_pw", QString(), relay.port);
        ServerSession s("Vanish", "select CustNo, State from customer");
        s.OpenRun();
        s.Find(3001);
        s.Set("State", "北海道");
        QVERIFY(!RowFree(3001));
        const QString said = relay.Command("vanish");
        if (said.startsWith("error")) QSKIP(qPrintable(said));
        QElapsedTimer since;
        since.start();
        QVERIFY2(Within(35000, [&] { return RowFree(3001); }), "the row is still held after 35 s");
        QVERIFY(Within(5000, [&] { return Sessions() == 0; }));
        qInfo("the vanished client's lock went after %lld ms", since.elapsed());
        QString msg;
        DB_ERROR_MESSAGE(s.Set("State", "青森県"), msg);
        // The program's next action hears that the run's changes are gone.
        QVERIFY2(msg.contains(QString::fromUtf8("取り消し")), qPrintable(msg));
        s.query.Cancel();
        s.Close();
    }

    // What the server refuses says why, in Japanese, the server's own words on a line of their
    // own; the edit is kept and nothing is stored.
    void refusalsSayTheirReason_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");  // for the second field of the first record
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("engine");
        QTest::newRow("statement time-out")
            << "custlist_slow"
            << "select id, v from slow"
            << "x"
            << QString::fromUtf8(
                   "サーバーで許されている時間 (ステートメントのタイムアウト) を超えました")
            << "canceling statement due to statement timeout";
        QTest::newRow("value too long")
            << "custlist"
            << "select id, code from short"
            << "abcdefgh"
            << QString::fromUtf8("フィールド code の値が、その長さ 5 文字を超えています")
            << "value too long for type character varying(5)";
    }
    void refusalsSayTheirReason() {
        QFETCH(QString, user);
        QFETCH(QString, sql);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        QFETCH(QString, engine);
        WriteAlias(user);
        const QString table = sql.section(' ', -1);
        const QStringList before = Stored("select * from " + table);
        ServerSession s("Refused", sql);
        s.OpenRun();
        s.query.Edit();
        s.query.Fields(1)->SetAsString(value);
        QString msg;
        DB_ERROR_MESSAGE(s.query.Post(), msg);
        const QStringList lines = msg.split('\n');
        QVERIFY2(lines.first().contains(reason), qPrintable(msg));
        QVERIFY2(lines.size() >= 2 && lines[1].contains(engine), qPrintable(msg));
        QCOMPARE(s.query.State(), dsEdit);
        QCOMPARE(s.query.Fields(1)->AsString(), value);
        s.query.Cancel();
        s.Close();
        QCOMPARE(Stored("select * from " + table), before);
    }

    // A user who may only read the table hears so at the first edit, before typing anything.
    void readOnlyUserHearsAtTheFirstEdit() {
        WriteAlias("custlist_ro");
        ServerSession s("ReadOnly", "select CustNo, State from customer");
        s.OpenRun();
        QVERIFY(!s.query.CanModify());
        QString msg;
        DB_ERROR_MESSAGE(s.query.Edit(), msg);
        QVERIFY2(msg.contains(QString::fromUtf8(
                     "テーブル customer はユーザー custlist_ro には読み取り専用です")),
                 qPrintable(msg));
        s.Close();
    }

    // Two users each wait for the other's record: the server stops one; its user hears why,
    // the edit kept, the run's earlier post standing.
    void deadlockSaysSo() {
        Stored("alter role custlist set deadlock_timeout = '100ms'");  // this side sees it first
        auto reset = qScopeGuard([&] { Stored("alter role custlist reset deadlock_timeout"); });
        WriteAlias("custlist");
        const QStringList before = Stored("select * from refuse order by id");
        ServerSession a("Deadlock", "select id, v from refuse");
        a.OpenRun();
        a.Find(1);
        a.Set("v", "a1");
        QProcess other;
        other.start("bash",
                    {TEST_SOURCE_DIR "/support/pg_cluster.sh", "psql", cluster.dir, "customers",
                     "set deadlock_timeout = '60s'; begin;"
                     "update refuse set v = 'o' where id = 2;"
                     "update refuse set v = 'o' where id = 1; rollback"});
        // The other user holds record 2 and waits for record 1.
        QVERIFY(Within(20000, [&] {
            return Stored("select count(*) from pg_stat_activity where wait_event_type = 'Lock'") ==
                   QStringList{"1"};
        }));
        a.Find(2);
        QString msg;
        DB_ERROR_MESSAGE(a.Set("v", "a2"), msg);
        QVERIFY2(
            msg.contains(QString::fromUtf8("デッドロック")) && msg.contains("deadlock detected"),
            qPrintable(msg));
        QCOMPARE(a.query.State(), dsEdit);
        a.query.Cancel();
        a.Find(1);
        QCOMPARE(a.query.FieldByName("v")->AsString(), QStringLiteral("a1"));
        a.Close();
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(Stored("select * from refuse order by id"), before);
    }

    // A run that reads as of its start meets a record another user changed since.
    void serializationFailureSaysSo() {
        WriteAlias("custlist");
        const QStringList before = Stored("select * from refuse order by id");
        auto restore = qScopeGuard([&] { Stored("update refuse set v = 'a' where id = 1"); });
        ServerSession a("Serial", "select id, v from refuse", "DBDEMOS", tiRepeatableRead);
        a.OpenRun();
        a.Find(2);
        a.Set("v", "b2");  // the run has read and written: its snapshot stands
        Stored("update refuse set v = 'other' where id = 1");
        a.Find(1);
        QString msg;
        DB_ERROR_MESSAGE(a.Set("v", "a1"), msg);
        QVERIFY2(msg.contains(QString::fromUtf8("他のユーザーがレコードを変更したため")) &&
                     msg.contains("could not serialize access"),
                 qPrintable(msg));
        QCOMPARE(a.query.State(), dsEdit);
        a.query.Cancel();
        a.Close();
        restore.dismiss();
        Stored("update refuse set v = 'a' where id = 1");
        QCOMPARE(Stored("select * from refuse order by id"), before);
    }
};

QTEST_MAIN(TestDbServerWait)
#include "test_db_server_wait.moc"
