// The layer: the window's query through the alias DBDEMOS, live, inside the database's
// transaction. Measured twice: through a bare data link that reads a screen of records as a
// grid would (the data layer alone), then through the window's pick-list grid (TqvDBGrid) on a
// shown form, as the window has it (the figures the targets are about).

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>

#include "Bench.h"
#include "DBGrids.h"
#include "DBTables.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Unit1.h"
#include "grids/detail/GridAccessible.h"

namespace bench {

namespace {

void Check(bool Ok, const QString& What) {
    if (!Ok) Fail(What);
}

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
        Check(chars > 0, QStringLiteral("the screen read nothing"));
        return first;
    }
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* W) { W->installEventFilter(this); }
    int Count() const { return FCount; }
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) ++FCount;
        return false;
    }

private:
    int FCount = 0;
};

// The window's session: Database1 on DBDEMOS, Query1 live on the customer table.
struct Session {
    TDatabase db{nullptr};
    TQuery query{nullptr};
    TDataSource source{nullptr};

    Session() {
        db.SetAliasName(QStringLiteral("DBDEMOS"));
        db.SetDatabaseName(QStringLiteral("BenchDB"));
        db.SetTransIsolation(tiDirtyRead);
        db.Open();
        query.SetDatabaseName(QStringLiteral("BenchDB"));
        query.SetRequestLive(true);
        query.SQL()->Add(QString::fromLatin1(CustomerSql));
        source.SetDataSet(&query);
    }
};

// post: a choice stored in State and posted inside the transaction, as the pick list's close-up
// does it; then the rollback of the run's posts. The record is on the screen before it is
// edited, as a user sees it: moving there and showing it (the grid painted, where there is one)
// are not timed, the edit (which starts from what the table holds now), the value and the post
// are. Otherwise the move's paint would come inside a server's round trip, whose wait paints.
void MeasurePosts(Session& S, const WorkerArgs& A, const char* PostKey, const char* RollbackKey) {
    TQuery& query = S.query;
    TField* state = query.FieldByName(QStringLiteral("State"));
    std::vector<double> post, rollback;
    for (int run = 0; run <= A.Runs; ++run) {
        S.db.StartTransaction();
        std::vector<double> each;
        for (int i = 0; i < A.Posts; ++i) {
            query.SetRecNo(PostTarget(i, A) + 1);
            for (int f = 0; f < query.FieldCount(); ++f) query.Fields(f)->DisplayText();
            QApplication::processEvents();
            const QString choice = QString::fromUtf8(StateChoices[i % StateChoiceCount]);
            Stopwatch t;
            query.Edit();
            state->SetAsString(choice);
            query.Post();
            each.push_back(t.Us());
            Check(state->AsString() == choice, QStringLiteral("post"));
        }
        Stopwatch t;
        S.db.Rollback();
        if (run > 0) {
            post.push_back(Median(each));
            rollback.push_back(t.Us());
        }
    }
    ReportMedian(PostKey, post);
    ReportMedian(RollbackKey, rollback);
}

// The data layer alone: open, jump and posts through a data link.
void MeasureDataSet(const WorkerArgs& A) {
    const qint64 lastCustNo = FirstCustNo + A.Rows - 1;
    Session s;
    ScreenLink screen(DefaultScreenRows);
    screen.SetDataSource(&s.source);
    TQuery& query = s.query;
    if (A.PostsOnly) {
        query.Open();
        MeasurePosts(s, A, "data_post_us", "data_rollback_us");
        return;
    }

    std::vector<double> open;
    for (int run = 0; run <= A.Runs; ++run) {
        query.Close();
        Stopwatch t;
        query.Open();
        const qint64 first = screen.ReadScreen();
        if (run > 0) open.push_back(t.Us());
        Check(first == FirstCustNo && query.RecordCount() == A.Rows, QStringLiteral("open"));
    }
    ReportMedian("data_open_us", open);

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
    }
    ReportMedian("data_jump_us", jump);
    MeasurePosts(s, A, "data_post_us", "data_rollback_us");
}

// A screen reader's stand-in: for each accessibility event of the grid, it reads what a screen
// reader reads of the object the event names (role, name, state, place; for a cell its row,
// column and headers, and the table's description, where the record stands). Remembers the row
// of the last cell that took the focus.
class ScreenReader {
public:
    ScreenReader() {
        detail::SetAccessibilityListener([this](QAccessibleEvent* Event) { Hear(Event); });
    }
    ~ScreenReader() { detail::SetAccessibilityListener({}); }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    int FocusedRow() const { return FFocusedRow; }

private:
    int FFocusedRow = -1;
    qsizetype FRead = 0;  // characters read, so that nothing is read for nothing

    void Hear(QAccessibleEvent* Event) {
        QAccessibleInterface* iface = Event->accessibleInterface();
        if (!iface) return;
        FRead += iface->text(QAccessible::Name).size() + int(iface->role());
        FRead += iface->state().focused + iface->rect().width();
        QAccessibleTableCellInterface* cell = iface->tableCellInterface();
        if (!cell) return;
        for (QAccessibleInterface* header : cell->rowHeaderCells() + cell->columnHeaderCells())
            FRead += header->text(QAccessible::Name).size();
        if (QAccessibleInterface* table = cell->table())
            FRead += table->text(QAccessible::Description).size();
        if (Event->type() == QAccessible::Focus) FFocusedRow = cell->rowIndex();
    }
};

// The window's pick-list grid, with its popup in reach of the measurement.
class PickGrid : public TqvDBGrid {
public:
    using TqvDBGrid::TqvDBGrid;
    TqvPopupListBox* Popup() const { return FPopUpListBox; }
};

// The window: a form with the panel on top and the pick-list grid filling the rest, shown.
struct Window {
    TForm* form = new TForm(nullptr);
    TPanel* panel = new TPanel(form);
    PickGrid* grid = new PickGrid(form);

    Window() {
        form->SetClientWidth(420);
        form->SetClientHeight(205);
        panel->SetParent(form);
        panel->SetHeight(31);
        panel->SetAlign(alTop);
        grid->SetParent(form);
        grid->SetAlign(alClient);
        form->Show();
        Check(QTest::qWaitForWindowActive(form->Handle()), QStringLiteral("no active window"));
        grid->SetFocus();
        Check(QTest::qWaitFor([&] { return grid->Focused(); }), QStringLiteral("no focus"));
    }
    ~Window() { delete form; }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    QWidget* viewport() const {
        return static_cast<QAbstractScrollArea*>(grid->Handle())->viewport();
    }
};

// Lets the grid do what it has queued and paint; fails unless it painted.
void Painted(const PaintCounter& Paints, int Before, const char* What) {
    QApplication::processEvents();
    Check(Paints.Count() > Before, QStringLiteral("%1: the grid did not paint").arg(What));
}

// Handles events until Done holds; fails after Seconds. No sleeping in between, so that the
// time measured is the program's.
template <typename Predicate>
void ProcessUntil(Predicate Done, const QString& What, int Seconds = 5) {
    const Stopwatch limit;
    while (!Done()) {
        Check(limit.Us() < Seconds * 1e6,
              QStringLiteral("%1: not within %2 s").arg(What).arg(Seconds));
        QApplication::processEvents(QEventLoop::AllEvents);
    }
}

// pick: on the State cell of a record in the middle of the table, Enter opens the editor (not
// timed); from the second Enter, which drops the list down, to the popup shown (painted), filled
// with the prefectures, the current value selected, and placed beneath the cell. Then Esc closes
// the list and Esc the editor, which leaves the record as it was.
void MeasurePick(Window& W, TQuery& Query, const WorkerArgs& A) {
    PickGrid* grid = W.grid;
    TqvPopupListBox* popup = grid->Popup();
    Check(popup, QStringLiteral("pick: the grid has no popup"));
    TField* state = Query.FieldByName(QStringLiteral("State"));
    Query.SetRecNo(A.Rows / 2 + 1);
    grid->SetSelectedField(state);
    const QString value = state->Text();
    // The popup's window (made by the first drop-down otherwise), to count its paints.
    PaintCounter paints(static_cast<QAbstractScrollArea*>(popup->Handle())->viewport());
    std::vector<double> pick;
    for (int run = 0; run <= A.Runs; ++run) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ProcessUntil([&] { return grid->EditorMode() && grid->InplaceEditor()->Focused(); },
                     QStringLiteral("pick: the editor"));
        Check(grid->InplaceEditor()->EditStyle() == esPickList, QStringLiteral("pick: no list"));
        const int before = paints.Count();
        Stopwatch t;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ProcessUntil(
            [&] {
                return popup->Visible() && popup->Handle()->isVisible() && paints.Count() > before;
            },
            QStringLiteral("pick: the popup shown"));
        if (run > 0) pick.push_back(t.Us());
        const QRect cell = grid->CellRect(grid->Col(), grid->Row());
        const int expected = popup->Items()->IndexOf(value);
        Check(popup->Items()->Count() == 8 &&
                  popup->Items()->Strings(0) == QString::fromUtf8("富山県") &&
                  popup->ItemIndex() == (expected >= 0 ? expected : 0) &&
                  popup->Handle()->geometry().topLeft() ==
                      grid->ClientToScreen(QPoint(cell.left(), cell.bottom() + 1)),
              QStringLiteral("pick: the popup's entries or place"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ProcessUntil([&] { return !popup->Visible() && grid->Focused(); },
                     QStringLiteral("pick: the popup closed"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ProcessUntil([&] { return !grid->EditorMode(); },
                     QStringLiteral("pick: the editor closed"));
        Check(
            Query.State() == dsBrowse && state->Text() == value && Query.RecNo() == A.Rows / 2 + 1,
            QStringLiteral("pick: the record changed"));
    }
    ReportMedian("pick_us", pick);
    Query.First();
    grid->SetSelectedIndex(0);
}

// huge: a value of a megabyte in the Company of the first record, posted inside the
// transaction. From an invalidation to the grid's screen painted with it; then, in the cell's
// editor, from a key (Backspace: Company's declared size refuses a typed character) to the
// editor painted with its effect. The transaction is rolled back.
void MeasureHugeValue(Window& W, Session& S, const WorkerArgs& A) {
    TQuery& query = S.query;
    TField* company = query.FieldByName(QStringLiteral("Company"));
    const QString huge(1 << 20, QLatin1Char('M'));
    query.First();
    S.db.StartTransaction();
    query.Edit();
    company->SetAsString(huge);
    query.Post();
    PaintCounter paints(W.viewport());
    std::vector<double> paint;
    for (int run = 0; run <= A.Runs; ++run) {
        QApplication::processEvents();
        const int before = paints.Count();
        Stopwatch t;
        W.grid->Invalidate();
        Painted(paints, before, "huge value");
        if (run > 0) paint.push_back(t.Us());
    }
    ReportMedian("huge_paint_us", paint);

    W.grid->SetSelectedField(company);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ProcessUntil([&] { return W.grid->EditorMode() && W.grid->InplaceEditor()->Focused(); },
                 QStringLiteral("huge value: the editor"));
    QWidget* editor = W.grid->InplaceEditor()->Handle();
    PaintCounter editorPaints(editor);
    QTest::keyClick(editor, Qt::Key_End);
    QApplication::processEvents();
    std::vector<double> key;
    for (int run = 0; run <= A.Runs; ++run) {
        const int before = editorPaints.Count();
        Stopwatch t;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        ProcessUntil([&] { return editorPaints.Count() > before; },
                     QStringLiteral("huge value: the key painted"));
        if (run > 0) key.push_back(t.Us());
    }
    Check(W.grid->InplaceEditor()->Text().size() == huge.size() - (A.Runs + 1),
          QStringLiteral("huge value: the keys typed"));
    ReportMedian("huge_key_us", key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ProcessUntil([&] { return !W.grid->EditorMode(); },
                 QStringLiteral("huge value: editor closed"));
    query.Cancel();
    S.db.Rollback();
    Check(company->AsString() != huge, QStringLiteral("huge value: the rollback"));
    W.grid->SetSelectedIndex(0);
}

// A fresh open: the database connected anew and the query opened, its first screen painted, so
// that what follows meets a table that this connection has not read.
void OpenFresh(Session& S, const PaintCounter& Paints) {
    S.db.Close();
    QApplication::processEvents();
    const int before = Paints.Count();
    S.db.Open();
    S.query.Open();
    Painted(Paints, before, "fresh open");
}

// The window's close as FormCloseQuery does it: the rollback, the query closed, the database
// closed.
double TimeClose(Session& S) {
    Stopwatch t;
    S.db.Rollback();
    S.query.Close();
    S.db.Close();
    return t.Us();
}

// First times, each after a fresh open: the first Ctrl+End, the thumb dragged to the middle (the
// records there painted), and the close with the current record at the end, nothing edited.
void MeasureFirstTimes(Session& S, Window& W, const PaintCounter& Paints, const WorkerArgs& A) {
    TQuery& query = S.query;
    QScrollBar* bar = static_cast<QAbstractScrollArea*>(W.grid->Handle())->verticalScrollBar();
    std::vector<double> end, drag, close;
    for (int run = 0; run <= A.Runs; ++run) {
        OpenFresh(S, Paints);
        int before = Paints.Count();
        Stopwatch e;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        Painted(Paints, before, "first Ctrl+End");
        if (run > 0) end.push_back(e.Us());
        Check(query.Fields(0)->AsLargeInt() == FirstCustNo + A.Rows - 1,
              QStringLiteral("first Ctrl+End"));
        if (run == 0) Report("rss_end", double(ResidentBytes()));

        // The thumb stands for the record number: with the record numbers known (a server's
        // count comes a little after the open), the same place is the same record every time.
        OpenFresh(S, Paints);
        ProcessUntil([&] { return query.RecNoKnown(); }, QStringLiteral("drag: the count"));
        QApplication::processEvents();
        before = Paints.Count();
        Stopwatch d;
        const int middle = bar->maximum() / 2;
        bar->setSliderPosition(middle);  // as dragging the thumb moves it
        Painted(Paints, before, "thumb drag");
        if (run > 0) drag.push_back(d.Us());
        Check(query.Fields(0)->AsLargeInt() == FirstCustNo + middle,
              QStringLiteral("thumb drag: record %1 shown at %2")
                  .arg(query.Fields(0)->AsLargeInt())
                  .arg(middle));
        if (run == 0) Report("rss_middle", double(ResidentBytes()));

        S.db.StartTransaction();
        before = Paints.Count();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        Painted(Paints, before, "Ctrl+End before the close");
        const double us = TimeClose(S);
        if (run > 0) close.push_back(us);
    }
    ReportMedian("end_first_us", end);
    ReportMedian("drag_first_us", drag);
    ReportMedian("close_us", close);
}

// The close after ClosePosts posts spread over the table, each after a fresh open.
void MeasureCloseAfterPosts(Session& S, const PaintCounter& Paints, const WorkerArgs& A) {
    TQuery& query = S.query;
    std::vector<double> close;
    const int runs = qMin(A.Runs, 3);
    for (int run = 0; run <= runs; ++run) {
        OpenFresh(S, Paints);
        TField* state = query.FieldByName(QStringLiteral("State"));
        S.db.StartTransaction();
        for (int i = 0; i < ClosePosts; ++i) {
            query.SetRecNo(SpreadTarget(i, ClosePosts, A.Rows) + 1);
            query.Edit();
            state->SetAsString(QString::fromUtf8(StateChoices[i % StateChoiceCount]));
            query.Post();
        }
        QApplication::processEvents();
        if (run == 0) Report("rss_posts", double(ResidentBytes()));
        const double us = TimeClose(S);
        if (run > 0) close.push_back(us);
    }
    ReportMedian("close_posts_us", close);
    S.db.Open();
    const int before = Paints.Count();
    query.Open();
    Painted(Paints, before, "open after the closes");
}

// With the screen reader's stand-in: Ctrl+End names the last record's cell, and the table says
// where it stands, in Japanese with the numbers grouped, once its place is exact (a table
// placed by estimate is counted between events first). Reports how long that took after the
// key.
void CheckWhereAmI(Window& W, const ScreenReader& Reader, const WorkerArgs& A) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    ProcessUntil([&] { return Reader.FocusedRow() == 0; },
                 QStringLiteral("the first record's cell announced"));
    const Stopwatch exact;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    ProcessUntil([&] { return Reader.FocusedRow() == A.Rows - 1; },
                 QStringLiteral("the last record's cell announced"));
    const QString rows = QLocale(QLocale::Japanese).toString(A.Rows);
    const QString expected = QString::fromUtf8("%1 行中 %1 行目").arg(rows);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(W.grid->Handle());
    ProcessUntil([&] { return table->text(QAccessible::Description) == expected; },
                 QStringLiteral("where the last record stands: %1 rather than %2")
                     .arg(table->text(QAccessible::Description), expected),
                 600);
    Report("count_after_end_us", exact.Us());
}

void MeasureGrid(const WorkerArgs& A, ScreenReader* Reader) {
    const qint64 lastCustNo = FirstCustNo + A.Rows - 1;
    Session s;
    Window w;
    w.grid->SetDataSource(&s.source);
    PaintCounter paints(w.viewport());
    TQuery& query = s.query;
    QTest::qWait(50);  // the first show's paints are over
    if (A.PostsOnly) {
        const int before = paints.Count();
        query.Open();
        Painted(paints, before, "open");
        MeasurePosts(s, A, "post_us", "rollback_us");
        return;
    }

    // open: the query opened and the grid's first screen of rows painted.
    std::vector<double> open;
    for (int run = 0; run <= A.Runs; ++run) {
        query.Close();
        QApplication::processEvents();
        const int before = paints.Count();
        Stopwatch t;
        query.Open();
        Painted(paints, before, "open");
        if (run > 0) open.push_back(t.Us());
        Check(query.RecNo() == 1 && query.Fields(0)->AsLargeInt() == FirstCustNo &&
                  w.grid->Row() == 1,
              QStringLiteral("open"));
        if (run == 0) Report("rss_open", double(ResidentBytes()));
    }
    ReportMedian("open_us", open);

    // jump: Ctrl+End to the last record, painted, then Ctrl+Home, painted. Its record number is
    // known once the count has come (a server's comes after the last record is shown), which is
    // waited for between the two, untimed.
    std::vector<double> jump;
    for (int run = 0; run <= A.Runs; ++run) {
        const int before = paints.Count();
        Stopwatch t;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        Painted(paints, before, "Ctrl+End");
        double us = t.Us();
        const qint64 last = query.Fields(0)->AsLargeInt();
        ProcessUntil([&] { return query.RecNoKnown(); }, QStringLiteral("jump: the count"));
        const int lastRecNo = query.RecNo();
        const int middle = paints.Count();
        Stopwatch h;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
        Painted(paints, middle, "Ctrl+Home");
        us += h.Us();
        if (run > 0) jump.push_back(us);
        Check(last == lastCustNo && lastRecNo == A.Rows && query.RecNo() == 1,
              QStringLiteral("jump: record %1 of %2 at the end").arg(last).arg(lastRecNo));
        if (run == 0) {
            // The first jump after the open: it reaches the end of a table not read yet.
            Report("jump_first_us", us);
            Report("rss_jump", double(ResidentBytes()));
        }
    }
    ReportMedian("jump_us", jump);
    MeasureFirstTimes(s, w, paints, A);
    MeasureCloseAfterPosts(s, paints, A);
    MeasurePick(w, query, A);
    MeasureHugeValue(w, s, A);
    MeasurePosts(s, A, "post_us", "rollback_us");
    if (Reader) CheckWhereAmI(w, *Reader, A);
}

// A relay of the worker's own between the layer and the server (tests/support/pg_relay.py):
// it delays each piece of data and counts the window's connection's round trips.
class Relay {
public:
    Relay(const QString& Target, int DelayMs) {
        FProcess.start(QStringLiteral("python3"), {QStringLiteral(PG_RELAY_SCRIPT), Target});
        const QString first = Answer();
        Check(first.startsWith(QLatin1String("port ")), QStringLiteral("relay: %1").arg(first));
        FPort = first.mid(5).toInt();
        Check(Command(QStringLiteral("delay %1").arg(DelayMs)).startsWith(QLatin1String("ok")),
              QStringLiteral("relay: delay"));
    }
    ~Relay() {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(5000)) FProcess.kill();
        FProcess.waitForFinished();
    }
    int Port() const { return FPort; }
    // Waits until no connection is left open (a window closed, its counting done).
    void WaitIdle() {
        const Stopwatch limit;
        while (Command(QStringLiteral("connections")) != QLatin1String("ok connections 0")) {
            Check(limit.Us() < 10e6, QStringLiteral("relay: connections left open"));
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        Trips();
    }
    // The window's connection's round trips (the first the relay took) since the last call.
    int Trips() {
        const QStringList each = Command(QStringLiteral("trips-each")).split(QLatin1Char(' '));
        return each.size() > 2 ? each[2].toInt() : 0;
    }

private:
    QProcess FProcess;
    int FPort = 0;

    QString Command(const QString& Line) {
        FProcess.write(Line.toUtf8() + '\n');
        return Answer();
    }
    QString Answer() {
        const Stopwatch limit;
        while (!FProcess.canReadLine() && limit.Us() < 10e6 &&
               FProcess.state() != QProcess::NotRunning)
            FProcess.waitForReadyRead(100);
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
};

// relay: the window's actions through a relay that adds A.Delay ms each way: for each, the
// round trips of the window's connection and the time from the key (or the open) to the grid
// painted. A.Database is the server's socket file.
void MeasureThroughRelay(const WorkerArgs& A) {
    Relay relay(A.Database, A.Delay);
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("aliases.ini")));
    Check(ini.open(QIODevice::WriteOnly), QStringLiteral("relay: aliases"));
    ini.write(QStringLiteral("[DBDEMOS]\nDriver=PostgreSQL\nHost=127.0.0.1\nPort=%1\n"
                             "Database=%2\nUser=custlist\n")
                  .arg(relay.Port())
                  .arg(A.ServerDatabase)
                  .toUtf8());
    ini.close();
    qputenv("DATABASE_ALIASES", QFile::encodeName(ini.fileName()));
    const qint64 lastCustNo = FirstCustNo + A.Rows - 1;
    Session s;
    Window w;
    w.grid->SetDataSource(&s.source);
    PaintCounter paints(w.viewport());
    QScrollBar* bar = static_cast<QAbstractScrollArea*>(w.grid->Handle())->verticalScrollBar();
    TQuery& query = s.query;
    struct Figure {
        const char* Name;
        std::vector<double> Us, Trips;
    };
    Figure open{"open", {}, {}}, end{"end", {}, {}}, drag{"drag", {}, {}}, page{"page", {}, {}},
        post{"post", {}, {}}, close{"close", {}, {}};
    auto measure = [&](Figure& F, const std::function<void()>& Action, const char* What) {
        relay.Trips();
        const int before = paints.Count();
        Stopwatch t;
        Action();
        Painted(paints, before, What);
        F.Us.push_back(t.Us());
        F.Trips.push_back(relay.Trips());
    };
    for (int run = 0; run < A.Runs; ++run) {
        // The window's open: connected, the query open, the run begun, the grid painted.
        s.db.Close();
        relay.WaitIdle();  // the next connection is the window's
        measure(
            open,
            [&] {
                s.db.Open();
                query.Open();
                s.db.StartTransaction();
            },
            "relay: open");
        measure(
            end,
            [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier); },
            "relay: Ctrl+End");
        Check(query.Fields(0)->AsLargeInt() == lastCustNo, QStringLiteral("relay: Ctrl+End"));
        measure(
            drag, [&] { bar->setSliderPosition(bar->maximum() / 3); }, "relay: thumb");
        measure(
            page, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown); },
            "relay: page");
        TField* state = query.FieldByName(QStringLiteral("State"));
        const QString choice = QString::fromUtf8(StateChoices[run % StateChoiceCount]);
        measure(
            post,
            [&] {
                query.Edit();
                state->SetAsString(choice);
                query.Post();
            },
            "relay: post");
        Check(state->AsString() == choice, QStringLiteral("relay: post"));
        relay.Trips();
        Stopwatch t;
        s.db.Rollback();
        query.Close();
        close.Us.push_back(t.Us());
        close.Trips.push_back(relay.Trips());
        QApplication::processEvents();
    }
    for (const Figure* f : {&open, &end, &drag, &page, &post, &close}) {
        ReportMedian(qPrintable(QStringLiteral("relay_%1_us").arg(QLatin1String(f->Name))), f->Us);
        // The most any run took: the count is exact, and the same in every run but the first.
        Report(qPrintable(QStringLiteral("relay_%1_trips").arg(QLatin1String(f->Name))),
               *std::max_element(f->Trips.begin(), f->Trips.end()));
    }
}

// The offscreen platform says at every popup that it cannot raise a window or grab the keyboard;
// that is not news of the measurement.
QtMessageHandler DefaultMessageHandler = nullptr;
void QuietOffscreen(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (Message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (DefaultMessageHandler) DefaultMessageHandler(Type, Context, Message);
}

}  // namespace

int RunRelayWorker(const WorkerArgs& A) {
    DefaultMessageHandler = qInstallMessageHandler(QuietOffscreen);
    Application->Initialize();
    try {
        MeasureThroughRelay(A);
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return 0;
}

int RunLayerWorker(const WorkerArgs& A, bool ScreenReader) {
    DefaultMessageHandler = qInstallMessageHandler(QuietOffscreen);
    Application->Initialize();
    std::optional<bench::ScreenReader> reader;
    if (ScreenReader) reader.emplace();
    try {
        // First, so that its resident sizes are those of a fresh program.
        MeasureGrid(A, reader ? &*reader : nullptr);
        MeasureDataSet(A);
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return 0;
}

}  // namespace bench
