#include "SqliteFaults.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include "LayerText.h"

namespace detail {

namespace {

// The text after "prefix: " in an engine message, when the message starts so.
QString After(const QString& EngineText, const char* Prefix) {
    const QString prefix = QLatin1String(Prefix) + QLatin1String(": ");
    return EngineText.startsWith(prefix) ? EngineText.mid(prefix.size()).trimmed() : QString();
}

}  // namespace

EngineFault SqliteFault(int Code, const QString& EngineText, int ReadErrno) {
    EngineFault f;
    switch (Code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_ROWID:
            f.Kind = FaultKind::DuplicateKey;
            f.Columns = ColumnsOf(After(EngineText, "UNIQUE constraint failed"));
            return f;
        case SQLITE_CONSTRAINT_NOTNULL:
            f.Kind = FaultKind::Required;
            f.Columns = ColumnsOf(After(EngineText, "NOT NULL constraint failed"));
            return f;
        case SQLITE_CONSTRAINT_CHECK:
            f.Kind = FaultKind::CheckFailed;
            f.Name = After(EngineText, "CHECK constraint failed");
            return f;
        case SQLITE_IOERR_NOMEM:
            f.Kind = FaultKind::OutOfMemory;
            return f;
        default:
            break;
    }
    // A read the system failed (EIO) comes back from the engine as a malformed file.
    if (ReadErrno != 0 && ((Code & 0xff) == SQLITE_CORRUPT || (Code & 0xff) == SQLITE_NOTADB)) {
        f.Kind = FaultKind::IoError;
        return f;
    }
    switch (Code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            f.Kind = FaultKind::Busy;
            break;
        case SQLITE_READONLY:
            f.Kind = FaultKind::ReadOnly;
            break;
        case SQLITE_NOTADB:
            f.Kind = FaultKind::NotADatabase;
            break;
        case SQLITE_CORRUPT:
            f.Kind = FaultKind::Damaged;
            break;
        case SQLITE_FULL:
            f.Kind = FaultKind::DiskFull;
            break;
        case SQLITE_IOERR:
            f.Kind = FaultKind::IoError;
            break;
        case SQLITE_MISMATCH:
            f.Kind = FaultKind::Mismatch;
            break;
        case SQLITE_TOOBIG:
            f.Kind = FaultKind::TooBig;
            break;
        case SQLITE_NOMEM:
            f.Kind = FaultKind::OutOfMemory;
            break;
        case SQLITE_CONSTRAINT:  // the kinds of constraint not named above
            f.Kind = FaultKind::Refused;
            break;
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            f.Kind = FaultKind::NoAccess;
            break;
        case SQLITE_INTERRUPT:
        case SQLITE_ABORT:
            f.Kind = FaultKind::Interrupted;
            break;
        case SQLITE_ERROR:
            // A missing table or column is a plain error, as is a statement the engine cannot
            // read: only the words tell them apart.
            if (QString t = After(EngineText, "no such table"); !t.isEmpty()) {
                f.Kind = FaultKind::NoTable;
                f.Name = t.section(QLatin1Char('.'), -1);
            } else if (QString c = After(EngineText, "no such column"); !c.isEmpty()) {
                f.Kind = FaultKind::NoColumn;
                f.Name = c;
            } else if (EngineText.contains(QLatin1String("no transaction is active"))) {
                f.Kind = FaultKind::NoTransaction;
            } else if (EngineText.contains(QLatin1String("syntax error")) ||
                       EngineText.contains(QLatin1String("incomplete input")) ||
                       EngineText.startsWith(QLatin1String("no such function")) ||
                       EngineText.startsWith(QLatin1String("ambiguous column name"))) {
                f.Kind = FaultKind::SqlError;
            }
            break;
        default:
            break;
    }
    // A trigger's RAISE(ABORT, ...) is a constraint failure in the engine's words.
    if (Code == SQLITE_CONSTRAINT_TRIGGER || Code == SQLITE_CONSTRAINT_FOREIGNKEY)
        f.Kind = FaultKind::Refused;
    return f;
}

}  // namespace detail
