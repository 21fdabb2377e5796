#pragma once
// Shared fixture of the data-access tests: a private copy of the sample database in a temporary
// folder, reached through an alias file that DATABASE_ALIASES names, and a separate SQLite
// connection to look at the file from outside.

#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "DBTables.h"

class DbFixture {
public:
    // Aliases: DBDEMOS leads to the copy; more can be added with AddAlias.
    DbFixture() {
        QVERIFY2(dir.isValid(), "no temporary folder");
        dbPath = dir.filePath(QStringLiteral("dbdemos.sqlite"));
        QVERIFY2(QFile::copy(QStringLiteral(DBDEMOS_SAMPLE), dbPath), DBDEMOS_SAMPLE);
        QFile::setPermissions(dbPath, QFile::ReadOwner | QFile::WriteOwner);
        iniPath = dir.filePath(QStringLiteral("aliases.ini"));
        AddAlias(QStringLiteral("DBDEMOS"), QStringLiteral("dbdemos.sqlite"));
        qputenv("DATABASE_ALIASES", QFile::encodeName(iniPath));
    }
    ~DbFixture() { qunsetenv("DATABASE_ALIASES"); }
    DbFixture(const DbFixture&) = delete;
    DbFixture& operator=(const DbFixture&) = delete;

    void AddAlias(const QString& Name, const QString& Path) {
        QFile ini(iniPath);
        QVERIFY(ini.open(QIODevice::Append | QIODevice::Text));
        ini.write(QStringLiteral("[%1]\nPath=%2\n").arg(Name, Path).toUtf8());
    }

    // Runs SQL on its own connection (not the layer's); returns the rows, columns joined by '|'.
    QStringList Sql(const QString& Text, const QString& Path = QString()) const {
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(Path.isEmpty() ? dbPath : Path);
        QStringList rows;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {QStringLiteral("<cannot open>")};
        }
        sqlite3_busy_timeout(db, 3000);
        const QByteArray sql = Text.toUtf8();
        const char* tail = sql.constData();
        while (tail && *tail) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK) {
                rows << QStringLiteral("<error %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
                break;
            }
            if (!st) break;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                QStringList cols;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    cols << (t ? QString::fromUtf8(t, sqlite3_column_bytes(st, c))
                               : QStringLiteral("<null>"));
                }
                rows << cols.join(QLatin1Char('|'));
            }
            if (rc != SQLITE_DONE)
                rows << QStringLiteral("<error %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }

    QTemporaryDir dir;
    QString dbPath;
    QString iniPath;
};

// Makes a file unwritable even for root (immutable), undone when it goes out of scope.
struct ReadOnlyFile {
    QString path;
    bool immutable = false;
    explicit ReadOnlyFile(const QString& Path) : path(Path) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (geteuid() == 0) immutable = QProcess::execute("chattr", {"+i", path}) == 0;
    }
    bool Works() const { return geteuid() != 0 || immutable; }
    ~ReadOnlyFile() {
        if (immutable) QProcess::execute("chattr", {"-i", path});
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
};

// The session of the main window: Database1 on DBDEMOS, Query1 live on the customer table.
struct CustomerSession {
    TComponent owner{nullptr};
    TDatabase* database = new TDatabase(&owner);
    TQuery* query = new TQuery(&owner);
    TDataSource* source = new TDataSource(&owner);

    void Open(const QString& Sql =
                  QStringLiteral("select CustNo, Company, State, City from customer.db")) {
        database->SetDatabaseName(QStringLiteral("DBDEMOS"));
        database->SetTransIsolation(tiDirtyRead);
        source->SetDataSet(query);
        query->SetDatabaseName(database->DatabaseName());
        query->SetRequestLive(true);
        query->SQL()->Clear();
        query->SQL()->Add(Sql);
        query->Open();
    }
};

// The message of the EDatabaseError that Expr raises; fails the test when it raises none.
#define DB_ERROR_MESSAGE(Expr, Out)                         \
    do {                                                    \
        bool raised_ = false;                               \
        try {                                               \
            Expr;                                           \
        } catch (const EDatabaseError& e_) {                \
            raised_ = true;                                 \
            Out = e_.Message();                             \
        }                                                   \
        QVERIFY2(raised_, "no EDatabaseError from " #Expr); \
    } while (false)
