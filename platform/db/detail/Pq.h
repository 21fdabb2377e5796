#pragma once
// RAII over libpq: a connection to a PostgreSQL server and its results, values as QVariant.
//
// Every statement goes to the server with bound parameters (PQexecParams), never with values
// spliced into its text. Failures raise EDBEngineError with the caller's context, a sentence
// that says what happened for the user, and the server's own text; its SQLSTATE (five
// characters, e.g. 55P03) is kept as the error code, packed by PqErrorCode.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "DB.h"

struct pg_conn;
struct pg_result;

namespace detail {

struct AliasTarget;

// A value for a statement parameter: text as the server reads it, or bytes for a bytea.
struct PqParam {
    QByteArray Value;
    bool Null = true;
    bool Binary = false;
    static PqParam Of(const QVariant& Value);
    static PqParam Text(const QByteArray& Value) { return PqParam{Value, false, false}; }
};
using PqParams = std::vector<PqParam>;

class PqResult {
public:
    PqResult() = default;
    explicit PqResult(pg_result* Result) : FResult(Result) {}
    pg_result* Handle() const { return FResult.get(); }
    pg_result* Release() { return FResult.release(); }
    int Rows() const;
    int Columns() const;
    bool IsNull(int Row, int Column) const;
    QByteArray Text(int Row, int Column) const;  // the value as the server wrote it
    QVariant Value(int Row, int Column) const;   // by the column's type; NULL: invalid
    QString Name(int Column) const;
    unsigned Type(int Column) const;
    int TypeModifier(int Column) const;
    // The field type of a column by its type, and a string's declared characters (varchar(n),
    // char(n): n; 0 otherwise).
    TFieldType FieldType(int Column) const;
    int FieldSize(int Column) const;
    unsigned Table(int Column) const;  // the table the column comes from (0: none)
    int TableColumn(int Column) const;
    qint64 AffectedRows() const;

private:
    struct Clear {
        void operator()(pg_result* Result) const;
    };
    std::unique_ptr<pg_result, Clear> FResult;
};

class PqConnection {
public:
    // Connects as the alias says; when the server asks for a password that libpq's password
    // file, service file and environment do not give, the login prompt asks (Engine.h).
    // Statements then wait at most LockTimeoutMs for a row another connection has locked.
    explicit PqConnection(const AliasTarget& Alias);
    ~PqConnection();
    PqConnection(const PqConnection&) = delete;
    PqConnection& operator=(const PqConnection&) = delete;

    // One statement with its parameters; a statement that fails raises with Context first.
    PqResult Exec(const QString& Sql, const PqParams& Params, const QString& Context);
    // The same for a statement that writes: inside a transaction it runs under a savepoint, so
    // that a refused write (a lock timeout, a constraint) leaves the transaction and its earlier
    // posts standing.
    PqResult ExecWrite(const QString& Sql, const PqParams& Params, const QString& Context);
    // Runs Work (statements on this connection) under a savepoint inside a transaction: when it
    // raises, what it did is undone and the transaction goes on.
    void UnderSavepoint(const QString& Context, const std::function<void()>& Work);
    // Prepares a statement once under a name of its own; ExecPrepared runs it.
    QByteArray Prepare(const QString& Sql, int Params, const QString& Context);
    PqResult ExecPrepared(const QByteArray& Name, const PqParams& Params, const QString& Context);
    // Describes a statement without running it: its result's columns. Raises as Exec does.
    PqResult Describe(const QString& Sql, const QString& Context);

    bool InTransaction() const;
    // The connection has gone (the server stopped, the network failed); nothing can be done on
    // it any more, and the server has rolled back what the transaction held.
    bool Lost() const;
    QString DatabaseName() const;
    // An identifier quoted for a statement ("a""b"), as libpq quotes it for this connection.
    QString QuoteIdent(const QString& Name) const;

private:
    struct Finish {
        void operator()(pg_conn* Conn) const;
    };
    std::unique_ptr<pg_conn, Finish> FConn;
    int FPrepared = 0;
    bool FLost = false;
    QHash<QString, QByteArray> FWrites;  // prepared writes by their text
    QByteArray FSavepoint, FRelease;     // the prepared savepoint of a write and its release

    PqResult Check(pg_result* Result, const QString& Context);
    QByteArray NextStatementName();
    // Undoes a failed step under the savepoint, leaving the transaction as it was before it.
    void UndoStep(const QString& Context);
};

// How long a write waits for a row that another connection holds.
inline constexpr int LockTimeoutMs = 3000;

// A SQLSTATE as the error code of EDBEngineError.
int PqErrorCode(const char* SqlState);
// The code of "another user holds the row" (55P03, lock_not_available).
int PqLockNotAvailable();

}  // namespace detail
