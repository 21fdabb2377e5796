#include "Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "DB.h"
#include "LayerText.h"
#include "SqliteFaults.h"
#include "db/detail/PathWatch.h"

namespace detail {

namespace {

// What became of the file a connection opened: the fault it is, or Other when it is still there.
EngineFault FileFault(const SqliteConnectionState& State) {
    EngineFault fault;
    struct stat st = {};
    const QByteArray path = QFile::encodeName(State.Path);
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT) fault.Kind = FaultKind::FileRemoved;
    } else if (quint64(st.st_dev) != State.Device || quint64(st.st_ino) != State.Inode) {
        fault.Kind = FaultKind::FileReplaced;
    }
    fault.Name = State.Path;
    return fault;
}

// The system's error of the last failed call on the database file, or on its journal, and that
// file (Errno 0: none). The engine calls a read that the system failed (EIO) a malformed file:
// this tells them apart.
struct FileErrno {
    int Errno = 0;
    QString File;
};
FileErrno LastFileErrno(sqlite3* Db) {
    FileErrno last;
    if (!Db) return last;
    const char* main = sqlite3_db_filename(Db, "main");
    sqlite3_file_control(Db, "main", SQLITE_FCNTL_LAST_ERRNO, &last.Errno);
    if (last.Errno != 0) {
        last.File = QFile::decodeName(main);
        return last;
    }
    sqlite3_file* journal = nullptr;
    sqlite3_file_control(Db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal);
    if (journal && journal->pMethods)
        journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &last.Errno);
    if (last.Errno != 0) last.File = QFile::decodeName(sqlite3_filename_journal(main));
    return last;
}

QString SystemWords(int Errno) { return QString::fromLocal8Bit(strerror(Errno)); }

// The engine's own system call to open a file (its file layer's table, which a test may fail):
// what the layer asks the system after the engine failed goes the way the engine's call went.
int EngineOpen(const QByteArray& Path, int Flags) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const auto open =
        reinterpret_cast<int (*)(const char*, int, int)>(vfs->xGetSystemCall(vfs, "open"));
    return open(Path.constData(), Flags | O_CLOEXEC, 0600);
}

// What the system's error of opening File means. Writing: the file opened for reading.
EngineFault OpenFault(int Errno, const QString& File, bool Writing) {
    EngineFault fault;
    fault.Name = File;
    if (Errno == EIO)
        fault.Kind = Writing ? FaultKind::WriteOpenIoError : FaultKind::OpenIoError;
    else if (Errno == EACCES || Errno == EPERM || Errno == EROFS)
        fault.Kind = FaultKind::NoAccess;
    else if (Errno == ENOSPC || Errno == EDQUOT)
        fault.Kind = FaultKind::DiskFull;
    return fault;
}

// Why the journal could not be created. The engine keeps no system error of it (it then opens it
// for reading, which fails for want of the file): the layer creates it once itself, through the
// engine's own call, and removes what it made.
EngineFault JournalFault(const SqliteConnectionState& State, QString& Engine) {
    EngineFault fault;
    fault.Name = State.Path + QLatin1String(State.Wal ? "-wal" : "-journal");
    const QByteArray journal = QFile::encodeName(fault.Name);
    if (const int fd = EngineOpen(journal, O_RDWR | O_CREAT | O_EXCL); fd >= 0) {
        ::close(fd);
        ::unlink(journal.constData());
        fault.Kind = FaultKind::JournalRetried;
        return fault;
    }
    const int error = errno;
    Engine += QLatin1String(": ") + SystemWords(error);
    if (error == EACCES || error == EPERM || error == EROFS) {
        fault.Kind = FaultKind::NoJournal;
        fault.Name = QFileInfo(State.Path).absolutePath();
    } else if (error == EIO) {
        fault.Kind = FaultKind::JournalIoError;
    } else if (error == ENOSPC || error == EDQUOT) {
        fault.Kind = FaultKind::DiskFull;
    } else {
        fault.Kind = FaultKind::JournalNotCreated;
    }
    return fault;
}

// The connections open in the process.
std::atomic<int> OpenConnections{0};

// Opens Path for reading and writing. When the system fails that open, the engine opens the file
// for reading alone, and every change is then refused as if the file were read-only: a file that
// this user may write, opened so, is opened once more (the failure may have passed), and when the
// engine reads it alone again, the system's error of opening it for writing is raised.
sqlite3* OpenReadWrite(const QString& Path, const QString& Context) {
    const QByteArray file = QFile::encodeName(Path);
    for (int attempt = 0;; ++attempt) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open still hands out a handle, which holds the system's error.
            const int error = db ? sqlite3_system_errno(db) : 0;
            QString engine = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            sqlite3_close_v2(db);
            EngineFault fault = error ? OpenFault(error, Path, false) : SqliteFault(rc, engine);
            if (error) engine += QLatin1String(": ") + SystemWords(error);
            throw EEngineFault(Context, std::move(fault), engine, rc);
        }
        if (sqlite3_db_readonly(db, "main") != 1 || ::access(file.constData(), W_OK) != 0)
            return db;
        sqlite3_close_v2(db);
        if (attempt == 0) continue;
        // The system's error of opening it for writing, asked with the engine's own call. Closing
        // a descriptor of the file drops every lock this process holds on it (the system's record
        // locks are the process's), so it is asked only while no other connection is open.
        int error = 0;
        if (OpenConnections == 0) {
            const int fd = EngineOpen(file, O_RDWR);
            error = fd < 0 ? errno : 0;
            if (fd >= 0) ::close(fd);
        }
        throw EEngineFault(Context, OpenFault(error, Path, true),
                           error ? QLatin1String("open: ") + SystemWords(error)
                                 : QStringLiteral("the engine opened the file for reading only"),
                           SQLITE_READONLY);
    }
}

// What a journal left beside the database holds: the engine takes one whose header does not
// begin with a zero as holding what the table held (a journal is given its header only once the
// first change is about to reach the database file).
FaultKind LeftJournal(const QString& Journal) {
    QFile f(Journal);
    char first = 0;
    if (!f.open(QIODevice::ReadOnly)) return FaultKind::RollbackUnfinishedJournalUnread;
    const qint64 got = f.read(&first, 1);
    if (got < 0) return FaultKind::RollbackUnfinishedJournalUnread;
    return got == 1 && first != 0 ? FaultKind::RollbackUnfinished
                                  : FaultKind::RollbackUnfinishedNothingToUndo;
}

// After: what the failure did besides, when it did more (see AfterFailure). State, for a
// statement of an open connection: the file is looked at, since the engine's words do not tell
// a file removed or replaced, or a folder where the journal cannot be created.
[[noreturn]] void Throw(sqlite3* Db, const QString& Context, QString Engine, int Code,
                        const QString& After = QString(),
                        const SqliteConnectionState* State = nullptr) {
    const int primary = Code & 0xff;
    const FileErrno failed =
        primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR
            ? LastFileErrno(Db)
            : FileErrno();
    EngineFault fault = SqliteFault(Code, Engine, failed.Errno);
    if (failed.Errno != 0 && fault.Kind == FaultKind::IoError) {
        fault.Name = failed.File;
        Engine = QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR)) + QLatin1String(": ") +
                 SystemWords(failed.Errno);
    }
    if (State) {
        if (EngineFault file = FileFault(*State); file.Kind != FaultKind::Other)
            fault = file;
        else if (primary == SQLITE_CANTOPEN || Code == SQLITE_READONLY_DIRECTORY)
            fault = JournalFault(*State, Engine);
    }
    fault.Consequence = After;
    throw EEngineFault(Context, std::move(fault), Engine, Code);
}

// After a failed statement: when the engine ended the component's transaction, it is begun
// again at once, and the message says what was lost.
QString AfterFailure(sqlite3* Db, SqliteConnectionState* Guard) {
    if (!Guard || !Guard->Held || !sqlite3_get_autocommit(Db)) return QString();
    Guard->Lost = true;
    const bool begun = sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    const QString ended = LAYER_TEXT(
        "Because of this failure the database engine ended the transaction: every change made "
        "in it was undone, and the stored table holds what it held before them.");
    return LAYER_TEXT("%1 %2").arg(
        ended, begun ? LAYER_TEXT("A new transaction has begun: later changes are again made "
                                  "inside it.")
                     : LAYER_TEXT("No new transaction could be begun: changes are refused."));
}

// Ends a transaction that has read but not written and begins it again.
void RestartReadTransaction(sqlite3* Db) {
    if (sqlite3_txn_state(Db, nullptr) != SQLITE_TXN_READ) return;
    if (sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
}

// The size of the changes a transaction keeps in memory before it may write them into the
// database file (which takes the lock that shuts out readers).
constexpr qint64 UnspilledChangesBytes = qint64(64) << 20;

}  // namespace

void ThrowEngineError(sqlite3* Db, int Code, const QString& Context) {
    Throw(Db, Context,
          Db ? QString::fromUtf8(sqlite3_errmsg(Db)) : QString::fromUtf8(sqlite3_errstr(Code)),
          Code);
}

QString QuoteIdent(const QString& Name) {
    QString quoted = Name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// ---- SqliteStatement ----------------------------------------------------------------------------

void SqliteStatement::Finalizer::operator()(sqlite3_stmt* Stmt) const { sqlite3_finalize(Stmt); }

SqliteStatement::SqliteStatement(sqlite3* Db, sqlite3_stmt* Stmt, QString Context,
                                 std::shared_ptr<SqliteConnectionState> Guard)
    : FDb(Db), FStmt(Stmt), FContext(std::move(Context)), FGuard(std::move(Guard)) {}

void SqliteStatement::Bind(int Index, const QVariant& Value) {
    sqlite3_stmt* s = FStmt.get();
    int rc = SQLITE_OK;
    if (!Value.isValid() || Value.isNull()) {
        rc = sqlite3_bind_null(s, Index);
    } else {
        switch (Value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
                rc = sqlite3_bind_int64(s, Index, Value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(s, Index, Value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = Value.toByteArray();
                rc = sqlite3_bind_blob64(s, Index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate:
                rc = sqlite3_bind_text(s, Index,
                                       Value.toDate().toString(Qt::ISODate).toUtf8().constData(),
                                       -1, SQLITE_TRANSIENT);
                break;
            case QMetaType::QDateTime: {
                const QByteArray text =
                    Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                rc = sqlite3_bind_text(s, Index, text.constData(), int(text.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString text = Value.toString();
                // UTF-16 as it is: SQLite converts, surrogate pairs included.
                rc = sqlite3_bind_text16(s, Index, text.utf16(), int(text.size() * 2),
                                         SQLITE_TRANSIENT);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) ThrowEngineError(FDb, rc, FContext);
}

// A change while the component holds a transaction goes into that transaction, or nowhere.
void SqliteStatement::CheckWrite() {
    if (!FGuard || !FGuard->Held || sqlite3_stmt_readonly(FStmt.get())) return;
    if (FGuard->Wal) RestartReadTransaction(FDb);
    if (!sqlite3_get_autocommit(FDb)) return;
    const QString refused = LAYER_TEXT(
        "No transaction is open on the database: the change is refused, since it would be "
        "stored at once.");
    throw EDatabaseError(FContext.isEmpty() ? refused : FContext + QLatin1Char('\n') + refused);
}

bool SqliteStatement::Step() {
    CheckWrite();
    const int rc = sqlite3_step(FStmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error text belongs to the connection until the statement is reset.
    const QString engine = QString::fromUtf8(sqlite3_errmsg(FDb));
    const int code = sqlite3_extended_errcode(FDb);
    sqlite3_reset(FStmt.get());
    Throw(FDb, FContext, engine, code, AfterFailure(FDb, FGuard.get()), FGuard.get());
}

void SqliteStatement::Reset() {
    if (FStmt) sqlite3_reset(FStmt.get());
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(FStmt.get()); }

QVariant SqliteStatement::Column(int Index) const {
    sqlite3_stmt* s = FStmt.get();
    switch (sqlite3_column_type(s, Index)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(s, Index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(s, Index));
        case SQLITE_TEXT: {
            // Read as the file stores it (UTF-8, as a rule): Qt decodes faster than the engine
            // translates.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, Index));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(s, Index)));
        }
        case SQLITE_BLOB: {
            const void* data = sqlite3_column_blob(s, Index);
            const int bytes = sqlite3_column_bytes(s, Index);
            return QVariant(QByteArray(static_cast<const char*>(data), bytes));
        }
        default:
            return QVariant();
    }
}

qint64 SqliteStatement::ColumnInt64(int Index) const {
    return sqlite3_column_int64(FStmt.get(), Index);
}

// ---- SqliteConnection ---------------------------------------------------------------------------

void SqliteConnection::Closer::operator()(sqlite3* Db) const {
    sqlite3_close_v2(Db);
    --OpenConnections;
}

SqliteConnection::SqliteConnection(const QString& Path) : FPath(Path) {
    const QFileInfo info(Path);
    if (!info.exists())
        throw EDatabaseError(LAYER_TEXT("The database file %1 does not exist.").arg(Path));
    if (!info.isFile()) throw EDatabaseError(LAYER_TEXT("%1 is not a database file.").arg(Path));
    const QString context = LAYER_TEXT("Cannot open the database file %1.").arg(Path);
    sqlite3* db = OpenReadWrite(Path, context);
    FDb.reset(db);
    ++OpenConnections;
    sqlite3_extended_result_codes(db, 1);
    FGuard->Path = Path;
    // Watched before it is looked at, so that nothing that happens to the path after goes unheard.
    FPathWatch = std::make_unique<PathWatch>(Path);
    if (struct stat st = {}; ::stat(QFile::encodeName(Path).constData(), &st) == 0) {
        FGuard->Device = quint64(st.st_dev);
        FGuard->Inode = quint64(st.st_ino);
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // Reading the schema makes a file that is not a database fail here, not at the first query.
    {
        SqliteStatement check =
            Prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema"), context);
        check.Step();
    }
    SqliteStatement mode = Prepare(QStringLiteral("PRAGMA journal_mode"), context);
    FGuard->Wal = mode.Step() &&
                  mode.Column(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    FGuard->JournalDeleted = !FGuard->Wal && mode.Column(0).toString().compare(
                                                 QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    mode = SqliteStatement();
    // Changes stay in memory up to a bound, so that the lock stays the one that lets readers in.
    SqliteStatement pageSize = Prepare(QStringLiteral("PRAGMA page_size"), context);
    const qint64 page = pageSize.Step() ? qMax<qint64>(512, pageSize.ColumnInt64(0)) : 4096;
    pageSize = SqliteStatement();
    // The engine reads the number as the on-off switch too, by its low byte (16384 is off): the
    // size is set, then spilling turned on.
    Exec(QStringLiteral("PRAGMA cache_spill = %1").arg(UnspilledChangesBytes / page), context);
    Exec(QStringLiteral("PRAGMA cache_spill = ON"), context);
}

SqliteConnection::~SqliteConnection() = default;

SqliteStatement SqliteConnection::Prepare(const QString& Sql, const QString& Context,
                                          QString* Tail) const {
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    const int rc = sqlite3_prepare16_v2(FDb.get(), Sql.utf16(), int(Sql.size() * 2), &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        ThrowEngineError(FDb.get(), rc, Context);
    }
    if (Tail) {
        const auto* begin = reinterpret_cast<const char16_t*>(Sql.utf16());
        const auto* rest = static_cast<const char16_t*>(tail);
        *Tail = rest ? Sql.mid(rest - begin) : QString();
    }
    return SqliteStatement(FDb.get(), stmt, Context, FGuard);
}

void SqliteConnection::Exec(const QString& Sql, const QString& Context) {
    SqliteStatement s = Prepare(Sql, Context);
    while (s.Step()) {
    }
}

bool SqliteConnection::InTransaction() const { return sqlite3_get_autocommit(FDb.get()) == 0; }

void SqliteConnection::Begin(const QString& Context) {
    Exec(QStringLiteral("BEGIN"), Context);
    FGuard->Held = true;
    FGuard->Lost = false;
}

void SqliteConnection::Commit(const QString& Context) {
    Exec(QStringLiteral("COMMIT"), Context);
    FGuard->Held = false;
}

void SqliteConnection::Rollback(const QString& Context) {
    FGuard->Held = false;  // a failing rollback does not begin the transaction again
    // A transaction that only read has nothing in a journal: one left from before (a program
    // killed while it held nothing but changes in memory) is no part of it.
    const bool wrote = sqlite3_txn_state(FDb.get(), nullptr) == SQLITE_TXN_WRITE;
    Exec(QStringLiteral("ROLLBACK"), Context);
    if (wrote) CheckRolledBack(Context);
}

// A rollback that fails half way (a journal that cannot be read back, or removed) ends without an
// error: the engine leaves the journal, which rolls the changes back when the database is next
// opened if it holds them (once changes reached the file). A journal left gets a second try, by
// reading the schema; a journal still there after it, or a read that fails, means the rollback
// did not finish.
void SqliteConnection::CheckRolledBack(const QString& Context) {
    const QString journal = FPath + QLatin1String("-journal");
    if (!FGuard->JournalDeleted || !QFileInfo::exists(journal)) return;
    QString cause;
    QString engine;
    int code = SQLITE_OK;
    try {
        SqliteStatement read =
            Prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema"), Context);
        read.Step();
    } catch (const EEngineFault& e) {
        // A journal the system fails to read is "malformed" to the engine: no check can tell
        // damage here, since nothing reads.
        const FaultKind kind = e.Fault().Kind;
        cause = kind == FaultKind::Damaged || kind == FaultKind::NotADatabase
                    ? LAYER_TEXT("The database could not be read after the rollback.")
                    : FaultSentence(e.Fault());
        engine = e.EngineText();
        code = e.ErrorCode();
    }
    if (cause.isEmpty() && !QFileInfo::exists(journal)) return;
    // Why the engine left the journal (a read of it, or its removal, failed) is not told; what it
    // holds is read from it.
    throw EEngineFault(cause.isEmpty() ? Context : LAYER_TEXT("%1 %2").arg(Context, cause),
                       EngineFault{LeftJournal(journal), journal, {}, {}, {}}, engine,
                       code == SQLITE_OK ? SQLITE_IOERR : code);
}

bool SqliteConnection::TakeTransactionLost() { return std::exchange(FGuard->Lost, false); }

void SqliteConnection::CheckFile(QString (*Context)()) const {
    // Nothing happened to the path since it was last looked at: it leads to the file opened.
    if (FPathWatch && !FPathWatch->MayHaveChanged()) return;
    const EngineFault fault = FileFault(*FGuard);
    if (fault.Kind == FaultKind::Other) return;
    FPathWatch.reset();  // from now on the path is looked at every time
    throw EDatabaseError(FaultMessage(Context(), fault, QString()));
}

SqliteConnection::DataStamp SqliteConnection::Stamp() {
    if (!FDataVersion)
        FDataVersion =
            Prepare(QStringLiteral("PRAGMA data_version"), LAYER_TEXT("Cannot edit the record."));
    DataStamp stamp;
    {
        ResetOnExit done(FDataVersion);
        if (FDataVersion.Step()) stamp.Version = FDataVersion.ColumnInt64(0);
    }
    stamp.Changes = sqlite3_total_changes64(FDb.get());
    return stamp;
}

void SqliteConnection::FreshenSnapshot() {
    if (FGuard->Held && FGuard->Wal) RestartReadTransaction(FDb.get());
}

}  // namespace detail
