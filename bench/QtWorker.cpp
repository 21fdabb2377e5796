// The baseline: the same work written the plain Qt way, a QTableView over a QSqlQueryModel on
// the same file. To reach the last record the model has to fetch the rest of the result first
// (QSqlQueryModel fetches in batches as the view scrolls), then Ctrl+End goes there.

#include <QApplication>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QtTest>

#include "Bench.h"

namespace bench {

namespace {}  // namespace

int LastVisibleRow(const QTableView& View) { return View.rowAt(View.viewport()->height() - 2); }

void ShowView(QTableView& View, QAbstractItemModel& Model) {
    View.resize(420, 174);  // the window's grid area
    View.setModel(&Model);
    View.show();
    if (!QTest::qWaitForWindowExposed(&View)) Fail(QStringLiteral("the view is not shown"));
}

namespace {

void OpenModel(QSqlQueryModel& Model, QTableView& View, const QSqlDatabase& Db) {
    Model.setQuery(QString::fromLatin1(PlainCustomerSql), Db);
    if (Model.lastError().isValid()) Fail(Model.lastError().text());
    View.setCurrentIndex(Model.index(0, 0));
    View.repaint();
}

}  // namespace

int RunQtWorker(const WorkerArgs& A) {
    const QString connection = QStringLiteral("bench");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(A.Database);
        if (!db.open()) Fail(db.lastError().text());

        QSqlQueryModel model;
        QTableView view;
        ShowView(view, model);

        std::vector<double> open;
        for (int run = 0; run <= A.Runs; ++run) {
            model.clear();
            Stopwatch t;
            OpenModel(model, view, db);
            if (run > 0) open.push_back(t.Us());
            if (model.data(model.index(0, 0)).toLongLong() != FirstCustNo)
                Fail(QStringLiteral("open"));
            if (run == 0) Report("rss_open", double(ResidentBytes()));
        }
        ReportMedian("open_us", open);

        // jump, from a fresh open on a new connection each time: the first Ctrl+End (the rest
        // of the result fetched, the last row painted), then Ctrl+Home.
        std::vector<double> jump, end;
        for (int run = 0; run <= A.Runs; ++run) {
            model.clear();
            db.close();
            if (!db.open()) Fail(db.lastError().text());
            OpenModel(model, view, db);
            Stopwatch t;
            while (model.canFetchMore()) model.fetchMore();
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            view.repaint();
            if (run > 0) end.push_back(t.Us());
            const int lastRow = view.currentIndex().row();
            const int shownRow = LastVisibleRow(view);
            QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
            view.repaint();
            if (run > 0) jump.push_back(t.Us());
            if (lastRow != A.Rows - 1 || shownRow != A.Rows - 1 || view.currentIndex().row() != 0)
                Fail(QStringLiteral("jump reached row %1 of %2").arg(lastRow).arg(A.Rows));
            if (run == 0) Report("rss_jump", double(ResidentBytes()));
        }
        ReportMedian("jump_us", jump);
        ReportMedian("end_first_us", end);

        // post: a prepared update by customer number (the model itself is read-only and is not
        // refreshed, which spares the baseline work that the layer does).
        QSqlQuery update(db);
        if (!update.prepare(QStringLiteral("UPDATE customer SET State = ? WHERE CustNo = ?")))
            Fail(update.lastError().text());
        std::vector<double> post, rollback;
        for (int run = 0; run <= A.Runs; ++run) {
            if (!db.transaction()) Fail(db.lastError().text());
            std::vector<double> each;
            for (int i = 0; i < A.Posts; ++i) {
                const qint64 custNo = FirstCustNo + PostTarget(i, A);
                const QString choice = QString::fromUtf8(StateChoices[i % StateChoiceCount]);
                Stopwatch t;
                update.bindValue(0, choice);
                update.bindValue(1, custNo);
                const bool ok = update.exec();
                each.push_back(t.Us());
                if (!ok || update.numRowsAffected() != 1) Fail(update.lastError().text());
            }
            Stopwatch t;
            if (!db.rollback()) Fail(db.lastError().text());
            if (run > 0) {
                post.push_back(Median(each));
                rollback.push_back(t.Us());
            }
        }
        ReportMedian("post_us", post);
        ReportMedian("rollback_us", rollback);
    }
    QSqlDatabase::removeDatabase(connection);
    return 0;
}

}  // namespace bench
