// The layer: the window's query through the alias DBDEMOS, live, inside the database's
// transaction, read through a data link the way a grid reads its screen.

#include "Bench.h"
#include "DBTables.h"
#include "Forms.h"

namespace bench {

namespace {

// A data link with a screen's window of records, read as a grid paints it.
class ScreenLink : public TDataLink {
public:
    explicit ScreenLink(int Rows) { SetBufferCount(Rows); }

    // Reads the display text of every field of every record in the window; returns the CustNo
    // of the window's first record.
    qint64 ReadScreen() {
        TDataSet* data = DataSet();
        const int active = ActiveRecord();
        qint64 first = -1;
        qsizetype chars = 0;
        for (int r = 0; r < RecordCount(); ++r) {
            SetActiveRecord(r);
            for (int f = 0; f < data->FieldCount(); ++f)
                chars += data->Fields(f)->DisplayText().size();
            if (r == 0) first = data->Fields(0)->AsLargeInt();
        }
        SetActiveRecord(active);
        if (chars == 0) Fail(QStringLiteral("the screen read nothing"));
        return first;
    }
};

void Check(bool Ok, const QString& What) {
    if (!Ok) Fail(What);
}

}  // namespace

int RunLayerWorker(const WorkerArgs& A) {
    Application->Initialize();
    const qint64 lastCustNo = FirstCustNo + A.Rows - 1;
    try {
        TDatabase db(nullptr);
        db.SetAliasName(QStringLiteral("DBDEMOS"));
        db.SetDatabaseName(QStringLiteral("BenchDB"));
        db.SetTransIsolation(tiDirtyRead);
        db.Open();
        TQuery query(nullptr);
        query.SetDatabaseName(QStringLiteral("BenchDB"));
        query.SetRequestLive(true);
        query.SQL()->Add(QString::fromLatin1(CustomerSql));
        TDataSource source(nullptr);
        source.SetDataSet(&query);
        ScreenLink screen(DefaultScreenRows);
        screen.SetDataSource(&source);

        // open: the query opened and the first screen of rows read.
        std::vector<double> open;
        for (int run = 0; run <= A.Runs; ++run) {
            query.Close();
            Stopwatch t;
            query.Open();
            const qint64 first = screen.ReadScreen();
            if (run > 0) open.push_back(t.Us());
            Check(first == FirstCustNo && query.RecordCount() == A.Rows, QStringLiteral("open"));
            if (run == 0) Report("rss_open", double(ResidentBytes()));
        }
        ReportMedian("open_us", open);

        // jump: to the last record with its screen, and back to the first.
        std::vector<double> jump;
        for (int run = 0; run <= A.Runs; ++run) {
            Stopwatch t;
            query.Last();
            screen.ReadScreen();
            const qint64 last = query.Fields(0)->AsLargeInt();
            query.First();
            const qint64 first = screen.ReadScreen();
            if (run > 0) jump.push_back(t.Us());
            Check(last == lastCustNo && first == FirstCustNo, QStringLiteral("jump"));
            if (run == 0) Report("rss_jump", double(ResidentBytes()));
        }
        ReportMedian("jump_us", jump);

        // post: a choice stored in State and posted, inside the transaction; then the rollback.
        TField* state = query.FieldByName(QStringLiteral("State"));
        std::vector<double> post, rollback;
        for (int run = 0; run <= A.Runs; ++run) {
            db.StartTransaction();
            std::vector<double> each;
            for (int i = 0; i < A.Posts; ++i) {
                query.SetRecNo(PostTarget(i, A) + 1);
                const QString choice = QString::fromUtf8(StateChoices[i % StateChoiceCount]);
                Stopwatch t;
                query.Edit();
                state->SetAsString(choice);
                query.Post();
                each.push_back(t.Us());
                Check(state->AsString() == choice, QStringLiteral("post"));
            }
            Stopwatch t;
            db.Rollback();
            if (run > 0) {
                post.push_back(Median(each));
                rollback.push_back(t.Us());
            }
        }
        ReportMedian("post_us", post);
        ReportMedian("rollback_us", rollback);
        query.Close();
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return 0;
}

}  // namespace bench
