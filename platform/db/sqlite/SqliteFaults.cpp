#include "SqliteFaults.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <optional>

#include "LayerText.h"

namespace detail {

namespace {

// The text after "prefix: " in an engine message, when the message starts so.
QString After(const QString& EngineText, const char* Prefix) {
    const QString prefix = QLatin1String(Prefix) + QLatin1String(": ");
    return EngineText.startsWith(prefix) ? EngineText.mid(prefix.size()).trimmed() : QString();
}

// What an extended result code tells by itself: a key or value constraint, with the columns or
// the constraint the message names, or memory that ran out inside the file's I/O. None for the
// other codes.
std::optional<EngineFault> ExtendedCodeFault(int Code, const QString& EngineText) {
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
            return std::nullopt;
    }
}

// A missing table or column is a plain error (SQLITE_ERROR), as is a statement the engine
// cannot read: only the words tell them apart.
EngineFault PlainErrorFault(const QString& EngineText) {
    EngineFault f;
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
    return f;
}

// The kind of fault a primary result code (but SQLITE_ERROR) names.
FaultKind PrimaryCodeKind(int Primary) {
    switch (Primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return FaultKind::Busy;
        case SQLITE_READONLY:
            return FaultKind::ReadOnly;
        case SQLITE_NOTADB:
            return FaultKind::NotADatabase;
        case SQLITE_CORRUPT:
            return FaultKind::Damaged;
        case SQLITE_FULL:
            return FaultKind::DiskFull;
        case SQLITE_IOERR:
            return FaultKind::IoError;
        case SQLITE_MISMATCH:
            return FaultKind::Mismatch;
        case SQLITE_TOOBIG:
            return FaultKind::TooBig;
        case SQLITE_NOMEM:
            return FaultKind::OutOfMemory;
        case SQLITE_CONSTRAINT:  // the kinds of constraint not named by ExtendedCodeFault
            return FaultKind::Refused;
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return FaultKind::NoAccess;
        case SQLITE_INTERRUPT:
        case SQLITE_ABORT:
            return FaultKind::Interrupted;
        default:
            return FaultKind::Other;
    }
}

}  // namespace

EngineFault SqliteFault(int Code, const QString& EngineText, int ReadErrno) {
    if (std::optional<EngineFault> f = ExtendedCodeFault(Code, EngineText)) return *f;
    const int primary = Code & 0xff;
    EngineFault f;
    // A read the system failed (EIO) comes back from the engine as a malformed file.
    if (ReadErrno != 0 && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) {
        f.Kind = FaultKind::IoError;
        return f;
    }
    if (primary == SQLITE_ERROR)
        f = PlainErrorFault(EngineText);
    else
        f.Kind = PrimaryCodeKind(primary);
    // A trigger's RAISE(ABORT, ...) is a constraint failure in the engine's words.
    if (Code == SQLITE_CONSTRAINT_TRIGGER || Code == SQLITE_CONSTRAINT_FOREIGNKEY)
        f.Kind = FaultKind::Refused;
    return f;
}

}  // namespace detail
