#pragma once
// What the user reads when the database engine refuses: the one place that turns an engine's
// failure into a sentence of the layer's catalog (Japanese in this build).
//
// A message has two lines: first what was being done and why it failed, naming the table, the
// field or the key value concerned; then the engine's own words, for the curious. The engine's
// text never stands alone.
//
// A new case: a kind below, its sentence in FaultSentence, the engine codes or words that mean it
// in each engine's classifier (db/sqlite/SqliteFaults.h, db/pq/PqFaults.h), and its translation
// in translations/db_ja.ts.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "DB.h"

namespace detail {

enum class FaultKind {
    Other,         // none of the below: the context and the engine's words
    Busy,          // another program holds the database
    ReadOnly,      // the file (or its folder) cannot be written
    NoTable,       // Name: the table
    NoColumn,      // Name: the column
    NotADatabase,  // the file is something else
    Damaged,       // the file is a database, but broken
    DuplicateKey,  // Columns: the key's columns; Values: theirs in the refused record, if known
    Required,      // Columns: the field left empty
    CheckFailed,   // Name: the rule (its name or its expression)
    DiskFull,
    IoError,  // Name: the file concerned, when known
    // The system failed to open the file (Name) with an I/O error, or to open it for writing only
    // (the engine would have read it alone and called it read-only).
    OpenIoError,
    WriteOpenIoError,
    Mismatch,  // a value of another type than the column takes (a rowid that is no integer)
    TooBig,    // a value larger than the engine takes
    OutOfMemory,
    Refused,        // a rule of the table's own (a trigger, a foreign key) refused the change
    NoAccess,       // the system refused to open or lock the file (permission, no such folder)
    SqlError,       // the statement's text is not valid SQL for the engine
    NoTransaction,  // no transaction was open to end
    Interrupted,
    // A rollback that did not finish, Name: the journal left beside the file. What the journal is
    // known to hold: what the table held (the engine puts it back at the next open), nothing to
    // undo (the changes never reached the file), or not known (it cannot be read).
    RollbackUnfinished,
    RollbackUnfinishedNothingToUndo,
    RollbackUnfinishedJournalUnread,
    NoJournal,          // Name: the folder where the journal file cannot be created
    JournalIoError,     // Name: the journal file, which the system failed to create (EIO)
    JournalNotCreated,  // Name: the journal file; the system's reason in the engine's words
    JournalRetried,     // Name: the journal file, which a second try could create
    FileRemoved,        // Name: the database file, removed while open
    FileReplaced,       // Name: the database file, another file now at its path
    // A database server's:
    RecordLocked,      // another connection holds the record (the lock timeout passed)
    Deadlock,          // the server stopped the statement to end a deadlock with another user
    Serialization,     // another user changed the record since the run's snapshot
    Cancelled,         // the user cancelled the wait for the server's answer
    StatementTimeout,  // the server stopped the statement at its statement time-out
    NoPermission,      // the user may not do this to the table (Name: the table, if known)
    ValueTooLong,      // Name: the column, Values: its length (when known)
    ConnectionLost,    // the connection went during the run; the server rolled back
    NoAnswerInTime,    // Name: seconds the server did not answer in: the connection was ended
    NoServer,          // Name: where (host or socket folder, and port): nothing listens
    UnknownHost,       // Name: the host
    NoAnswer,          // Name: where: the connect timed out
    ServerStarting,    // Name: where: starting up or shutting down
    NoPassword,        // the server asks for a password that nobody gave
    LoginRefused,      // user name or password refused
    NoDatabase,        // Name: the database
};

struct EngineFault {
    FaultKind Kind = FaultKind::Other;
    QString Name;
    QStringList Columns;
    QStringList Values;
    // What the failure did besides refusing, when it did more (the transaction ended), or empty.
    QString Consequence;
};

// "customer.CustNo, customer.Company" -> {"CustNo", "Company"}: the columns of an engine's list.
QStringList ColumnsOf(const QString& List);

// The sentence that tells the user the cause; empty for FaultKind::Other.
QString FaultSentence(const EngineFault& Fault);

// The whole message: Context (what was being done) and the sentence on the first line, the
// engine's text on the second.
QString FaultMessage(const QString& Context, const EngineFault& Fault, const QString& EngineText);

// An engine failure that remembers its parts, so that whoever knows the record being written
// can tell the key value that the engine does not.
class EEngineFault : public EDBEngineError {
public:
    EEngineFault(QString Context, EngineFault Fault, QString EngineText, int Code);
    const EngineFault& Fault() const { return FFault; }
    const QString& EngineText() const { return FEngineText; }
    // Raises the same failure again with the values of the fault's columns, as ValueOf gives
    // them for a table column (an invalid QVariant: not known).
    [[noreturn]] void RaiseWithValues(const std::function<QVariant(const QString&)>& ValueOf) const;
    // Raises the same failure again naming what it concerns (the fault's Name).
    [[noreturn]] void RaiseWithName(const QString& Name) const;

private:
    QString FContext;
    EngineFault FFault;
    QString FEngineText;
};

}  // namespace detail
