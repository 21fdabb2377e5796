#pragma once
// Grids: TCustomGrid, a control of columns and rows painted by itself, with fixed (title and
// indicator) columns and rows, a current cell and an in-place editor over it; TInplaceEdit, that
// editor; TInplaceEditList, the editor with a drop-down button and a pick list of its own.
//
// Cells are addressed by (ACol, ARow) counting the fixed columns and rows; CellRect gives a
// cell's rectangle in the grid's client pixels. The base grid scrolls horizontally by whole
// columns; what its rows show and how they scroll is the descendant's (a data grid shows a
// window of records, see DBGrids.h).

#include <QPointer>
#include <QRect>
#include <QVector>
#include <memory>

#include "Controls.h"

class TCustomGrid;
class TInplaceEdit;
class TStrings;
class TStringList;
namespace detail {
class GridView;
class InplaceLineEdit;
class PickListPopup;
}  // namespace detail

// How the in-place editor offers values: plain text, a button with an ellipsis, a pick list.
enum TEditStyle { esSimple, esEllipsis, esPickList };
// Where a cell's text stands across the cell.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TGridCoord {
    int X = -1;  // column
    int Y = -1;  // row
    bool operator==(const TGridCoord&) const = default;
};

enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = int;

class TCustomGrid : public TWinControl {
    Q_OBJECT
    Q_CLASSINFO("default:TabStop", "true")
    Q_CLASSINFO("default:ParentColor", "false")
    // The bounds the constructor gives, so that a size of 0 read from a stream is written again.
    Q_CLASSINFO("default:Width", "320")
    Q_CLASSINFO("default:Height", "120")

public:
    Q_INVOKABLE explicit TCustomGrid(TComponent* AOwner);
    ~TCustomGrid() override;

    // The current cell.
    int Col() const { return FCol; }
    void SetCol(int Value) { FocusCell(Value, FRow); }
    int Row() const { return FRow; }
    void SetRow(int Value) { FocusCell(FCol, Value); }

    int ColCount() const { return int(FColWidths.size()); }
    int RowCount() const { return int(FRowHeights.size()); }
    int FixedCols() const { return FFixedCols; }
    int FixedRows() const { return FFixedRows; }
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Value);
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int Value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool Value);
    int GridLineWidth() const { return FGridLines ? 1 : 0; }

    // The first scrollable column shown after the fixed ones.
    int LeftCol() const { return FLeftCol; }
    void SetLeftCol(int Value);
    int TopRow() const { return FFixedRows; }
    // Scrollable columns and rows that fit wholly in the client area.
    int VisibleColCount() const;
    int VisibleRowCount() const;

    // The cell's rectangle in client pixels (grid lines excluded); empty when it is not shown.
    QRect CellRect(int ACol, int ARow) const;
    // The cell under a client point; (-1, -1) when there is none.
    TGridCoord MouseCoord(int X, int Y) const;

    // Whether the in-place editor is shown over the current cell.
    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool Value);
    // The grid's in-place editor, nullptr until the grid first needs one.
    TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }

    TCanvas* Canvas() const { return FCanvas.get(); }

protected:
    friend class TInplaceEdit;
    friend class TInplaceEditList;
    friend class detail::GridView;

    // The editor factory: called once, when the grid first needs its in-place editor.
    virtual TInplaceEdit* CreateEditor();
    // How the editor of a cell offers values; asked each time the editor is brought up to date.
    virtual TEditStyle GetEditStyle(int ACol, int ARow);
    // Where the editor's text stands, as the cell's text does.
    virtual TAlignment GetEditAlignment(int ACol, int ARow);
    virtual QString GetEditText(int ACol, int ARow);
    // The user changed the editor's text.
    virtual void SetEditText(int ACol, int ARow, const QString& Value);
    virtual bool CanEditShow();
    // Whether the editor takes a typed character; one it refuses is dropped without a word.
    virtual bool CanEditAcceptKey(QChar Key);
    // What the editor takes of text typed, composed, pasted or dropped into it: by default each
    // character that CanEditAcceptKey takes (both halves of a surrogate pair), the others
    // dropped. A descendant may give characters the form in which its cells keep them.
    virtual QString AcceptedEditText(const QString& Text);
    // The most characters (code points) the editor holds; 0 for no limit. Input past it is cut,
    // a typed character refused; a value the program sets is not.
    virtual int GetEditLimit();
    // Input as the editor takes it in place of the cell's whole value: what AcceptedEditText
    // keeps, cut to GetEditLimit.
    QString EditInput(const QString& Text);
    // The whole text of a cell that shows only part of it, for the tooltip over the cell; empty
    // when the cell shows all of its text.
    virtual QString ClippedCellText(int ACol, int ARow);
    // An edit ran out of memory and was cancelled: the user is told so.
    void EditOutOfMemory();
    // The user clicked the editor's ellipsis button.
    virtual void EditButtonClick() {}

    // TakeFocus false: the grid keeps the focus (an input method composes through it).
    void ShowEditor(bool TakeFocus = true);
    void HideEditor();
    // Brings the shown editor up to date with the current cell (style, text and place).
    void UpdateEditor();
    // Gives back the cell's value to an editor the user has not changed.
    void InvalidateEditor();
    // Moves the shown editor over the current cell (after a change of widths or scrolling).
    void PlaceEditor();

    // Moves the current cell when SelectCell allows it; keeps it in view.
    void FocusCell(int ACol, int ARow);
    virtual bool SelectCell(int ACol, int ARow);
    // Sets the current cell as it is, without asking SelectCell.
    void MoveColRow(int ACol, int ARow);
    void ScrollColIntoView(int ACol);

    virtual void Paint();
    virtual void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState);
    void InvalidateCell(int ACol, int ARow);
    void InvalidateRow(int ARow);
    void InvalidateCol(int ACol);
    void InvalidateGrid() { Invalidate(); }

    void SetColCount(int Value);
    void SetRowCount(int Value);
    void SetFixedCols(int Value);
    void SetFixedRows(int Value);
    void SetDefaultRowHeight(int Value);

    // The scroll bars: ranges and positions, and what the user asks of them. A grid whose
    // vertical bar means something else sets it in UpdateVerticalScrollBar alone, so that the
    // bar is not reset on the way (each change of a range relays out the view).
    virtual void UpdateScrollBars();
    virtual void UpdateVerticalScrollBar();
    virtual void VerticalScrollAction(int Action);
    virtual void HorizontalScrollAction(int Action);
    // The client area changed size.
    virtual void ClientResized();
    // The highest LeftCol that still fills the client area.
    int MaxLeftCol() const;
    // Whole rows of DefaultRowHeight that fit below the fixed rows (at least 1).
    int FittingRowCount() const;
    void KeyDown(Word& Key, TShiftState Shift) override;
    // The mouse on the title row sizes columns: a press on the divider at a column's right edge
    // (the split cursor shows over it) and a drag set that column's width.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // Whether a column is being sized with the mouse (the press is not a click on a cell).
    bool Sizing() const { return FSizingCol >= 0; }
    // The user changed a column's width with the mouse.
    virtual void ColWidthsChanged() {}

    QWidget* CreateWidget(const TCreateParams& Params) override;
    void CreateWnd() override;
    void DoEnter() override;
    void DoExit() override;
    void FontChanged() override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& MousePos) override;

    detail::GridView* View() const;
    QWidget* GridClientWidget() const { return ClientWidget(); }

private:
    int FCol = 0, FRow = 0;
    int FFixedCols = 0, FFixedRows = 0;
    int FLeftCol = 0;
    int FDefaultRowHeight = 18;
    bool FGridLines = true;
    bool FEditorMode = false;
    int FWheelAccumulator = 0;
    int FSizingCol = -1;    // the column whose width the mouse is setting
    int FSizingOffset = 0;  // where the press was from the divider
    bool FSizeCursor = false;
    QVector<int> FColWidths;
    QVector<int> FRowHeights;
    TInplaceEdit* FInplaceEdit = nullptr;
    std::unique_ptr<TCanvas> FCanvas;

    void PaintNow(QPainter& Painter, const QRegion& Area);
    void FocusEditorIfShown();
    int ColLeft(int ACol) const;  // client x of a shown column, -1 when it is not shown
    int RowTop(int ARow) const;
    // The scrollable column whose right-edge divider is under a point of the title rows, -1
    // when there is none.
    int SizingColAt(int X, int Y) const;
    void ShowSizeCursor(bool Show);
};

// The in-place editor: a line edit over the grid's current cell.
class TInplaceEdit : public TWinControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TInplaceEdit(TComponent* AOwner);
    ~TInplaceEdit() override;

    TCustomGrid* Grid() const { return FGrid; }
    void SetParent(TWinControl* AParent) override;

    QString Text();
    void SetText(const QString& Value);
    int SelStart();
    void SetSelStart(int Value);
    int SelLength();
    void SetSelLength(int Value);
    void SelectAll();
    // The text differs from the cell's value the editor was last filled with.
    bool Modified();
    // Gives back the cell's value.
    void Reset();
    TEditStyle EditStyle() const { return FEditStyle; }

    // Asks the grid for the current cell's style and text and moves over the cell.
    virtual void UpdateContents();

protected:
    // Moves over the grid's current cell.
    void UpdatePlace();
    void CreateParams(TCreateParams& Params) override;
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    // The style changed: a list editor shows or hides its button.
    virtual void EditStyleChanged() {}
    // The user changed the text (typing, a pick): the grid hears of it.
    virtual void Change();
    // Hands a key to the grid's own key handling.
    void SendToGrid(Word& Key, TShiftState Shift);
    detail::InplaceLineEdit* LineEdit() const;

private:
    friend class TCustomGrid;
    TCustomGrid* FGrid = nullptr;
    TEditStyle FEditStyle = esSimple;
    QString FOriginalText;
    QString FPendingText;  // text set before the widget exists
};

// The in-place editor with a drop-down button (pick-list and ellipsis styles) and a pick list
// of its own, which is empty unless filled.
class TInplaceEditList : public TInplaceEdit {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TInplaceEditList(TComponent* AOwner);
    ~TInplaceEditList() override;

    TStrings* PickList() const;
    // Whether the editor's own list is shown.
    bool ListVisible() const;
    // Opens the list (the button, Alt+Down and Alt+Up call it while the list is not shown).
    virtual void DropDown();
    // Closes the list; Accept puts the selected entry into the editor.
    virtual void CloseUp(bool Accept);

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void DblClick() override;
    void EditStyleChanged() override;
    QWidget* CreateWidget(const TCreateParams& Params) override;

private:
    std::unique_ptr<TStringList> FPickList;
    QPointer<detail::PickListPopup> FPopup;  // goes with the editor's widget
    void ButtonClicked();
};
