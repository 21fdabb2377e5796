#pragma once
// A throwaway PostgreSQL cluster for a test program (tests/support/pg_cluster.sh): started in a
// temporary folder as an unprivileged user, reached through its socket, stopped at the end.
// libpq is kept from the machine's own settings: no password file, service file or PG*
// variables of the user reach the layer.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class PgCluster {
public:
    // Starts the cluster; false with the reason when it cannot be (the server not installed).
    bool Start(QString* Why) {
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

private:
    int Run(const QStringList& Args, QString* Out) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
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
