/*
 * Turns a classified engine failure into the text the user reads, and carries that failure as an
 * exception whose text can be made again with more detail. FaultSentence picks a sentence by the
 * fault's kind, and FaultMessage sets it between the caller's context and the engine's own words.
 * The EEngineFault constructor runs FaultMessage once and keeps the parts it was given. Code that
 * catches the exception and knows more, such as the record's values, calls a Raise method, which
 * copies the fault, fills in the detail and throws a new exception with a newly built message.
 */
#include "EngineFaults.h"

#include <QRegularExpression>

#include "LayerText.h"

namespace detail {

// "customer.CustNo, customer.Company" -> {"CustNo", "Company"}
QStringList ColumnsOf(const QString& List) {
    QStringList columns;
    // Empty parts between commas are dropped, so an empty List gives an empty result. Section -1
    // is the text after the last dot: "main.customer.CustNo" gives "CustNo", and an item without a
    // dot is kept whole.
    for (const QString& item : List.split(QLatin1Char(','), Qt::SkipEmptyParts))
        columns << item.trimmed().section(QLatin1Char('.'), -1);
    return columns;
}

// The fields read depend on the kind, so whoever fills the fault must match them: Name in most
// cases, Columns for Required, Columns and Values for DuplicateKey, Name and Values for
// ValueTooLong. An empty result means that there is no sentence for the cause, and FaultMessage
// tests for that.
QString FaultSentence(const EngineFault& Fault) {
    const QString columns = Fault.Columns.join(QLatin1String(", "));
    switch (Fault.Kind) {
        case FaultKind::Other:
            return QString();
        case FaultKind::Busy:
            return LAYER_TEXT(
                "The database is in use by another program; try again once it is done.");
        case FaultKind::ReadOnly:
            return LAYER_TEXT("The database file is read-only: the change cannot be written.");
        // Name goes into the sentence untested here, so it must be filled. The kinds that have a
        // wording for an empty Name are CheckFailed, IoError, NoPermission and ValueTooLong.
        case FaultKind::NoTable:
            return LAYER_TEXT("Table %1 does not exist.").arg(Fault.Name);
        case FaultKind::NoColumn:
            return LAYER_TEXT("The table has no column %1.").arg(Fault.Name);
        case FaultKind::NotADatabase:
            return LAYER_TEXT("The file is not a database.");
        case FaultKind::Damaged:
            return LAYER_TEXT("The database file is damaged.");
        // Falls back in three steps: the key with its values, then the column names alone, then
        // neither.
        case FaultKind::DuplicateKey: {
            QStringList pairs;
            // Columns and Values are paired by position, and the loop ends with the shorter list,
            // since Values may hold fewer entries when some were not known.
            for (int i = 0; i < Fault.Columns.size() && i < Fault.Values.size(); ++i)
                pairs << Fault.Columns[i] + QLatin1String(" = ") + Fault.Values[i];
            // A partly known key is not shown as if it were whole. Columns {"OrderNo", "ItemNo"}
            // with Values {"1005", "2"} give "OrderNo = 1005, ItemNo = 2"; with Values {"1005"}
            // there is one pair for two columns, and the sentence below names the columns instead.
            // The second test matters when there are no columns: 0 equals 0, and the key would be
            // blank.
            if (pairs.size() == Fault.Columns.size() && !pairs.isEmpty())
                return LAYER_TEXT("Another record already has the key %1.")
                    .arg(pairs.join(QLatin1String(", ")));
            if (columns.isEmpty()) return LAYER_TEXT("Another record already has the same key.");
            return LAYER_TEXT("Another record already has the same value in %1.").arg(columns);
        }
        case FaultKind::Required:
            // The field comes from Columns, not Name, so raising the fault again through
            // RaiseWithName leaves this sentence as it was.
            return LAYER_TEXT("Field %1 must have a value.").arg(columns);
        case FaultKind::CheckFailed:
            return Fault.Name.isEmpty()
                       ? LAYER_TEXT("A value does not meet a rule of the table.")
                       : LAYER_TEXT("A value does not meet the rule %1 of the table.")
                             .arg(Fault.Name);
        case FaultKind::DiskFull:
            return LAYER_TEXT("The disk is full: the change cannot be written.");
        case FaultKind::IoError:
            if (!Fault.Name.isEmpty())
                return LAYER_TEXT("The file %1 could not be read or written (an I/O error).")
                    .arg(Fault.Name);
            return LAYER_TEXT("The database file could not be read or written (an I/O error).");
        case FaultKind::OpenIoError:
            return LAYER_TEXT("The system could not open the file %1 (an I/O error).")
                .arg(Fault.Name);
        case FaultKind::WriteOpenIoError:
            return LAYER_TEXT(
                       "The system could open the file %1 for reading but not for writing (an I/O "
                       "error), though its permissions let it be written.")
                .arg(Fault.Name);
        case FaultKind::Mismatch:
            return LAYER_TEXT("A value is not of the kind the column takes.");
        case FaultKind::TooBig:
            return LAYER_TEXT("A value is larger than the database engine takes.");
        case FaultKind::OutOfMemory:
            return LAYER_TEXT("The database engine ran out of memory.");
        case FaultKind::Refused:
            return LAYER_TEXT(
                "A rule of the table (a trigger or a reference to another table) refused the "
                "change.");
        case FaultKind::NoAccess:
            return LAYER_TEXT("The system refused access to the database file or its folder.");
        case FaultKind::SqlError:
            return LAYER_TEXT("The SQL text has an error.");
        case FaultKind::NoTransaction:
            return LAYER_TEXT("No transaction is open.");
        case FaultKind::Interrupted:
            return LAYER_TEXT("The operation was interrupted.");
        // This sentence and the two after it tell the user what state the stored data is in, so
        // the kind must rest on what the journal was found to hold. When the journal could not be
        // read, RollbackUnfinishedJournalUnread is the one that leaves the question open.
        case FaultKind::RollbackUnfinished:
            return LAYER_TEXT(
                       "The rollback did not finish. The stored table is as it was before the "
                       "transaction: the journal file %1 left beside the database holds what "
                       "the table held, and the engine rolls the changes back with it when the "
                       "database is next opened.")
                .arg(Fault.Name);
        case FaultKind::RollbackUnfinishedNothingToUndo:
            return LAYER_TEXT(
                       "The rollback did not finish, but the changes had not reached the database "
                       "file: the stored table is as it was before the transaction. The journal "
                       "file %1 left beside the database holds nothing to undo.")
                .arg(Fault.Name);
        case FaultKind::RollbackUnfinishedJournalUnread:
            return LAYER_TEXT(
                       "The rollback did not finish, and the journal file %1 left beside the "
                       "database cannot be read: whether it holds changes to undo is not known. "
                       "If it does, the engine undoes them with it when the database is next "
                       "opened.")
                .arg(Fault.Name);
        case FaultKind::JournalIoError:
            return LAYER_TEXT(
                       "The system could not create the journal file %1 (an I/O error): no change "
                       "can be made.")
                .arg(Fault.Name);
        case FaultKind::JournalNotCreated:
            return LAYER_TEXT("The journal file %1 could not be created: no change can be made.")
                .arg(Fault.Name);
        case FaultKind::JournalRetried:
            return LAYER_TEXT(
                       "The journal file %1 could not be created, and a second try could: the "
                       "system's reason is not known. Make the change again.")
                .arg(Fault.Name);
        case FaultKind::NoJournal:
            return LAYER_TEXT(
                       "The journal file cannot be created in the folder %1 (the folder cannot "
                       "be written to): no change can be made.")
                .arg(Fault.Name);
        case FaultKind::FileRemoved:
            return LAYER_TEXT("The database file %1 was removed while it was open.")
                .arg(Fault.Name);
        case FaultKind::FileReplaced:
            return LAYER_TEXT(
                       "Another file was put in the place of the database file %1 while it was "
                       "open.")
                .arg(Fault.Name);
        // The sentences for RecordLocked, Deadlock and Cancelled promise that the edit is kept, so
        // they hold where the caller leaves the edit open after the failure.
        case FaultKind::RecordLocked:
            return LAYER_TEXT(
                "Another user is editing the record. The edit is kept: post it "
                "again once the other user is done.");
        case FaultKind::Deadlock:
            return LAYER_TEXT(
                "The server stopped the change to end a deadlock with another user. The edit "
                "is kept: post it again.");
        case FaultKind::Serialization:
            return LAYER_TEXT(
                "Another user changed the record after this run began to read: it cannot be "
                "changed in this run.");
        case FaultKind::Cancelled:
            return LAYER_TEXT(
                "The wait for the server was cancelled. The edit is kept: post it again once "
                "the server answers.");
        case FaultKind::StatementTimeout:
            return LAYER_TEXT(
                "The server stopped the request: it took longer than the server allows "
                "(its statement time-out).");
        case FaultKind::NoPermission:
            return Fault.Name.isEmpty()
                       ? LAYER_TEXT("This user is not permitted to do that.")
                       : LAYER_TEXT("This user is not permitted to do that to %1.").arg(Fault.Name);
        case FaultKind::ValueTooLong:
            // Values holds a length here, not a column's value. RaiseWithValues clears it and
            // refills it from Columns, so a fault of this kind sent through there loses its length
            // and, with no Columns, gets this shorter sentence.
            if (Fault.Name.isEmpty() || Fault.Values.isEmpty())
                return LAYER_TEXT("A value is longer than its field allows.");
            // Both arguments go in one call, which replaces the two markers in a single pass: a
            // "%2" inside the field name stays as text. Chained calls would replace it.
            return LAYER_TEXT("The value of field %1 is longer than its %2 characters.")
                .arg(Fault.Name, Fault.Values.first());
        case FaultKind::ConnectionLost:
            return LAYER_TEXT(
                "The connection to the database server was lost. The changes of "
                "this run were not saved: the server rolled them back.");
        case FaultKind::NoAnswerInTime:
            return LAYER_TEXT(
                       "The server did not answer within %1 seconds, so the connection to it "
                       "was ended. The changes of this run were not saved: the server rolls "
                       "them back.")
                .arg(Fault.Name);
        case FaultKind::NoServer:
            return LAYER_TEXT("No database server is running at %1.").arg(Fault.Name);
        case FaultKind::UnknownHost:
            return LAYER_TEXT("The server name %1 is not known.").arg(Fault.Name);
        case FaultKind::NoAnswer:
            return LAYER_TEXT("The server at %1 did not answer in time.").arg(Fault.Name);
        case FaultKind::ServerStarting:
            return LAYER_TEXT(
                       "The server at %1 is starting up or shutting down; try again "
                       "shortly.")
                .arg(Fault.Name);
        case FaultKind::NoPassword:
            return LAYER_TEXT("The server asks for a password, and none was given.");
        case FaultKind::LoginRefused:
            return LAYER_TEXT("The server refused the user name or the password.");
        case FaultKind::NoDatabase:
            return LAYER_TEXT("The database %1 does not exist on the server.").arg(Fault.Name);
    }
    // Reached when Kind holds a number that is no enumerator. The switch has no default label,
    // which lets a compiler warn when a new kind is added without its case.
    return QString();
}

// With Context "Cannot post the record.", kind DiskFull and EngineText "disk full", the English
// result is "Cannot post the record. The disk is full: the change cannot be written.", a line
// break, then "disk full". Context should be a full sentence, since another may follow it
// directly.
QString FaultMessage(const QString& Context, const EngineFault& Fault, const QString& EngineText) {
    QString first = Context;
    const QString sentence = FaultSentence(Fault);
    if (!sentence.isEmpty())
        // Two sentences in a row: a space between them in English, none in Japanese.
        first = first.isEmpty() ? sentence : LAYER_TEXT("%1 %2").arg(first, sentence);
    // The engine's words never stand alone: a failure none of the kinds names says so.
    if (sentence.isEmpty() && !EngineText.isEmpty())
        first = first.isEmpty()
                    ? LAYER_TEXT("The database engine refused the operation.")
                    : LAYER_TEXT("%1 %2").arg(first, LAYER_TEXT("The database engine refused the "
                                                                "operation for the reason below."));
    // Still empty here means that context, sentence and engine text were all empty, so the user
    // gets at least this. A context alone, with kind Other and no engine text, passes through
    // unchanged.
    if (first.isEmpty()) first = LAYER_TEXT("The database engine refused the operation.");
    // Added before the line break, so that what else the failure did is read on the first line,
    // ahead of the engine's words.
    if (!Fault.Consequence.isEmpty()) first = LAYER_TEXT("%1 %2").arg(first, Fault.Consequence);
    return EngineText.isEmpty() ? first : first + QLatin1Char('\n') + EngineText;
}

// The base class is initialized before the members, so FaultMessage reads the parameters while
// they are still whole; the moves into the members come after. Moving a parameter in the base
// initializer could leave the message without its text.
EEngineFault::EEngineFault(QString Context, EngineFault Fault, QString EngineText, int Code)
    : EDBEngineError(FaultMessage(Context, Fault, EngineText), Code),
      FContext(std::move(Context)),
      FFault(std::move(Fault)),
      FEngineText(std::move(EngineText)) {}

// The message was built at construction, so a changed Name needs a new exception. The copy keeps
// the kind, columns, values and consequence, and the error code is passed on, so handlers that
// test the code see the same failure.
void EEngineFault::RaiseWithName(const QString& Name) const {
    EngineFault fault = FFault;
    fault.Name = Name;
    throw EEngineFault(FContext, fault, FEngineText, ErrorCode());
}

void EEngineFault::RaiseWithValues(const std::function<QVariant(const QString&)>& ValueOf) const {
    EngineFault fault = FFault;
    // Values from an earlier raise must not stay in front of the new ones, or they would be paired
    // with the wrong columns.
    fault.Values.clear();
    for (const QString& column : fault.Columns) {
        const QVariant v = ValueOf(column);
        // Stops rather than skips, so that Values stays in step with the start of Columns. For
        // columns A, B, C with B unknown, Values holds A's alone; skipping B would put C's value
        // in B's place.
        if (!v.isValid()) break;
        // A null value is known, unlike an invalid one, so it counts towards a complete key. It is
        // spelled out because toString would give an empty string, and the message would read
        // "CustNo = " with nothing after it.
        fault.Values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    }
    throw EEngineFault(FContext, fault, FEngineText, ErrorCode());
}

}  // namespace detail
