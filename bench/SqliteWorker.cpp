// The floor: the same work with bare SQLite calls, on one connection, with statements prepared
// once where a program would keep them.

#include <sqlite3.h>

#include <QFile>
#include <memory>

#include "Bench.h"

namespace bench {

namespace {

struct DbCloser {
    void operator()(sqlite3* Db) const { sqlite3_close(Db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* S) const { sqlite3_finalize(S); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

Stmt Prepare(sqlite3* D, const char* Sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(D, Sql, -1, &s, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("cannot prepare %1: %2").arg(Sql, sqlite3_errmsg(D)));
    return Stmt(s);
}

void Exec(sqlite3* D, const char* Sql) {
    if (sqlite3_exec(D, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("%1: %2").arg(Sql, sqlite3_errmsg(D)));
}

// Steps up to Rows rows and reads every column as text, as a screen shows them; returns the
// CustNo of the first row read.
qint64 StepScreen(sqlite3_stmt* S, int Rows) {
    qint64 first = -1;
    size_t bytes = 0;
    for (int r = 0; r < Rows && sqlite3_step(S) == SQLITE_ROW; ++r) {
        if (r == 0) first = sqlite3_column_int64(S, 0);
        for (int c = 0; c < sqlite3_column_count(S); ++c) {
            sqlite3_column_text(S, c);
            bytes += size_t(sqlite3_column_bytes(S, c));
        }
    }
    if (bytes == 0) Fail(QStringLiteral("the screen read nothing"));
    return first;
}

}  // namespace

int RunSqliteWorker(const WorkerArgs& A) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(A.Database).constData(), &raw, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        Fail(QStringLiteral("cannot open %1").arg(A.Database));
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    const qint64 lastCustNo = FirstCustNo + A.Rows - 1;

    // open: the select prepared and the first screen's rows stepped.
    std::vector<double> open;
    for (int run = 0; run <= A.Runs; ++run) {
        Stopwatch t;
        Stmt s = Prepare(db.get(), PlainCustomerSql);
        if (StepScreen(s.get(), DefaultScreenRows) != FirstCustNo) Fail(QStringLiteral("open"));
        s.reset();
        if (run > 0) open.push_back(t.Us());
        if (run == 0) Report("rss_open", double(ResidentBytes()));
    }
    ReportMedian("open_us", open);

    // jump: the last screen by rowid from the end, then the first screen again.
    std::vector<double> jump;
    const QByteArray lastSql = QByteArray(PlainCustomerSql) + " ORDER BY rowid DESC";
    for (int run = 0; run <= A.Runs; ++run) {
        Stopwatch t;
        Stmt last = Prepare(db.get(), lastSql.constData());
        if (StepScreen(last.get(), DefaultScreenRows) != lastCustNo) Fail(QStringLiteral("jump"));
        last.reset();
        Stmt first = Prepare(db.get(), PlainCustomerSql);
        if (StepScreen(first.get(), DefaultScreenRows) != FirstCustNo) Fail(QStringLiteral("jump"));
        first.reset();
        if (run > 0) jump.push_back(t.Us());
        if (run == 0) Report("rss_jump", double(ResidentBytes()));
    }
    ReportMedian("jump_us", jump);

    // post: an update by rowid, the statement prepared once; then the rollback of them all.
    Stmt update = Prepare(db.get(), "UPDATE customer SET State = ? WHERE rowid = ?");
    std::vector<double> post, rollback;
    for (int run = 0; run <= A.Runs; ++run) {
        Exec(db.get(), "BEGIN");
        std::vector<double> each;
        for (int i = 0; i < A.Posts; ++i) {
            const qint64 rowid = FirstCustNo + PostTarget(i, A);
            const char* choice = StateChoices[i % StateChoiceCount];
            Stopwatch t;
            sqlite3_bind_text(update.get(), 1, choice, -1, SQLITE_STATIC);
            sqlite3_bind_int64(update.get(), 2, rowid);
            const int rc = sqlite3_step(update.get());
            sqlite3_reset(update.get());
            each.push_back(t.Us());
            if (rc != SQLITE_DONE || sqlite3_changes(db.get()) != 1) Fail(QStringLiteral("post"));
        }
        Stopwatch t;
        Exec(db.get(), "ROLLBACK");
        if (run > 0) {
            post.push_back(Median(each));
            rollback.push_back(t.Us());
        }
    }
    ReportMedian("post_us", post);
    ReportMedian("rollback_us", rollback);

    // First times on a new connection each: the last screen by rowid, a screen at the rowid of
    // the middle; the bare ROLLBACK of a transaction that read the end, and of one that made
    // ClosePosts updates.
    update.reset();
    std::vector<double> end, drag, close, closePosts;
    const QByteArray atSql = QByteArray(PlainCustomerSql) + " WHERE rowid >= ?";
    for (int run = 0; run <= A.Runs; ++run) {
        db.reset();
        raw = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(A.Database).constData(), &raw, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            Fail(QStringLiteral("cannot open %1").arg(A.Database));
        db.reset(raw);
        {
            Stopwatch t;
            Stmt last = Prepare(db.get(), lastSql.constData());
            if (StepScreen(last.get(), DefaultScreenRows) != lastCustNo)
                Fail(QStringLiteral("first end"));
            if (run > 0) end.push_back(t.Us());
        }
        {
            const qint64 middle = FirstCustNo + (A.Rows - 1) / 2;
            Stopwatch t;
            Stmt at = Prepare(db.get(), atSql.constData());
            sqlite3_bind_int64(at.get(), 1, middle);
            if (StepScreen(at.get(), DefaultScreenRows) != middle) Fail(QStringLiteral("drag"));
            if (run > 0) drag.push_back(t.Us());
        }
        Exec(db.get(), "BEGIN");
        {
            Stmt last = Prepare(db.get(), lastSql.constData());
            StepScreen(last.get(), DefaultScreenRows);
        }
        Stopwatch c;
        Exec(db.get(), "ROLLBACK");
        if (run > 0) close.push_back(c.Us());
    }
    Stmt change = Prepare(db.get(), "UPDATE customer SET State = ? WHERE rowid = ?");
    for (int run = 0; run <= qMin(A.Runs, 3); ++run) {
        Exec(db.get(), "BEGIN");
        for (int i = 0; i < ClosePosts; ++i) {
            sqlite3_bind_text(change.get(), 1, StateChoices[i % StateChoiceCount], -1,
                              SQLITE_STATIC);
            sqlite3_bind_int64(change.get(), 2, FirstCustNo + SpreadTarget(i, ClosePosts, A.Rows));
            sqlite3_step(change.get());
            sqlite3_reset(change.get());
        }
        Stopwatch c;
        Exec(db.get(), "ROLLBACK");
        if (run > 0) closePosts.push_back(c.Us());
    }
    ReportMedian("end_first_us", end);
    ReportMedian("drag_first_us", drag);
    ReportMedian("close_us", close);
    ReportMedian("close_posts_us", closePosts);
    return 0;
}

}  // namespace bench
