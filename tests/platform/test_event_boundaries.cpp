// Every kind of call that Qt makes into the layer, meeting a dataset that fails: a paint, a
// screen reader's question, a timer (the count's slices), a deferred call, a message box's
// loop, key and mouse input, a focus change, a popup list and a resize. Each row runs in a
// child run of this program, where a fault that reached Qt's event dispatch would end the
// process; the fault, a layer fault or an out-of-memory, comes as the program's message once
// (the out-of-memory one in the program's words), and the window then takes a key as ever.
#include <QAccessible>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <new>

#include "StdCtrls.h"
#include "child_run.h"
#include "error_sink.h"
#include "event_delivery.h"
#include "grid_support.h"
#include "grids/detail/GridAccessible.h"

namespace {

constexpr const char* ChildVariable = "EVENT_BOUNDARIES_CHILD";
constexpr int Rows = 5000;

// What fails: the values of records; their count and places; their count and places from the
// count's next slice between events on (the slice itself reads, what it tells the window fails).
enum Reads { Values = 1, Counts = 2, CountsFromTheNextSlice = 4 };

// A query that fails the reads asked of it, with a layer fault or an out-of-memory.
class TFailingQuery : public TQuery {
public:
    using TQuery::TQuery;
    int failing = 0;  // Reads
    bool memory = false;
    mutable int failed = 0;

protected:
    QVariant InternalGetValue(int Index, int FieldNo) const override {
        Fail(Values);
        return TQuery::InternalGetValue(Index, FieldNo);
    }
    void InternalReadAhead(int First, int Count) override {
        Fail(Values);
        TQuery::InternalReadAhead(First, Count);
    }
    int InternalRecordCount() const override {
        Fail(Counts);
        return TQuery::InternalRecordCount();
    }
    int InternalRecordCountUpTo(int Limit) const override {
        Fail(Counts);
        return TQuery::InternalRecordCountUpTo(Limit);
    }
    int InternalLocate(int Index) override {
        Fail(Counts);
        return TQuery::InternalLocate(Index);
    }
    bool InternalCountSlice(int& Index) override {
        if (failing & CountsFromTheNextSlice) failing |= Counts;
        return TQuery::InternalCountSlice(Index);
    }

private:
    void Fail(int Read) const {
        if (!(failing & Read)) return;
        ++failed;
        if (memory) throw std::bad_alloc();
        throw EDatabaseError(QStringLiteral("読み込みの故障"));
    }
};

// A popup list of the form's whose entries are drawn from the query's records, as the program's
// own pick lists are drawn.
class TRecordList : public TCustomListBox {
public:
    TRecordList(TComponent* AOwner, TDataSet* Records) : TCustomListBox(AOwner), FRecords(Records) {
        SetStyle(lbOwnerDrawFixed);
        SetItemHeight(16);
        Hide();  // until it drops down
    }

protected:
    void CreateParams(TCreateParams& Params) override {
        TCustomListBox::CreateParams(Params);
        Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
        TWinControl* form = GetTopLevelForm();
        Params.WndParent = form ? form->Handle() : nullptr;
    }
    void DrawItem(int Index, const QRect& Rect, TOwnerDrawState) override {
        Canvas()->FillRect(Rect);
        Canvas()->TextOut(Rect.left() + 2, Rect.top(),
                          Items()->Strings(Index) + FRecords->Fields(1)->AsString());
    }

private:
    TDataSet* FRecords;
};

// The window: a grid over a table of Rows records, and a list box beside it to take the focus.
struct Window {
    DbFixture db;
    TDatabase database{nullptr};
    TFailingQuery query{nullptr};
    TDataSource source{nullptr};
    TForm* form = new TForm(nullptr);
    TDBGrid* grid = new TDBGrid(form);
    TCustomListBox* list = new TCustomListBox(form);

    Window() {
        // Fewer records than the keys run to: a record found from the end is numbered by
        // estimate, until the count comes there.
        db.Sql(QStringLiteral("create table big (id integer primary key, name text);"
                              "with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < %1) insert into big select i, 'name ' || i from n;"
                              "delete from big where id <= %2;")
                   .arg(Rows)
                   .arg(Rows / 10));
        database.SetDatabaseName(QStringLiteral("DBDEMOS"));
        query.SetDatabaseName(QStringLiteral("DBDEMOS"));
        query.SQL()->Add(QStringLiteral("select id, name from big"));
        query.Open();
        source.SetDataSet(&query);
        form->SetClientWidth(420);
        form->SetClientHeight(205);
        grid->SetParent(form);
        grid->SetWidth(300);
        grid->SetAlign(alLeft);
        grid->SetDataSource(&source);
        list->SetParent(form);
        list->SetBounds(310, 0, 100, 100);
        list->Items()->Add(QStringLiteral("一"));
        form->Show();
    }
    ~Window() { delete form; }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool Ready() {
        form->Handle()->activateWindow();
        if (!QTest::qWaitForWindowActive(form->Handle())) return false;
        grid->SetFocus();
        return QTest::qWaitFor([&] { return grid->Focused(); });
    }
    QWidget* viewport() const {
        return static_cast<QAbstractScrollArea*>(grid->Handle())->viewport();
    }
    // Input as the window system delivers it: queued, handled by the event loop.
    static void Post(QWidget* To, QEvent::Type Type, Qt::Key Key,
                     Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QCoreApplication::postEvent(To, new QKeyEvent(Type, Key, Mods));
    }
    static void PostKey(QWidget* To, Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        Post(To, QEvent::KeyPress, Key, Mods);
        Post(To, QEvent::KeyRelease, Key, Mods);
    }
    // A left click at At, as the window system delivers it.
    static void PostClick(QWidget* To, const QPointF& At) {
        const QPointF global = To->mapToGlobal(At);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QCoreApplication::postEvent(
                To, new QMouseEvent(type, At, global, Qt::LeftButton, held, Qt::NoModifier));
        }
    }
    void PostClickOnCell(int Col, int Row) const {
        PostClick(viewport(), grid->CellRect(Col, Row).center());
    }
    // A click on the vertical scroll bar below its slider: a page down.
    void PostPageDownOnTheBar() const {
        QScrollBar* bar = static_cast<QAbstractScrollArea*>(grid->Handle())->verticalScrollBar();
        PostClick(bar, QPointF(bar->width() / 2.0, bar->height() * 0.75));
    }
};

// A screen reader's questions: the table, its cells' names, its count, the current place.
void AskAsAScreenReader(QWidget* View) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(View);
    for (int i = 0, n = table->childCount(); i < n; ++i)
        if (QAccessibleInterface* cell = table->child(i)) cell->text(QAccessible::Name);
    table->tableInterface()->rowCount();
    table->text(QAccessible::Description);
}

// The child: the window, the reads failing as Handler meets them, what came of it on stdout.
int RunChild(const QString& Handler, bool Memory) {
    Application->Initialize();
    TErrorSink sink(nullptr);
    sink.Install();
    // A screen reader listens (the offscreen platform has no bridge: the layer's listener is
    // one), and asks the cell that each event names.
    detail::SetAccessibilityListener([](QAccessibleEvent* Event) {
        if (QAccessibleInterface* iface = Event->accessibleInterface())
            iface->text(QAccessible::Name);
    });
    Window w;
    if (!w.Ready()) return 2;
    w.query.memory = Memory;
    QWidget* view = w.grid->Handle();
    TRecordList* popup = nullptr;
    if (Handler == "paint") {
        w.query.failing = Values;
        w.viewport()->update();
    } else if (Handler == "accessibility") {
        w.query.failing = Values;
        QTimer::singleShot(0, view, [view] { AskAsAScreenReader(view); });
    } else if (Handler == "timer") {
        // The last record's number is an estimate: the count's slices, between events, find
        // its place and tell the window, whose reads fail from then on.
        w.query.failing = CountsFromTheNextSlice;
        Window::PostKey(view, Qt::Key_End, Qt::ControlModifier);
    } else if (Handler == "deferred call") {
        w.query.failing = Counts;
        w.query.RefreshWhenUsed();
    } else if (Handler == "message box") {
        // A box of the program's is open while the window is painted and its screen reader
        // told of a change.
        QTimer::singleShot(0, view, [&] {
            QTimer::singleShot(0, view, [&] {
                w.query.failing = Values | Counts;
                w.viewport()->update();
                detail::GridAccessibilityChanged(w.grid);
                QTimer::singleShot(100, view, [] {
                    if (QWidget* box = QApplication::activeModalWidget()) box->close();
                });
            });
            Application->ShowException(QStringLiteral("箱"));
        });
    } else if (Handler == "key") {
        w.query.failing = Counts;
        Window::PostKey(view, Qt::Key_Down);
    } else if (Handler == "mouse") {
        w.query.failing = Counts;
        w.PostClickOnCell(1, 4);
    } else if (Handler == "scroll bar") {
        // Counted: the bar's range is the count, which the bar's update after the move reads.
        w.query.RecordCount();
        w.query.failing = Counts;
        w.PostPageDownOnTheBar();
    } else if (Handler == "focus") {
        w.list->SetFocus();
        if (!QTest::qWaitFor([&] { return w.list->Focused(); })) return 3;
        w.query.failing = Values | Counts;
        QTimer::singleShot(0, view, [&] { w.grid->SetFocus(); });
    } else if (Handler == "popup list") {
        popup = new TRecordList(w.form, &w.query);
        popup->SetParent(w.form);
        popup->SetBounds(20, 40, 120, 60);
        for (const char* entry : {"一", "二", "三"}) popup->Items()->Add(QString::fromUtf8(entry));
        w.query.failing = Values;
        popup->Show();
    } else if (Handler == "resize") {
        w.query.failing = Counts;
        // The grid's widget resized by Qt, as a layout does: the grid shows more records.
        QTimer::singleShot(0, view, [view] { view->resize(view->width(), 400); });
    } else {
        return 4;
    }
    const bool shown = QTest::qWaitFor([&] { return !sink.messages.isEmpty(); }, 10000);
    // Whatever else was to meet the failure has met it by now.
    w.viewport()->repaint();
    for (int i = 0; i < 3; ++i) EventsDelivered();
    const int failed = w.query.failed;
    w.query.failing = 0;
    if (popup) popup->Hide();
    std::printf("shown=%d\n", int(shown));
    std::printf("failed=%d\n", int(failed > 0));
    std::printf("messages=%s\n", qPrintable(sink.messages.join(QLatin1Char('|'))));
    // The window goes on: the first record, then the next.
    if (!w.Ready()) return 5;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    std::printf("record=%d\n", w.query.RecNo());
    EventsDelivered();
    std::printf("messages after=%d\n", int(sink.messages.size()));
    return 0;
}

}  // namespace

class TestEventBoundaries : public QObject {
    Q_OBJECT

private slots:
    void aFailingReadInAnyHandlerIsSaidOnceAndTheWindowGoesOn_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<bool>("memory");
        for (const char* handler :
             {"paint", "accessibility", "timer", "deferred call", "message box", "key", "mouse",
              "scroll bar", "focus", "popup list", "resize"}) {
            QTest::addRow("%s, a layer fault", handler) << QString::fromLatin1(handler) << false;
            QTest::addRow("%s, out of memory", handler) << QString::fromLatin1(handler) << true;
        }
    }
    void aFailingReadInAnyHandlerIsSaidOnceAndTheWindowGoesOn() {
        QFETCH(QString, handler);
        QFETCH(bool, memory);
        QStringList lines;
        QVERIFY(RunChildCase(ChildVariable, handler + (memory ? "/memory" : "/fault"), &lines));
        const QString message = memory
                                    ? QStringLiteral("メモリが足りないため、操作を実行できません。")
                                    : QStringLiteral("読み込みの故障");
        QCOMPARE(lines, QStringList({"shown=1", "failed=1", "messages=" + message, "record=2",
                                     "messages after=1"}));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        const QStringList row = qEnvironmentVariable(ChildVariable).split('/');
        return RunChild(row.value(0), row.value(1) == QLatin1String("memory"));
    }
    TestEventBoundaries test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_event_boundaries.moc"
