// Large values posted inside the run's transaction, through the window's grid: LargePosts values
// of LargeValueBytes each (100 MB in all) inserted as new records, stored over existing ones,
// deleted with the records that held them, or all three in turn. Reports the resident size
// before the posts and the most it reached, and what a reader on a connection of its own saw
// meanwhile: the megabytes posted when it last read the table, and when it was first shut out.

#include <sqlite3.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QtTest>
#include <memory>

#include "Bench.h"
#include "DBGrids.h"
#include "DBTables.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Unit1.h"

namespace bench {

namespace {

struct DbCloser {
    void operator()(sqlite3* Db) const { sqlite3_close(Db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Db OpenDb(const QString& Path) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(Path).constData(), &raw, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        Fail(QStringLiteral("cannot open %1").arg(Path));
    }
    return Db(raw);
}

// The value of post I: LargeValueBytes ASCII characters (as many bytes in the file).
QString LargeValue(int I) { return QString(LargeValueBytes, QLatin1Char(char('a' + I % 26))); }

// The record (0-based, in CustNo order) that the I-th of Count updates or deletes changes.
int LargeTarget(int I, int Count, int Rows) { return int(qint64(I) * Rows / Count); }

// Before a run of deletes: the records they delete hold large values, committed to the file.
void StoreLargeValues(const QString& Path, int Count, int Rows) {
    Db db = OpenDb(Path);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.get(), "UPDATE customer SET Company = ? WHERE CustNo = ?", -1, &s,
                           nullptr) != SQLITE_OK)
        Fail(QStringLiteral("large values: %1").arg(sqlite3_errmsg(db.get())));
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    const QByteArray value = LargeValue(0).toLatin1();
    for (int i = 0; i < Count; ++i) {
        sqlite3_bind_text(s, 1, value.constData(), int(value.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, FirstCustNo + LargeTarget(i, Count, Rows));
        if (sqlite3_step(s) != SQLITE_DONE || sqlite3_changes(db.get()) != 1)
            Fail(QStringLiteral("large values: %1").arg(sqlite3_errmsg(db.get())));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    if (sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("large values: %1").arg(sqlite3_errmsg(db.get())));
}

// Another program reading the table while the run posts: whether it can read now (a writer
// that has spilled its changes into the file holds the lock that shuts readers out).
class Reader {
public:
    explicit Reader(const QString& Path) : FDb(OpenDb(Path)) {}
    bool Reads() {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(FDb.get(), "SELECT count(*) FROM customer", -1, &s, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(s);
            return false;
        }
        const bool read = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) > 0;
        sqlite3_finalize(s);
        return read;
    }

private:
    Db FDb;
};

}  // namespace

int RunLargeValuesWorker(const WorkerArgs& A, const QString& Kind) {
    const bool inserts = Kind == QLatin1String("insert"), updates = Kind == QLatin1String("update"),
               deletes = Kind == QLatin1String("delete"), mixed = Kind == QLatin1String("mixed");
    if (!inserts && !updates && !deletes && !mixed)
        Fail(QStringLiteral("large values: no such kind of post: %1").arg(Kind));
    // Mixed: insert, update, delete in turn; its deletes take the records that hold large values.
    const int deleted = deletes ? LargePosts : mixed ? LargePosts / 3 : 0;
    if (deleted > 0) StoreLargeValues(A.Database, deleted, A.Rows);

    Application->Initialize();
    try {
        TDatabase db(nullptr);
        db.SetAliasName(QStringLiteral("DBDEMOS"));
        db.SetDatabaseName(QStringLiteral("BenchDB"));
        db.SetTransIsolation(tiDirtyRead);
        db.Open();
        TQuery query(nullptr);
        query.SetDatabaseName(QStringLiteral("BenchDB"));
        query.SetRequestLive(true);
        query.SQL()->Add(QStringLiteral("select CustNo, Company, State, City from customer.db"));
        TDataSource source(nullptr);
        source.SetDataSet(&query);

        // The window: the panel on top and the grid filling the rest, shown.
        std::unique_ptr<TForm> form(new TForm(nullptr));
        auto* panel = new TPanel(form.get());
        auto* grid = new TqvDBGrid(form.get());
        form->SetClientWidth(420);
        form->SetClientHeight(205);
        panel->SetParent(form.get());
        panel->SetHeight(31);
        panel->SetAlign(alTop);
        grid->SetParent(form.get());
        grid->SetAlign(alClient);
        grid->SetDataSource(&source);
        form->Show();
        if (!QTest::qWaitForWindowExposed(form->Handle())) Fail(QStringLiteral("no window"));
        query.Open();
        db.StartTransaction();
        QApplication::processEvents();
        TField* custNo = query.FieldByName(QStringLiteral("CustNo"));
        TField* company = query.FieldByName(QStringLiteral("Company"));
        Reader reader(A.Database);
        if (!reader.Reads()) Fail(QStringLiteral("large values: the reader cannot read at all"));

        const qint64 before = ResidentBytes();
        qint64 peak = before;
        double lastRead = 0, shutOut = -1;
        qint64 nextCustNo = FirstCustNo + A.Rows;
        int inserted = 0, updated = 0, removed = 0;
        for (int i = 0; i < LargePosts; ++i) {
            const int kind = inserts ? 0 : updates ? 1 : deletes ? 2 : i % 3;
            if (kind == 0) {
                query.Append();
                custNo->SetAsLargeInt(nextCustNo++);
                company->SetAsString(LargeValue(i));
                query.Post();
                ++inserted;
            } else if (kind == 1) {
                // Mixed runs update the records their deletes leave alone.
                const int target = mixed ? LargeTarget(updated, LargePosts, A.Rows) + 1
                                         : LargeTarget(updated, LargePosts, A.Rows);
                ++updated;
                query.SetRecNo(target + 1);
                query.Edit();
                company->SetAsString(LargeValue(i));
                query.Post();
                if (company->AsString().size() != LargeValueBytes)
                    Fail(QStringLiteral("large values: the update"));
            } else {
                // The records before have lost removed of theirs.
                query.SetRecNo(LargeTarget(removed, deleted, A.Rows) - removed + 1);
                if (company->AsString().size() != LargeValueBytes)
                    Fail(QStringLiteral("large values: the record to delete holds no large value"));
                query.Delete();
                ++removed;
            }
            QApplication::processEvents();  // the grid painted with what it shows now
            peak = qMax(peak, ResidentBytes());
            const double posted = double(i + 1) * LargeValueBytes / (1 << 20);
            if (reader.Reads())
                lastRead = posted;
            else if (shutOut < 0)
                shutOut = posted;
        }
        const int expected = A.Rows + inserted - removed;
        if (query.RecordCount() != expected)
            Fail(QStringLiteral("large values: %1 records after the posts, not %2")
                     .arg(query.RecordCount())
                     .arg(expected));
        Report("large_rss_before", double(before));
        Report("large_rss_peak", double(peak));
        Report("large_read_mb", lastRead);
        Report("large_shut_out_mb", shutOut);
        db.Rollback();
        query.Close();
        db.Close();
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return 0;
}

}  // namespace bench
