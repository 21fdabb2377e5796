// The second peer: a large table the way a careful Qt developer would show it, a QTableView over
// a table model of its own that counts the rows when the query opens and reads them in pages by
// LIMIT / OFFSET as the view asks for them, keeping a few pages. Its first times follow the rules
// of the layer's: each after a fresh open on a new connection.

#include <QAbstractTableModel>
#include <QApplication>
#include <QHash>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include "Bench.h"

namespace bench {

namespace {

// Times three first actions on a table view that pages its rows from SQLite: opening, Ctrl+End and
// a drag of the scroll thumb to the middle. The view asks the model for cells while it paints, and
// a cell whose page is not cached makes the model run its prepared page query on the spot, so the
// fetch falls inside the timed repaint. The worker reopens the connection and empties the model
// before the open and again before the drag, while Ctrl+End starts from the first screen just
// painted. After each action it checks the row reached against its key and fails the run on a
// mismatch.
class PagedModel : public QAbstractTableModel {
public:
    static constexpr int PageRows = 64;
    static constexpr int KeptPages = 8;

    void Open(const QSqlDatabase& Db) {
        beginResetModel();
        FDb = Db;
        FPages.clear();
        FRows = 0;
        QSqlQuery count(FDb);
        if (!count.exec(QStringLiteral("SELECT count(*) FROM customer")) || !count.next())
            Fail(count.lastError().text());
        FRows = count.value(0).toInt();
        FPage = QSqlQuery(FDb);
        if (!FPage.prepare(QString::fromLatin1(PlainCustomerSql) +
                           QStringLiteral(" LIMIT ? OFFSET ?")))
            Fail(FPage.lastError().text());
        endResetModel();
    }
    void Close() {
        beginResetModel();
        // The statement and the database handle must go before removeDatabase, which expects no
        // open query or handle on the connection.
        FPage = QSqlQuery();
        FDb = QSqlDatabase();
        FPages.clear();
        FRows = 0;
        endResetModel();
    }

    int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& Index, int Role) const override {
        // Roles such as font or alignment return here, so they never cost a query.
        if (Role != Qt::DisplayRole || !Index.isValid()) return QVariant();
        const int page = Index.row() / PageRows;
        auto it = FPages.constFind(page);
        if (it == FPages.constEnd()) {
            // A full cache is dropped whole, not page by page, so it holds at most 8 pages, or 512
            // rows. This invalidates the iterator, which the insert below sets again.
            if (FPages.size() >= KeptPages) FPages.clear();
            QVector<QVector<QVariant>> rows;
            FPage.bindValue(0, PageRows);
            // Row 130 lies in page 2, so the offset is 128 and the row is at index 2 of the page.
            FPage.bindValue(1, page * PageRows);
            if (!FPage.exec()) Fail(FPage.lastError().text());
            while (FPage.next())
                rows.append({FPage.value(0), FPage.value(1), FPage.value(2), FPage.value(3)});
            // Ends the read but keeps the statement prepared for the next page.
            FPage.finish();
            it = FPages.insert(page, rows);
        }
        const int at = Index.row() % PageRows;
        // A page can come back short, as the last one may; a row beyond it gives an empty value.
        return at < it->size() ? (*it)[at].value(Index.column()) : QVariant();
    }

private:
    QSqlDatabase FDb;
    int FRows = 0;
    // Mutable because data() is const yet runs the query and fills the cache.
    mutable QSqlQuery FPage;
    mutable QHash<int, QVector<QVector<QVariant>>> FPages;
};

// A new connection on the file, the model opened on it and the first screen painted.
void OpenFresh(PagedModel& Model, QTableView& View, const WorkerArgs& A) {
    Model.Close();
    const QString name = QStringLiteral("paged");
    QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(A.Database);
    if (!db.open()) Fail(db.lastError().text());
    Model.Open(db);
    View.setCurrentIndex(Model.index(0, 0));
    View.repaint();
}

}  // namespace

int RunPagedModelWorker(const WorkerArgs& A) {
    {
        PagedModel model;
        QTableView view;
        ShowView(view, model);
        std::vector<double> open, end, drag;
        // Run 0 is a warm-up: its times are dropped and only its memory figures are reported, so
        // the medians cover A.Runs runs.
        for (int run = 0; run <= A.Runs; ++run) {
            Stopwatch o;
            OpenFresh(model, view, A);
            if (run > 0) open.push_back(o.Us());
            if (model.data(model.index(0, 0), Qt::DisplayRole).toLongLong() != FirstCustNo)
                Fail(QStringLiteral("open"));
            if (run == 0) Report("rss_open", double(ResidentBytes()));

            Stopwatch e;
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            view.repaint();
            if (run > 0) end.push_back(e.Us());
            const int shown = LastVisibleRow(view);
            if (shown != A.Rows - 1 ||
                model.data(model.index(shown, 0), Qt::DisplayRole).toLongLong() !=
                    FirstCustNo + A.Rows - 1)
                Fail(QStringLiteral("first Ctrl+End showed row %1").arg(shown));
            if (run == 0) Report("rss_end", double(ResidentBytes()));

            // Without this the drag would start with the pages and connection that Ctrl+End had
            // used.
            OpenFresh(model, view, A);
            QScrollBar* bar = view.verticalScrollBar();
            Stopwatch d;
            bar->setSliderPosition(bar->maximum() / 2);
            view.repaint();
            if (run > 0) drag.push_back(d.Us());
            const int top = view.rowAt(0);
            // The bar scrolls by whole rows, so its value is the index of the top row.
            if (top != bar->value() ||
                model.data(model.index(top, 0), Qt::DisplayRole).toLongLong() != FirstCustNo + top)
                Fail(QStringLiteral("thumb drag showed row %1 at %2").arg(top).arg(bar->value()));
            if (run == 0) Report("rss_middle", double(ResidentBytes()));
        }
        ReportMedian("open_us", open);
        ReportMedian("end_first_us", end);
        ReportMedian("drag_first_us", drag);
        model.Close();
    }
    // Runs after the block has destroyed the model, the last holder of the connection.
    QSqlDatabase::removeDatabase(QStringLiteral("paged"));
    return 0;
}

}  // namespace bench
