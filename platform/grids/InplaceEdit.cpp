/*
 * Lays a text editor over a grid's current cell and carries the text both ways. UpdateContents
 * pulls style, text and limit from the grid and then places the editor; the user's changes go back
 * through Change to SetEditText. The text last read from the cell is kept in FOriginalText, on
 * which Modified and Reset rest, and keys that belong to the grid are handed to it. The list
 * editor adds a button and a popup list whose picks return through the same Change.
 */
#include <QFontMetrics>
#include <QScrollBar>
#include <limits>

#include "Grids.h"
#include "Strings.h"
#include "controls/detail/EventBridge.h"
#include "controls/detail/Graphics_p.h"
#include "controls/detail/ScreenPixels.h"
#include "grids/detail/GridAccessible.h"
#include "grids/detail/InplaceWidgets.h"

// ---- TInplaceEdit ------------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TWinControl(AOwner) {
    // Null when the owner is not a grid, so the methods below test FGrid before using it.
    FGrid = qobject_cast<TCustomGrid*>(AOwner);
    SetVisible(false);
    SetParentColor(false);
}

TInplaceEdit::~TInplaceEdit() { Destroying(); }

void TInplaceEdit::SetParent(TWinControl* AParent) {
    TWinControl::SetParent(AParent);
    // A parent that is no grid, or a null one, leaves the earlier FGrid in place.
    if (auto* grid = qobject_cast<TCustomGrid*>(AParent)) FGrid = grid;
}

void TInplaceEdit::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // Cells are in the grid's client pixels: the editor lives on the grid's viewport.
    if (FGrid && Parent() == FGrid) Params.WndParent = FGrid->GridClientWidget();
}

QWidget* TInplaceEdit::CreateWidget(const TCreateParams&) {
    auto* edit = new detail::InplaceLineEdit(nullptr);
    // A line edit cuts its text at 32767 characters; a cell's value may be longer, and an edit
    // of it must not lose the rest.
    edit->setMaxLength(std::numeric_limits<int>::max());
    // Filled before OnEdited is set, so this first text cannot come back to the grid as a user's
    // edit.
    edit->SetValue(FPendingText);
    edit->OnEdited = [this] { detail::Guarded([&] { Change(); }); };
    edit->AcceptedInput = [this](const QString& Text) {
        return FGrid ? FGrid->AcceptedEditText(Text) : Text;
    };
    edit->OnOutOfMemory = [this] {
        if (FGrid) FGrid->EditOutOfMemory();
    };
    return edit;
}

detail::InplaceLineEdit* TInplaceEdit::LineEdit() const {
    // Tested first so that merely asking never creates the widget. The cast holds only while
    // CreateWidget, overrides included, returns an InplaceLineEdit.
    return HandleAllocated()
               ? static_cast<detail::InplaceLineEdit*>(const_cast<TInplaceEdit*>(this)->Handle())
               : nullptr;
}

QString TInplaceEdit::Text() { return HandleAllocated() ? LineEdit()->Value() : FPendingText; }

void TInplaceEdit::SetText(const QString& Value) {
    // Kept even when the widget exists, so that a widget created later starts with the last text
    // set. Typing does not update it, which is why Text asks the widget first.
    FPendingText = Value;
    if (HandleAllocated()) LineEdit()->SetValue(Value);
}

// Positions are in the whole value, which the line may hold only a window of.
int TInplaceEdit::SelStart() {
    if (!HandleAllocated()) return 0;
    // The cursor may stand before the anchor: a selection dragged back from 8 to 3 has start 3 and
    // length 5.
    return qMin(LineEdit()->ValueAnchor(), LineEdit()->ValueCursor());
}

void TInplaceEdit::SetSelStart(int Value) {
    // This drops any selection, so set the start before the length: start 3, then length 4,
    // selects from 3 to 7.
    if (HandleAllocated()) LineEdit()->SetValueSelection(Value, Value);
}

int TInplaceEdit::SelLength() {
    if (!HandleAllocated()) return 0;
    return qAbs(LineEdit()->ValueAnchor() - LineEdit()->ValueCursor());
}

void TInplaceEdit::SetSelLength(int Value) {
    if (HandleAllocated()) LineEdit()->SetValueSelection(SelStart(), SelStart() + Value);
}

void TInplaceEdit::SelectAll() {
    if (HandleAllocated()) LineEdit()->SelectAllValue();
}

bool TInplaceEdit::Modified() { return Text() != FOriginalText; }

void TInplaceEdit::Reset() {
    SetText(FOriginalText);
    SelectAll();
}

void TInplaceEdit::UpdateContents() {
    if (!FGrid) return;
    // The widget must exist from here on: LineEdit is dereferenced below without a test, and the
    // list editor can set its button only on a widget.
    HandleNeeded();
    const int col = FGrid->Col(), row = FGrid->Row();
    // Stored before EditStyleChanged is called, as the override reads it through EditStyle.
    FEditStyle = FGrid->GetEditStyle(col, row);
    EditStyleChanged();
    FOriginalText = FGrid->GetEditText(col, row);
    SetText(FOriginalText);
    LineEdit()->SetMaxCharacters(FGrid->GetEditLimit());
    SetColor(FGrid->Color());
    UpdatePlace();
    // A screen reader names the editor after its cell, before the editor takes the focus.
    if (detail::InplaceLineEdit* e = LineEdit()) {
        const QString name = detail::InplaceEditorName(FGrid);
        // Setting a name notifies assistive tools, so an unchanged one is not set again.
        if (e->accessibleName() != name) e->setAccessibleName(name);
    }
}

void TInplaceEdit::UpdatePlace() {
    if (!FGrid) return;
    const QRect r = FGrid->CellRect(FGrid->Col(), FGrid->Row());
    // The cell is not shown: the editor keeps its last bounds.
    if (r.isEmpty()) return;
    SetBounds(r.x(), r.y(), r.width(), r.height());
    if (detail::InplaceLineEdit* e = LineEdit()) {
        const TAlignment align = FGrid->GetEditAlignment(FGrid->Col(), FGrid->Row());
        e->SetTextPlace(detail::CenteredBaseline(r.height(), FGrid->Font()->ToQFont()),
                        align == taRightJustify ? Qt::AlignRight
                        : align == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft);
    }
}

void TInplaceEdit::Change() {
    // The text goes to whatever cell is current now, so a change must be reported before the grid
    // moves.
    if (FGrid) FGrid->SetEditText(FGrid->Col(), FGrid->Row(), Text());
}

void TInplaceEdit::SendToGrid(Word& Key, TShiftState Shift) {
    if (FGrid) FGrid->KeyDown(Key, Shift);
    // The key counts as used whatever the grid did with it; zero also keeps KeyDown from passing
    // it to the base class.
    Key = 0;
}

// The keys that move between cells and records, or act on the record, are the grid's; the rest
// edit the text.
void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
    switch (Key) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_ESCAPE:
        case VK_TAB:
            SendToGrid(Key, Shift);
            return;
        case VK_INSERT:
            // Only a plain Insert is the grid's; with Shift or Ctrl it stays with the text, where
            // it commonly pastes or copies.
            if (Shift == 0) SendToGrid(Key, Shift);
            break;
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
            // Ctrl+Home goes to the grid, while Home alone moves within the text.
            if (Shift & ssCtrl) SendToGrid(Key, Shift);
            break;
        default:
            break;
    }
    if (Key) TWinControl::KeyDown(Key, Shift);
}

void TInplaceEdit::KeyPress(QChar& Key) {
    // The base class may change Key, and the switch acts on what it leaves.
    TWinControl::KeyPress(Key);
    switch (Key.unicode()) {
        case 13:  // Enter is the grid's: it stores the text and leaves editor mode
            if (FGrid) FGrid->KeyPress(Key);
            Key = QChar();
            break;
        // Escape and Tab already reached the grid in KeyDown; their characters are dropped here so
        // that they do not enter the text.
        case 27:
        case 9:
            Key = QChar();
            break;
        default:
            break;  // the line edit takes what the grid accepts of the typed text
    }
}

// ---- TInplaceEditList --------------------------------------------------------------------------

TInplaceEditList::TInplaceEditList(TComponent* AOwner)
    : TInplaceEdit(AOwner), FPickList(std::make_unique<TStringList>()) {}

TInplaceEditList::~TInplaceEditList() { Destroying(); }

TStrings* TInplaceEditList::PickList() const { return FPickList.get(); }

// FPopup is null before the first opening and again once the popup is destroyed with the widget.
bool TInplaceEditList::ListVisible() const { return FPopup && FPopup->isVisible(); }

QWidget* TInplaceEditList::CreateWidget(const TCreateParams& Params) {
    auto* edit = static_cast<detail::InplaceLineEdit*>(TInplaceEdit::CreateWidget(Params));
    edit->OnButtonClick = [this] { ButtonClicked(); };
    return edit;
}

void TInplaceEditList::EditStyleChanged() {
    if (detail::InplaceLineEdit* e = LineEdit())
        e->SetButton(EditStyle() == esPickList   ? detail::InplaceLineEdit::DropDownButton
                     : EditStyle() == esEllipsis ? detail::InplaceLineEdit::EllipsisButton
                                                 : detail::InplaceLineEdit::NoButton);
}

void TInplaceEditList::ButtonClicked() {
    if (ListVisible())
        CloseUp(false);
    else
        DropDown();
}

void TInplaceEditList::DropDown() {
    if (ListVisible()) return;
    if (EditStyle() == esEllipsis) {
        if (Grid()) Grid()->EditButtonClick();
        return;
    }
    // An empty list opens nothing.
    if (EditStyle() != esPickList || FPickList->Count() == 0 || !HandleAllocated()) return;
    detail::InplaceLineEdit* edit = LineEdit();
    if (!FPopup) {
        FPopup = new detail::PickListPopup(edit);
        FPopup->setFont(edit->font());
        FPopup->OnCloseUp = [this](bool accept) { CloseUp(accept); };
    }
    FPopup->clear();
    FPopup->addItems(FPickList->ToStringList());
    const int index = FPickList->IndexOf(Text());
    // Text that is not in the list gives -1, and the first entry is made current instead.
    FPopup->setCurrentRow(qMax(0, index));
    // At most seven rows show, the rest scroll: 20 entries of 16 pixels with a frame of 1 give a
    // height of 7 * 16 + 2 = 114.
    const int rows = qMin(FPickList->Count(), 7);
    // The hint comes from the entries, so they are added first; the minimum of 1 covers a hint
    // that is not positive.
    const int rowHeight = qMax(1, FPopup->sizeHintForRow(0));
    const int frame = 2 * FPopup->frameWidth();
    int width = Width();
    if (rows < FPickList->Count())
        width = qMax(width, FPopup->verticalScrollBar()->sizeHint().width() * 3);
    FPopup->setGeometry(QRect(detail::ScreenPoint(edit, QPoint(0, edit->height())),
                              QSize(width, rows * rowHeight + frame)));
    FPopup->show();
    FPopup->setFocus(Qt::PopupFocusReason);
}

void TInplaceEditList::CloseUp(bool Accept) {
    if (!FPopup) return;
    // Read before hiding, so that a call on a list already closed picks nothing.
    const bool wasVisible = FPopup->isVisible();
    FPopup->hide();
    if (Accept && wasVisible && FPopup->currentRow() >= 0) {
        SetText(FPopup->currentItem()->text());
        SelectAll();
        // Comes after SetText, because it sends the editor's present text to the grid.
        Change();
    }
    if (Visible() && CanFocus()) SetFocus();
}

void TInplaceEditList::KeyDown(Word& Key, TShiftState Shift) {
    // Caught ahead of the base class, which would send Up and Down to the grid. Closing this way
    // accepts the entry, while the button closes without accepting.
    if ((Key == VK_DOWN || Key == VK_UP) && (Shift & ssAlt) && EditStyle() != esSimple) {
        if (ListVisible())
            CloseUp(true);
        else
            DropDown();
        Key = 0;
        return;
    }
    TInplaceEdit::KeyDown(Key, Shift);
}

// A double click steps to the next entry of the pick list.
void TInplaceEditList::DblClick() {
    TInplaceEdit::DblClick();
    if (EditStyle() != esPickList || FPickList->Count() == 0 || ListVisible()) return;
    const int index = FPickList->IndexOf(Text());
    // Wraps round: with three entries, index 2 leads to 0, and text not in the list (-1) also
    // leads to 0.
    SetText(FPickList->Strings((index + 1) % FPickList->Count()));
    SelectAll();
    Change();
}
