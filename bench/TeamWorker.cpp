// One of a team on one server: the window's session (the alias DBDEMOS, the live query, the run's
// transaction) posting records of its own while the others post theirs. It opens, says "ready",
// and waits for a line on standard input, so that the driver starts the posts of every instance
// at once; then the posts (records Instance, Instance + Team, ...), each timed from the edit to
// the post, and the rollback.
//
// Back to back (A.PeriodUs 0) each post follows the last at once. Paced, post i starts
// A.PhaseUs + i * A.PeriodUs after the start (at once when the post before it ends later): the
// window is idle in between, its pending events handled, as a clerk's window between posts.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Bench.h"
#include "DBTables.h"
#include "Forms.h"

namespace bench {

int RunTeamWorker(const WorkerArgs& A, int Instance, int Team) {
    Application->Initialize();
    try {
        TDatabase db(nullptr);
        db.SetAliasName(QStringLiteral("DBDEMOS"));
        db.SetDatabaseName(QStringLiteral("TeamDB"));
        db.SetTransIsolation(tiDirtyRead);
        db.Open();
        TQuery query(nullptr);
        query.SetDatabaseName(QStringLiteral("TeamDB"));
        query.SetRequestLive(true);
        query.SQL()->Add(QString::fromLatin1(CustomerSql));
        query.Open();
        db.StartTransaction();
        TField* state = query.FieldByName(QStringLiteral("State"));
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) Fail(QStringLiteral("team: no start"));
        std::vector<double> each;
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now() + std::chrono::microseconds(A.PhaseUs);
        for (int i = 0; i < A.Posts; ++i) {
            if (A.PeriodUs > 0) {
                QApplication::processEvents();
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(qint64(i) * A.PeriodUs));
            }
            const int record = Instance + Team * (i % qMax(1, A.Rows / Team));
            query.SetRecNo(record + 1);
            const QString choice =
                QString::fromUtf8(StateChoices[(i + Instance) % StateChoiceCount]);
            Stopwatch t;
            query.Edit();
            state->SetAsString(choice);
            query.Post();
            each.push_back(t.Us());
            if (state->AsString() != choice ||
                query.Fields(0)->AsLargeInt() != FirstCustNo + record)
                Fail(QStringLiteral("team: post %1").arg(i));
        }
        db.Rollback();
        ReportMedian("team_post_us", each);
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return 0;
}

}  // namespace bench
