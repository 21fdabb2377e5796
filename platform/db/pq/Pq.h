#pragma once
// RAII over libpq: a connection to a PostgreSQL server and its results, values as QVariant.
//
// Every statement goes to the server with bound parameters, never with values spliced into its
// text. Failures raise EDBEngineError with the caller's context, a sentence that says what
// happened for the user, and the server's own text; its SQLSTATE (five characters, e.g. 55P03)
// is kept as the error code, packed by PqErrorCode.
//
// Every statement is sent in a round trip (RoundTrip): one statement, or several in libpq's
// pipeline mode, sent without blocking; the window's thread then waits for the answer in a way
// that lets the window repaint while the form takes no input (ServerWait.h), shows a wait box with
// a cancel button after half a second, and ends the connection when no answer comes within the
// alias's time-out, which is reported as a lost connection: the server rolls back what the run
// held once it sees the connection gone.

#include <QByteArray>
#include <QHash>
#include <QSet>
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

// The statements of one round trip, in the order the server runs them.
class PqBatch {
public:
    // Each adds a statement and gives the index of its result in RoundTrip's answer.
    int Exec(const QString& Sql, const PqParams& Params = {});
    int ExecPrepared(const QByteArray& Name, const PqParams& Params = {});
    int Prepare(const QByteArray& Name, const QString& Sql, int Params);
    int Describe(const QByteArray& Name);  // a prepared statement's result columns
    // The statements after a sync run even when one before it failed. Outside a transaction
    // block each stretch between syncs is a transaction of its own.
    void Sync();
    int Size() const { return FStatements; }
    bool Empty() const { return FStatements == 0; }

private:
    friend class PqConnection;
    struct Step {
        enum Kind { Query, Prepared, Prepare, Describe, Sync } What;
        QByteArray Text;  // the SQL, or the statement's name
        QByteArray Name;  // Prepare: the name
        PqParams Params;
        int Count = 0;  // Prepare: the parameters
    };
    std::vector<Step> FSteps;
    int FStatements = 0;
    int Add(Step S);
};

// How long a round trip may wait.
enum class PqWait {
    Answer,   // the alias's time-out; the wait box after half a second; then the connection is
              // ended and the round trip raises its loss
    Closing,  // a second at most, no wait box: then the connection is dropped (the server rolls
              // back what it held) and the round trip returns what it has, raising nothing
};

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

    // One round trip: Batch's statements sent together, their results read back in Batch's
    // order, as many as Batch has. A statement that failed has its error result among them
    // (those after it up to the next sync: PGRES_PIPELINE_ABORTED), for Check to raise.
    // RoundTrip itself raises when the connection is gone, when no answer came in time (it has
    // ended the connection then), or when the user cancelled the wait and the server did not
    // answer the cancel. Raises EDatabaseError, sending nothing, while a round trip already
    // waits on this connection (see Waiting).
    std::vector<PqResult> RoundTrip(const PqBatch& Batch, const QString& Context,
                                    PqWait Wait = PqWait::Answer);
    // R when its statement succeeded; else raises its failure with Context first.
    PqResult Check(PqResult R, const QString& Context);
    // A round trip waits for its answer on this connection. Code that the window's events reach
    // meanwhile (a repaint) starts no other: it shows what it has, and the window is painted
    // again when the wait ends.
    bool Waiting() const { return FWaiting; }
    // A name for a statement prepared on this connection, never given before.
    QByteArray NextStatementName();
    // A statement that a batch prepared under Name (see Forget).
    void Prepared(const QByteArray& Name) { FPreparedNames.insert(Name); }
    // Begins a transaction with Sql (a BEGIN) sent ahead of the next round trip's statements,
    // not in one of its own; a failure raises with Context then. A transaction ended before
    // anything was sent costs nothing. InTransaction() holds from now on.
    void BeginWithNext(const QString& Sql, const QString& Context);
    // Whether the transaction is still to be begun with the next round trip; it is so no more.
    bool TakeUnsentBegin();

    // One statement with its parameters; a statement that fails raises with Context first.
    PqResult Exec(const QString& Sql, const PqParams& Params, const QString& Context,
                  PqWait Wait = PqWait::Answer);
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
    // Drops a statement that Prepare made. It goes to the server with the next round trip that
    // has room for it, never in one of its own; one made on a connection since lost is gone.
    void Forget(const QByteArray& Name);

    bool InTransaction() const;
    // The connection has gone (the server stopped, the network failed); nothing can be done on
    // it any more, and the server has rolled back what the transaction held.
    bool Lost() const;
    // Whether the connection is there still, told without a round trip: a server that stopped,
    // or ended the session, has said so on the socket.
    bool Alive();
    // Connects again as the alias says, after the connection was lost: with several servers
    // named, to the one that takes writes now. What was prepared on the old one is gone.
    // Raises as the constructor does.
    void Reconnect();
    QString DatabaseName() const;
    // libpq's keywords for another connection to the same server, as this one was made, under
    // ApplicationName. A password that the login dialog gave is not among them.
    QList<QPair<QByteArray, QByteArray>> Keywords(const QByteArray& ApplicationName) const;
    // Keywords for a second connection, made as this one was: with the user name and the
    // password it was made with (typed into the login dialog, say; libpq holds it while the
    // connection is open), so that the second one asks nobody.
    QList<QPair<QByteArray, QByteArray>> SecondKeywords(const QByteArray& ApplicationName) const;
    // Whether the run's transaction has inserted or deleted rows: counts on another connection
    // do not see them then. Told by the cursors; a new transaction starts without.
    bool RowsChanged() const { return FRowsChanged; }
    void SetRowsChanged(bool Value) { FRowsChanged = Value; }
    // An identifier quoted for a statement ("a""b"), as libpq quotes it for this connection.
    QString QuoteIdent(const QString& Name) const;

private:
    struct Finish {
        void operator()(pg_conn* Conn) const;
    };
    std::unique_ptr<pg_conn, Finish> FConn;
    QList<QPair<QByteArray, QByteArray>> FParams;  // libpq's keywords, to connect again
    QString FAliasName;
    int FPrepared = 0;
    bool FLost = false;
    bool FRowsChanged = false;
    QString FBegin, FBeginContext;    // the BEGIN that goes with the next round trip
    QSet<QByteArray> FPreparedNames;  // prepared on this connection
    QList<QByteArray> FForgotten;     // to be dropped with a later round trip
    bool FWaiting = false;
    bool FCancelled = false;  // the user cancelled the last round trip's wait
    int FTimeoutSeconds;      // how long a round trip waits for its answer
    int FSilentSeconds = 0;   // the connection was ended after this long without an answer
    QString FLostWhy;         // what libpq said when the connection went
    QString FDatabase;
    QHash<QString, QByteArray> FWrites;  // prepared writes by their text
    QByteArray FSavepoint, FRelease;     // the prepared savepoint of a write and its release

    void Connect();

    PqResult Check(pg_result* Result, const QString& Context);
    // Sends Batch; false when libpq refused (the connection's error says why).
    bool Send(const PqBatch& Batch);
    // Reads Batch's results while the window waits; Wait as RoundTrip's.
    std::vector<PqResult> Receive(const PqBatch& Batch, PqWait Wait, const QString& Context);
    // Ends the connection at once, without waiting for the server.
    void Drop();
    [[noreturn]] void RaiseLost(const QString& Context, const QString& Why);
    // Undoes a failed step under the savepoint, leaving the transaction as it was before it.
    void UndoStep(const QString& Context);
};

// Statements prepared on a connection the first time they run, in the round trip that runs
// them, and dropped with the owner.
class PqPrepared {
public:
    explicit PqPrepared(PqConnection& Db) : FDb(Db) {}
    ~PqPrepared();
    PqPrepared(const PqPrepared&) = delete;
    PqPrepared& operator=(const PqPrepared&) = delete;

    // Adds the run of Sql with Params to Batch, its preparing first when it has none yet;
    // returns the index of its result.
    int Add(PqBatch& Batch, const QString& Sql, const PqParams& Params);
    // Batch's round trip (PqConnection::RoundTrip). A statement the server could not prepare
    // raises its reason here, and is prepared again the next time.
    std::vector<PqResult> RoundTrip(const PqBatch& Batch, const QString& Context);

private:
    struct Preparing {
        int Result;
        QString Sql;
    };
    PqConnection& FDb;
    QHash<QString, QByteArray> FNames;  // by the statement's text
    std::vector<Preparing> FPreparing;  // in the batch being built
};

// How long a write waits for a row that another connection holds.
inline constexpr int LockTimeoutMs = 3000;
// How long a round trip waits for the server's answer, unless the alias says (Timeout=).
inline constexpr int DefaultTimeoutSeconds = 15;

// A SQLSTATE as the error code of EDBEngineError.
int PqErrorCode(const char* SqlState);
// The code of "another user holds the row" (55P03, lock_not_available).
int PqLockNotAvailable();

}  // namespace detail
