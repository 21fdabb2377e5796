#pragma once
// The data grid as a screen reader sees it: a table through Qt's accessibility interfaces, made
// by a factory for the grid's widget, as a QTableView's is.
//
// Its columns are the grid's columns, their titles the column headers; its rows are the
// dataset's records, as many as are known (the count once counted, else the estimate). A
// record's row header is named by its place ("3 行目", "60 行中 3 行目"), and so is the table
// (its description: the current record's). The current cell is focused and selected, and each
// move of it sends the focus event that names the new cell.
//
// Nothing grows with the table: the table's children are the title row and the rows of the data
// link's window, what the grid shows, and objects exist only for those of them asked for. They
// are kept while they are shown and let go when the grid moves on. A cell asked for outside the
// window has no text (the grid reads only what it shows); a few of those are kept at a time.

#include <QAccessibleWidget>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>

class TCustomDBGrid;
class TCustomGrid;
class TField;

namespace detail {

class GridView;

// Installs the factory once; the first grid's window calls it, after the application has
// installed Qt's own, so that the grid's comes first.
void InstallGridAccessibility();
// A listener in the program itself takes the grid's accessibility events in place of the
// platform's bridge, and turns the grid's accessibility on where the platform has no bridge
// (the offscreen platform): the benchmark's stand-in for a screen reader, and the tests'.
// An empty function removes it.
void SetAccessibilityListener(std::function<void(QAccessibleEvent*)> Listener);
// Whether anyone listens: a screen reader through Qt's bridge, or the listener above.
bool AccessibilityListening();
// The grid's current cell, its rows or its columns may have changed: once the event that
// changed them is handled, the grid's objects are brought up to date and a moved current cell
// is announced. Nothing happens while no screen reader listens.
void GridAccessibilityChanged(TCustomGrid* Grid);
// The in-place editor's accessible name: its column's title and its record ("Company、3 行目");
// empty for a grid without records.
QString InplaceEditorName(TCustomGrid* Grid);

// The parts of the table other than itself: a data cell, a column's or a record's header cell,
// the corner over the indicator column.
struct GridPart {
    enum Kind { Cell, ColumnHeader, RowHeader, Corner };
    Kind What = Cell;
    int Record = -1;  // 0-based record index (cells, row headers)
    int Column = -1;  // index in the grid's columns (cells, column headers)
    bool operator==(const GridPart&) const = default;
};

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(GridView* View);
    ~GridAccessible() override;

    // The table of a grid's widget, nullptr when it has none.
    static GridAccessible* Of(QWidget* View);

    // QAccessibleInterface
    QAccessibleInterface* child(int Index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int X, int Y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text T) const override;
    void* interface_cast(QAccessible::InterfaceType T) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int Row, int Column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int Column) const override;
    QString rowDescription(int Row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // What the parts ask of the grid.
    TCustomDBGrid* Grid() const;
    QAccessibleInterface* PartInterface(const GridPart& Part) const;
    QString PartText(const GridPart& Part) const;
    QRect PartRect(const GridPart& Part) const;
    QAccessible::State PartState(const GridPart& Part) const;
    // The part's index among the table's children, -1 when it is not one of them now.
    int PartIndex(const GridPart& Part) const;
    bool TitlesShown() const;
    bool IndicatorShown() const;
    // Where a record stands: "3 行目", "60 行中 3 行目" once the count is known; empty when the
    // dataset cannot say.
    QString RecordPlace(int Record) const;

    // Brings the objects up to date and announces a change of the current cell, once the
    // event being handled is done.
    void SyncLater(bool FocusArrived = false);

private:
    mutable QHash<GridPart, QAccessible::Id> FParts;
    mutable std::deque<GridPart> FOffWindow;  // parts made outside the window, oldest first
    GridPart FAnnounced;                      // the current cell last announced
    bool FExpandedAnnounced = false;
    QString FPlaceAnnounced;
    bool FSyncPending = false;
    bool FFocusArrived = false;

    GridView* View() const;
    // Records of the data link's window: [First, First + Count).
    int WindowFirst() const;
    int WindowCount() const;
    bool InWindow(int Record) const;
    bool Live(const GridPart& Part) const;
    // The current cell; What is Cell and Record -1 when there is none.
    GridPart Current() const;
    // Whether a list of the grid's own (a pick list) is open.
    bool ListOpen() const;
    TField* ColumnField(int Column) const;
    QString AskRecordPlace(int Record) const;  // RecordPlace, which a fault may leave
    void Sync();
    // Lets go of the parts no longer shown.
    void Prune();
};

size_t qHash(const GridPart& Part, size_t Seed = 0);

}  // namespace detail
