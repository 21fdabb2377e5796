// The server's floor: the same work with bare libpq calls on one connection, with statements
// prepared once where a program would keep them. Database holds the connection string.

#include <libpq-fe.h>

#include <memory>

#include "Bench.h"

namespace bench {

namespace {

struct ConnFinish {
    void operator()(PGconn* C) const { PQfinish(C); }
};
struct ResultClear {
    void operator()(PGresult* R) const { PQclear(R); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

Result Check(PGconn* C, PGresult* R, const char* What) {
    Result r(R);
    const ExecStatusType s = PQresultStatus(R);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK)
        Fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(What),
                                          QString::fromUtf8(PQerrorMessage(C))));
    return r;
}

// Reads every value of a screen's rows as text, as a screen shows them; returns the CustNo of
// the first row.
qint64 ReadScreen(const PGresult* R) {
    size_t bytes = 0;
    for (int r = 0; r < PQntuples(R); ++r)
        for (int c = 0; c < PQnfields(R); ++c) bytes += size_t(PQgetlength(R, r, c));
    if (bytes == 0) Fail(QStringLiteral("the screen read nothing"));
    return QByteArray(PQgetvalue(R, 0, 0)).toLongLong();
}

}  // namespace

int RunPqWorker(const WorkerArgs& A) {
    std::unique_ptr<PGconn, ConnFinish> conn(PQconnectdb(A.Database.toUtf8().constData()));
    PGconn* c = conn.get();
    if (PQstatus(c) != CONNECTION_OK)
        Fail(QStringLiteral("cannot connect: %1").arg(QString::fromUtf8(PQerrorMessage(c))));
    const qint64 lastCustNo = FirstCustNo + A.Rows - 1;
    const QByteArray screen = QByteArray::number(DefaultScreenRows);
    const char* limit[] = {screen.constData()};
    Check(c,
          PQprepare(c, "first",
                    "SELECT CustNo, Company, State, City FROM customer "
                    "ORDER BY CustNo LIMIT $1",
                    1, nullptr),
          "prepare");
    Check(c,
          PQprepare(c, "last",
                    "SELECT CustNo, Company, State, City FROM customer "
                    "ORDER BY CustNo DESC LIMIT $1",
                    1, nullptr),
          "prepare");
    Check(c, PQprepare(c, "post", "UPDATE customer SET State = $1 WHERE CustNo = $2", 2, nullptr),
          "prepare");

    // open: the first screen's rows by key.
    std::vector<double> open;
    for (int run = 0; run <= A.Runs; ++run) {
        Stopwatch t;
        Result r = Check(c, PQexecPrepared(c, "first", 1, limit, nullptr, nullptr, 0), "open");
        if (ReadScreen(r.get()) != FirstCustNo) Fail(QStringLiteral("open"));
        if (run > 0) open.push_back(t.Us());
        if (run == 0) Report("rss_open", double(ResidentBytes()));
    }
    ReportMedian("open_us", open);

    // jump: the last screen by key from the end, then the first screen again.
    std::vector<double> jump;
    for (int run = 0; run <= A.Runs; ++run) {
        Stopwatch t;
        Result last = Check(c, PQexecPrepared(c, "last", 1, limit, nullptr, nullptr, 0), "jump");
        if (ReadScreen(last.get()) != lastCustNo) Fail(QStringLiteral("jump"));
        Result first = Check(c, PQexecPrepared(c, "first", 1, limit, nullptr, nullptr, 0), "jump");
        if (ReadScreen(first.get()) != FirstCustNo) Fail(QStringLiteral("jump"));
        if (run > 0) jump.push_back(t.Us());
        if (run == 0) Report("rss_jump", double(ResidentBytes()));
    }
    ReportMedian("jump_us", jump);

    // post: an update by key, prepared once, in one transaction; then the rollback of them all.
    std::vector<double> post, rollback;
    for (int run = 0; run <= A.Runs; ++run) {
        Check(c, PQexec(c, "BEGIN"), "begin");
        std::vector<double> each;
        for (int i = 0; i < A.Posts; ++i) {
            const QByteArray key = QByteArray::number(FirstCustNo + PostTarget(i, A));
            const char* values[] = {StateChoices[i % StateChoiceCount], key.constData()};
            Stopwatch t;
            Result r = Check(c, PQexecPrepared(c, "post", 2, values, nullptr, nullptr, 0), "post");
            each.push_back(t.Us());
            if (QByteArray(PQcmdTuples(r.get())) != "1") Fail(QStringLiteral("post"));
        }
        Stopwatch t;
        Check(c, PQexec(c, "ROLLBACK"), "rollback");
        if (run > 0) {
            post.push_back(Median(each));
            rollback.push_back(t.Us());
        }
    }
    ReportMedian("post_us", post);
    ReportMedian("rollback_us", rollback);
    return 0;
}

}  // namespace bench
