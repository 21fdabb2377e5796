/*
 * Presents a data grid to screen readers as a table whose cells, headers and corner are small
 * objects made on request. GridFactory gives a grid's view its GridAccessible; questions about a
 * place in the table lead to PartInterface, which finds or registers the object for a GridPart,
 * and that object passes its own questions back to the table. Parts name records by their index in
 * the dataset, while the grid and its data link count rows from the window's first record, so
 * WindowFirst is added or taken away at each crossing. Changes travel the other way: SyncLater
 * gathers them into one later Sync, which prunes stale parts and then sends the events.
 */
#include "grids/detail/GridAccessible.h"

#include <QApplication>
#include <QLocale>
#include <utility>

#include "DBGrids.h"
#include "LayerText.h"
#include "db/detail/Waiting.h"
#include "grids/detail/GridDataLink.h"
#include "grids/detail/GridView.h"

namespace detail {

// Kind, record and column all enter the hash, since a row header and the cells beside it share a
// record and differ only in the other two.
size_t qHash(const GridPart& Part, size_t Seed) {
    return ::qHashMulti(Seed, int(Part.What), Part.Record, Part.Column);
}

namespace {

// A static inside the function is built at the first call, so the listener can be set or asked
// from other static initialisers, whatever their order.
std::function<void(QAccessibleEvent*)>& Listener() {
    static std::function<void(QAccessibleEvent*)> listener;
    return listener;
}

// A listener that is set takes the event instead of Qt, not as well as Qt. Sync builds its events
// on the stack, so a listener must not keep the pointer after it returns.
void Send(QAccessibleEvent* Event) {
    if (Listener())
        Listener()(Event);
    else
        QAccessible::updateAccessibility(Event);
}

// A screen reader's question that reads the dataset (its records, their count, a cell) and meets
// a fault (a damaged file, no memory left) has no answer; the fault is kept for between events
// rather than thrown back into Qt's accessibility bridge.
template <typename T, typename F>
T Answer(F&& Ask) {
    // Value-initialised, so that when Ask throws before the assignment the caller gets 0, an empty
    // string or the like rather than an indeterminate value.
    T answer{};
    Contained([&] { answer = Ask(); });
    return answer;
}

// Parts asked for outside the data link's window (a screen reader's table navigation) kept at
// a time; the oldest goes first.
constexpr size_t OffWindowParts = 16;

// A cell, a header cell or the corner: an object of its own, registered with Qt's accessibility
// cache and deleted through it by the table.
class GridPartAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The table is held by a plain pointer. It outlives its parts because its destructor deletes
    // those still listed in FParts.
    GridPartAccessible(GridAccessible* Table, GridPart Part) : FTable(Table), FPart(Part) {}

    const GridAccessible* Table() const { return FTable; }
    const GridPart& Part() const { return FPart; }

    // With no QObject of its own, a part is valid just as long as the table still has a grid that
    // is not being destroyed. The answers below that need the grid test this first.
    bool isValid() const override { return FTable->Grid() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FTable->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return FTable; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text T) const override {
        return T == QAccessible::Name && isValid() ? FTable->PartText(FPart) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? FTable->PartRect(FPart) : QRect(); }
    QAccessible::Role role() const override {
        switch (FPart.What) {
            case GridPart::ColumnHeader:
                return QAccessible::ColumnHeader;
            case GridPart::RowHeader:
                return QAccessible::RowHeader;
            case GridPart::Corner:
                return QAccessible::Pane;
            case GridPart::Cell:
                break;
        }
        return QAccessible::Cell;
    }
    QAccessible::State state() const override {
        return isValid() ? FTable->PartState(FPart) : QAccessible::State();
    }
    // Headers and the corner share this class but must not pass for data cells, so the cell
    // interface is given to the Cell kind alone. The cast matters: the pointer goes out as void*,
    // and the second base lies at another address than the object itself.
    void* interface_cast(QAccessible::InterfaceType T) override {
        if (T == QAccessible::TableCellInterface && FPart.What == GridPart::Cell)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    // The header's key has record -1, so the cells of one column all get the same header object
    // from PartInterface.
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        if (!isValid() || !FTable->TitlesShown()) return {};
        return {FTable->PartInterface({GridPart::ColumnHeader, -1, FPart.Column})};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        if (!isValid() || !FTable->IndicatorShown()) return {};
        return {FTable->PartInterface({GridPart::RowHeader, FPart.Record, -1})};
    }
    int columnIndex() const override { return FPart.Column; }
    // The record's index in the whole dataset, as cellAt takes it, and not its row in the window.
    // With a window starting at record 100, its fourth row answers 103.
    int rowIndex() const override { return FPart.Record; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return FTable; }

private:
    GridAccessible* FTable;
    GridPart FPart;
};

// The data grid that a widget belongs to: the grid's own, its editor's, a popup of its own.
TCustomDBGrid* GridOf(QWidget* Widget) {
    // The first widget on the way up that has a control decides. From there the walk follows
    // control parents, and if they lead to no data grid the widgets further up are not tried.
    for (QWidget* w = Widget; w; w = w->parentWidget()) {
        TControl* control = TWinControl::FindControl(w);
        if (!control) continue;
        for (; control; control = control->Parent())
            if (auto* grid = qobject_cast<TCustomDBGrid*>(control)) return grid;
        return nullptr;
    }
    return nullptr;
}

// Does nothing unless somebody listens, so that an ordinary run does not build accessible objects.
// The handle is looked at only after it is known to exist and the grid is not going away.
void SyncGridLater(TCustomGrid* Grid, bool FocusArrived) {
    if (!AccessibilityListening() || !Grid || !Grid->HandleAllocated() || Grid->IsDestroying())
        return;
    if (GridAccessible* table = GridAccessible::Of(Grid->Handle())) table->SyncLater(FocusArrived);
}

// Qt calls the factory for objects of every kind; nullptr means "not mine" and leaves the object
// to other factories. A view whose grid is not a data grid is refused too. Qt's cache takes
// ownership of the object returned.
QAccessibleInterface* GridFactory(const QString&, QObject* Object) {
    if (!Object || !Object->isWidgetType()) return nullptr;
    auto* view = dynamic_cast<GridView*>(Object);
    if (!view || !qobject_cast<TCustomDBGrid*>(view->Grid())) return nullptr;
    return new GridAccessible(view);
}

}  // namespace

void InstallGridAccessibility() {
    // The initialiser of a local static runs once, so repeated calls do not install a second
    // factory or connection. The application object must exist by the first call: qApp is the
    // sender of the signal, and the connection is not tried again.
    static const bool installed = [] {
        QAccessible::installFactory(GridFactory);
        // The focus going to the grid, to its editor or to a list of its own, or coming back:
        // the current cell is announced again, and whether the list is open.
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* Old, QWidget* Now) {
            if (!AccessibilityListening()) return;
            TCustomDBGrid* before = GridOf(Old);
            TCustomDBGrid* after = GridOf(Now);
            // Only focus landing on the grid's own widget counts as arriving, which makes Sync
            // announce the cell even if it has not changed. Focus going to the editor or a list
            // asks for a plain sync.
            if (after) SyncGridLater(after, after->HandleAllocated() && Now == after->Handle());
            // The grid left behind is synced as well, so that it forgets its announced cell. When
            // focus moves within one grid the call above is enough.
            if (before && before != after) SyncGridLater(before, false);
        });
        return true;
    }();
    Q_UNUSED(installed);
}

void SetAccessibilityListener(std::function<void(QAccessibleEvent*)> Listener) {
    // Qualified because the parameter has the same name and hides the function. An empty function
    // gives delivery back to Qt.
    detail::Listener() = std::move(Listener);
}

// A listener counts as listening even while Qt's accessibility is inactive.
bool AccessibilityListening() { return Listener() || QAccessible::isActive(); }

void GridAccessibilityChanged(TCustomGrid* Grid) { SyncGridLater(Grid, false); }

// Names the editor after its column and record: title "Price" at record 1234 gives "Price, row
// 1,234". The result is empty without an active dataset, a selected column or a positive record
// number.
QString InplaceEditorName(TCustomGrid* Grid) {
    auto* grid = qobject_cast<TCustomDBGrid*>(Grid);
    TDataSet* ds = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    TColumn* column = nullptr;
    if (grid && grid->SelectedIndex() >= 0 && grid->SelectedIndex() < grid->FieldCount())
        column = grid->Columns(grid->SelectedIndex());
    if (!ds || !ds->Active() || !column || ds->RecNo() <= 0) return QString();
    // Both values go into one arg call, which fills the places in a single pass, so a title that
    // itself contains "%2" is left as it is.
    return LAYER_TEXT("%1, row %2")
        .arg(column->Title(), QLocale(QLocale::Japanese, QLocale::Japan).toString(ds->RecNo()));
}

// ---- the table -------------------------------------------------------------------------------

GridAccessible::GridAccessible(GridView* View) : QAccessibleWidget(View, QAccessible::Table) {}

// The parts belong to Qt's cache, not to this map, so they must be deleted by id; left there, they
// would point to a table that is gone.
GridAccessible::~GridAccessible() {
    for (const QAccessible::Id id : std::as_const(FParts))
        QAccessible::deleteAccessibleInterface(id);
}

// The query creates the table through the factory when the view has none yet. The cast gives
// nullptr for a widget that has another kind of interface.
GridAccessible* GridAccessible::Of(QWidget* View) {
    return dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(View));
}

GridView* GridAccessible::View() const { return static_cast<GridView*>(widget()); }

// The gate for questions about the grid: nullptr once the view is gone or while the grid is being
// destroyed. Callers test it anew each time and do not keep the result.
TCustomDBGrid* GridAccessible::Grid() const {
    GridView* view = View();
    if (!view) return nullptr;
    auto* grid = qobject_cast<TCustomDBGrid*>(view->Grid());
    return grid && !grid->IsDestroying() ? grid : nullptr;
}

bool GridAccessible::TitlesShown() const {
    TCustomDBGrid* grid = Grid();
    return grid && grid->FixedRows() > 0;
}

bool GridAccessible::IndicatorShown() const {
    TCustomDBGrid* grid = Grid();
    return grid && grid->FixedCols() > 0;
}

int GridAccessible::WindowFirst() const {
    TCustomDBGrid* grid = Grid();
    return grid ? grid->FDataLink->FirstIndex() : 0;
}

// No active dataset, or a fault while counting, gives 0. InWindow then refuses every record, so no
// cell or row header is live.
int GridAccessible::WindowCount() const {
    TCustomDBGrid* grid = Grid();
    if (!grid || !grid->ActiveDataSet()) return 0;
    return Answer<int>([&] { return grid->FDataLink->RecordCount(); });
}

bool GridAccessible::InWindow(int Record) const {
    return Record >= WindowFirst() && Record < WindowFirst() + WindowCount();
}

TField* GridAccessible::ColumnField(int Column) const {
    TCustomDBGrid* grid = Grid();
    if (!grid || Column < 0 || Column >= columnCount()) return nullptr;
    return grid->Columns(Column)->Field();
}

// Whether the part belongs to the table as it stands, not whether it can be seen: a cell in a
// column scrolled out of view is live, but its rectangle is empty. Only the coordinates that
// matter to a kind are checked, since headers carry -1 in the other one.
bool GridAccessible::Live(const GridPart& Part) const {
    const bool column = Part.Column >= 0 && Part.Column < columnCount();
    switch (Part.What) {
        case GridPart::Cell:
            return column && InWindow(Part.Record);
        case GridPart::RowHeader:
            return IndicatorShown() && InWindow(Part.Record);
        case GridPart::ColumnHeader:
            return TitlesShown() && column;
        case GridPart::Corner:
            return TitlesShown() && IndicatorShown();
    }
    return false;
}

// Callers recognise "no current cell" by a negative Record. ActiveRecord counts from the window's
// first record: with the window at 100 and active row 3, the record is 103.
GridPart GridAccessible::Current() const {
    TCustomDBGrid* grid = Grid();
    if (!grid || WindowCount() == 0 || grid->SelectedIndex() < 0 ||
        grid->SelectedIndex() >= columnCount())
        return GridPart();
    return {GridPart::Cell, WindowFirst() + grid->FDataLink->ActiveRecord(), grid->SelectedIndex()};
}

// A list of the grid's own is open: its editor's pick list, or a popup window among its
// controls (a program's own list, shown beneath the cell).
bool GridAccessible::ListOpen() const {
    TCustomDBGrid* grid = Grid();
    if (!grid) return false;
    TInplaceEdit* editor = grid->InplaceEditor();
    if (auto* list = qobject_cast<TInplaceEditList*>(editor); list && list->ListVisible())
        return true;
    for (int i = 0; i < grid->ControlCount(); ++i) {
        auto* control = qobject_cast<TWinControl*>(grid->Controls(i));
        // The editor was asked about its list above. A control without a handle has no window that
        // could be open.
        if (!control || control == editor || !control->HandleAllocated()) continue;
        QWidget* w = control->Handle();
        if (w->windowType() == Qt::Popup && w->isVisible()) return true;
    }
    return false;
}

// Formatting the place asks the dataset and may fail; the empty string then stands for "no place",
// as it does for a negative record.
QString GridAccessible::RecordPlace(int Record) const {
    return Answer<QString>([&] { return AskRecordPlace(Record); });
}

QString GridAccessible::AskRecordPlace(int Record) const {
    TCustomDBGrid* grid = Grid();
    TDataSet* ds = grid ? grid->ActiveDataSet() : nullptr;
    if (!ds || Record < 0) return QString();
    // The layer speaks Japanese: its numbers are grouped as Japanese text has them.
    const QLocale locale(QLocale::Japanese, QLocale::Japan);
    // Records count from 0 and are spoken from 1, so record 1233 is "1,234".
    const QString number = locale.toString(Record + 1);
    if (!ds->RecNoKnown()) return LAYER_TEXT("about row %1").arg(number);
    // The count once the dataset knows it. A table whose records were placed exactly needs no
    // count and is not counted; its last record, when current, tells the count all the same.
    int count = -1;
    // At the end while browsing, the current record is the last one, so its number is the count,
    // and it serves the window's other rows too: with the cursor on record 50, record index 47
    // reads "row 48 of 50". A count left at -1, or one of 0, falls through to the form without a
    // total.
    if (ds->RecordCountKnown())
        count = grid->KnownRecordCount();
    else if (ds->Eof() && ds->State() == dsBrowse)
        count = ds->RecNo();
    if (count > 0) return LAYER_TEXT("row %1 of %2").arg(number, locale.toString(count));
    return LAYER_TEXT("row %1").arg(number);
}

// ---- the parts -------------------------------------------------------------------------------

QAccessibleInterface* GridAccessible::PartInterface(const GridPart& Part) const {
    // The same part gives the same object for as long as it is registered, so a reader can compare
    // and keep it. The map holds ids, not pointers: an id that Qt no longer knows is dropped here
    // and the object made afresh.
    if (auto it = FParts.constFind(Part); it != FParts.constEnd()) {
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(it.value()))
            return iface;
        FParts.remove(Part);
    }
    auto* iface = new GridPartAccessible(const_cast<GridAccessible*>(this), Part);
    // Registering hands the object over to Qt's cache, so from here on it must be released with
    // deleteAccessibleInterface and never with delete.
    FParts.insert(Part, QAccessible::registerAccessibleInterface(iface));
    if (!Live(Part)) {
        FOffWindow.push_back(Part);
        // The seventeenth off-window part pushes out the first, so a long walk through the table
        // does not pile up objects until the next Sync.
        while (FOffWindow.size() > OffWindowParts) {
            const GridPart oldest = FOffWindow.front();
            FOffWindow.pop_front();
            // A part that has come into the window since it was queued leaves the queue but keeps
            // its object; from then on Prune decides about it.
            if (auto it = FParts.find(oldest); it != FParts.end() && !Live(oldest)) {
                QAccessible::deleteAccessibleInterface(it.value());
                FParts.erase(it);
            }
        }
    }
    return iface;
}

QString GridAccessible::PartText(const GridPart& Part) const {
    TCustomDBGrid* grid = Grid();
    if (!grid) return QString();
    switch (Part.What) {
        case GridPart::Cell: {
            // CellText takes a row of the window, so a record outside the window has no row to
            // read.
            if (!InWindow(Part.Record)) return QString();
            // A cell that cannot be read has no name; the grid says why, once, as its paint does.
            QString error;
            const QString text = Answer<QString>(
                [&] { return grid->CellText(Part.Column, Part.Record - WindowFirst(), &error); });
            if (!error.isEmpty()) grid->ReadFailed(error);
            return text;
        }
        case GridPart::ColumnHeader:
            return columnDescription(Part.Column);
        case GridPart::RowHeader:
            return RecordPlace(Part.Record);
        case GridPart::Corner:
            break;
    }
    return QString();
}

// Turns dataset coordinates into grid coordinates, then into screen pixels. With one title row, an
// indicator column and the window at record 100, the cell at record 103, column 2 is grid row 4,
// grid column 3. Row headers and the corner use grid column 0, column headers and the corner grid
// row 0.
QRect GridAccessible::PartRect(const GridPart& Part) const {
    TCustomDBGrid* grid = Grid();
    if (!grid || !Live(Part)) return QRect();
    const int col = Part.What == GridPart::Cell || Part.What == GridPart::ColumnHeader
                        ? grid->FixedCols() + Part.Column
                        : 0;
    const int row = Part.What == GridPart::Cell || Part.What == GridPart::RowHeader
                        ? grid->FixedRows() + Part.Record - WindowFirst()
                        : 0;
    const QRect r = grid->CellRect(col, row);
    // Only the corner point needs mapping to the screen; the size stays the same. An empty
    // rectangle is passed on as a null one, which PartState reads as invisible.
    return r.isEmpty() ? QRect() : QRect(grid->ClientToScreen(r.topLeft()), r.size());
}

QAccessible::State GridAccessible::PartState(const GridPart& Part) const {
    QAccessible::State s;
    if (PartRect(Part).isEmpty()) s.invisible = true;
    TCustomDBGrid* grid = Grid();
    if (Part.What != GridPart::Cell || !grid) return s;
    s.focusable = true;
    s.selectable = true;
    const bool current = Part == Current();
    if (current) s.focused = s.selected = true;
    if (grid->FieldEditable(ColumnField(Part.Column)))
        s.editable = true;
    else
        s.readOnly = true;
    // The edit style is asked for the grid's current cell, so the test for current must come
    // first; the editor and its list belong to that cell alone.
    if (current && s.editable && grid->GetEditStyle(grid->Col(), grid->Row()) == esPickList) {
        s.expandable = true;
        s.expanded = ListOpen();
    }
    return s;
}

// The inverse of child, and the two must change together. With titles, an indicator and 5 columns
// a row has 6 children; with the window at 100, the cell at record 103, column 2 is in row 1 + 3 =
// 4, so its index is 4 * 6 + 1 + 2 = 27. child(27) finds row 4 and column 2 again and, less the
// title row, record 103.
int GridAccessible::PartIndex(const GridPart& Part) const {
    if (!Live(Part)) return -1;
    const int titles = TitlesShown() ? 1 : 0;
    const int indicator = IndicatorShown() ? 1 : 0;
    const int columns = columnCount() + indicator;
    // Meaningful only for cells and row headers; the other two kinds have no record and do not use
    // it.
    const int row = titles + Part.Record - WindowFirst();
    switch (Part.What) {
        case GridPart::Corner:
            return 0;
        case GridPart::ColumnHeader:
            return indicator + Part.Column;
        case GridPart::RowHeader:
            return row * columns;
        case GridPart::Cell:
            return row * columns + indicator + Part.Column;
    }
    return -1;
}

// ---- QAccessibleInterface ---------------------------------------------------------------------

// The children are the title row and the rows of the data link's window, each row beginning
// with its indicator cell when the indicator is shown.
int GridAccessible::childCount() const {
    // Without columns there are no children at all, not even the indicator cells.
    if (columnCount() == 0) return 0;
    return ((TitlesShown() ? 1 : 0) + WindowCount()) * (columnCount() + (IndicatorShown() ? 1 : 0));
}

QAccessibleInterface* GridAccessible::child(int Index) const {
    // This check also guards the division below: an index gets past it only when there is at least
    // one column.
    if (Index < 0 || Index >= childCount()) return nullptr;
    const int indicator = IndicatorShown() ? 1 : 0;
    const int columns = columnCount() + indicator;
    int row = Index / columns;
    // Becomes -1 for the first child of a row when the indicator is shown, which selects the
    // corner or the row header.
    const int col = Index % columns - indicator;
    if (TitlesShown()) {
        if (row == 0)
            return PartInterface(col < 0 ? GridPart{GridPart::Corner, -1, -1}
                                         : GridPart{GridPart::ColumnHeader, -1, col});
        --row;
    }
    const int record = WindowFirst() + row;
    return PartInterface(col < 0 ? GridPart{GridPart::RowHeader, record, -1}
                                 : GridPart{GridPart::Cell, record, col});
}

// A null child, a foreign interface or a part of another grid's table gives -1. The index counts
// from the window's start, so the same cell has another index after the window moves.
int GridAccessible::indexOfChild(const QAccessibleInterface* Child) const {
    auto* part = dynamic_cast<const GridPartAccessible*>(Child);
    return part && part->Table() == this ? PartIndex(part->Part()) : -1;
}

QAccessibleInterface* GridAccessible::childAt(int X, int Y) const {
    TCustomDBGrid* grid = Grid();
    if (!grid) return nullptr;
    const QPoint p = grid->ScreenToClient(QPoint(X, Y));
    const TGridCoord cell = grid->MouseCoord(p.x(), p.y());
    if (cell.X < 0 || cell.Y < 0) return nullptr;
    const int col = cell.X - grid->FixedCols();
    if (cell.Y < grid->FixedRows())
        return PartInterface(col < 0 ? GridPart{GridPart::Corner, -1, -1}
                                     : GridPart{GridPart::ColumnHeader, -1, col});
    const int row = cell.Y - grid->FixedRows();
    // The grid can have a row under the point that holds no record.
    if (row >= WindowCount()) return nullptr;
    const int record = WindowFirst() + row;
    return PartInterface(col < 0 ? GridPart{GridPart::RowHeader, record, -1}
                                 : GridPart{GridPart::Cell, record, col});
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const GridPart current = Current();
    return current.Record >= 0 ? PartInterface(current) : nullptr;
}

QString GridAccessible::text(QAccessible::Text T) const {
    // With no current cell the record is negative and the description empty. Sync compares this
    // text to learn whether the place has changed.
    if (T == QAccessible::Description) return RecordPlace(Current().Record);
    return QAccessibleWidget::text(T);
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType T) {
    if (T == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(T);
}

// ---- QAccessibleTableInterface ----------------------------------------------------------------

// Every cell is at hand, so that a screen reader's question about one always has an answer
// (Qt's bridge asks a cell for its headers without looking); one outside the window is empty.
QAccessibleInterface* GridAccessible::cellAt(int Row, int Column) const {
    // Row is a record of the whole dataset and neither argument is checked against a range. A part
    // that is not live is queued in FOffWindow, so the pointer may be deleted after further such
    // questions.
    return Grid() ? PartInterface({GridPart::Cell, Row, Column}) : nullptr;
}

int GridAccessible::selectedCellCount() const { return Current().Record >= 0 ? 1 : 0; }

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    if (QAccessibleInterface* current = focusChild()) return {current};
    return {};
}

QString GridAccessible::columnDescription(int Column) const {
    TCustomDBGrid* grid = Grid();
    if (!grid || Column < 0 || Column >= columnCount()) return QString();
    return grid->Columns(Column)->Title();
}

QString GridAccessible::rowDescription(int Row) const {
    // Only the upper bound is tested here; a negative row gets its empty text from AskRecordPlace.
    return Row < rowCount() ? RecordPlace(Row) : QString();
}

int GridAccessible::columnCount() const {
    TCustomDBGrid* grid = Grid();
    // Zero while no dataset is active, which empties the table as a whole: no children, no live
    // cells, no column descriptions.
    return grid && grid->ActiveDataSet() ? grid->FieldCount() : 0;
}

// Counts the dataset's records and not the window's rows, so it need not agree with childCount,
// which covers the window alone.
int GridAccessible::rowCount() const {
    TCustomDBGrid* grid = Grid();
    return grid ? Answer<int>([&] { return grid->KnownRecordCount(); }) : 0;
}

// ---- keeping up with the grid ---------------------------------------------------------------

void GridAccessible::SyncLater(bool FocusArrived) {
    // Noted before the early return, so that focus arriving while a sync already waits is not
    // lost. Calls with false, true and false in one go end in a single Sync that knows of the
    // arrival.
    FFocusArrived = FFocusArrived || FocusArrived;
    if (FSyncPending) return;
    FSyncPending = true;
    GridView* view = View();
    Later(view, [view] {
        // The table is looked up again when the call runs instead of being captured, because Qt's
        // cache may have deleted this one in the meantime.
        if (GridAccessible* table = Of(view)) table->Sync();
    });
}

// The cell announced last stays until the next time: the focus event that names its successor
// also tells that it lost the focus, and a screen reader may still ask it.
void GridAccessible::Prune() {
    for (auto it = FParts.begin(); it != FParts.end();) {
        if (Live(it.key()) || it.key() == FAnnounced) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        // erase returns the next entry, so the iterator moves forward by itself only for parts
        // that are kept.
        it = FParts.erase(it);
    }
    // The parts the queue watched are deleted by now, except perhaps the one announced last; a
    // later Prune removes that one once another has taken its place.
    FOffWindow.clear();
}

void GridAccessible::Sync() {
    // Cleared before any work, so that a change arising while the events are sent schedules a new
    // sync instead of being swallowed.
    FSyncPending = false;
    const bool arrived = std::exchange(FFocusArrived, false);
    if (!Grid()) return;
    // Must run while FAnnounced still names the previous cell, as that is the one it spares.
    Prune();
    const GridPart current = Current();
    const bool focused = View()->hasFocus();
    // A cell is announced when it differs from the last one, or again when focus has just come
    // back to the grid. Focus in the editor does not count, as the view itself must have it.
    if (focused && current.Record >= 0 && (arrived || !(current == FAnnounced))) {
        QAccessibleEvent event(PartInterface(current), QAccessible::Focus);
        Send(&event);
    }
    // Forgotten while the view lacks the focus, so that the same cell counts as new when the focus
    // returns.
    FAnnounced = focused ? current : GridPart();
    const bool expanded = ListOpen();
    if (expanded != FExpandedAnnounced && current.Record >= 0) {
        QAccessible::State changed;
        // Marks which state has changed, not its new value, so it is true for closing as well; the
        // new value comes from PartState.
        changed.expanded = true;
        QAccessibleStateChangeEvent event(PartInterface(current), changed);
        Send(&event);
    }
    // Remembered even when there was no current cell to send the event for, so the change is not
    // reported late for another cell.
    FExpandedAnnounced = expanded;
    // Comparing the texts keeps a move along one row silent, while a new record, or a total that
    // has become known, is reported. This does not depend on the focus.
    if (const QString place = text(QAccessible::Description); place != FPlaceAnnounced) {
        FPlaceAnnounced = place;
        QAccessibleEvent event(View(), QAccessible::DescriptionChanged);
        Send(&event);
    }
}

}  // namespace detail
