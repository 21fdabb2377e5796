// What a screen reader is told, read through Qt's accessibility interfaces: the data grid as a
// table (headers, cells, counts, the current cell, the events of a move, the objects it keeps),
// the in-place editor's name, the pick list's state, the form and the panel.
//
// The offscreen platform has no accessibility bridge: the layer's listener stands in for one.
#include <QAccessible>

#include "ExtCtrls.h"
#include "grid_support.h"
#include "grids/detail/GridAccessible.h"

namespace {
constexpr int Rows = 10000;

// An event as the screen reader heard it, read when it was sent.
struct Heard {
    QAccessible::Event Type = QAccessible::InvalidEvent;
    QAccessible::Role Role = QAccessible::NoRole;
    QString Name;
    int Row = -1, Column = -1;
    QAccessible::State Changed;  // a state change's states
};

struct Listener {
    QList<Heard> heard;
    Listener() {
        detail::SetAccessibilityListener([this](QAccessibleEvent* Event) {
            Heard h;
            h.Type = Event->type();
            if (QAccessibleInterface* iface = Event->accessibleInterface()) {
                h.Role = iface->role();
                h.Name = iface->text(QAccessible::Name);
                if (QAccessibleTableCellInterface* cell = iface->tableCellInterface()) {
                    h.Row = cell->rowIndex();
                    h.Column = cell->columnIndex();
                }
            }
            if (Event->type() == QAccessible::StateChanged)
                h.Changed = static_cast<QAccessibleStateChangeEvent*>(Event)->changedStates();
            heard << h;
        });
    }
    ~Listener() { detail::SetAccessibilityListener({}); }
    // The row of the cell the last focus event named, -1 before any.
    int LastFocusRow() const {
        const QList<Heard> focus = Of(QAccessible::Focus);
        return focus.isEmpty() ? -1 : focus.last().Row;
    }
    QList<Heard> Of(QAccessible::Event Type) const {
        QList<Heard> out;
        for (const Heard& h : heard)
            if (h.Type == Type) out << h;
        return out;
    }
};

using Window = GridWindow<TDBGrid>;

QAccessibleInterface* Table(Window& W) {
    return QAccessible::queryAccessibleInterface(W.grid->Handle());
}

// The sample's rows as the grid's query orders them, columns joined by '|'.
QStringList SampleRows(Window& W) {
    return W.db.Sql("select CustNo, Company, State, City from customer order by CustNo");
}

// A shown grid over a table of Rows generated records; Holes, if given, deletes some first.
struct BigWindow : Window {
    bool prepared = false;
    explicit BigWindow(const QString& Holes = QString()) : Window(false) {
        prepared = db.Sql(QStringLiteral("create table big (id integer primary key, name text);"
                                         "with recursive n(i) as (select 1 union all select i + "
                                         "1 from n where i < %1) insert into big select i, "
                                         "'name ' || i from n;")
                              .arg(Rows) +
                          Holes)
                       .isEmpty();
        session.Open("select id, name from big");
        grid->SetDataSource(session.source);
    }
    bool Ready() { return prepared && Window::Ready(); }
};

// A grid whose Company cells are edited with the editor's own pick list.
class PickGrid : public TDBGrid {
public:
    using TDBGrid::TDBGrid;

protected:
    TEditStyle GetEditStyle(int ACol, int ARow) override {
        TField* field = SelectedField();
        if (field && field->FieldName() == QLatin1String("Company")) return esPickList;
        return TDBGrid::GetEditStyle(ACol, ARow);
    }
};
}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Application->Initialize(); }

    // Headers and the first screen's cells are the database's; the children are the title
    // row and the rows shown, each index naming its own child.
    void theGridIsATableOfTheDatabase() {
        Listener listener;
        Window w;
        QVERIFY(w.Ready());
        QAccessibleInterface* table = Table(w);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QAccessibleTableInterface* t = table->tableInterface();
        QVERIFY(t);
        const QStringList rows = SampleRows(w);
        QCOMPARE(t->rowCount(), rows.size());
        QCOMPARE(t->columnCount(), 4);
        const QStringList titles{"CustNo", "Company", "State", "City"};
        const int columns = 5;  // the indicator, then the grid's columns
        QCOMPARE(table->child(0)->role(), QAccessible::Pane);
        for (int c = 0; c < 4; ++c) {
            QAccessibleInterface* header = table->child(1 + c);
            QCOMPARE(header->role(), QAccessible::ColumnHeader);
            QCOMPARE(header->text(QAccessible::Name), titles[c]);
            QCOMPARE(t->cellAt(0, c)->tableCellInterface()->columnHeaderCells().value(0), header);
        }
        const int shown = w.grid->VisibleRowCount();
        QVERIFY(shown > 3);
        QVERIFY(table->childCount() >= (1 + shown) * columns);
        QVERIFY(table->childCount() < (3 + shown) * columns);  // the window, not the table
        for (int r = 0; r < shown; ++r) {
            const QStringList values = rows[r].split('|');
            QAccessibleInterface* rowHeader = table->child((1 + r) * columns);
            QCOMPARE(rowHeader->role(), QAccessible::RowHeader);
            QCOMPARE(rowHeader->text(QAccessible::Name),
                     QString::fromUtf8("60 行中 %1 行目").arg(r + 1));
            for (int c = 0; c < 4; ++c) {
                QAccessibleInterface* cell = t->cellAt(r, c);
                QCOMPARE(cell->role(), QAccessible::Cell);
                QCOMPARE(cell->text(QAccessible::Name), values[c]);
                QCOMPARE(table->child((1 + r) * columns + 1 + c), cell);
                QCOMPARE(cell->tableCellInterface()->rowIndex(), r);
                QCOMPARE(cell->tableCellInterface()->columnIndex(), c);
                QCOMPARE(cell->tableCellInterface()->rowHeaderCells().value(0), rowHeader);
                // Columns beyond the grid's right edge are not on the screen.
                QCOMPARE(bool(cell->state().invisible), w.grid->CellRect(1 + c, 1 + r).isEmpty());
                QCOMPARE(cell->rect().isEmpty(), w.grid->CellRect(1 + c, 1 + r).isEmpty());
                QCOMPARE(bool(cell->state().focused), r == 0 && c == 0);
                QCOMPARE(bool(cell->state().selected), r == 0 && c == 0);
                if (!cell->rect().isEmpty())
                    QCOMPARE(table->childAt(cell->rect().center().x(), cell->rect().center().y()),
                             cell);
            }
        }
        for (int i = 0; i < table->childCount(); ++i)
            QCOMPARE(table->indexOfChild(table->child(i)), i);
        QCOMPARE(table->focusChild(), t->cellAt(0, 0));
        QCOMPARE(table->text(QAccessible::Description), QString::fromUtf8("60 行中 1 行目"));
    }

    // Each move of the current cell, by key, mouse, wheel or scroll bar, sends one focus event
    // naming the new cell, its record and its column.
    void everyMoveAnnouncesTheNewCell() {
        Listener listener;
        BigWindow w;
        QVERIFY(w.Ready());
        // The grid taking the focus names its current cell.
        QTRY_VERIFY(!listener.Of(QAccessible::Focus).isEmpty());
        QCOMPARE(listener.Of(QAccessible::Focus).last().Row, 0);
        const int page = w.grid->VisibleRowCount();
        struct Move {
            const char* What;
            std::function<void()> Do;
            int RecNo, Column;
        };
        const Move moves[] = {
            {"Down", [&] { w.key(Qt::Key_Down); }, 2, 0},
            {"Right", [&] { w.key(Qt::Key_Right); }, 2, 1},
            {"Page Down", [&] { w.key(Qt::Key_PageDown); }, 2 + page, 1},
            {"Ctrl+End", [&] { w.key(Qt::Key_End, Qt::ControlModifier); }, Rows, 1},
            {"Up", [&] { w.key(Qt::Key_Up); }, Rows - 1, 1},
            {"Home", [&] { w.key(Qt::Key_Home); }, Rows - 1, 0},
            {"Tab at the last column",
             [&] {
                 w.key(Qt::Key_End);
                 listener.heard.clear();
                 w.key(Qt::Key_Tab);
             },
             Rows, 0},
            {"Ctrl+Home", [&] { w.key(Qt::Key_Home, Qt::ControlModifier); }, 1, 0},
            {"a click", [&] { w.click(2, 3); }, 3, 1},
            {"the wheel", [&] { w.wheel(-120); }, 4, 1},
            {"the scroll bar", [&] { w.vbar()->triggerAction(QAbstractSlider::SliderPageStepAdd); },
             4 + page, 1},
        };
        for (const Move& m : moves) {
            listener.heard.clear();
            m.Do();
            QTRY_VERIFY2(!listener.Of(QAccessible::Focus).isEmpty(), m.What);
            QCoreApplication::processEvents();  // a second event, were there one, comes now
            const QList<Heard> focus = listener.Of(QAccessible::Focus);
            QVERIFY2(focus.size() == 1, m.What);
            QCOMPARE(w.query()->RecNo(), m.RecNo);
            QCOMPARE(focus[0].Role, QAccessible::Cell);
            QCOMPARE(focus[0].Row, m.RecNo - 1);
            QCOMPARE(focus[0].Column, m.Column);
            QCOMPARE(focus[0].Name, w.grid->SelectedField()->DisplayText());
        }
        // A key that moves nothing says nothing.
        listener.heard.clear();
        w.key(Qt::Key_Home);
        QTRY_VERIFY(!listener.Of(QAccessible::Focus).isEmpty());
        listener.heard.clear();
        w.key(Qt::Key_Left);
        QCoreApplication::processEvents();
        QVERIFY(listener.Of(QAccessible::Focus).isEmpty());
    }

    // Cells are objects only while they are shown: those of records scrolled away are let go
    // (the one announced last a little later), and cells asked for far from the screen are
    // kept a few at a time.
    void cellsAreLetGoAsTheGridScrolls() {
        Listener listener;
        BigWindow w;
        QVERIFY(w.Ready());
        QAccessibleTableInterface* t = Table(w)->tableInterface();
        QCOMPARE(t->rowCount(), Rows);
        const QAccessible::Id first = QAccessible::uniqueId(t->cellAt(1, 1));
        w.key(Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(listener.Of(QAccessible::Focus).size(), 1);
        w.key(Qt::Key_Up);
        QTRY_COMPARE(listener.Of(QAccessible::Focus).size(), 2);
        QVERIFY(!QAccessible::accessibleInterface(first));
        QAccessibleInterface* shown = t->cellAt(Rows - 2, 1);
        const QAccessible::Id shownId = QAccessible::uniqueId(shown);
        QCOMPARE(shown->text(QAccessible::Name), QString("name %1").arg(Rows - 1));

        // Far cells: no text (nothing is read for them), and no more than a few kept.
        QList<QAccessible::Id> far;
        for (int r = 0; r < 1000; ++r) {
            QAccessibleInterface* cell = t->cellAt(r, 0);
            QVERIFY(cell->text(QAccessible::Name).isEmpty());
            QVERIFY(cell->state().invisible);
            far << QAccessible::uniqueId(cell);
        }
        QVERIFY(!QAccessible::accessibleInterface(far.first()));
        QVERIFY(QAccessible::accessibleInterface(far.last()));
        QCOMPARE(QAccessible::accessibleInterface(shownId), shown);
        // Questions Qt's bridge asks without looking first have answers far away too.
        QVERIFY(t->cellAt(-1, 0)->tableCellInterface()->rowHeaderCells().size() == 1);
    }

    // Where am I: the current record's place, and the count once it is known. Ctrl+End places
    // the last record by estimate, or exactly in a table small enough; the count, taken
    // between events where it is needed, makes it exact. A record the count moves to another
    // row is announced again there.
    void theRecordsPlaceIsReadable_data() {
        QTest::addColumn<QString>("holes");
        QTest::addColumn<int>("count");
        QTest::newRow("ids without holes") << QString() << Rows;
        QTest::newRow("one id in three gone")
            << "delete from big where id % 3 = 0" << Rows - Rows / 3;
        QTest::newRow("a thousand") << "delete from big where id > 1000" << 1000;
    }
    void theRecordsPlaceIsReadable() {
        QFETCH(QString, holes);
        QFETCH(int, count);
        Listener listener;
        BigWindow w(holes);
        QVERIFY(w.Ready());
        QCOMPARE(w.db.Sql("select count(*) from big"), QStringList{QString::number(count)});
        QAccessibleInterface* table = Table(w);
        if (!w.query()->RecordCountKnown())
            QCOMPARE(table->text(QAccessible::Description), QString::fromUtf8("1 行目"));
        w.key(Qt::Key_End, Qt::ControlModifier);
        const QLocale japanese(QLocale::Japanese);
        if (!w.query()->RecNoKnown())
            QCOMPARE(table->text(QAccessible::Description),
                     QString::fromUtf8("約 %1 行目").arg(japanese.toString(w.query()->RecNo())));
        const QString place = QString::fromUtf8("%1 行中 %1 行目").arg(japanese.toString(count));
        QTRY_COMPARE(table->text(QAccessible::Description), place);
        QVERIFY(w.query()->RecNoKnown());
        QVERIFY(!listener.Of(QAccessible::DescriptionChanged).isEmpty());
        QAccessibleInterface* current = table->focusChild();
        QCOMPARE(current->tableCellInterface()->rowIndex(), count - 1);
        QCOMPARE(current->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name),
                 place);
        QTRY_COMPARE(listener.LastFocusRow(), count - 1);
    }

    void cellsOfAReadOnlyGridAreNotEditable_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("gridEditing");
        QTest::addColumn<bool>("editable");
        QTest::newRow("a live query") << "select CustNo, Company from customer" << true << true;
        QTest::newRow("a view") << "select * from custview" << true << false;
        QTest::newRow("a grid without editing")
            << "select CustNo, Company from customer" << false << false;
    }
    void cellsOfAReadOnlyGridAreNotEditable() {
        QFETCH(QString, sql);
        QFETCH(bool, gridEditing);
        QFETCH(bool, editable);
        Listener listener;
        Window w(false);
        QCOMPARE(w.db.Sql("create view custview as select CustNo, Company from customer"),
                 QStringList());
        w.session.Open(sql);
        w.grid->SetDataSource(w.session.source);
        if (!gridEditing) w.grid->SetOptions(w.grid->Options() & ~dgEditing);
        QVERIFY(w.Ready());
        const QAccessible::State state = Table(w)->tableInterface()->cellAt(0, 1)->state();
        QCOMPARE(bool(state.editable), editable);
        QCOMPARE(bool(state.readOnly), !editable);
    }

    // The editor is named after its column and record; leaving it announces the cell again.
    void theEditorIsNamedAfterItsCell() {
        Listener listener;
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Right);
        w.key(Qt::Key_F2);
        QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
        QCOMPARE(w.grid->InplaceEditor()->Handle()->accessibleName(),
                 QString::fromUtf8("Company、3 行目"));
        w.key(Qt::Key_Down);
        QTRY_VERIFY(w.grid->Focused());
        listener.heard.clear();
        w.key(Qt::Key_Right);
        w.key(Qt::Key_F2);
        QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
        QCOMPARE(w.grid->InplaceEditor()->Handle()->accessibleName(),
                 QString::fromUtf8("State、4 行目"));
        w.key(Qt::Key_Escape);
        QTRY_VERIFY(w.grid->Focused());
        QTRY_VERIFY(!listener.Of(QAccessible::Focus).isEmpty());
        QCOMPARE(listener.Of(QAccessible::Focus).last().Row, 3);
        QCOMPARE(listener.Of(QAccessible::Focus).last().Column, 2);
    }

    // A cell edited with a pick list is expandable, expanded while its list is open; opening
    // and closing the list are announced as changes of that state.
    void thePickListsCellIsExpandedWhileItIsOpen() {
        Listener listener;
        GridWindow<PickGrid> w;
        QVERIFY(w.Ready());
        QAccessibleTableInterface* t =
            QAccessible::queryAccessibleInterface(w.grid->Handle())->tableInterface();
        QVERIFY(!t->cellAt(0, 0)->state().expandable);
        w.key(Qt::Key_Right);
        QAccessibleInterface* cell = t->cellAt(0, 1);
        QVERIFY(cell->state().expandable);
        QVERIFY(!cell->state().expanded);
        w.key(Qt::Key_F2);
        auto* editor = qobject_cast<TInplaceEditList*>(w.grid->InplaceEditor());
        QVERIFY(editor);
        editor->PickList()->Add("Alpha");
        editor->PickList()->Add("Beta");
        listener.heard.clear();
        w.key(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(editor->ListVisible());
        QTRY_COMPARE(listener.Of(QAccessible::StateChanged).size(), 1);
        QVERIFY(listener.Of(QAccessible::StateChanged)[0].Changed.expanded);
        QCOMPARE(listener.Of(QAccessible::StateChanged)[0].Column, 1);
        QVERIFY(t->cellAt(0, 1)->state().expanded);
        w.key(Qt::Key_Escape);
        QTRY_VERIFY(!editor->ListVisible());
        QTRY_COMPARE(listener.Of(QAccessible::StateChanged).size(), 2);
        QVERIFY(!t->cellAt(0, 1)->state().expanded);
    }

    // The form is a frame named by its caption, the panel a panel.
    void theFormIsAFrameAndThePanelAPanel() {
        TForm form(nullptr);
        form.SetCaption("Customers");
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetCaption("Tools");
        form.Show();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.Handle());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QString("Customers"));
        QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(panel->Handle());
        QCOMPARE(pane->role(), QAccessible::Pane);
        QCOMPARE(pane->text(QAccessible::Name), QString("Tools"));
        QCOMPARE(pane->parent(), window);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
