#pragma once
// A throwaway PostgreSQL cluster for a test program (tests/support/pg_cluster.sh): started in a
// temporary folder as an unprivileged user, reached through its socket, stopped at the end.
// libpq is kept from the machine's own settings: no password file, service file or PG*
// variables of the user reach the layer.

#include <netinet/in.h>
#include <sys/socket.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "DBTables.h"

// Binds the IPv4 stream socket Socket to 127.0.0.1 at a port of E2E_PORTS (LO-HI or one port,
// by default 20000-32767), as the clusters and relays take theirs: from a random one of the
// range on, the next whenever one is in use. The port; 0 when none was free or E2E_PORTS is not
// a range of 1024-65535.
inline int BindTestPort(int Socket) {
    const QString ports = qEnvironmentVariable("E2E_PORTS", QStringLiteral("20000-32767"));
    const QRegularExpressionMatch range =
        QRegularExpression(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$")).match(ports);
    if (!range.hasMatch()) return 0;
    const int lo = range.captured(1).toInt();
    const int hi = range.captured(2).isEmpty() ? lo : range.captured(2).toInt();
    if (lo < 1024 || lo > hi || hi > 65535) return 0;
    const int span = hi - lo + 1;
    const int from = int(QRandomGenerator::global()->bounded(span));
    for (int i = 0; i < span; ++i) {
        const int port = lo + (from + i) % span;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(quint16(port));
        if (bind(Socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return port;
        if (errno != EADDRINUSE) return 0;
    }
    return 0;
}

class PgCluster {
public:
    // Starts the cluster; false with the reason when it cannot be (the server not installed).
    // Tcp: it listens on 127.0.0.1 too, at its port (TcpPort), where custlist_pw gives its
    // password.
    bool Start(QString* Why, bool Tcp = false) {
        tcp = Tcp;
        for (const char* v : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD", "PGSERVICE",
                              "PGHOSTADDR", "PGOPTIONS"})
            qunsetenv(v);
        qputenv("PGPASSFILE", QFile::encodeName(home.filePath("pgpass")));
        qputenv("PGSERVICEFILE", QFile::encodeName(home.filePath("pg_service.conf")));
        QString out;
        if (Run({"available"}, &out) != 0) {
            *Why = out.trimmed();
            return false;
        }
        if (Run({"start"}, &out) != 0) {
            *Why = QStringLiteral("the test cluster did not start: ") + out;
            return false;
        }
        dir = out.trimmed();
        return true;
    }
    // Starts a streaming standby of Primary (a base backup of it) as this cluster.
    bool StartStandbyOf(const PgCluster& Primary, QString* Why) {
        QString out;
        if (Run({"standby", Primary.dir}, &out) != 0) {
            *Why = QStringLiteral("the standby did not start: ") + out;
            return false;
        }
        dir = out.trimmed();
        return true;
    }
    ~PgCluster() {
        if (!dir.isEmpty()) Run({"stop", dir}, nullptr);
    }

    // Runs SQL as the superuser on database Db; the rows, columns joined by '|'; an error as
    // "<error ...>".
    QStringList Sql(const QString& Db, const QString& Text) const {
        QString out;
        if (Run({"psql", dir, Db, Text}, &out) != 0)
            return {QStringLiteral("<error %1>").arg(out.trimmed())};
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool LoadSample(const QString& Db) const {
        return Run({"load-sample", dir, Db, QStringLiteral(TEST_SOURCE_DIR "/../data/dbdemos.sql")},
                   nullptr) == 0;
    }
    bool Restart() const { return Run({"restart", dir}, nullptr) == 0; }
    // Stops the server at once, as a crash would (its folder stays).
    bool Kill() const { return Run({"kill", dir}, nullptr) == 0; }
    // Makes a standby the primary.
    bool Promote() const { return Run({"promote", dir}, nullptr) == 0; }
    // The port the cluster listens on at 127.0.0.1; 0: only on its socket.
    int TcpPort() const { return tcp ? Port().toInt() : 0; }
    // The server's socket file.
    QString Socket() const { return dir + QStringLiteral("/.s.PGSQL.") + Port(); }
    // The port that names the server's socket in its folder.
    QString Port() const {
        QFile f(dir + QStringLiteral("/port"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
    }
    // The server's log: every statement it was sent (log_statement = all).
    QString Log() const {
        QFile f(dir + QStringLiteral("/server.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // An alias section for a database of the cluster, extra keys after.
    QString Alias(const QString& Name, const QString& Db, const QString& User,
                  const QString& Extra = QString()) const {
        return QStringLiteral("[%1]\nDriver=PostgreSQL\nHost=%2\nPort=%3\nDatabase=%4\nUser=%5\n%6")
            .arg(Name, dir, Port(), Db, User, Extra);
    }
    // The password of custlist_pw, the cluster's user that must give one.
    static QString Password() { return QStringLiteral("pw-secret"); }

    QString dir;
    QTemporaryDir home;
    bool tcp = false;

private:
    int Run(const QStringList& Args, QString* Out) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (tcp) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PG_CLUSTER_TCP"), QStringLiteral("1"));
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral("bash"),
                QStringList{QStringLiteral(TEST_SOURCE_DIR "/support/pg_cluster.sh")} + Args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            if (Out) *Out = QStringLiteral("pg_cluster.sh timed out");
            return -1;
        }
        if (Out) *Out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

// A relay of the test's own between the layer and a test cluster (tests/support/pg_relay.py):
// it forwards a local TCP port to the server and, on command, delays, stalls, drops or cuts the
// traffic, on its own connections only.
class PgRelay {
public:
    // Starts the relay to Target (a socket file, or host:port); false with the reason when it
    // cannot be.
    bool Start(const QString& Target, QString* Why) {
        process.setProgram(QStringLiteral("python3"));
        process.setArguments({QStringLiteral(TEST_SOURCE_DIR "/support/pg_relay.py"), Target});
        process.start();
        const QString first = Answer();
        if (!first.startsWith(QLatin1String("port "))) {
            *Why = QStringLiteral("the relay did not start: ") + first +
                   QString::fromUtf8(process.readAllStandardError());
            return false;
        }
        port = first.mid(5).toInt();
        return port > 0;
    }
    ~PgRelay() {
        if (process.state() == QProcess::NotRunning) return;
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished();
    }
    // Sends a command (pg_relay.py's list); its answer, "ok ..." once it has taken effect.
    QString Command(const QString& Line) {
        if (process.state() != QProcess::Running) return QString();
        process.write(Line.toUtf8() + '\n');
        return Answer();
    }
    // DBDEMOS on the database Db through the relay, as user custlist, extra keys after.
    QString Alias(const QString& Db, const QString& Extra = QString()) const {
        return QStringLiteral(
                   "[DBDEMOS]\nDriver=PostgreSQL\nHost=127.0.0.1\nPort=%1\n"
                   "Database=%2\nUser=custlist\n%3")
            .arg(port)
            .arg(Db, Extra);
    }
    // The round trips of a window's connection since the last call: the first connection the
    // relay took (a count has one of its own); -1 when it has taken none.
    int WindowTrips() {
        const QStringList each = Command(QStringLiteral("trips-each")).split(QLatin1Char(' '));
        return each.size() > 2 ? each[2].toInt() : -1;
    }

    int port = 0;
    QProcess process;

private:
    QString Answer() {
        QDeadlineTimer bound(10000);
        while (!process.canReadLine() && !bound.hasExpired() &&
               process.state() != QProcess::NotRunning)
            process.waitForReadyRead(int(qMax<qint64>(1, bound.remainingTime())));
        return QString::fromUtf8(process.readLine()).trimmed();
    }
};

// A database on a server alias in a session of its own, with its live query.
struct ServerSession {
    TDatabase database{nullptr};
    TQuery query{nullptr};
    ServerSession(
        const QString& Session,
        const QString& Sql = QStringLiteral("select CustNo, Company, State, City from customer.db"),
        const QString& Alias = QStringLiteral("DBDEMOS"), TTransIsolation Isolation = tiDirtyRead) {
        database.SetSessionName(Session);
        database.SetDatabaseName(Session + QStringLiteral("_db"));
        database.SetAliasName(Alias);
        database.SetTransIsolation(Isolation);
        query.SetSessionName(Session);
        query.SetDatabaseName(database.DatabaseName());
        query.SetRequestLive(true);
        query.SQL()->Add(Sql);
    }
    void Open() {
        database.Open();
        query.Open();
    }
    // Opens, and begins the run's transaction, as the program does.
    void OpenRun() {
        Open();
        database.StartTransaction();
    }
    // Goes to the record whose first field is Key; false when there is none.
    bool Find(int Key) {
        query.First();
        while (!query.Eof() && query.Fields(0)->AsInteger() != Key) query.Next();
        return !query.Eof();
    }
    // Edits Field of the current record and posts it.
    void Set(const QString& Field, const QString& Value) {
        query.Edit();
        query.FieldByName(Field)->SetAsString(Value);
        query.Post();
    }
    void SetState(int CustNo, const QString& State) {
        QVERIFY2(Find(CustNo), "no such customer");
        Set(QStringLiteral("State"), State);
    }
    // What the program does at close.
    void Close() {
        database.Rollback();
        query.Close();
        database.Close();
    }
};
