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
#include <thread>
#include <utility>

#include "DB.h"
#include "LayerText.h"
#include "PqAlias.h"
#include "PqFaults.h"
#include "db/detail/Aliases.h"
#include "db/detail/Engine.h"
#include "db/detail/ServerWait.h"

namespace detail {

namespace {

constexpr int ConnectTimeoutSeconds = 5;
// A round trip at close waits at most this long; a cancelled one this long for the server's
// answer to the cancel.
constexpr int ClosingWaitMs = 1000;
constexpr int CancelWaitMs = 2000;

// The socket's own watch, so that a dead network is noticed in seconds rather than at the
// system's TCP time-out: probes after 5 s of silence, every 2 s, the connection given up after
// 3 unanswered; data the server does not acknowledge within 10 s ends it too.
constexpr const char* ClientKeepalives[][2] = {{"keepalives", "1"},
                                               {"keepalives_idle", "5"},
                                               {"keepalives_interval", "2"},
                                               {"keepalives_count", "3"},
                                               {"tcp_user_timeout", "10000"}};
// The session's settings, given at the connect (libpq's startup options: no round trip of
// their own): how long a write waits for a locked row, and the server's watch of a client
// whose network died, so that its backend ends and its locks go within about 25 s (probes
// after 10 s of silence, every 5 s, 3 of them; unacknowledged data 25 s; a running statement
// checks every 5 s that the client is still there).
QByteArray SessionOptions() {
    return "-c lock_timeout=" + QByteArray::number(LockTimeoutMs) +
           " -c tcp_keepalives_idle=10 -c tcp_keepalives_interval=5 -c tcp_keepalives_count=3"
           " -c tcp_user_timeout=25000 -c client_connection_check_interval=5000";
}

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
    if (PQstatus(Conn) == CONNECTION_BAD) return true;
    const char* state = Result ? PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
    return !state || !*state;
}

// A connect failure as the user reads it: without the SQLSTATE and the server's source location
// that the verbose wording adds.
QString WithoutCodes(const QString& Said) {
    static const QRegularExpression code(QStringLiteral(":  [0-9A-Z]{5}: "));
    QStringList lines;
    for (const QString& line : QString(Said).replace(code, QStringLiteral(":  ")).split('\n'))
        if (!line.startsWith(QLatin1String("LOCATION:"))) lines << line;
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString Field(const pg_result* Result, int Code) {
    return Result ? ServerText(PQresultErrorField(Result, Code)) : QString();
}

// Whether the alias names several servers in a list, as libpq reads one (a,b).
bool NamesSeveral(const QList<QPair<QByteArray, QByteArray>>& Params, const char* Key) {
    for (const auto& p : Params)
        if (p.first == Key && p.second.contains(',')) return true;
    return false;
}

// libpq's connection keywords and values as C strings, kept alive for the call.
struct ConnectParams {
    std::vector<QByteArray> keys, values;
    void Add(const QByteArray& Key, const QByteArray& Value) {
        keys.push_back(Key);
        values.push_back(Value);
    }
    // Connects, waiting at most TimeoutSeconds for the server. Failures are worded in English
    // whatever the user's locale, and the server's carry their SQLSTATE ("FATAL:  28P01: ..."),
    // so that the cause can be told from the words; the user reads it in a sentence of ours.
    pg_conn* Connect(int TimeoutSeconds, bool* TimedOut) const {
        std::vector<const char*> k, v;
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        EnglishMessages english;
        pg_conn* conn = PQconnectStartParams(k.data(), v.data(), 0);
        if (!conn || PQstatus(conn) == CONNECTION_BAD) return conn;
        PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
        const QDeadlineTimer deadline{std::chrono::seconds(TimeoutSeconds)};
        ServerWait wait(false);
        PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
        while (polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
            if (wait.For(PQsocket(conn), polled != PGRES_POLLING_READING, deadline) ==
                ServerWait::TimedOut) {
                *TimedOut = true;
                break;
            }
            polled = PQconnectPoll(conn);
        }
        return conn;
    }

private:
    // Client-library messages and system error texts in English for this thread while alive.
    class EnglishMessages {
    public:
        EnglishMessages()
            : FBase(duplocale(LC_GLOBAL_LOCALE)),
              FLocale(FBase ? newlocale(LC_MESSAGES_MASK, "C", FBase) : locale_t(nullptr)),
              FPrevious(FLocale ? uselocale(FLocale) : locale_t(nullptr)) {
            if (!FLocale && FBase) freelocale(FBase);
        }
        ~EnglishMessages() {
            if (!FLocale) return;
            uselocale(FPrevious);
            freelocale(FLocale);
        }
        EnglishMessages(const EnglishMessages&) = delete;
        EnglishMessages& operator=(const EnglishMessages&) = delete;

    private:
        locale_t FBase, FLocale, FPrevious;
    };
};

}  // namespace

int PqErrorCode(const char* SqlState) {
    // Five characters of 0-9A-Z, six bits each.
    int code = 0;
    for (int i = 0; SqlState && i < 5 && SqlState[i]; ++i) code = (code << 6) | (SqlState[i] & 63);
    return code;
}

int PqLockNotAvailable() { return PqErrorCode("55P03"); }

// ---- PqParam ---------------------------------------------------------------------------------

PqParam PqParam::Of(const QVariant& Value) {
    if (!Value.isValid() || Value.isNull()) return PqParam{};
    switch (Value.typeId()) {
        case QMetaType::Bool:
            return Text(Value.toBool() ? "true" : "false");
        case QMetaType::Double:
        case QMetaType::Float:
            return Text(QByteArray::number(Value.toDouble(), 'g', 17));
        case QMetaType::QByteArray:
            return PqParam{Value.toByteArray(), false, true};
        case QMetaType::QDate:
            return Text(Value.toDate().toString(Qt::ISODate).toUtf8());
        case QMetaType::QDateTime:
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
    if ((type == BpcharOid || type == VarcharOid) && modifier > VarHeaderSize)
        return modifier - VarHeaderSize;
    return 0;
}
unsigned PqResult::Table(int Column) const { return PQftable(FResult.get(), Column); }
int PqResult::TableColumn(int Column) const { return PQftablecol(FResult.get(), Column); }
qint64 PqResult::AffectedRows() const {
    return QByteArray(PQcmdTuples(FResult.get())).toLongLong();
}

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

// ---- PqBatch ---------------------------------------------------------------------------------

int PqBatch::Add(Step S) {
    FSteps.push_back(std::move(S));
    return FStatements++;
}

int PqBatch::Exec(const QString& Sql, const PqParams& Params) {
    return Add({Step::Query, Sql.toUtf8(), {}, Params});
}

int PqBatch::ExecPrepared(const QByteArray& Name, const PqParams& Params) {
    return Add({Step::Prepared, Name, {}, Params});
}

int PqBatch::Prepare(const QByteArray& Name, const QString& Sql, int Params) {
    return Add({Step::Prepare, Sql.toUtf8(), Name, {}, Params});
}

int PqBatch::Describe(const QByteArray& Name) { return Add({Step::Describe, Name, {}, {}}); }

void PqBatch::Sync() {
    if (!FSteps.empty() && FSteps.back().What != Step::Sync)
        FSteps.push_back({Step::Sync, {}, {}, {}});
}

// ---- PqConnection ----------------------------------------------------------------------------

void PqConnection::Finish::operator()(pg_conn* Conn) const { PQfinish(Conn); }

PqConnection::PqConnection(const AliasTarget& Alias)
    : FParams(PqAliasKeywords(Alias)),
      FAliasName(Alias.Name),
      FTimeoutSeconds(PqAliasTimeout(Alias)) {
    if (FTimeoutSeconds == 0) FTimeoutSeconds = DefaultTimeoutSeconds;
    Connect();
}

QList<QPair<QByteArray, QByteArray>> PqConnection::Keywords(
    const QByteArray& ApplicationName) const {
    using Keyword = QPair<QByteArray, QByteArray>;
    QList<Keyword> keywords = FParams;
    // Several servers named: the one that takes writes (a standby only reads).
    if (NamesSeveral(FParams, "host")) keywords << Keyword("target_session_attrs", "read-write");
    keywords << Keyword("client_encoding", "UTF8") << Keyword("application_name", ApplicationName)
             << Keyword("connect_timeout", QByteArray::number(ConnectTimeoutSeconds));
    for (const auto& [key, value] : ClientKeepalives) keywords << Keyword(key, value);
    return keywords;
}

QList<QPair<QByteArray, QByteArray>> PqConnection::SecondKeywords(
    const QByteArray& ApplicationName) const {
    using Keyword = QPair<QByteArray, QByteArray>;
    QList<Keyword> keywords = Keywords(ApplicationName);
    if (!FConn) return keywords;
    keywords.removeIf([](const Keyword& K) { return K.first == "user"; });
    keywords << Keyword("user", PQuser(FConn.get()));
    if (PQconnectionUsedPassword(FConn.get())) keywords << Keyword("password", PQpass(FConn.get()));
    return keywords;
}

void PqConnection::Connect() {
    ConnectParams params;
    for (const auto& [key, value] : Keywords("custlist")) params.Add(key, value);
    params.Add("options", SessionOptions());
    const QString context =
        LAYER_TEXT("Cannot connect to the database server of alias %1.").arg(FAliasName);
    bool timedOut = false;
    FConn.reset(params.Connect(ConnectTimeoutSeconds, &timedOut));
    if (!FConn) throw EDatabaseError(context);
    bool passwordRefused = false;
    if (PQstatus(FConn.get()) == CONNECTION_BAD && PQconnectionNeedsPassword(FConn.get())) {
        // Asked once. Our copies of the password live only for the connect; libpq keeps its
        // own while the connection is open (SecondKeywords).
        QString user = QString::fromUtf8(PQuser(FConn.get()));
        QString password;
        const QString database = QString::fromUtf8(PQdb(FConn.get()));
        const LoginPrompt prompt = CurrentLoginPrompt();
        if (prompt && prompt(database, &user, &password)) {
            ConnectParams again = params;
            again.Add("user", user.toUtf8());
            QByteArray secret = password.toUtf8();
            again.Add("password", secret);
            FConn.reset(again.Connect(ConnectTimeoutSeconds, &timedOut));
            again.values.back().fill('\0');
            secret.fill('\0');
            password.fill(QLatin1Char('\0'));
            if (!FConn) throw EDatabaseError(context);
        } else {
            passwordRefused = true;
        }
    }
    if (timedOut || PQstatus(FConn.get()) != CONNECTION_OK) {
        const QString said =
            timedOut ? QStringLiteral("timeout expired") : ServerText(PQerrorMessage(FConn.get()));
        throw EEngineFault(
            context,
            ServerConnectFault(said, Where(FConn.get()), QString::fromUtf8(PQhost(FConn.get())),
                               QString::fromUtf8(PQdb(FConn.get())), passwordRefused),
            WithoutCodes(said), 0);
    }
    PQsetErrorVerbosity(FConn.get(), PQERRORS_DEFAULT);
    // Statements are sent without blocking; RoundTrip waits for their answers.
    PQsetnonblocking(FConn.get(), 1);
    FDatabase = QString::fromUtf8(PQdb(FConn.get()));
}

void PqConnection::Reconnect() {
    FPreparedNames.clear();
    FBegin.clear();
    FForgotten.clear();
    FWrites.clear();
    FSavepoint.clear();
    FRelease.clear();
    FLost = false;
    FCancelled = false;
    FSilentSeconds = 0;
    FLostWhy.clear();
    try {
        Connect();
    } catch (const EDatabaseError&) {
        FLost = true;
        throw;
    }
}

bool PqConnection::Alive() {
    if (Lost()) return false;
    if (Waiting()) return true;  // the socket holds the answer of a round trip
    // Nothing is owed to us between statements: what the socket holds now is the server's
    // farewell (a warning, then the end of the connection), read as far as it goes.
    for (int reads = 0; reads < 8 && !FLost; ++reads) {
        pollfd wait{PQsocket(FConn.get()), POLLIN, 0};
        if (poll(&wait, 1, 0) <= 0) break;
        FLost = !PQconsumeInput(FConn.get()) || PQstatus(FConn.get()) == CONNECTION_BAD;
    }
    return !Lost();
}

PqConnection::~PqConnection() = default;

PqResult PqConnection::Check(PqResult R, const QString& Context) {
    return Check(R.Release(), Context);
}

PqResult PqConnection::Check(pg_result* Result, const QString& Context) {
    PqResult result(Result);
    const ExecStatusType status = Result ? PQresultStatus(Result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    const QString engine = Result && PQresultErrorMessage(Result)[0]
                               ? ServerText(PQresultErrorMessage(Result))
                           : FConn ? ServerText(PQerrorMessage(FConn.get()))
                                   : FLostWhy;
    FLost = FLost || ConnectionGone(FConn.get(), Result);
    ServerReport report;
    report.SqlState = Field(Result, PG_DIAG_SQLSTATE).toLatin1();
    report.Message = Field(Result, PG_DIAG_MESSAGE_PRIMARY);
    report.Detail = Field(Result, PG_DIAG_MESSAGE_DETAIL);
    report.Column = Field(Result, PG_DIAG_COLUMN_NAME);
    report.Constraint = Field(Result, PG_DIAG_CONSTRAINT_NAME);
    report.ConnectionGone = FLost;
    report.Cancelled = FCancelled;
    throw EEngineFault(Context, ServerFault(report), engine,
                       PqErrorCode(report.SqlState.constData()));
}

void PqConnection::RaiseLost(const QString& Context, const QString& Why) {
    FLost = true;
    ServerReport report;
    report.ConnectionGone = true;
    report.SilentSeconds = FSilentSeconds;
    throw EEngineFault(Context, ServerFault(report), Why.isEmpty() ? FLostWhy : Why, 0);
}

void PqConnection::Drop() {
    if (FConn && FLostWhy.isEmpty()) FLostWhy = ServerText(PQerrorMessage(FConn.get()));
    FLost = true;
    FConn.reset();  // without blocking: the connection sends its goodbye if it can, and closes
}

namespace {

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

// Asks the server to stop what the connection runs. libpq's request opens a connection of its
// own and waits for the server to take it: on a thread of its own, so that a server that does
// not answer leaves the window as it is.
void SendCancel(pg_conn* Conn) {
    PGcancel* cancel = PQgetCancel(Conn);
    if (!cancel) return;
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }).detach();
}

}  // namespace

bool PqConnection::Send(const PqBatch& Batch) {
    pg_conn* c = FConn.get();
    const bool pipeline = Batch.Size() > 1;
    if (pipeline && !PQenterPipelineMode(c)) return false;
    for (const PqBatch::Step& step : Batch.FSteps) {
        const ParamArrays a(step.Params);
        const int n = int(step.Params.size());
        bool sent = true;
        switch (step.What) {
            case PqBatch::Step::Query:
                sent = PQsendQueryParams(c, step.Text.constData(), n, nullptr, a.values.data(),
                                         a.lengths.data(), a.formats.data(), 0);
                break;
            case PqBatch::Step::Prepared:
                sent = PQsendQueryPrepared(c, step.Text.constData(), n, a.values.data(),
                                           a.lengths.data(), a.formats.data(), 0);
                break;
            case PqBatch::Step::Prepare:
                sent = PQsendPrepare(c, step.Name.constData(), step.Text.constData(), step.Count,
                                     nullptr);
                break;
            case PqBatch::Step::Describe:
                sent = PQsendDescribePrepared(c, step.Text.constData());
                break;
            case PqBatch::Step::Sync:
                sent = !pipeline || PQpipelineSync(c);
                break;
        }
        if (!sent) return false;
    }
    return !pipeline || Batch.FSteps.back().What == PqBatch::Step::Sync || PQpipelineSync(c);
}

void PqConnection::BeginWithNext(const QString& Sql, const QString& Context) {
    FBegin = Sql;
    FBeginContext = Context;
}

bool PqConnection::TakeUnsentBegin() {
    if (FBegin.isEmpty()) return false;
    FBegin.clear();
    return true;
}

std::vector<PqResult> PqConnection::RoundTrip(const PqBatch& Batch, const QString& Context,
                                              PqWait Wait) {
    if (!FForgotten.isEmpty() && !Batch.Empty() && !FWaiting && Wait == PqWait::Answer) {
        // Statements dropped since the last round trip go after this one's, apart (a sync
        // between): their answers are not waited for by anyone.
        PqBatch with = Batch;
        with.Sync();
        for (const QByteArray& name : std::exchange(FForgotten, {}))
            with.Exec(QLatin1String("DEALLOCATE ") + QString::fromLatin1(name));
        std::vector<PqResult> results = RoundTrip(with, Context, Wait);
        results.resize(size_t(Batch.Size()));
        return results;
    }
    if (!FBegin.isEmpty() && !Batch.Empty() && !FWaiting) {
        // The transaction's BEGIN first, in the same round trip.
        PqBatch begun;
        begun.Exec(std::exchange(FBegin, QString()));
        begun.FSteps.insert(begun.FSteps.end(), Batch.FSteps.begin(), Batch.FSteps.end());
        begun.FStatements += Batch.FStatements;
        std::vector<PqResult> results = RoundTrip(begun, Context, Wait);
        Check(std::move(results.front()), FBeginContext);
        results.erase(results.begin());
        return results;
    }
    if (FWaiting)
        throw EDatabaseError(LAYER_TEXT("%1 %2").arg(
            Context, LAYER_TEXT("The server has not yet answered the request before this one.")));
    if (Batch.Empty()) return {};
    if (Lost()) RaiseLost(Context, QString());
    FCancelled = false;
    FWaiting = true;
    struct Done {
        bool& Waiting;
        ~Done() { Waiting = false; }
    } done{FWaiting};
    if (!Send(Batch)) {
        if (PQstatus(FConn.get()) == CONNECTION_BAD) RaiseLost(Context, QString());
        const QString said = ServerText(PQerrorMessage(FConn.get()));
        Drop();  // what was sent of the batch cannot be told apart from what was not
        RaiseLost(Context, said);
    }
    return Receive(Batch, Wait, Context);
}

std::vector<PqResult> PqConnection::Receive(const PqBatch& Batch, PqWait Wait,
                                            const QString& Context) {
    pg_conn* c = FConn.get();
    const bool pipeline = Batch.Size() > 1;
    std::vector<PqBatch::Step::Kind> steps;
    for (const PqBatch::Step& step : Batch.FSteps) steps.push_back(step.What);
    if (pipeline && steps.back() != PqBatch::Step::Sync) steps.push_back(PqBatch::Step::Sync);
    std::vector<PqResult> results(size_t(Batch.Size()));
    size_t step = 0, statement = 0;
    QDeadlineTimer deadline(Wait == PqWait::Closing ? ClosingWaitMs : FTimeoutSeconds * 1000,
                            Qt::PreciseTimer);
    ServerWait wait(Wait == PqWait::Answer);
    for (;;) {
        // What has come: each statement's results end with a null; a sync has one of its own.
        while (step < steps.size() && !PQisBusy(c)) {
            pg_result* r = PQgetResult(c);
            if (steps[step] == PqBatch::Step::Sync) {
                PQclear(r);
                ++step;
            } else if (!r) {
                ++step;
                ++statement;
            } else if (!results[statement].Handle()) {
                results[statement] = PqResult(r);
            } else {
                PQclear(r);  // a statement has one result; a second (after COPY) is not ours
            }
            if (PQstatus(c) == CONNECTION_BAD) break;
        }
        if (step == steps.size() || PQstatus(c) == CONNECTION_BAD) break;
        const int flushed = PQflush(c);
        if (flushed < 0) break;
        switch (wait.For(PQsocket(c), flushed == 1, deadline)) {
            case ServerWait::SocketReady:
                if (!PQconsumeInput(c)) step = steps.size();
                continue;
            case ServerWait::CancelAsked:
                if (!FCancelled) {
                    FCancelled = true;
                    SendCancel(c);
                    if (deadline.remainingTime() > CancelWaitMs)
                        deadline.setRemainingTime(CancelWaitMs, Qt::PreciseTimer);
                }
                continue;
            case ServerWait::TimedOut:
                break;
        }
        // No answer in time: the connection is given up, and the server rolls back what it held
        // when it sees it gone.
        Drop();
        if (Wait == PqWait::Closing) return results;
        FSilentSeconds = FCancelled ? 0 : FTimeoutSeconds;
        FLostWhy = FCancelled ? QStringLiteral("no answer to the cancel request")
                              : QStringLiteral("no answer within %1 s").arg(FTimeoutSeconds);
        RaiseLost(Context, QString());
    }
    if (PQstatus(c) == CONNECTION_BAD) {
        // The statements that have no result of their own say the connection's words.
        FLostWhy = ServerText(PQerrorMessage(c));
        FLost = true;
    } else if (pipeline) {
        PQexitPipelineMode(c);
    }
    return results;
}

PqResult PqConnection::Exec(const QString& Sql, const PqParams& Params, const QString& Context,
                            PqWait Wait) {
    PqBatch batch;
    batch.Exec(Sql, Params);
    std::vector<PqResult> results = RoundTrip(batch, Context, Wait);
    if (Wait == PqWait::Closing && Lost()) return PqResult();  // dropped: nothing to say
    return Check(std::move(results.front()), Context);
}

PqResult PqConnection::ExecWrite(const QString& Sql, const PqParams& Params,
                                 const QString& Context) {
    if (!InTransaction()) return Exec(Sql, Params, Context);
    // The savepoint, the statement and the release, all prepared statements, in one round trip:
    // a program posts the same columns over and over. What is not prepared yet is prepared in
    // the same round trip, the statement under the savepoint, so that one the server cannot
    // prepare leaves the transaction standing too.
    auto it = FWrites.find(Sql);
    const bool known = it != FWrites.end();
    if (!known && FWrites.size() >= 16) FWrites.clear();  // names stay unique; old ones are dropped
    const QByteArray name = known ? *it : NextStatementName();
    const bool steps = !FSavepoint.isEmpty();
    PqBatch batch;
    int prepareSteps[2] = {-1, -1};
    if (!steps) {
        FSavepoint = NextStatementName();
        FRelease = NextStatementName();
        prepareSteps[0] = batch.Prepare(FSavepoint, QStringLiteral("SAVEPOINT custlist_step"), 0);
        prepareSteps[1] =
            batch.Prepare(FRelease, QStringLiteral("RELEASE SAVEPOINT custlist_step"), 0);
    }
    const int savepoint = batch.ExecPrepared(FSavepoint);
    const int prepare = known ? -1 : batch.Prepare(name, Sql, int(Params.size()));
    const int write = batch.ExecPrepared(name, Params);
    const int release = batch.ExecPrepared(FRelease);
    std::vector<PqResult> results = RoundTrip(batch, Context);
    const auto ok = [&](int Index) {
        if (Index < 0) return true;
        const ExecStatusType s = PQresultStatus(results[size_t(Index)].Handle());
        return results[size_t(Index)].Handle() && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
    };
    if (!steps && !(ok(prepareSteps[0]) && ok(prepareSteps[1]))) FSavepoint.clear();
    if (!known && ok(prepare)) FWrites.insert(Sql, name);
    if (ok(savepoint) && ok(write) && ok(release)) return std::move(results[size_t(write)]);
    // The savepoint, or the statement, failed: undo what it did and say why.
    UndoStep(Context);
    for (PqResult& r : results)
        if (r.Handle() && PQresultStatus(r.Handle()) != PGRES_COMMAND_OK &&
            PQresultStatus(r.Handle()) != PGRES_TUPLES_OK &&
            PQresultStatus(r.Handle()) != PGRES_PIPELINE_ABORTED)
            Check(r.Release(), Context);
    Check(nullptr, Context);  // the connection's own words
    return PqResult();
}

void PqConnection::UnderSavepoint(const QString& Context, const std::function<void()>& Work) {
    if (!InTransaction()) return Work();
    Exec(QStringLiteral("SAVEPOINT custlist_step"), {}, Context);
    try {
        Work();
    } catch (const EDatabaseError&) {
        UndoStep(Context);
        throw;
    }
    Exec(QStringLiteral("RELEASE SAVEPOINT custlist_step"), {}, Context);
}

void PqConnection::UndoStep(const QString& Context) {
    if (Lost()) return;
    PqBatch batch;
    batch.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT custlist_step"));
    batch.Exec(QStringLiteral("RELEASE SAVEPOINT custlist_step"));
    const bool cancelled = FCancelled;  // the failure to tell is the step's
    try {
        RoundTrip(batch, Context);
    } catch (const EDatabaseError&) {
    }
    FCancelled = cancelled;
}

QByteArray PqConnection::NextStatementName() {
    return "custlist_" + QByteArray::number(++FPrepared);
}

QByteArray PqConnection::Prepare(const QString& Sql, int Params, const QString& Context) {
    const QByteArray name = NextStatementName();
    PqBatch batch;
    batch.Prepare(name, Sql, Params);
    Check(std::move(RoundTrip(batch, Context).front()), Context);
    FPreparedNames.insert(name);
    return name;
}

PqResult PqConnection::ExecPrepared(const QByteArray& Name, const PqParams& Params,
                                    const QString& Context) {
    // A statement of a connection since made again: its cursor is read again before it is used.
    if (!Lost() && !FPreparedNames.contains(Name))
        throw EDatabaseError(Context + QLatin1Char('\n') +
                             LAYER_TEXT("The connection to the database server was made again; "
                                        "the records are read again."));
    PqBatch batch;
    batch.ExecPrepared(Name, Params);
    return Check(std::move(RoundTrip(batch, Context).front()), Context);
}

void PqConnection::Forget(const QByteArray& Name) {
    // The server keeps a prepared statement for as long as the connection: a cursor read again
    // after every rollback would leave one each time. They go with a later round trip.
    if (FPreparedNames.remove(Name)) FForgotten.append(Name);
}

PqResult PqConnection::Describe(const QString& Sql, const QString& Context) {
    PqBatch batch;
    const int prepare = batch.Prepare(QByteArray(), Sql, 0);
    const int describe = batch.Describe(QByteArray());
    std::vector<PqResult> results = RoundTrip(batch, Context);
    Check(std::move(results[size_t(prepare)]), Context);
    return Check(std::move(results[size_t(describe)]), Context);
}

bool PqConnection::InTransaction() const {
    if (!FBegin.isEmpty()) return true;
    const PGTransactionStatusType s = PQtransactionStatus(FConn.get());
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool PqConnection::Lost() const { return FLost || PQstatus(FConn.get()) == CONNECTION_BAD; }

QString PqConnection::DatabaseName() const { return FDatabase; }

QString PqConnection::QuoteIdent(const QString& Name) const {
    const QByteArray name = Name.toUtf8();
    const std::unique_ptr<char, void (*)(void*)> quoted(
        PQescapeIdentifier(FConn.get(), name.constData(), size_t(name.size())), PQfreemem);
    // The connection speaks UTF-8, which toUtf8 always gives: only memory can run out.
    if (!quoted) throw std::bad_alloc();
    return QString::fromUtf8(quoted.get());
}

// ---- PqPrepared ------------------------------------------------------------------------------

PqPrepared::~PqPrepared() {
    for (const QByteArray& name : FNames) FDb.Forget(name);
}

int PqPrepared::Add(PqBatch& Batch, const QString& Sql, const PqParams& Params) {
    auto it = FNames.constFind(Sql);
    if (it == FNames.constEnd()) {
        const QByteArray name = FDb.NextStatementName();
        FPreparing.push_back({Batch.Prepare(name, Sql, int(Params.size())), Sql});
        it = FNames.insert(Sql, name);
    }
    return Batch.ExecPrepared(*it, Params);
}

std::vector<PqResult> PqPrepared::RoundTrip(const PqBatch& Batch, const QString& Context) {
    const std::vector<Preparing> preparing = std::exchange(FPreparing, {});
    std::vector<PqResult> results;
    try {
        results = FDb.RoundTrip(Batch, Context);
    } catch (const EDatabaseError&) {
        for (const Preparing& p : preparing) FNames.remove(p.Sql);
        throw;
    }
    for (const Preparing& p : preparing) {
        PqResult& r = results[size_t(p.Result)];
        if (PQresultStatus(r.Handle()) == PGRES_COMMAND_OK) {
            FDb.Prepared(FNames.value(p.Sql));
            continue;
        }
        FNames.remove(p.Sql);
        if (PQresultStatus(r.Handle()) != PGRES_PIPELINE_ABORTED) FDb.Check(std::move(r), Context);
    }
    return results;
}

}  // namespace detail
