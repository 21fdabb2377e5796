// A network that dies under an idle connection to the server: the connection's own keepalive
// probes find it dead within seconds, so that the next action fails at once rather than wait for
// the alias's time-out. The test runs in a network of its own (a namespace with its own
// loopback, where the relay to the server's socket listens), whose loopback it takes down as a
// dead network would be: nothing answers, not even the probes. The machine's network is left
// as it is.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>

#include "pg_support.h"
#include "test_db_support.h"

namespace {

QString gNoNetwork;  // why the test has no network of its own; empty when it has

// Takes the private network's loopback up or down.
bool SetLoopback(bool Up) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (Up)
        request.ifr_flags |= IFF_UP;
    else
        request.ifr_flags &= ~IFF_UP;
    done = done && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    return done;
}

// Whether a TCP connection to Port stands, as the system's table of the test's network says.
bool Connected(int Port) {
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QString remote = QStringLiteral(":%1").arg(Port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && QString::fromLatin1(fields[2]).endsWith(remote) &&
            fields[3] == "01")  // established
            return true;
    }
    return false;
}

}  // namespace

class TestDbServerNetwork : public QObject {
    Q_OBJECT
    PgCluster cluster;
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        if (!gNoNetwork.isEmpty())
            QSKIP(qPrintable("the test cannot have a network of its own: " + gNoNetwork));
        QString why;
        if (!cluster.Start(&why)) QSKIP(qPrintable("no PostgreSQL server for the test: " + why));
        QVERIFY(cluster.LoadSample("customers"));
        qputenv("DATABASE_ALIASES", QFile::encodeName(dir.filePath("aliases.ini")));
    }
    void cleanup() { SetLoopback(true); }

    // The network dies after a post, the connection idle: within the keepalives' bound (5 s of
    // silence, then 3 probes 2 s apart) the connection is known gone, and the next post fails
    // within seconds, well inside the alias's time-out of a minute.
    void anIdleConnectionWhoseNetworkDiedFailsAtTheNextAction() {
        const QStringList before = cluster.Sql("customers", "select * from customer order by 1");
        PgRelay relay;
        QString why;
        QVERIFY2(relay.Start(cluster.Socket(), &why), qPrintable(why));
        QFile ini(dir.filePath("aliases.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(relay.Alias("customers", "Timeout=60\n").toUtf8());
        ini.close();
        ServerSession s("Idle", "select CustNo, State from customer");
        s.OpenRun();
        s.SetState(3001, "北海道");
        QVERIFY(Connected(relay.port));
        QVERIFY(SetLoopback(false));
        QElapsedTimer since;
        since.start();
        QVERIFY2(QTest::qWaitFor([&] { return !Connected(relay.port); }, 20000),
                 "the connection still stands 20 s after the network died");
        qInfo("the dead network was noticed after %lld ms", since.elapsed());
        s.query.Next();
        QElapsedTimer action;
        action.start();
        QString msg;
        DB_ERROR_MESSAGE(s.Set("State", "青森県"), msg);
        // Known gone, the connection is not waited on; the connect made again to begin a new
        // run gives up within its own 5 s, the network being dead still.
        QVERIFY2(action.elapsed() < 8000, qPrintable(QString::number(action.elapsed())));
        QVERIFY2(since.elapsed() < 30000, qPrintable(QString::number(since.elapsed())));
        QVERIFY2(msg.contains("connection to the database server was lost"), qPrintable(msg));
        QCOMPARE(s.query.State(), dsBrowse);
        SetLoopback(true);
        s.Close();
        relay.process.closeWriteChannel();
        QCOMPARE(cluster.Sql("customers", "select * from customer order by 1"), before);
    }
};

int main(int argc, char** argv) {
    // Before any thread: every thread of the test, and every process it starts, is in the
    // network of its own.
    if (unshare(CLONE_NEWNET) != 0)
        gNoNetwork = QString::fromLocal8Bit(std::strerror(errno));
    else if (!SetLoopback(true))
        gNoNetwork = QStringLiteral("its loopback cannot be taken up");
    QCoreApplication app(argc, argv);
    TestDbServerNetwork test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_db_server_network.moc"
