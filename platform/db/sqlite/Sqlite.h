#pragma once
// RAII over the SQLite C API: a connection and its prepared statements, values as QVariant.
// Failures raise EDBEngineError (an EEngineFault): the caller's context, what it means for the
// user, and SQLite's own text (EngineFaults.h).
//
// The transaction that the database component begins (Begin) is the run's: every change of the
// run is made inside it. The engine ends a transaction by itself on some failures (a full disk,
// an I/O error, memory exhausted); after every failed statement the connection looks, begins
// the transaction again at once and says in the message that the earlier changes are gone.
// While the component holds a transaction that is not open, a statement that changes data is
// refused rather than stored at once.

#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace detail {

class PathWatch;

// What a connection and its statements share: the state of the database component's
// transaction, and the file the connection opened.
struct SqliteConnectionState {
    bool Held = false;  // the component began a transaction and has not ended it
    bool Lost = false;  // the engine ended it on a failure since the last TakeTransactionLost
    bool Wal = false;   // the database is in write-ahead-log mode
    bool JournalDeleted = false;  // the rollback journal goes at the end of each transaction
    QString Path;
    quint64 Device = 0;  // the file opened, to tell when another stands at Path
    quint64 Inode = 0;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* Db, sqlite3_stmt* Stmt, QString Context,
                    std::shared_ptr<SqliteConnectionState> Guard = nullptr);
    explicit operator bool() const { return FStmt != nullptr; }
    sqlite3_stmt* Handle() const { return FStmt.get(); }

    void Bind(int Index, const QVariant& Value);  // 1-based, as SQLite counts parameters
    bool Step();                                  // true: a row is ready; false: done
    void Reset();                                 // ends the step, keeps the bindings
    int ColumnCount() const;
    QVariant Column(int Index) const;  // 0-based; NULL gives an invalid QVariant
    qint64 ColumnInt64(int Index) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* Stmt) const;
    };
    sqlite3* FDb = nullptr;
    std::unique_ptr<sqlite3_stmt, Finalizer> FStmt;
    QString FContext;
    std::shared_ptr<SqliteConnectionState> FGuard;

    void CheckWrite();
};

// Resets a statement when the scope ends, so that no read stays open on the connection.
class ResetOnExit {
public:
    explicit ResetOnExit(SqliteStatement& S) : FStatement(S) {}
    ~ResetOnExit() { FStatement.Reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    SqliteStatement& FStatement;
};

class SqliteConnection {
public:
    // Opens an existing database file for reading and writing (never creates one) and checks
    // that it is a database. A lock held by another process is waited for a few seconds.
    explicit SqliteConnection(const QString& Path);
    ~SqliteConnection();
    const QString& Path() const { return FPath; }
    sqlite3* Handle() const { return FDb.get(); }

    // Prepares one statement; Tail receives the text after it (nullptr: none is allowed).
    SqliteStatement Prepare(const QString& Sql, const QString& Context,
                            QString* Tail = nullptr) const;
    void Exec(const QString& Sql, const QString& Context);
    bool InTransaction() const;

    // The run's transaction: Begin holds it, Commit and Rollback end it. A failure the engine
    // ended it on begins it again (see above); TakeTransactionLost then tells once that it did.
    void Begin(const QString& Context);
    void Commit(const QString& Context);
    // A rollback that did not finish raises (RollbackUnfinished), though the engine says nothing.
    void Rollback(const QString& Context);
    bool TakeTransactionLost();
    // A transaction that has read but not written yet sees the table as another program's
    // commit left it: in write-ahead-log mode it is ended and begun again, so that what is
    // read next, and the first change, see that commit.
    void FreshenSnapshot();
    // Raises, with Context(), when the file opened was removed or another file now stands at
    // its path (the connection still reads the one it opened, which is no longer the database).
    void CheckFile(QString (*Context)()) const;

    // What the connection has seen of the database's contents: Version moves when the
    // transaction it reads in sees another connection's commit (PRAGMA data_version; reading it
    // begins that transaction when none is open), Changes with every row this connection
    // inserts, updates or deletes, triggers included. Rows read while the stamp stayed the same
    // are what the table holds as long as it still is the same.
    struct DataStamp {
        qint64 Version = -1;
        qint64 Changes = -1;
        bool operator==(const DataStamp&) const = default;
    };
    DataStamp Stamp();

private:
    struct Closer {
        void operator()(sqlite3* Db) const;
    };
    QString FPath;
    std::unique_ptr<sqlite3, Closer> FDb;
    SqliteStatement FDataVersion;  // PRAGMA data_version, prepared at the first Stamp
    // Whether the path may lead elsewhere than to the file opened; null once it has.
    mutable std::unique_ptr<PathWatch> FPathWatch;
    std::shared_ptr<SqliteConnectionState> FGuard = std::make_shared<SqliteConnectionState>();

    void CheckRolledBack(const QString& Context);
};

// How long a statement waits for a lock that another connection holds.
inline constexpr int BusyTimeoutMs = 3000;

[[noreturn]] void ThrowEngineError(sqlite3* Db, int Code, const QString& Context);
// An identifier quoted for SQL ("a""b").
QString QuoteIdent(const QString& Name);

}  // namespace detail
