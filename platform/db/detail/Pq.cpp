/*
 * Opens a connection to a PostgreSQL server through libpq, runs statements on it, reads values out
 * of the results and turns failures into exceptions. Results of Exec, ExecPrepared, Prepare and
 * Describe go through Check, which hands back an owning PqResult or throws EEngineFault. Inside a
 * transaction ExecWrite instead sends savepoint, statement and release in one pipeline and sorts
 * the results out by position, with UndoStep to roll back a failed step. FPrepared numbers the
 * prepared statements, and FLost, once set, stays set.
 */
#include "Pq.h"

#include <libpq-fe.h>
#include <locale.h>
#include <poll.h>

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTime>
#include <cerrno>
#include <chrono>

#include "Aliases.h"
#include "DB.h"
#include "Engine.h"
#include "EngineFaults.h"
#include "LayerText.h"

namespace detail {

namespace {

// Holds for each attempt: when a password is asked for, the second connect gets five seconds of
// its own, and the time spent in the prompt counts toward neither.
constexpr int ConnectTimeoutSeconds = 5;

// Type identifiers of the server's built-in types (its catalog's fixed numbers).
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    MoneyOid = 790,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
    TimetzOid = 1266,
    NumericOid = 1700,
};

// What a type modifier of char(n) and varchar(n) holds besides n (the size of a length word).
constexpr int VarHeaderSize = 4;

// libpq ends its messages with a newline, hence the trim. A null pointer, as for an error field
// that is absent, gives an empty string.
QString ServerText(const char* Text) { return QString::fromUtf8(Text).trimmed(); }

// Where the connection was to go, for a message: host (or socket folder) and port.
QString Where(const pg_conn* Conn) {
    const QString host = QString::fromUtf8(PQhost(Conn));
    const QString port = QString::fromUtf8(PQport(Conn));
    return port.isEmpty() ? host : host + QLatin1Char(':') + port;
}

// Did the statement fail because the connection went? libpq's own failures (no SQLSTATE) on a
// connection once made are the connection's.
bool ConnectionGone(const pg_conn* Conn, const pg_result* Result) {
    // A null Result also ends as gone, because it has no SQLSTATE to show that the server
    // answered.
    if (PQstatus(Conn) == CONNECTION_BAD) return true;
    const char* state = Result ? PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
    return !state || !*state;
}

// A connect failure as the user reads it: without the SQLSTATE and the server's source location
// that the verbose wording adds.
QString WithoutCodes(const QString& Said) {
    // Turns "FATAL:  28P01: password ..." into "FATAL:  password ...". The two spaces after the
    // severity keep the pattern off ordinary colons in the message.
    static const QRegularExpression code(QStringLiteral(":  [0-9A-Z]{5}: "));
    QStringList lines;
    for (const QString& line : QString(Said).replace(code, QStringLiteral(":  ")).split('\n'))
        if (!line.startsWith(QLatin1String("LOCATION:"))) lines << line;
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString Field(const pg_result* Result, int Code) {
    return Result ? ServerText(PQresultErrorField(Result, Code)) : QString();
}

// libpq's connection keywords and values as C strings, kept alive for the call.
struct ConnectParams {
    // Parallel by index. Where a keyword stands twice libpq takes the later value, so what is
    // added last overrides what the alias gave.
    std::vector<QByteArray> keys, values;
    void Add(const QByteArray& Key, const QByteArray& Value) {
        keys.push_back(Key);
        values.push_back(Value);
    }
    // Connects, waiting at most TimeoutSeconds for the server. Failures are worded in English
    // whatever the user's locale, and the server's carry their SQLSTATE ("FATAL:  28P01: ..."),
    // so that the cause can be told from the words; the user reads it in a sentence of ours.
    pg_conn* Connect(int TimeoutSeconds, bool* TimedOut) const {
        // These pointers reach into keys and values, which must stay unchanged until
        // PQconnectStartParams has copied them.
        std::vector<const char*> k, v;
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        // libpq finds the end of both arrays by the null keyword.
        k.push_back(nullptr);
        v.push_back(nullptr);
        // Stays in force until the function returns, so messages formed while polling are covered
        // too.
        EnglishMessages english;
        // The last argument 0 keeps a dbname value a plain name; libpq would otherwise expand one
        // that looks like a connection string.
        pg_conn* conn = PQconnectStartParams(k.data(), v.data(), 0);
        // Null means libpq had no memory for the connection. A bad one is returned all the same,
        // since the caller reads its message and must free it.
        if (!conn || PQstatus(conn) == CONNECTION_BAD) return conn;
        PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
        const QDeadlineTimer deadline{std::chrono::seconds(TimeoutSeconds)};
        // libpq wants the first wait to be for writing, as if PQconnectPoll had just said so.
        PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
        while (polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
            // The socket is asked for on each turn because libpq may open another one, for
            // instance when it goes on to the next address of the host.
            pollfd wait{PQsocket(conn), short(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                        0};
            // remainingTime is in milliseconds and 0 once the deadline has passed; poll then only
            // looks and does not wait.
            const int ready = poll(&wait, 1, int(deadline.remainingTime()));
            if (ready == 0) {
                *TimedOut = true;
                break;
            }
            // A signal may interrupt the wait; the loop then goes on with what is left of the
            // time.
            if (ready < 0 && errno != EINTR) break;
            polled = PQconnectPoll(conn);
        }
        // After a timeout the connection is half made, neither OK nor BAD, so the caller has to
        // look at TimedOut as well as the status.
        return conn;
    }

private:
    // Client-library messages and system error texts in English for this thread while alive.
    class EnglishMessages {
    public:
        // Starts from a copy of the global locale and swaps only the message category, so number
        // and character handling stay those of the global locale. newlocale takes over the base
        // when it succeeds; when it fails the base is still ours and is freed here.
        EnglishMessages()
            : FBase(duplocale(LC_GLOBAL_LOCALE)),
              FLocale(FBase ? newlocale(LC_MESSAGES_MASK, "C", FBase) : locale_t(nullptr)),
              FPrevious(FLocale ? uselocale(FLocale) : locale_t(nullptr)) {
            if (!FLocale && FBase) freelocale(FBase);
        }
        ~EnglishMessages() {
            if (!FLocale) return;
            // The previous locale goes back first, because a locale must not be freed while the
            // thread uses it.
            uselocale(FPrevious);
            freelocale(FLocale);
        }
        // A copy would restore and free the same locale twice.
        EnglishMessages(const EnglishMessages&) = delete;
        EnglishMessages& operator=(const EnglishMessages&) = delete;

    private:
        // FLocale's initializer uses FBase and FPrevious's uses FLocale, so this order must stay.
        locale_t FBase, FLocale, FPrevious;
    };
};

}  // namespace

// The result fits in 30 bits and so is not negative. Digits keep 48 to 57 and letters become 1 to
// 26, so different codes do not collide: 55P03 gives 53, 53, 16, 48, 51, packed as 903154739. Null
// or an empty string gives 0.
int PqErrorCode(const char* SqlState) {
    // Five characters of 0-9A-Z, six bits each.
    int code = 0;
    for (int i = 0; SqlState && i < 5 && SqlState[i]; ++i) code = (code << 6) | (SqlState[i] & 63);
    return code;
}

int PqLockNotAvailable() { return PqErrorCode("55P03"); }

// ---- PqParam ---------------------------------------------------------------------------------

PqParam PqParam::Of(const QVariant& Value) {
    // A default PqParam has Null set, so an invalid variant and a typed null both go as SQL NULL.
    if (!Value.isValid() || Value.isNull()) return PqParam{};
    switch (Value.typeId()) {
        case QMetaType::Bool:
            return Text(Value.toBool() ? "true" : "false");
        case QMetaType::Double:
        case QMetaType::Float:
            // 17 significant digits are enough for a double to come back exactly the same.
            return Text(QByteArray::number(Value.toDouble(), 'g', 17));
        case QMetaType::QByteArray:
            // Bytes go in the binary format, so zero bytes and backslashes need no escaping; the
            // other branches send text.
            return PqParam{Value.toByteArray(), false, true};
        case QMetaType::QDate:
            return Text(Value.toDate().toString(Qt::ISODate).toUtf8());
        case QMetaType::QDateTime:
            // Milliseconds are kept, but no zone or offset is written: date and time go as the
            // value shows them.
            return Text(
                Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8());
        default:
            return Text(Value.toString().toUtf8());
    }
}

// ---- PqResult --------------------------------------------------------------------------------

void PqResult::Clear::operator()(pg_result* Result) const { PQclear(Result); }

int PqResult::Rows() const { return PQntuples(FResult.get()); }
int PqResult::Columns() const { return PQnfields(FResult.get()); }
bool PqResult::IsNull(int Row, int Column) const {
    return PQgetisnull(FResult.get(), Row, Column) != 0;
}
// A NULL comes out as an empty array, just like an empty string; IsNull tells them apart.
QByteArray PqResult::Text(int Row, int Column) const {
    return QByteArray(PQgetvalue(FResult.get(), Row, Column),
                      PQgetlength(FResult.get(), Row, Column));
}
QString PqResult::Name(int Column) const {
    return QString::fromUtf8(PQfname(FResult.get(), Column));
}
unsigned PqResult::Type(int Column) const { return PQftype(FResult.get(), Column); }
int PqResult::TypeModifier(int Column) const { return PQfmod(FResult.get(), Column); }

TFieldType PqResult::FieldType(int Column) const {
    switch (Type(Column)) {
        case BoolOid:
            return ftBoolean;
        case ByteaOid:
            return ftBlob;
        case Int2Oid:
        case Int4Oid:
            return ftInteger;
        case Int8Oid:
        // An oid is unsigned, so its upper half does not fit a signed 32-bit integer.
        case OidOid:
            return ftLargeint;
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            return ftFloat;
        case MoneyOid:
            return ftCurrency;
        case DateOid:
            return ftDate;
        case TimeOid:
        case TimetzOid:
            return ftTime;
        case TimestampOid:
        case TimestamptzOid:
            return ftDateTime;
        default:
            return ftString;
    }
}

int PqResult::FieldSize(int Column) const {
    const unsigned type = Type(Column);
    const int modifier = TypeModifier(Column);
    // varchar(20) has modifier 24, which gives 20. A varchar without a length has -1 and falls
    // through to 0.
    if ((type == BpcharOid || type == VarcharOid) && modifier > VarHeaderSize)
        return modifier - VarHeaderSize;
    return 0;
}
unsigned PqResult::Table(int Column) const { return PQftable(FResult.get(), Column); }
int PqResult::TableColumn(int Column) const { return PQftablecol(FResult.get(), Column); }
qint64 PqResult::AffectedRows() const {
    // PQcmdTuples gives a string, empty for a command that counts no rows, which reads as 0.
    return QByteArray(PQcmdTuples(FResult.get())).toLongLong();
}

// Parses the server's text form, so it relies on the statement having asked for text results, as
// Exec and ExecPrepared do.
QVariant PqResult::Value(int Row, int Column) const {
    pg_result* r = FResult.get();
    if (PQgetisnull(r, Row, Column)) return QVariant();
    const char* text = PQgetvalue(r, Row, Column);
    const int bytes = PQgetlength(r, Row, Column);
    switch (PQftype(r, Column)) {
        case BoolOid:
            return QVariant(text[0] == 't');
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
        case OidOid:
            // fromRawData wraps the result's bytes without copying; the number is parsed before
            // the result can go away.
            return QVariant(qlonglong(QByteArray::fromRawData(text, bytes).toLongLong()));
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            return QVariant(QByteArray::fromRawData(text, bytes).toDouble());
        case DateOid:
            return QVariant(QDate::fromString(QString::fromLatin1(text, bytes), Qt::ISODate));
        case TimeOid:
            return QVariant(QTime::fromString(QString::fromLatin1(text, bytes), Qt::ISODate));
        case TimestampOid:
            return QVariant(QDateTime::fromString(QString::fromLatin1(text, bytes), Qt::ISODate));
        case ByteaOid: {
            size_t length = 0;
            // The bytes are decoded into memory that libpq allocates: QByteArray copies them, then
            // the block goes back through PQfreemem.
            unsigned char* data =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            QByteArray value(reinterpret_cast<const char*>(data), qsizetype(length));
            PQfreemem(data);
            return QVariant(value);
        }
        default:
            return QVariant(QString::fromUtf8(text, bytes));
    }
}

// ---- PqConnection ----------------------------------------------------------------------------

void PqConnection::Finish::operator()(pg_conn* Conn) const { PQfinish(Conn); }

// Connects in at most two attempts. The second happens only if the server wanted a password and
// none was found, so a wrong stored password fails without a prompt. If something throws here,
// FConn still closes the connection.
PqConnection::PqConnection(const AliasTarget& Alias) {
    ConnectParams params;
    for (const auto& [key, value] : Alias.Params) params.Add(key, value);
    // Added after the alias's parameters so as to win over the same keywords there. The code
    // converts text as UTF-8, so client_encoding must agree with it.
    params.Add("client_encoding", "UTF8");
    params.Add("application_name", "custlist");
    const QString context =
        LAYER_TEXT("Cannot connect to the database server of alias %1.").arg(Alias.Name);
    bool timedOut = false;
    FConn.reset(params.Connect(ConnectTimeoutSeconds, &timedOut));
    // With no connection object there is no libpq message to add.
    if (!FConn) throw EDatabaseError(context);
    bool passwordRefused = false;
    if (PQstatus(FConn.get()) == CONNECTION_BAD && PQconnectionNeedsPassword(FConn.get())) {
        // Asked once; the password lives only for the connect.
        QString user = QString::fromUtf8(PQuser(FConn.get()));
        QString password;
        const QString database = QString::fromUtf8(PQdb(FConn.get()));
        const LoginPrompt prompt = CurrentLoginPrompt();
        if (prompt && prompt(database, &user, &password)) {
            // A copy, so that params does not take up the password. The user and password override
            // earlier values by coming later.
            ConnectParams again = params;
            again.Add("user", user.toUtf8());
            QByteArray secret = password.toUtf8();
            again.Add("password", secret);
            FConn.reset(again.Connect(ConnectTimeoutSeconds, &timedOut));
            // Relies on the password being the last value added; another Add after it would make
            // this overwrite the wrong one.
            again.values.back().fill('\0');
            secret.fill('\0');
            password.fill(QLatin1Char('\0'));
            if (!FConn) throw EDatabaseError(context);
        } else {
            // There is no prompt, or it was declined. The connection is still bad, so the block
            // below throws and passes the flag on to ServerConnectFault.
            passwordRefused = true;
        }
    }
    if (timedOut || PQstatus(FConn.get()) != CONNECTION_OK) {
        // A connect cut off by the deadline has no libpq error, so its words are supplied here.
        // ServerConnectFault gets the text with its codes, the exception's engine text goes
        // without them.
        const QString said =
            timedOut ? QStringLiteral("timeout expired") : ServerText(PQerrorMessage(FConn.get()));
        throw EEngineFault(
            context,
            ServerConnectFault(said, Where(FConn.get()), QString::fromUtf8(PQhost(FConn.get())),
                               QString::fromUtf8(PQdb(FConn.get())), passwordRefused),
            WithoutCodes(said), 0);
    }
    // From here on the SQLSTATE is read from the result's fields, so messages can go back to the
    // normal wording.
    PQsetErrorVerbosity(FConn.get(), PQERRORS_DEFAULT);
    // The server reads a bare number as milliseconds, and the setting lasts for the session.
    Exec(QStringLiteral("SET lock_timeout = %1").arg(LockTimeoutMs), {}, context);
}

PqConnection::~PqConnection() = default;

// Takes ownership of Result whatever the outcome: it is wrapped first, so a throw frees it too.
// Null counts as a failure, so Check(nullptr, ...) always throws. Only the two statuses tested
// below pass; an empty statement, for one, raises.
PqResult PqConnection::Check(pg_result* Result, const QString& Context) {
    PqResult result(Result);
    const ExecStatusType status = Result ? PQresultStatus(Result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    // The result's own message comes first; the connection's serves when there is no result or it
    // has no text.
    const QString engine =
        ServerText(Result && PQresultErrorMessage(Result)[0] ? PQresultErrorMessage(Result)
                                                             : PQerrorMessage(FConn.get()));
    // Set before the throw, so that a handler asking Lost(), as UndoStep does, already sees it.
    FLost = FLost || ConnectionGone(FConn.get(), Result);
    ServerReport report;
    report.SqlState = Field(Result, PG_DIAG_SQLSTATE).toLatin1();
    report.Message = Field(Result, PG_DIAG_MESSAGE_PRIMARY);
    report.Detail = Field(Result, PG_DIAG_MESSAGE_DETAIL);
    report.Column = Field(Result, PG_DIAG_COLUMN_NAME);
    report.Constraint = Field(Result, PG_DIAG_CONSTRAINT_NAME);
    report.ConnectionGone = FLost;
    throw EEngineFault(Context, ServerFault(report), engine,
                       PqErrorCode(report.SqlState.constData()));
}

namespace {

// The three parallel arrays libpq takes. They point into Params, which must outlive them
// unchanged. The null pointer is what makes a value SQL NULL; libpq uses the lengths only for
// binary values.
struct ParamArrays {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    explicit ParamArrays(const PqParams& Params) {
        for (const PqParam& p : Params) {
            values.push_back(p.Null ? nullptr : p.Value.constData());
            lengths.push_back(int(p.Value.size()));
            formats.push_back(p.Binary ? 1 : 0);
        }
    }
};

}  // namespace

// The null type list lets the server infer each parameter's type from the statement, so values can
// go as text. The final 0 asks for text results, as Value expects.
PqResult PqConnection::Exec(const QString& Sql, const PqParams& Params, const QString& Context) {
    const ParamArrays a(Params);
    return Check(PQexecParams(FConn.get(), Sql.toUtf8().constData(), int(Params.size()), nullptr,
                              a.values.data(), a.lengths.data(), a.formats.data(), 0),
                 Context);
}

PqResult PqConnection::ExecWrite(const QString& Sql, const PqParams& Params,
                                 const QString& Context) {
    // Outside a transaction a failed statement undoes itself, and there is nothing to set a
    // savepoint in.
    if (!InTransaction()) return Exec(Sql, Params, Context);
    pg_conn* c = FConn.get();
    if (!PQenterPipelineMode(c)) return Exec(Sql, Params, Context);
    // The savepoint, the statement and the release, all prepared statements, in one round trip
    // (libpq's pipeline mode): a program posts the same columns over and over. What is not
    // prepared yet is prepared in the same round trip, the statement under the savepoint, so
    // that one the server cannot prepare leaves the transaction standing too.
    auto it = FWrites.find(Sql);
    const bool known = it != FWrites.end();
    if (!known && FWrites.size() >= 16) FWrites.clear();  // names stay unique; old ones are dropped
    const QByteArray name = known ? *it : NextStatementName();
    const bool steps = !FSavepoint.isEmpty();
    // A non-empty FSavepoint says that both steps are prepared on the server. The names are set
    // here ahead of that, and FSavepoint is cleared below if either preparing fails.
    if (!steps) {
        FSavepoint = NextStatementName();
        FRelease = NextStatementName();
    }
    const ParamArrays a(Params);
    const QByteArray sql = Sql.toUtf8();
    const auto prepared = [&](const QByteArray& Name, int Count, const char* const* Values,
                              const int* Lengths, const int* Formats) {
        return PQsendQueryPrepared(c, Name.constData(), Count, Values, Lengths, Formats, 0);
    };
    // The chain stops sending at the first failure; no results are then read, and the write ends
    // in the error path below.
    bool sent =
        steps ||
        (PQsendPrepare(c, FSavepoint.constData(), "SAVEPOINT custlist_step", 0, nullptr) &&
         PQsendPrepare(c, FRelease.constData(), "RELEASE SAVEPOINT custlist_step", 0, nullptr));
    sent = sent && prepared(FSavepoint, 0, nullptr, nullptr, nullptr);
    if (!known)
        sent = sent &&
               PQsendPrepare(c, name.constData(), sql.constData(), int(Params.size()), nullptr);
    // The sync closes the batch: after an error the server skips the statements up to it, then
    // answers again.
    sent =
        sent &&
        prepared(name, int(Params.size()), a.values.data(), a.lengths.data(), a.formats.data()) &&
        prepared(FRelease, 0, nullptr, nullptr, nullptr) && PQpipelineSync(c);
    // Where each result stands: the two prepared steps, the savepoint, the write (after its
    // preparing), the release, the sync.
    const size_t savepoint = steps ? 0 : 2;
    const size_t write = savepoint + (known ? 1 : 2);
    const size_t expected = write + 3;
    // One result (and its end) for each statement, then the sync.
    // A statement's results end with a null; two nulls in a row: the connection has failed.
    std::vector<PqResult> results;
    bool ended = false;
    while (sent && results.size() < expected) {
        pg_result* r = PQgetResult(c);
        if (!r) {
            if (ended || Lost()) break;
            ended = true;
            continue;
        }
        ended = false;
        results.emplace_back(r);
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) break;
    }
    // Must come before UndoStep, because libpq refuses PQexecParams in pipeline mode.
    PQexitPipelineMode(c);
    const auto ok = [&](size_t Index) {
        // A result that did not arrive counts as failed.
        if (Index >= results.size()) return false;
        const ExecStatusType s = PQresultStatus(results[Index].Handle());
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    };
    if (!steps && !(ok(0) && ok(1))) FSavepoint.clear();  // to be prepared again
    // The preparing stands just before the write. A prepared statement survives a rollback to the
    // savepoint, so it is remembered even if running it failed.
    if (!known && ok(write - 1)) FWrites.insert(Sql, name);
    if (results.size() == expected && ok(savepoint) && ok(write) && ok(write + 1))
        return std::move(results[write]);
    // The savepoint, or the statement, failed: undo what it did and say why.
    UndoStep(Context);
    // The first result that is neither good nor merely skipped is the cause. Release passes it to
    // Check, which frees it and throws.
    for (PqResult& r : results)
        if (PQresultStatus(r.Handle()) != PGRES_COMMAND_OK &&
            PQresultStatus(r.Handle()) != PGRES_TUPLES_OK &&
            PQresultStatus(r.Handle()) != PGRES_PIPELINE_ABORTED &&
            PQresultStatus(r.Handle()) != PGRES_PIPELINE_SYNC)
            Check(r.Release(), Context);
    // Reached when no result tells the cause. Check throws on null and, with no SQLSTATE to go by,
    // marks the connection lost.
    Check(nullptr, Context);  // the connection's own words
    return PqResult();
}

void PqConnection::UnderSavepoint(const QString& Context, const std::function<void()>& Work) {
    if (!InTransaction()) return Work();
    // Work may call ExecWrite, which uses the same savepoint name. PostgreSQL lets the newer one
    // hide the older until it is released, so the inner step leaves this one in place.
    Exec(QStringLiteral("SAVEPOINT custlist_step"), {}, Context);
    try {
        Work();
    } catch (const EDatabaseError&) {
        // UndoStep keeps database errors of its own to itself, so the one rethrown is Work's.
        UndoStep(Context);
        throw;
    }
    Exec(QStringLiteral("RELEASE SAVEPOINT custlist_step"), {}, Context);
}

void PqConnection::UndoStep(const QString& Context) {
    if (Lost()) return;
    try {
        // Rolling back to a savepoint keeps it, so it is released as well; otherwise failed steps
        // would pile up savepoints in the transaction.
        Exec(QStringLiteral("ROLLBACK TO SAVEPOINT custlist_step"), {}, Context);
        Exec(QStringLiteral("RELEASE SAVEPOINT custlist_step"), {}, Context);
    } catch (const EDatabaseError&) {
    }
}

// One counter serves writes, savepoint steps and Prepare, so a name is not used twice on a
// connection: custlist_1, custlist_2 and so on.
QByteArray PqConnection::NextStatementName() {
    return "custlist_" + QByteArray::number(++FPrepared);
}

// Params is the number of parameters, not their values. The statement stays on the server until
// the caller deallocates it, as PqKeyedCursor does, or the connection ends.
QByteArray PqConnection::Prepare(const QString& Sql, int Params, const QString& Context) {
    const QByteArray name = NextStatementName();
    Check(PQprepare(FConn.get(), name.constData(), Sql.toUtf8().constData(), Params, nullptr),
          Context);
    return name;
}

PqResult PqConnection::ExecPrepared(const QByteArray& Name, const PqParams& Params,
                                    const QString& Context) {
    const ParamArrays a(Params);
    return Check(PQexecPrepared(FConn.get(), Name.constData(), int(Params.size()), a.values.data(),
                                a.lengths.data(), a.formats.data(), 0),
                 Context);
}

// Uses the unnamed statement, which the next unnamed one replaces, so there is nothing to
// deallocate. The result has columns but no rows.
PqResult PqConnection::Describe(const QString& Sql, const QString& Context) {
    Check(PQprepare(FConn.get(), "", Sql.toUtf8().constData(), 0, nullptr), Context);
    return Check(PQdescribePrepared(FConn.get(), ""), Context);
}

// A transaction in error still counts, since it stays open until rolled back. A broken connection
// reports an unknown state and so counts as outside.
bool PqConnection::InTransaction() const {
    const PGTransactionStatusType s = PQtransactionStatus(FConn.get());
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool PqConnection::Lost() const { return FLost || PQstatus(FConn.get()) == CONNECTION_BAD; }

QString PqConnection::DatabaseName() const { return QString::fromUtf8(PQdb(FConn.get())); }

QString PqConnection::QuoteIdent(const QString& Name) const {
    const QByteArray name = Name.toUtf8();
    // The text comes back with its quotes around it, in memory that libpq allocates, hence
    // PQfreemem as the deleter.
    const std::unique_ptr<char, void (*)(void*)> quoted(
        PQescapeIdentifier(FConn.get(), name.constData(), size_t(name.size())), PQfreemem);
    // The connection speaks UTF-8, which toUtf8 always gives: only memory can run out.
    if (!quoted) throw std::bad_alloc();
    return QString::fromUtf8(quoted.get());
}

}  // namespace detail
