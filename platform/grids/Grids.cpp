/*
 * Lays out, paints and edits a scrolling grid of cells from two arrays, the column widths and the
 * row heights, plus FCol, FRow and FLeftCol. The geometry methods turn these into pixels, and
 * painting, hit testing and editor placement build on them. A move through FocusCell first asks
 * SelectCell, then MoveColRow changes the current cell, scrolls its column into view and refreshes
 * the one in-place editor. Columns scroll here by whole columns; vertical scrolling and cell text
 * are left to overrides. Setters keep FCol, FRow and FLeftCol at or past the fixed cells, and
 * whatever needs the widget does nothing until the handle exists.
 */
#include "Grids.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "LayerText.h"
#include "controls/detail/EventBridge.h"
#include "grids/detail/Characters.h"
#include "grids/detail/GridAccessible.h"
#include "grids/detail/GridView.h"

namespace {
constexpr int WheelDelta = 120;  // one notch
}

// The counts come before the fixed counts, since SetFixedCols and SetFixedRows clamp to them and
// would otherwise yield 0. FontChanged runs last so that it finds rows to size; called from a
// constructor, it is this class's version, not an override's.
TCustomGrid::TCustomGrid(TComponent* AOwner) : TWinControl(AOwner), FCanvas(new TCanvas) {
    SetTabStop(true);
    SetParentColor(false);
    SetBounds(0, 0, 320, 120);
    SetColCount(5);
    SetRowCount(5);
    SetFixedCols(1);
    SetFixedRows(1);
    FontChanged();
}

// The editor is freed in the destructor's body, while the grid's own members, such as FCanvas,
// still exist.
TCustomGrid::~TCustomGrid() {
    Destroying();
    FreeAndNil(FInplaceEdit);
}

// Null until the handle exists, so callers test the result. The cast relies on CreateWidget: an
// override that returns a widget not derived from GridView would break it.
detail::GridView* TCustomGrid::View() const {
    return HandleAllocated()
               ? static_cast<detail::GridView*>(const_cast<TCustomGrid*>(this)->Handle())
               : nullptr;
}

QWidget* TCustomGrid::CreateWidget(const TCreateParams&) { return new detail::GridView(this); }

// UpdateScrollBars returns early without a view, so everything set before the window existed
// reaches the bars only here.
void TCustomGrid::CreateWnd() {
    TWinControl::CreateWnd();
    UpdateScrollBars();
}

// ---- geometry ------------------------------------------------------------------------------

int TCustomGrid::ColWidths(int ACol) const {
    return ACol >= 0 && ACol < FColWidths.size() ? FColWidths[ACol] : 0;
}

// Ignores a column out of range and turns a negative width into 0. It does not call
// ColWidthsChanged; MouseMove does so itself after a drag.
void TCustomGrid::SetColWidths(int ACol, int Value) {
    if (ACol < 0 || ACol >= FColWidths.size() || FColWidths[ACol] == qMax(0, Value)) return;
    FColWidths[ACol] = qMax(0, Value);
    UpdateScrollBars();
    PlaceEditor();
    Invalidate();
}

int TCustomGrid::RowHeights(int ARow) const {
    return ARow >= 0 && ARow < FRowHeights.size() ? FRowHeights[ARow] : 0;
}

void TCustomGrid::SetRowHeights(int ARow, int Value) {
    if (ARow < 0 || ARow >= FRowHeights.size() || FRowHeights[ARow] == qMax(0, Value)) return;
    FRowHeights[ARow] = qMax(0, Value);
    PlaceEditor();
    Invalidate();
}

// Overwrites the height of every row below the fixed ones, including heights given through
// SetRowHeights; fixed rows keep theirs. The minimum of 1 also keeps the divisor in
// FittingRowCount above zero.
void TCustomGrid::SetDefaultRowHeight(int Value) {
    Value = qMax(1, Value);
    if (FDefaultRowHeight == Value) return;
    FDefaultRowHeight = Value;
    for (int r = FFixedRows; r < FRowHeights.size(); ++r) FRowHeights[r] = Value;
    PlaceEditor();
    Invalidate();
}

void TCustomGrid::SetGridLines(bool Value) {
    if (FGridLines == Value) return;
    FGridLines = Value;
    Invalidate();
}

void TCustomGrid::SetColCount(int Value) {
    Value = qMax(0, Value);
    if (Value == ColCount()) return;
    const int old = ColCount();
    FColWidths.resize(Value);
    for (int c = old; c < Value; ++c) FColWidths[c] = 64;
    // The fixed count is clamped first because the next two bounds build on it. Shrinking to 3
    // columns with 1 fixed moves FCol from 4 to 2. With no data column left, FCol equals
    // FFixedCols and so ColCount, which is outside the grid; code that indexes by FCol has to
    // check, as CanEditShow does.
    FFixedCols = qMin(FFixedCols, Value);
    FCol = qBound(FFixedCols, FCol, qMax(FFixedCols, Value - 1));
    FLeftCol = qBound(FFixedCols, FLeftCol, qMax(FFixedCols, MaxLeftCol()));
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::SetRowCount(int Value) {
    Value = qMax(0, Value);
    if (Value == RowCount()) return;
    const int old = RowCount();
    FRowHeights.resize(Value);
    for (int r = old; r < Value; ++r) FRowHeights[r] = FDefaultRowHeight;
    FFixedRows = qMin(FFixedRows, Value);
    // Bounded like FCol: without a data row, FRow equals RowCount and names no row. SelectCell is
    // not asked here.
    FRow = qBound(FFixedRows, FRow, qMax(FFixedRows, Value - 1));
    Invalidate();
}

void TCustomGrid::SetFixedCols(int Value) {
    Value = qBound(0, Value, ColCount());
    if (FFixedCols == Value) return;
    FFixedCols = Value;
    FCol = qMax(FCol, FFixedCols);
    FLeftCol = qMax(FLeftCol, FFixedCols);
    Invalidate();
}

void TCustomGrid::SetFixedRows(int Value) {
    Value = qBound(0, Value, RowCount());
    if (FFixedRows == Value) return;
    FFixedRows = Value;
    FRow = qMax(FRow, FFixedRows);
    Invalidate();
}

// Gives -1 for a column out of range, scrolled off to the left or starting past the right edge;
// one that is only cut off there still has a position. With widths 12, 64, 64, 64, one fixed
// column, 1-pixel lines and FLeftCol 2, column 1 gives -1, column 2 gives 13 and column 3 gives
// 78.
int TCustomGrid::ColLeft(int ACol) const {
    if (ACol < 0 || ACol >= ColCount()) return -1;
    const int line = GridLineWidth();
    int x = 0;
    if (ACol < FFixedCols) {
        for (int c = 0; c < ACol; ++c) x += FColWidths[c] + line;
        return x;
    }
    if (ACol < FLeftCol) return -1;
    for (int c = 0; c < FFixedCols; ++c) x += FColWidths[c] + line;
    for (int c = FLeftCol; c < ACol; ++c) x += FColWidths[c] + line;
    return x < ClientWidth() ? x : -1;
}

int TCustomGrid::RowTop(int ARow) const {
    if (ARow < 0 || ARow >= RowCount()) return -1;
    const int line = GridLineWidth();
    int y = 0;
    for (int r = 0; r < ARow; ++r) y += FRowHeights[r] + line;
    return y < ClientHeight() ? y : -1;
}

// An empty rectangle means the cell is not on screen. The grid lines right of and below the cell
// are not included, and the rectangle may reach past the client area.
QRect TCustomGrid::CellRect(int ACol, int ARow) const {
    const int x = ColLeft(ACol);
    const int y = RowTop(ARow);
    if (x < 0 || y < 0) return QRect();
    return QRect(x, y, FColWidths[ACol], FRowHeights[ARow]);
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) const {
    TGridCoord coord;
    if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return coord;
    const int line = GridLineWidth();
    for (int c = 0, x = 0; c < ColCount(); ++c) {
        // Jumps from the fixed columns over those scrolled away. FLeftCol can equal ColCount when
        // there are no data columns, hence the second check.
        if (c == FFixedCols) c = FLeftCol;
        if (c >= ColCount()) break;
        // The line counts with the cell before it: with a first column of 12 and a 1-pixel line, X
        // = 12 still hits column 0.
        x += FColWidths[c] + line;
        if (X < x) {
            coord.X = c;
            break;
        }
    }
    for (int r = 0, y = 0; r < RowCount(); ++r) {
        y += FRowHeights[r] + line;
        if (Y < y) {
            coord.Y = r;
            break;
        }
    }
    if (coord.X < 0 || coord.Y < 0) return TGridCoord();
    return coord;
}

// Counts only columns that fit whole; the line after the last one need not fit. In 200 pixels with
// a fixed column of 12, 1-pixel lines and data columns of 64, the right edges are 77, 142 and 207,
// so the result is 2. It is 0 when the first column is too wide.
int TCustomGrid::VisibleColCount() const {
    const int line = GridLineWidth();
    int x = 0;
    for (int c = 0; c < FFixedCols; ++c) x += FColWidths[c] + line;
    int count = 0;
    for (int c = FLeftCol; c < ColCount(); ++c) {
        x += FColWidths[c];
        if (x > ClientWidth()) break;
        x += line;
        ++count;
    }
    return count;
}

int TCustomGrid::FittingRowCount() const {
    const int line = GridLineWidth();
    int fixed = 0;
    for (int r = 0; r < FFixedRows; ++r) fixed += FRowHeights[r] + line;
    // Takes every data row at the default height. The added line stands for the one the last row
    // does not need: 119 pixels with 20 fixed, rows of 19 and 1-pixel lines give (119 - 20 + 1) /
    // 20 = 5, where leaving it out would give 4.
    return qMax(1, (ClientHeight() - fixed + line) / (FDefaultRowHeight + line));
}

int TCustomGrid::VisibleRowCount() const {
    return qMax(0, qMin(FittingRowCount(), RowCount() - TopRow()));
}

// Finds the furthest useful scroll position by walking back from the last column while the columns
// still fit. With 187 pixels of room, five columns, one of them fixed, data widths of 64 and
// 1-pixel lines, columns 4 and 3 need 129, and column 2 would make it 194, so the result is 3.
int TCustomGrid::MaxLeftCol() const {
    const int line = GridLineWidth();
    int room = ClientWidth();
    for (int c = 0; c < FFixedCols; ++c) room -= FColWidths[c] + line;
    int left = ColCount();
    int used = 0;
    while (left > FFixedCols) {
        used += FColWidths[left - 1];
        // The last column is taken even if it is wider than the room, so it can still be scrolled
        // to.
        if (used > room && left < ColCount()) break;
        used += line;
        --left;
    }
    return qMax(FFixedCols, qMin(left, ColCount() - 1));
}

void TCustomGrid::SetLeftCol(int Value) {
    Value = qBound(FFixedCols, Value, qMax(FFixedCols, MaxLeftCol()));
    if (FLeftCol == Value) return;
    FLeftCol = Value;
    UpdateScrollBars();
    PlaceEditor();
    Invalidate();
}

// Scrolls as little as possible: a column off to the left becomes the first one, while for a
// column cut off at the right, columns are dropped from the left until its right edge fits. The
// search stops at ACol itself, so a column wider than the room is shown from its left edge.
void TCustomGrid::ScrollColIntoView(int ACol) {
    if (ACol < FFixedCols) return;
    if (ACol < FLeftCol) {
        SetLeftCol(ACol);
        return;
    }
    const int line = GridLineWidth();
    int fixed = 0;
    for (int c = 0; c < FFixedCols; ++c) fixed += FColWidths[c] + line;
    int left = FLeftCol;
    auto rightOf = [&](int from) {
        int x = fixed;
        for (int c = from; c <= ACol; ++c) x += FColWidths[c] + (c < ACol ? line : 0);
        return x;
    };
    while (left < ACol && rightOf(left) > ClientWidth()) ++left;
    SetLeftCol(left);
}

// ---- the current cell ------------------------------------------------------------------------

bool TCustomGrid::SelectCell(int, int) { return true; }

void TCustomGrid::FocusCell(int ACol, int ARow) {
    if (ColCount() <= FFixedCols || RowCount() <= FFixedRows) return;
    ACol = qBound(FFixedCols, ACol, ColCount() - 1);
    ARow = qBound(FFixedRows, ARow, RowCount() - 1);
    if (ACol == FCol && ARow == FRow) return;
    // SelectCell may refuse the move, and then nothing has changed yet. MoveColRow does not ask,
    // so a direct call bypasses that refusal.
    if (!SelectCell(ACol, ARow)) return;
    MoveColRow(ACol, ARow);
}

void TCustomGrid::MoveColRow(int ACol, int ARow) {
    ACol = qMax(FFixedCols, qMin(ACol, ColCount() - 1));
    ARow = qMax(FFixedRows, qMin(ARow, RowCount() - 1));
    const bool moved = ACol != FCol || ARow != FRow;
    if (moved) {
        InvalidateCell(FCol, FRow);
        FCol = ACol;
        FRow = ARow;
        InvalidateCell(FCol, FRow);
    }
    // Runs even when the cell stayed the same, as its column may have been scrolled away. The
    // editor's contents are refreshed only after a move; otherwise it is just put in place again.
    ScrollColIntoView(FCol);
    if (moved)
        UpdateEditor();
    else
        PlaceEditor();
    // The input method asks again whether the cell takes input, and where it is.
    if (moved && HandleAllocated() && Handle()->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
    detail::GridAccessibilityChanged(this);
}

void TCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
    // The base class comes first and gets Key by reference, so the switch sees whatever it left
    // there.
    TWinControl::KeyDown(Key, Shift);
    switch (Key) {
        case VK_LEFT:
            SetCol(FCol - 1);
            break;
        case VK_RIGHT:
            SetCol(FCol + 1);
            break;
        case VK_UP:
            SetRow(FRow - 1);
            break;
        case VK_DOWN:
            SetRow(FRow + 1);
            break;
        case VK_HOME:
            SetCol(FFixedCols);
            break;
        case VK_END:
            SetCol(ColCount() - 1);
            break;
        case VK_F2:
            SetEditorMode(true);
            break;
        case VK_ESCAPE:
            SetEditorMode(false);
            break;
        default:
            return;
    }
    // Zero marks the key as taken, even when the current cell was already at the edge and did not
    // move. Other keys return above with Key unchanged.
    Key = 0;
}

// ---- sizing columns with the mouse
// ---------------------------------------------------------------

namespace {
constexpr int DividerReach = 2;  // pixels either side of a divider that grab it
}

// Looks for a divider only within the height of the fixed rows, so a grid without them cannot be
// sized by mouse, and fixed columns are never offered. The nearest divider wins and a tie goes to
// the left one; a column of width 0 can thus still be grabbed, its divider being one line past its
// neighbour's.
int TCustomGrid::SizingColAt(int X, int Y) const {
    int fixedHeight = 0;
    for (int r = 0; r < FFixedRows; ++r) fixedHeight += FRowHeights[r] + GridLineWidth();
    if (Y < 0 || Y >= fixedHeight) return -1;
    int best = -1, bestDistance = DividerReach + 1;
    for (int c = FLeftCol; c < ColCount(); ++c) {
        const int left = ColLeft(c);
        if (left < 0) break;
        const int distance = std::abs(X - (left + FColWidths[c]));
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

void TCustomGrid::ShowSizeCursor(bool Show) {
    if (FSizeCursor == Show || !HandleAllocated()) return;
    FSizeCursor = Show;
    if (Show)
        ClientWidget()->setCursor(Qt::SplitHCursor);
    else
        ClientWidget()->unsetCursor();
}

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWinControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || (Shift & ssDouble)) return;
    FSizingCol = SizingColAt(X, Y);
    // Remembers how far from the divider the press was, so the width does not jump on the first
    // move. Column left at 14, width 64, pressed at 80: the offset is 2, and moving to 90 gives 90
    // - 2 - 14 = 74, ten more.
    if (FSizingCol >= 0) FSizingOffset = X - (ColLeft(FSizingCol) + FColWidths[FSizingCol]);
    ShowSizeCursor(FSizingCol >= 0);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
    TWinControl::MouseMove(Shift, X, Y);
    if (FSizingCol < 0) {
        ShowSizeCursor(!(Shift & ssLeft) && SizingColAt(X, Y) >= 0);
        return;
    }
    const int left = ColLeft(FSizingCol);
    if (left < 0) return;
    const int width = qMax(1, X - FSizingOffset - left);
    if (width == FColWidths[FSizingCol]) return;
    SetColWidths(FSizingCol, width);
    // Called after the new width is stored, so an override reads the current value.
    ColWidthsChanged();
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWinControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || FSizingCol < 0) return;
    FSizingCol = -1;
    ShowSizeCursor(SizingColAt(X, Y) >= 0);
}

// ---- the editor --------------------------------------------------------------------------------

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

TEditStyle TCustomGrid::GetEditStyle(int, int) { return esSimple; }

TAlignment TCustomGrid::GetEditAlignment(int, int) { return taLeftJustify; }

// The base grid holds no cell text: this gives none and SetEditText drops its value, so a grid
// with editable contents overrides both.
QString TCustomGrid::GetEditText(int, int) { return QString(); }

void TCustomGrid::SetEditText(int, int, const QString&) {}

bool TCustomGrid::CanEditAcceptKey(QChar) { return true; }

// Keeps the accepted start of the text as it is, then filters the rest character by character,
// each kept or dropped whole. If only digits are accepted, "12a3" stops at 2, drops the "a" and
// gives "123".
QString TCustomGrid::AcceptedEditText(const QString& Text) {
    qsizetype taken = 0;
    while (taken < Text.size() && CanEditAcceptKey(Text.at(taken))) ++taken;
    if (taken == Text.size()) return Text;
    // The scan goes by QChar and may stop between the halves of a surrogate pair. Stepping back
    // lets the loop below judge the pair as one and leaves no lone half in the result.
    if (taken > 0 && Text.at(taken - 1).isHighSurrogate()) --taken;
    QString kept = Text.left(taken);
    detail::ForEachCharacter(QStringView(Text).mid(taken), [&](QStringView Char) {
        if (std::all_of(Char.begin(), Char.end(), [&](QChar C) { return CanEditAcceptKey(C); }))
            kept += Char;
    });
    return kept;
}

int TCustomGrid::GetEditLimit() { return 0; }

// Filters before cutting, so refused characters do not use up the limit: with digits only and a
// limit of 3, "a1b2c3d4" gives "123". A limit of 0 or less means none; the length counts
// characters, not QChars.
QString TCustomGrid::EditInput(const QString& Text) {
    const QString kept = AcceptedEditText(Text);
    const int limit = GetEditLimit();
    if (limit <= 0 || detail::CharacterCount(kept) <= limit) return kept;
    return detail::LeftCharacters(kept, limit).toString();
}

QString TCustomGrid::ClippedCellText(int, int) { return QString(); }

void TCustomGrid::EditOutOfMemory() {
    // Building or showing the message may itself run out of memory, so that failure is caught too
    // and a fixed text goes to stderr.
    try {
        HandleLayerException(EOutOfMemory(
            LAYER_TEXT("There is not enough memory for this edit; it was cancelled.")));
    } catch (const std::exception&) {
        // Not even the message could be shown.
        std::fputs("custlist: out of memory; an edit was cancelled\n", stderr);
    }
}

bool TCustomGrid::CanEditShow() {
    return FCol >= FFixedCols && FCol < ColCount() && FRow >= FFixedRows && FRow < RowCount();
}

void TCustomGrid::SetEditorMode(bool Value) {
    if (Value)
        ShowEditor();
    else
        HideEditor();
}

void TCustomGrid::ShowEditor(bool TakeFocus) {
    if (!CanEditShow()) return;
    // The editor gets the focus only if the grid or the editor already had it, so showing it does
    // not take the focus from another control.
    const bool focus = Focused() || (FInplaceEdit && FInplaceEdit->Focused());
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        if (!FInplaceEdit) return;
    }
    if (FInplaceEdit->Parent() != this) FInplaceEdit->SetParent(this);
    // Set before UpdateEditor, which does nothing outside editor mode; the contents are then
    // current before the editor appears.
    FEditorMode = true;
    UpdateEditor();
    FInplaceEdit->Show();
    if (TakeFocus && focus && FInplaceEdit->CanFocus()) FInplaceEdit->SetFocus();
    InvalidateCell(FCol, FRow);
}

void TCustomGrid::HideEditor() {
    if (!FEditorMode) return;
    // Cleared before the focus returns to the grid, as FocusEditorIfShown would otherwise hand it
    // back to the editor. Whether the editor had the focus is read before Hide, which takes it
    // away.
    FEditorMode = false;
    if (!FInplaceEdit) return;
    const bool hadFocus = FInplaceEdit->Focused();
    FInplaceEdit->Hide();
    if (hadFocus && CanFocus()) SetFocus();
    InvalidateCell(FCol, FRow);
}

void TCustomGrid::UpdateEditor() {
    if (FEditorMode && FInplaceEdit) FInplaceEdit->UpdateContents();
}

void TCustomGrid::PlaceEditor() {
    if (FEditorMode && FInplaceEdit) FInplaceEdit->UpdatePlace();
}

// Leaves an editor with modified text alone, so news about the cell does not overwrite what the
// user typed.
void TCustomGrid::InvalidateEditor() {
    if (FEditorMode && FInplaceEdit && !FInplaceEdit->Modified()) UpdateEditor();
}

// ---- painting ----------------------------------------------------------------------------------

void TCustomGrid::PaintNow(QPainter& Painter, const QRegion& Area) {
    // Paint takes its painter from the canvas, so this scope has to last until Paint returns.
    TCanvas::PaintScope scope(FCanvas.get(), &Painter);
    Painter.setClipRegion(Area);
    Paint();
}

void TCustomGrid::Paint() {
    TCanvas* canvas = FCanvas.get();
    QPainter* p = canvas->Painter();
    const QRect client = ClientRect();
    // Only the cells in what is to be painted: the indicator's column and a row are two strips,
    // not the rectangle around them.
    const QRegion area = p->hasClipping() ? p->clipRegion() : QRegion(client);
    for (const QRect& r : area) p->fillRect(r, ColorToQColor(Color()));
    const int line = GridLineWidth();
    const QColor fixedLine = ColorToQColor(clBtnShadow);
    const QColor dataLine = ColorToQColor(clSilver);
    int y = 0;
    for (int r = 0; r < RowCount() && y < client.height(); ++r) {
        if (r == FFixedRows) r = TopRow();
        if (r >= RowCount()) break;
        const int h = FRowHeights[r];
        int x = 0;
        for (int c = 0; c < ColCount() && x < client.width(); ++c) {
            if (c == FFixedCols) c = FLeftCol;
            if (c >= ColCount()) break;
            const int w = FColWidths[c];
            const QRect cell(x, y, w, h);
            // The test includes the lines right of and below the cell, so an area that touches
            // only a line still gets it redrawn.
            if (area.intersects(cell.adjusted(0, 0, line, line))) {
                const bool fixed = c < FFixedCols || r < FFixedRows;
                TGridDrawState state = fixed ? gdFixed : 0;
                if (!fixed && c == FCol && r == FRow) {
                    state |= gdSelected;
                    if (Focused() || (FInplaceEdit && FInplaceEdit->Focused())) state |= gdFocused;
                }
                // Set anew for each cell, since DrawCell may change the canvas's font and brush.
                canvas->SetFont(Font());
                canvas->Brush()->SetColor(fixed ? clBtnFace : Color());
                canvas->Brush()->SetStyle(bsSolid);
                {
                    // Restored however the cell's drawing ends (a fault leaves the paint).
                    p->save();
                    const auto restore = qScopeGuard([p] { p->restore(); });
                    // Confines DrawCell to its cell and the area being painted, so long text
                    // cannot run into a neighbour. The lines lie outside the cell and are
                    // therefore drawn after the restore.
                    p->setClipRegion(area.intersected(cell));
                    DrawCell(c, r, cell, state);
                }
                if (line) {
                    p->setPen(fixed ? fixedLine : dataLine);
                    p->drawLine(x + w, y, x + w, y + h);
                    p->drawLine(x, y + h, x + w, y + h);
                }
            }
            x += w + line;
        }
        y += h + line;
    }
}

void TCustomGrid::DrawCell(int, int, const QRect& ARect, TGridDrawState) {
    Canvas()->FillRect(ARect);
}

void TCustomGrid::InvalidateCell(int ACol, int ARow) {
    if (!HandleAllocated()) return;
    const QRect r = CellRect(ACol, ARow);
    // One pixel more to the right and below covers the cell's grid lines.
    if (!r.isEmpty()) ClientWidget()->update(r.adjusted(0, 0, 1, 1));
}

void TCustomGrid::InvalidateRow(int ARow) {
    if (!HandleAllocated()) return;
    const int y = RowTop(ARow);
    if (y >= 0) ClientWidget()->update(QRect(0, y, ClientWidth(), RowHeights(ARow) + 1));
}

void TCustomGrid::InvalidateCol(int ACol) {
    if (!HandleAllocated()) return;
    const int x = ColLeft(ACol);
    if (x >= 0) ClientWidget()->update(QRect(x, 0, ColWidths(ACol) + 1, ClientHeight()));
}

// ---- scroll bars, focus, font, wheel ---------------------------------------------------------

void TCustomGrid::UpdateScrollBars() {
    detail::GridView* view = View();
    if (!view) return;
    const int maxLeft = MaxLeftCol();
    // The bar counts scrollable columns from 0: with one fixed column, a MaxLeftCol of 3 and
    // FLeftCol 2, it gets 2 and position 1, and HorizontalScrollAction adds the fixed column back.
    // The page is at least 1 even if no column fits whole.
    view->SetBar(Qt::Horizontal, maxLeft - FFixedCols, qMax(1, VisibleColCount()),
                 FLeftCol - FFixedCols);
    UpdateVerticalScrollBar();
}

void TCustomGrid::UpdateVerticalScrollBar() {
    if (detail::GridView* view = View()) view->SetBar(Qt::Vertical, 0, 1, 0);
}

void TCustomGrid::HorizontalScrollAction(int) {
    if (detail::GridView* view = View())
        SetLeftCol(FFixedCols + view->horizontalScrollBar()->sliderPosition());
}

void TCustomGrid::VerticalScrollAction(int) {}

void TCustomGrid::ClientResized() {
    // A wider client lowers MaxLeftCol, so the unchanged value is clamped again. SetLeftCol
    // returns early when that changes nothing, but the number of visible columns may still differ,
    // hence the explicit UpdateScrollBars.
    SetLeftCol(FLeftCol);
    UpdateScrollBars();
    Invalidate();
}

void TCustomGrid::DoEnter() {
    TWinControl::DoEnter();
    // The current cell is drawn with gdFocused only while the grid or its editor has the focus, so
    // gaining it here and losing it in DoExit both repaint that cell.
    InvalidateCell(FCol, FRow);
}

// A grid given the focus with its editor shown hands it to the editor: the keys are the
// editor's whenever it is on screen (after a popup of the editor's closes, say). The view calls
// this, except when the focus comes back with its window: it then returns to whichever of the
// two had it, the grid included while an input method composes on a browsing cell.
void TCustomGrid::FocusEditorIfShown() {
    if (FEditorMode && FInplaceEdit && FInplaceEdit->Visible() && FInplaceEdit->CanFocus())
        FInplaceEdit->SetFocus();
}

void TCustomGrid::DoExit() {
    TWinControl::DoExit();
    InvalidateCell(FCol, FRow);
}

void TCustomGrid::FontChanged() {
    TWinControl::FontChanged();
    // A line of the font as the canvas measures it (Japanese text falls back to a font with
    // deeper glyphs than Qt's metrics of Tahoma allow for), and room around it.
    FCanvas->Font()->Assign(Font());
    // The canvas must have the new font before it measures. A text height of 16 gives rows of 19.
    SetDefaultRowHeight(FCanvas->TextHeight(QStringLiteral("Wg")) + 3);
}

// The wheel moves by one step for each notch; deltas smaller than a notch add up.
bool TCustomGrid::DoMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& MousePos) {
    bool handled = false;
    OnMouseWheel()(this, Shift, WheelDelta, MousePos, handled);
    if (handled) return true;
    // A change of direction drops the remainder: after 90, a delta of -30 starts again from 0 and
    // leaves -30, not 60.
    if ((FWheelAccumulator > 0) != (WheelDelta > 0)) FWheelAccumulator = 0;
    FWheelAccumulator += WheelDelta;
    // The parameter hides the constant of the same name, hence the "::". Less than a notch moves
    // nothing yet but is reported as handled.
    if (std::abs(FWheelAccumulator) < ::WheelDelta) return WheelDelta != 0;
    // One large delta makes several steps: 300 scrolls up twice and leaves 60 for the next event.
    while (std::abs(FWheelAccumulator) >= ::WheelDelta) {
        const bool down = FWheelAccumulator < 0;
        FWheelAccumulator += down ? ::WheelDelta : -::WheelDelta;
        // The call stands before "|| handled" so that each step runs; the other way round, the
        // first success would skip the rest.
        handled =
            (down ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos)) || handled;
    }
    return handled;
}
