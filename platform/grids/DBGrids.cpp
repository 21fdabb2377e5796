#include "DBGrids.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>

#include "LayerText.h"
#include "controls/detail/EventBridge.h"
#include "db/detail/Waiting.h"
#include "grids/detail/Characters.h"
#include "grids/detail/GridDataLink.h"
#include "grids/detail/GridView.h"

namespace {
constexpr int IndicatorWidth = 11;

// Sets a flag for the lifetime of the scope.
struct FlagScope {
    explicit FlagScope(bool& Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~FlagScope() { FFlag = FOld; }
    bool& FFlag;
    bool FOld;
};

bool IsEditing(const TDataSet* DataSet) {
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

// The start of a value that a cell Width pixels wide can show. Two characters a pixel more than
// fill the cell, but for text of marks that take no width of their own; the rest lies beyond the
// cell's edge and is not laid out at all (a value of a megabyte would take seconds).
QString VisiblePart(const QString& Value, int Width) {
    const qsizetype keep = 2 * qsizetype(qMax(0, Width)) + 16;
    if (Value.size() <= keep) return Value;
    return Value.left(Value.at(keep - 1).isHighSurrogate() ? keep - 1 : keep);
}
}  // namespace

// ---- TColumn, TDBGridColumns
// ---------------------------------------------------------------------

TColumn::TColumn(TCustomDBGrid* Grid, TField* Field) : FGrid(Grid), FField(Field) {}

QString TColumn::FieldName() const { return FField ? FField->FieldName() : QString(); }

QString TColumn::Title() const { return FField ? FField->DisplayLabel() : QString(); }

int TColumn::Index() const {
    const auto& items = FGrid->Columns()->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return int(i);
    return -1;
}

int TColumn::Width() const { return FWidth >= 0 ? FWidth : FGrid->DefaultColumnWidth(this); }

void TColumn::SetWidth(int Value) {
    Value = qMax(0, Value);
    if (FWidth == Value) return;
    FWidth = Value;
    FGrid->LayoutChanged();
}

TColumn* TDBGridColumns::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(LAYER_TEXT("Grid index out of range (%1).").arg(Index));
    return FItems[size_t(Index)].get();
}

// ---- TCustomDBGrid: set-up ---------------------------------------------------------------------

TCustomDBGrid::TCustomDBGrid(TComponent* AOwner)
    : TCustomGrid(AOwner),
      FDataLink(std::make_unique<detail::GridDataLink>(this)),
      FColumns(std::make_unique<TDBGridColumns>(this)),
      FTitleFont(std::make_unique<TFont>()) {
    FTitleFont->Assign(Font());
    FTitleFont->SetOnChange(TNotifyEvent(this, "TitleFontChanged"));
    LayoutChanged();
}

TCustomDBGrid::~TCustomDBGrid() {
    Destroying();
    FDataLink->SetDataSource(nullptr);
}

TDataLink* TCustomDBGrid::DataLink() const { return FDataLink.get(); }

TDataSource* TCustomDBGrid::DataSource() const { return FDataLink->DataSource(); }

void TCustomDBGrid::SetDataSource(TDataSource* Value) {
    TDataSource* old = DataSource();
    if (Value == old) return;
    if (old) RemoveFreeNotification(old);
    HideEditor();
    FDataLink->SetDataSource(Value);
    if (Value) FreeNotification(Value);
    LinkActive();
}

void TCustomDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomGrid::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && FDataLink && AComponent == DataSource())
        SetDataSource(nullptr);
}

TDataSet* TCustomDBGrid::ActiveDataSet() const {
    return FDataLink->Active() ? FDataLink->DataSet() : nullptr;
}

void TCustomDBGrid::SetTitleFont(TFont* Value) {
    if (Value && Value != FTitleFont.get()) FTitleFont->Assign(Value);
}

void TCustomDBGrid::TitleFontChanged(TObject*) {
    if (!FSyncingTitleFont) FTitleFontSet = true;
    LayoutChanged();
}

void TCustomDBGrid::FontChanged() {
    TCustomGrid::FontChanged();
    if (!FTitleFont) return;  // still being made
    if (!FTitleFontSet) {
        FlagScope syncing(FSyncingTitleFont);
        FTitleFont->Assign(Font());
    }
    LayoutChanged();
}

void TCustomDBGrid::SetOptions(TDBGridOptions Value) {
    if (FOptions == Value) return;
    FOptions = Value;
    if (!(FOptions & dgEditing)) HideEditor();
    LayoutChanged();
}

// ---- columns and layout ------------------------------------------------------------------------

TField* TCustomDBGrid::SelectedField() const {
    const int index = SelectedIndex();
    return index >= 0 && index < FColumns->Count() ? FColumns->Items(index)->Field() : nullptr;
}

void TCustomDBGrid::SetSelectedField(TField* Value) {
    for (int i = 0; i < FColumns->Count(); ++i)
        if (FColumns->Items(i)->Field() == Value) SetSelectedIndex(i);
}

int TCustomDBGrid::SelectedIndex() const {
    return FColumns->Count() == 0 ? -1 : Col() - FixedCols();
}

void TCustomDBGrid::SetSelectedIndex(int Value) {
    if (FColumns->Count() > 0) SetCol(DataCol(qBound(0, Value, FColumns->Count() - 1)));
}

TField* TCustomDBGrid::Fields(int Index) const { return FColumns->Items(Index)->Field(); }

int TCustomDBGrid::DefaultColumnWidth(const TColumn* Column) const {
    TField* field = Column->Field();
    if (!field) return 64;
    const QFontMetrics cell(Font()->ToQFont());
    int width = field->DisplayWidth() * cell.averageCharWidth() + 4;
    if (FOptions & dgTitles) {
        const QFontMetrics title(FTitleFont->ToQFont());
        width = qMax(width, title.horizontalAdvance(Column->Title()) + 4);
    }
    return width;
}

void TCustomDBGrid::BuildColumns() {
    FColumns->FItems.clear();
    if (TDataSet* ds = ActiveDataSet())
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (TField* f = ds->Fields(i); f->Visible())
                FColumns->FItems.push_back(std::make_unique<TColumn>(this, f));
}

void TCustomDBGrid::LayoutChanged() {
    if (FLayingOut || !FColumns || IsDestroying()) return;
    FlagScope laying(FLayingOut);
    const int fixedCols = (FOptions & dgIndicator) ? 1 : 0;
    const int fixedRows = (FOptions & dgTitles) ? 1 : 0;
    SetGridLines(FOptions & (dgColLines | dgRowLines));
    SetColCount(fixedCols + FColumns->Count());
    SetFixedCols(fixedCols);
    if (fixedCols) SetColWidths(0, IndicatorWidth);
    for (int i = 0; i < FColumns->Count(); ++i)
        SetColWidths(DataCol(i), FColumns->Items(i)->Width());
    SetRowCount(fixedRows + qMax(1, FDataLink->RecordCount()));
    SetFixedRows(fixedRows);
    if (fixedRows) SetRowHeights(0, QFontMetrics(FTitleFont->ToQFont()).height() + 4);
    FDataLink->SetBufferCount(FittingRowCount());
    SyncRows();
    UpdateScrollBars();
    Invalidate();
}

// The rows shown are the data link's window; the current row is its active record.
void TCustomDBGrid::SyncRows() {
    SetRowCount(FixedRows() + qMax(1, FDataLink->RecordCount()));
    const int active = FDataLink->Active() ? qMax(0, FDataLink->ActiveRecord()) : 0;
    MoveColRow(Col(), FixedRows() + active);
}

// A width the user dragged is the column's from now on, as if the program had set it.
void TCustomDBGrid::ColWidthsChanged() {
    for (int i = 0; i < FColumns->Count(); ++i)
        if (TColumn* column = FColumns->Items(i); column->Width() != ColWidths(DataCol(i)))
            column->FWidth = ColWidths(DataCol(i));
}

void TCustomDBGrid::ClientResized() {
    TCustomGrid::ClientResized();
    LayoutChanged();
}

// ---- the data link's news
// ------------------------------------------------------------------------

void TCustomDBGrid::LinkActive() {
    FReadError.clear();
    HideEditor();
    BuildColumns();
    MoveColRow(FixedCols(), FixedRows());
    SetLeftCol(FixedCols());
    LayoutChanged();
}

// A record that cannot be read (a damaged file, say) is no reason to stop painting, and painting
// is no place for a message box: the error is shown once painting is over, and only once, since
// every later paint meets it again.
void TCustomDBGrid::ReadFailed(const QString& Message) {
    if (Message == FReadError) return;
    FReadError = Message;
    detail::KeepFault(std::make_exception_ptr(EDatabaseError(Message)));
}

void TCustomDBGrid::DataChanged() {
    if (!FDataLink->Active() || FLayingOut) return;
    SyncRows();
    InvalidateEditor();
    UpdateScrollBars();
    Invalidate();
}

void TCustomDBGrid::Scrolled() {
    // Another record: whatever the editor held went into the record as it was posted.
    HideEditor();
    SyncRows();
    UpdateScrollBars();
    Invalidate();
}

void TCustomDBGrid::RecordChanged(TField* Field) {
    InvalidateRow(Row());
    if (EditorMode() && !FStoring && (!Field || Field == SelectedField())) UpdateEditor();
}

void TCustomDBGrid::EditingChanged() {
    if (FixedCols() > 0) InvalidateCol(0);
}

// The dataset is about to post: the editor's text goes into its field.
void TCustomDBGrid::UpdateData() {
    TInplaceEdit* editor = InplaceEditor();
    TField* field = SelectedField();
    if (!EditorMode() || !editor || !field || !editor->Modified()) return;
    {
        FlagScope storing(FStoring);
        field->SetText(editor->Text());
    }
    UpdateEditor();
}

// ---- editing
// -------------------------------------------------------------------------------------

TInplaceEdit* TCustomDBGrid::CreateEditor() { return new TInplaceEditList(this); }

TEditStyle TCustomDBGrid::GetEditStyle(int, int) { return esSimple; }

TAlignment TCustomDBGrid::GetEditAlignment(int, int) { return FieldAlignment(SelectedField()); }

QString TCustomDBGrid::GetEditText(int, int) {
    TField* field = SelectedField();
    return field ? field->Text() : QString();
}

// The first change in the editor puts the record in edit mode (the indicator shows it); the text
// goes into the field when the editor is left.
void TCustomDBGrid::SetEditText(int, int, const QString&) {
    TDataSet* ds = ActiveDataSet();
    if (!ds || IsEditing(ds) || !EditorMode()) return;
    FlagScope storing(FStoring);  // the editor keeps what the user typed
    FDataLink->Edit();
}

// The field refuses, as they are typed, the characters it can never hold.
bool TCustomDBGrid::CanEditAcceptKey(QChar Key) {
    TField* field = SelectedField();
    return !field || field->IsValidChar(Key);
}

namespace {

// A character of a number in the form a number field takes: its compatibility form (NFKC), which
// for full-width digits, signs and points is the ASCII one. An input method in kana mode types
// the minus key as the long-vowel mark (ー) and the point key as the ideographic full stop (。),
// which are no compatibility forms of '-' and '.': they are read as the keys that typed them.
QString NumberForm(QStringView Char) {
    const QString form = Char.toString().normalized(QString::NormalizationForm_KC);
    if (form == u"\u30FC" || form == u"\u2212") return QStringLiteral("-");  // ー, −
    if (form == u"\u3002") return QStringLiteral(".");                       // 。
    return form;
}

}  // namespace

// A number typed with an input method on comes full-width (３００９, －, ．): a character is
// taken in its number form (NumberForm) when the field takes all of that form. A control
// character (a pasted line break) never stands in a number.
QString TCustomDBGrid::AcceptedEditText(const QString& Text) {
    TField* field = SelectedField();
    if (!field || !field->IsNumeric()) return TCustomGrid::AcceptedEditText(Text);
    const auto takes = [this](QChar C) { return C.unicode() >= 32 && CanEditAcceptKey(C); };
    QString kept;
    detail::ForEachCharacter(Text, [&](QStringView Char) {
        if (Char.size() == 1 && Char.at(0).unicode() < 0x80) {
            if (takes(Char.at(0))) kept += Char.at(0);
            return;
        }
        const QString form = NumberForm(Char);
        if (std::all_of(form.begin(), form.end(), takes)) kept += form;
    });
    return kept;
}

// A string field holds as many characters as its declared size (VARCHAR(30): 30).
int TCustomDBGrid::GetEditLimit() {
    TField* field = SelectedField();
    return field && field->DataType() == ftString ? field->Size() : 0;
}

bool TCustomDBGrid::FieldEditable(const TField* Field) const {
    return (FOptions & dgEditing) && ActiveDataSet() && !FDataLink->ReadOnly() && Field &&
           Field->CanModify();
}

bool TCustomDBGrid::CanEditShow() {
    return FieldEditable(SelectedField()) && TCustomGrid::CanEditShow();
}

void TCustomDBGrid::StartEditor(const QString& Typed) {
    if (!CanEditShow()) {
        // A dataset asked to be editable that cannot be says why, rather than drop the key.
        TDataSet* ds = ActiveDataSet();
        if (ds && (FOptions & dgEditing) && !FDataLink->ReadOnly() &&
            !ds->ReadOnlyReason().isEmpty())
            ds->Edit();
        return;
    }
    ShowEditor();
    TInplaceEdit* editor = InplaceEditor();
    if (!EditorMode() || !editor) return;
    if (Typed.isEmpty()) {
        editor->SelectAll();
    } else {
        editor->SetText(Typed);
        editor->SetSelStart(int(Typed.size()));
        SetEditText(Col(), Row(), Typed);
    }
}

void TCustomDBGrid::CopyCell() {
    TField* field = SelectedField();
    if (field && ActiveDataSet()) QGuiApplication::clipboard()->setText(field->DisplayText());
}

// Pasting as much text as memory allows into a cell fails cleanly: the cell is left as it was.
void TCustomDBGrid::PasteIntoCell() {
    TDataSet* ds = ActiveDataSet();
    if (!ds) return;
    const bool wasEditing = IsEditing(ds);
    try {
        const QString text = EditInput(QGuiApplication::clipboard()->text());
        if (!text.isEmpty()) StartEditor(text);
    } catch (const std::bad_alloc&) {
        HideEditor();
        if (!wasEditing && IsEditing(ds)) ds->Cancel();
        EditOutOfMemory();
    }
}

void TCustomDBGrid::StoreEditor() {
    TInplaceEdit* editor = InplaceEditor();
    TField* field = SelectedField();
    TDataSet* ds = ActiveDataSet();
    if (!EditorMode() || !editor || !field || !ds || !editor->Modified()) return;
    const QString text = editor->Text();  // before Edit reads the record again
    {
        FlagScope storing(FStoring);
        if (!IsEditing(ds) && !FDataLink->Edit()) return;
        field->SetText(text);
    }
    UpdateEditor();
}

void TCustomDBGrid::LeaveRecord() {
    StoreEditor();
    TDataSet* ds = ActiveDataSet();
    if (IsEditing(ds) && ds->Modified()) ds->Post();
    HideEditor();
}

void TCustomDBGrid::MoveRecordBy(int Distance) {
    TDataSet* ds = ActiveDataSet();
    if (!ds || Distance == 0) return;
    StoreEditor();
    if (ds->State() == dsInsert && !ds->Modified()) {
        // An untouched new record goes away; the rows around it stay where they were shown.
        const bool appended = ds->Eof();
        HideEditor();
        ds->Cancel();
        if (Distance > 0)
            FDataLink->MoveBy(Distance - 1);
        else
            FDataLink->MoveBy(appended ? Distance + 1 : Distance);
        return;
    }
    LeaveRecord();
    FDataLink->MoveBy(Distance);
}

void TCustomDBGrid::NextOrAppend() {
    TDataSet* ds = ActiveDataSet();
    if (!ds) return;
    StoreEditor();
    if (ds->State() == dsInsert && !ds->Modified()) {
        if (!ds->Eof()) MoveRecordBy(1);
        return;  // an untouched new last record stays
    }
    LeaveRecord();
    if (FDataLink->MoveBy(1) == 0 && (FOptions & dgEditing) && ds->CanModify() &&
        !FDataLink->ReadOnly())
        ds->Append();
}

void TCustomDBGrid::InsertRecord() {
    TDataSet* ds = ActiveDataSet();
    if (!ds || !(FOptions & dgEditing) || !ds->CanModify() || FDataLink->ReadOnly()) return;
    LeaveRecord();
    ds->Insert();
}

void TCustomDBGrid::DeleteRecord() {
    TDataSet* ds = ActiveDataSet();
    if (!ds || !(FOptions & dgEditing) || !ds->CanModify() || FDataLink->ReadOnly()) return;
    if (ds->IsEmpty()) return;
    if ((FOptions & dgConfirmDelete) && !ConfirmDelete()) return;
    HideEditor();
    ds->Delete();
}

bool TCustomDBGrid::ConfirmDelete() {
    QWidget* parent = HandleAllocated() ? Handle()->window() : nullptr;
    QMessageBox box(QMessageBox::Question, LAYER_TEXT("Confirm"), LAYER_TEXT("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// Esc: the editor's changes go first, then the record's.
void TCustomDBGrid::Escape() {
    TDataSet* ds = ActiveDataSet();
    TInplaceEdit* editor = InplaceEditor();
    if (EditorMode() && editor && editor->Modified()) {
        editor->Reset();
        return;
    }
    HideEditor();
    if (IsEditing(ds)) ds->Cancel();
}

bool TCustomDBGrid::SelectCell(int ACol, int ARow) {
    if (ARow != Row() && ActiveDataSet()) {
        MoveRecordBy(ARow - Row());
        if (ACol != Col()) {
            HideEditor();
            MoveColRow(ACol, Row());
        }
        return false;
    }
    if (ACol != Col()) {
        StoreEditor();
        HideEditor();
    }
    return true;
}

// ---- input
// ---------------------------------------------------------------------------------------

void TCustomDBGrid::KeyDown(Word& Key, TShiftState Shift) {
    TWinControl::KeyDown(Key, Shift);
    TDataSet* ds = ActiveDataSet();
    if (!Key || !ds) return;
    if (MoveByKey(Key, Shift, *ds) || (Key == VK_TAB && TabAcross(Shift, *ds)) ||
        ClipboardByKey(Key, Shift) || EditByKey(Key, Shift))
        Key = 0;
}

bool TCustomDBGrid::MoveByKey(Word Key, TShiftState Shift, TDataSet& DataSet) {
    switch (Key) {
        case VK_UP:
            MoveRecordBy(-1);
            return true;
        case VK_DOWN:
            NextOrAppend();
            return true;
        case VK_PRIOR:
            MoveRecordBy(-qMax(1, VisibleRowCount()));
            return true;
        case VK_NEXT:
            MoveRecordBy(qMax(1, VisibleRowCount()));
            return true;
        case VK_HOME:
        case VK_END:
            if (Shift & ssCtrl) {
                LeaveRecord();
                if (Key == VK_HOME)
                    DataSet.First();
                else
                    DataSet.Last();
            } else {
                SetSelectedIndex(Key == VK_HOME ? 0 : FColumns->Count() - 1);
            }
            return true;
        case VK_LEFT:
            SetSelectedIndex(SelectedIndex() - 1);
            return true;
        case VK_RIGHT:
            SetSelectedIndex(SelectedIndex() + 1);
            return true;
        default:
            return false;
    }
}

bool TCustomDBGrid::TabAcross(TShiftState Shift, TDataSet& DataSet) {
    if (!(FOptions & dgTabs) || FColumns->Count() == 0) return false;
    const int last = FColumns->Count() - 1;
    if (Shift & ssShift) {
        if (SelectedIndex() > 0) {
            SetSelectedIndex(SelectedIndex() - 1);
        } else if (!DataSet.Bof() && DataSet.RecNo() > 1) {
            MoveRecordBy(-1);
            SetSelectedIndex(last);
        }
    } else if (SelectedIndex() < last) {
        SetSelectedIndex(SelectedIndex() + 1);
    } else {
        NextOrAppend();
        SetSelectedIndex(0);
    }
    return true;
}

bool TCustomDBGrid::ClipboardByKey(Word Key, TShiftState Shift) {
    if (EditorMode()) return false;  // the editor's own clipboard
    if ((Key == 'C' && Shift == ssCtrl) || (Key == VK_INSERT && Shift == ssCtrl)) {
        CopyCell();
        return true;
    }
    if ((Key == 'V' && Shift == ssCtrl) || (Key == VK_INSERT && Shift == ssShift)) {
        PasteIntoCell();
        return true;
    }
    return false;
}

bool TCustomDBGrid::EditByKey(Word Key, TShiftState Shift) {
    switch (Key) {
        case VK_INSERT:
            if (Shift != 0) return false;
            InsertRecord();
            return true;
        case VK_DELETE:
            if (!(Shift & ssCtrl)) return false;
            DeleteRecord();
            return true;
        case VK_F2:
            StartEditor();
            return true;
        case VK_ESCAPE:
            Escape();
            return true;
        default:
            return false;
    }
}

void TCustomDBGrid::KeyPress(QChar& Key) {
    TWinControl::KeyPress(Key);
    if (Key.isNull() || !ActiveDataSet()) return;
    switch (Key.unicode()) {
        case 13:
            if (EditorMode()) {
                StoreEditor();
                HideEditor();
            } else {
                StartEditor();
            }
            Key = QChar();
            return;
        case 9:
        case 27:
            Key = QChar();
            return;
        default: {
            // A character outside the BMP comes as the two halves of its surrogate pair: the editor
            // starts with both, or the second would be lost once the editor has the focus.
            const bool starts = Key.unicode() >= 32 && !EditorMode() && CanEditShow();
            if (starts && Key.isHighSurrogate()) {
                FHighSurrogate = Key;
                Key = QChar();
                return;
            }
            QString typed(Key);
            if (Key.isLowSurrogate() && !FHighSurrogate.isNull()) typed.prepend(FHighSurrogate);
            FHighSurrogate = QChar();
            if (starts) {
                // The editor starts with the character as the field takes it; one it refuses is
                // dropped and starts nothing.
                typed = EditInput(typed);
                if (!typed.isEmpty()) StartEditor(typed);
                Key = QChar();
            } else if (Key.unicode() >= 32 && !EditorMode()) {
                StartEditor(typed);  // no editor: says why, when the dataset knows
            }
        }
    }
}

void TCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool wasFocused = Focused();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !ActiveDataSet() || Sizing()) return;
    if (!wasFocused && CanFocus()) SetFocus();
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.X < 0 || cell.Y < FixedRows()) return;
    const int record = cell.Y - FixedRows();
    if (record >= FDataLink->RecordCount()) return;
    const int col = cell.X < FixedCols() ? Col() : cell.X;
    const bool current = record == FDataLink->ActiveRecord() && col == Col();
    if (!current) {
        if (record != FDataLink->ActiveRecord()) MoveRecordBy(record - FDataLink->ActiveRecord());
        if (col != Col()) SetCol(col);
    }
    // A click on the current cell of a focused grid opens the editor; a double click on any
    // cell opens that cell's, once it is current (a refused post keeps the grid where it was).
    const bool opens = (Shift & ssDouble) ? cell.X >= FixedCols() &&
                                                record == FDataLink->ActiveRecord() && col == Col()
                                          : current && wasFocused;
    if (opens && !EditorMode()) StartEditor();
}

bool TCustomDBGrid::DoMouseWheelDown(TShiftState, const QPoint&) {
    if (!ActiveDataSet()) return false;
    MoveRecordBy(1);
    return true;
}

bool TCustomDBGrid::DoMouseWheelUp(TShiftState, const QPoint&) {
    if (!ActiveDataSet()) return false;
    MoveRecordBy(-1);
    return true;
}

// ---- scroll bars
// ---------------------------------------------------------------------------------

// The vertical bar stands for the record number: a step is a record, a page the rows shown,
// dragging the thumb jumps to the record at its place. A dataset that has not counted its
// records yet is not made to: the bar's range is its estimate until the count is known.
void TCustomDBGrid::UpdateVerticalScrollBar() {
    TDataSet* ds = ActiveDataSet();
    if (!ds) {
        TCustomGrid::UpdateVerticalScrollBar();
        return;
    }
    detail::GridView* view = View();
    if (!view) return;
    view->SetBar(Qt::Vertical, KnownRecordCount() - 1, qMax(1, VisibleRowCount()),
                 qMax(0, ds->CurrentIndex()));
}

int TCustomDBGrid::KnownRecordCount() const {
    TDataSet* ds = ActiveDataSet();
    if (!ds) return 0;
    const int count = ds->RecordCountKnown()
                          ? ds->VirtualCount()
                          : ds->EstimatedRecordCount() + (ds->State() == dsInsert ? 1 : 0);
    return qMax(count, ds->CurrentIndex() + 1);
}

void TCustomDBGrid::VerticalScrollAction(int Action) {
    TDataSet* ds = ActiveDataSet();
    detail::GridView* view = View();
    if (!ds || !view) return;
    const int page = qMax(1, VisibleRowCount());
    switch (Action) {
        case QAbstractSlider::SliderSingleStepAdd:
            MoveRecordBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            MoveRecordBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            MoveRecordBy(page);
            break;
        case QAbstractSlider::SliderPageStepSub:
            MoveRecordBy(-page);
            break;
        case QAbstractSlider::SliderToMinimum:
            LeaveRecord();
            ds->First();
            break;
        case QAbstractSlider::SliderToMaximum:
            LeaveRecord();
            ds->Last();
            break;
        case QAbstractSlider::SliderMove: {
            const int target = view->verticalScrollBar()->sliderPosition() + 1;
            if (target == ds->RecNo()) break;
            LeaveRecord();
            ds->SetRecNo(target);
            break;
        }
        default:
            break;
    }
}

// ---- painting
// ------------------------------------------------------------------------------------

void TCustomDBGrid::DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
    TCanvas* canvas = Canvas();
    QPainter* p = canvas->Painter();
    const QRect text = ARect.adjusted(2, 0, -2, 0);
    auto bevel = [&] {
        p->setPen(ColorToQColor(clBtnHighlight));
        p->drawLine(ARect.left(), ARect.top(), ARect.right(), ARect.top());
        p->drawLine(ARect.left(), ARect.top(), ARect.left(), ARect.bottom());
    };
    if (ARow < FixedRows()) {
        canvas->Brush()->SetColor(clBtnFace);
        canvas->FillRect(ARect);
        if (ACol >= FixedCols() && ACol - FixedCols() < FColumns->Count()) {
            canvas->SetFont(FTitleFont.get());
            QRect r = text;
            QString title = FColumns->Items(ACol - FixedCols())->Title();
            canvas->Brush()->SetStyle(bsClear);
            canvas->TextRect(r, title, tfLeft | tfSingleLine | tfVerticalCenter | tfNoPrefix);
        }
        bevel();
        return;
    }
    const int record = ARow - FixedRows();
    if (ACol < FixedCols()) {
        canvas->Brush()->SetColor(clBtnFace);
        canvas->FillRect(ARect);
        bevel();
        if (FDataLink->Active() && record == FDataLink->ActiveRecord()) DrawIndicator(ARect);
        return;
    }
    const int index = ACol - FixedCols();
    if (!FDataLink->Active() || record >= FDataLink->RecordCount() || index >= FColumns->Count()) {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(ARect);
        return;
    }
    TField* field = FColumns->Items(index)->Field();
    QString error;
    QString value = CellText(index, record, &error);
    if (!error.isEmpty()) ReadFailed(error);  // the cell stays empty
    const bool highlight = (AState & gdSelected) && (AState & gdFocused) && !EditorMode();
    canvas->Brush()->SetColor(highlight ? clHighlight : Color());
    canvas->Font()->SetColor(highlight ? clHighlightText : Font()->Color());
    canvas->FillRect(ARect);
    QRect r = text;
    const TTextFormats align = FieldAlignment(field) == taRightJustify ? tfRight : tfLeft;
    // A number is drawn from the right: what shows of it is its end.
    if (align == tfLeft) value = VisiblePart(value, r.width());
    canvas->TextRect(r, value, align | tfSingleLine | tfVerticalCenter | tfNoPrefix);
}

QString TCustomDBGrid::CellText(int Index, int Row, QString* Error) const {
    TField* field =
        Index >= 0 && Index < FColumns->Count() ? FColumns->Items(Index)->Field() : nullptr;
    if (!field || !FDataLink->Active() || Row < 0 || Row >= FDataLink->RecordCount())
        return QString();
    const int active = FDataLink->ActiveRecord();
    FDataLink->SetActiveRecord(Row);
    // Whatever leaves the read (no memory left for a large value) leaves the link as it was.
    const auto restore = qScopeGuard([&] { FDataLink->SetActiveRecord(active); });
    QString value;
    try {
        value = field->DisplayText();
    } catch (const Exception& e) {
        if (Error) *Error = e.Message();
    }
    return value;
}

// A cell clips its text at its edges, as the grid's own edge clips a cell it shows only part of;
// a number, drawn from the right, shows its end (its last digits). The tooltip gives the whole.
QString TCustomDBGrid::ClippedCellText(int ACol, int ARow) {
    const int index = ACol - FixedCols();
    const QRect shown = CellRect(ACol, ARow).intersected(ClientRect());
    if (index < 0 || index >= FColumns->Count() || shown.isEmpty()) return QString();
    QString text;
    QFont font;
    if (ARow < FixedRows()) {
        text = FColumns->Items(index)->Title();
        font = FTitleFont->ToQFont();
    } else {
        text = CellText(index, ARow - FixedRows());
        font = Font()->ToQFont();
    }
    const int room = shown.width() - 4;  // the text stands two pixels in from either edge
    const bool fits = VisiblePart(text, room).size() == text.size() &&
                      QFontMetrics(font).horizontalAdvance(text) <= room;
    return fits ? QString() : text;
}

// The current record's mark: a triangle, an I-beam while edited, an asterisk while inserted.
void TCustomDBGrid::DrawIndicator(const QRect& R) {
    QPainter* p = Canvas()->Painter();
    TDataSet* ds = ActiveDataSet();
    const QColor ink = ColorToQColor(clBtnText);
    const int cx = R.left() + R.width() / 2;
    const int cy = R.top() + R.height() / 2;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    if (ds && ds->State() == dsInsert) {
        p->setPen(ink);
        QFont f = FTitleFont->ToQFont();
        f.setBold(true);
        p->setFont(f);
        p->drawText(R, Qt::AlignCenter, QStringLiteral("*"));
    } else if (ds && ds->State() == dsEdit) {
        p->setPen(ink);
        p->drawLine(cx, cy - 4, cx, cy + 4);
        p->drawLine(cx - 2, cy - 5, cx + 2, cy - 5);
        p->drawLine(cx - 2, cy + 5, cx + 2, cy + 5);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(ink);
        const QPoint points[] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
        p->drawPolygon(points, 3);
    }
    p->restore();
}

// ---- TDBGrid
// -------------------------------------------------------------------------------------

TDBGrid::TDBGrid(TComponent* AOwner) : TCustomDBGrid(AOwner) {}

namespace {
const bool registered = [] {
    RegisterClass(&TDBGrid::staticMetaObject);
    return true;
}();
}  // namespace
