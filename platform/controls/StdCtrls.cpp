/*
 * Keeps a list box's entries and selection in the control and shows them through a Qt list view
 * that can be destroyed and made again without losing either. Property setters store their value
 * and then bring the view up to date, mostly through UpdateView, which does nothing until the
 * window exists. Painting comes back from the view into PaintEntry, which prepares the shared
 * canvas and picks the standard or the owner drawing. Changes of entry height also pass through
 * SnapHeight, so that IntegralHeight holds.
 */
#include "StdCtrls.h"

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>

#include "LayerText.h"
#include "controls/detail/Graphics_p.h"
#include "controls/detail/ListBox_p.h"

// ---- TTouchManager -----------------------------------------------------------------------

void TTouchManager::Assign(TPersistent* Source) {
    // There is nothing to copy between two touch managers, so that case ends here. Any other
    // source, null included, is left to the base class.
    if (qobject_cast<TTouchManager*>(Source)) return;
    TPersistent::Assign(Source);
}

// ---- TCustomListBox ----------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner),
      FModel(std::make_unique<detail::ListBoxModel>()),
      FSelection(std::make_unique<QItemSelectionModel>(FModel.get())),
      FItems(std::make_unique<detail::ListBoxStrings>(this)),
      FCanvas(std::make_unique<TCanvas>()),
      FTouch(std::make_unique<TTouchManager>()) {
    // IntegralHeight is still false here, so the height of 97 is taken as it is and not rounded to
    // whole entries.
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

// The window has to go in this body: FModel and FSelection are destroyed before the base
// destructor runs, and the view holds plain pointers to both.
TCustomListBox::~TCustomListBox() {
    Destroying();
    // The view shows the model and the selection: it goes first.
    DestroyHandle();
}

void TCustomListBox::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style |= WS_VSCROLL;
    if (FColumns > 0) Params.Style |= WS_HSCROLL;
    if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// The view borrows the model and the selection, which stay owned by the control. That is why
// SetBorderStyle can replace the window and keep the entries. WS_BORDER is tested first, so it
// wins when the client edge that CreateParams adds for bsSingle is also set.
QWidget* TCustomListBox::CreateWidget(const TCreateParams& Params) {
    auto* view = new detail::ListBoxView(this, FModel.get(), FSelection.get());
    // The window's border: a thin line (WS_BORDER) or the sunken client edge.
    if (Params.Style & WS_BORDER) {
        view->setFrameStyle(QFrame::Box | QFrame::Plain);
        view->setLineWidth(1);
    } else if (Params.ExStyle & WS_EX_CLIENTEDGE) {
        view->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        view->setLineWidth(2);
    } else {
        view->setFrameStyle(QFrame::NoFrame);
    }
    return view;
}

void TCustomListBox::ApplyAppearance() {
    TWinControl::ApplyAppearance();
    if (!HandleAllocated()) return;
    static_cast<detail::ListBoxView*>(Handle())->ApplyImeMode();
    UpdateView();
}

void TCustomListBox::UpdateView() {
    if (!HandleAllocated()) return;
    QListView* view = View();
    if (!FMultiSelect)
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    else
        view->setSelectionMode(FExtendedSelect ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::MultiSelection);
    // With uniform sizes Qt may measure one entry and use the result for the rest, which would be
    // wrong where each entry has its own height.
    view->setUniformItemSizes(FStyle != lbOwnerDrawVariable);
    view->setWrapping(FColumns > 0);
    view->setHorizontalScrollBarPolicy(FColumns > 0 ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAsNeeded);
    FModel->SizesChanged();
    // The entries are painted on the viewport, and updating the view itself would not repaint it.
    view->viewport()->update();
}

// Only lbStandard takes its entry height from the font; the other styles use the stored height, so
// a new font leaves their bounds alone.
void TCustomListBox::FontChanged() {
    TWinControl::FontChanged();
    if (FStyle == lbStandard) SnapHeight();
}

// Returns null before the window exists, so callers test HandleAllocated or call HandleNeeded
// first.
QListView* TCustomListBox::View() const {
    return HandleAllocated() ? static_cast<QListView*>(const_cast<TCustomListBox*>(this)->Handle())
                             : nullptr;
}

TStrings* TCustomListBox::Items() const { return FItems.get(); }

void TCustomListBox::SetItems(TStrings* Value) {
    if (Value != FItems.get()) FItems->Assign(Value);
}

int TCustomListBox::Count() const { return FItems->Count(); }

void TCustomListBox::Clear() { FItems->Clear(); }

// With MultiSelect the result is the focused entry, which need not be selected; otherwise it is
// the selected one.
int TCustomListBox::ItemIndex() const {
    if (FMultiSelect) {
        const QModelIndex current = FSelection->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    const QModelIndexList rows = FSelection->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// With MultiSelect this moves the focus and leaves the selection as it was. Otherwise the new
// entry replaces the old selection, and -1 clears both the selection and the current entry.
void TCustomListBox::SetItemIndex(int Value) {
    const QModelIndex index = Value >= 0 ? FModel->index(Value) : QModelIndex();
    if (FMultiSelect) {
        FSelection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return;
    }
    if (!index.isValid()) {
        FSelection->clear();
        return;
    }
    FSelection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

bool TCustomListBox::Selected(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(LAYER_TEXT("List index out of bounds (%1).").arg(Index));
    return FSelection->isSelected(FModel->index(Index));
}

void TCustomListBox::SetSelected(int Index, bool Value) {
    if (Index < 0 || Index >= Count())
        throw EListError(LAYER_TEXT("List index out of bounds (%1).").arg(Index));
    // In a single-selection list, deselecting matters only for the entry that is selected. With
    // entry 3 selected, SetSelected(5, false) changes nothing, while SetSelected(3, false) clears
    // the selection.
    if (!FMultiSelect) {
        if (Value)
            SetItemIndex(Index);
        else if (ItemIndex() == Index)
            SetItemIndex(-1);
        return;
    }
    FSelection->select(FModel->index(Index),
                       Value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TCustomListBox::SelCount() const {
    if (!FMultiSelect) return -1;
    return int(FSelection->selectedIndexes().size());
}

int TCustomListBox::TopIndex() const {
    if (!HandleAllocated() || Count() == 0) return 0;
    const QModelIndex top = View()->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

// The scroll position lives in the view, so a valid index creates the window if need be. An index
// out of range is ignored, where Selected would throw.
void TCustomListBox::SetTopIndex(int Value) {
    if (Value < 0 || Value >= Count()) return;
    HandleNeeded();
    View()->scrollTo(FModel->index(Value), QAbstractItemView::PositionAtTop);
}

QRect TCustomListBox::ItemRect(int Index) const {
    if (!HandleAllocated() || Index < 0 || Index >= Count()) return QRect();
    return View()->visualRect(FModel->index(Index));
}

int TCustomListBox::ItemAtPos(const QPoint& Pos, bool Existing) const {
    if (HandleAllocated()) {
        const QModelIndex index = View()->indexAt(Pos);
        if (index.isValid()) return index.row();
    }
    return Existing ? -1 : Count();
}

int TCustomListBox::ItemHeight() const {
    if (FStyle == lbStandard) return detail::TextMetric(Font()->ToQFont()).Height();
    return FItemHeight;
}

void TCustomListBox::SetItemHeight(int Value) {
    if (Value <= 0 || FItemHeight == Value) return;
    FItemHeight = Value;
    UpdateView();
    SnapHeight();
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
    if (FStyle == Value) return;
    FStyle = Value;
    UpdateView();
    SnapHeight();
}

// Switching this off does not bring back the height lost to earlier rounding.
void TCustomListBox::SetIntegralHeight(bool Value) {
    if (FIntegralHeight == Value) return;
    FIntegralHeight = Value;
    SnapHeight();
}

void TCustomListBox::SetMultiSelect(bool Value) {
    if (FMultiSelect == Value) return;
    FMultiSelect = Value;
    UpdateView();
}

void TCustomListBox::SetExtendedSelect(bool Value) {
    if (FExtendedSelect == Value) return;
    FExtendedSelect = Value;
    UpdateView();
}

void TCustomListBox::SetSorted(bool Value) {
    if (FSorted == Value) return;
    FSorted = Value;
    if (!FSorted) return;
    QStringList entries = FModel->Entries;
    // A stable sort keeps entries that differ only in case in their previous order: "b", "A", "a"
    // becomes "A", "a", "b". InsertPosition must compare in the same way.
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    FModel->Reset(entries);
}

// Expects entries already in SetSorted's order. The result lies after equal entries: "pear" going
// into "apple", "Pear", "plum" gets position 2.
int TCustomListBox::InsertPosition(const QString& S) const {
    const QStringList& entries = FModel->Entries;
    const auto at = std::upper_bound(entries.begin(), entries.end(), S,
                                     [](const QString& s, const QString& entry) {
                                         return s.compare(entry, Qt::CaseInsensitive) < 0;
                                     });
    return int(at - entries.begin());
}

void TCustomListBox::SetColumns(int Value) {
    if (Value < 0) Value = 0;
    if (FColumns == Value) return;
    FColumns = Value;
    UpdateView();
}

void TCustomListBox::SetScrollWidth(int Value) {
    if (Value < 0) Value = 0;
    if (FScrollWidth == Value) return;
    FScrollWidth = Value;
    UpdateView();
}

// Tab stops affect the drawing and not the entry sizes, so a repaint is enough.
void TCustomListBox::SetTabWidth(int Value) {
    if (Value < 0) Value = 0;
    if (FTabWidth == Value) return;
    FTabWidth = Value;
    Invalidate();
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    // The border belongs to the window: it is made again.
    if (HandleAllocated()) {
        // Read before the window is destroyed, so that a hidden list box stays hidden after the
        // change.
        const bool shown = Handle()->isVisible();
        DestroyHandle();
        HandleNeeded();
        if (shown) Handle()->show();
    }
}

void TCustomListBox::SetImeMode(TImeMode Value) {
    if (FImeMode == Value) return;
    FImeMode = Value;
    ApplyAppearance();
}

void TCustomListBox::SetPopupMenu(TComponent* Value) {
    if (FPopupMenu == Value) return;
    // The old menu is released before the new one is registered. The registration lets
    // Notification clear FPopupMenu when the menu goes away, which would otherwise leave a
    // dangling pointer.
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = Value;
    if (FPopupMenu) FPopupMenu->FreeNotification(this);
}

void TCustomListBox::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

QRect TCustomListBox::ClientRect() const {
    if (!HandleAllocated()) return TWinControl::ClientRect();
    // From the frame and the scroll bars: the viewport's own size follows only once the view
    // has been laid out, which a hidden window is not.
    QListView* view = View();
    QSize size = view->contentsRect().size();
    // isVisibleTo asks whether the bar would show if the view did, so the answer also holds while
    // the window is hidden.
    if (view->verticalScrollBar()->isVisibleTo(view))
        size.rwidth() -= view->verticalScrollBar()->sizeHint().width();
    if (view->horizontalScrollBar()->isVisibleTo(view) ||
        view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        size.rheight() -= view->horizontalScrollBar()->sizeHint().height();
    return QRect(QPoint(0, 0), size.expandedTo(QSize(0, 0)));
}

void TCustomListBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const int item = ItemHeight();
    if (FIntegralHeight && FStyle != lbOwnerDrawVariable && item > 0) {
        // The client height loses what is left over after whole entries.
        const int border = Height() - ClientHeight();
        // With a height of 97, a border of 4 and entries of 13, the client height is 93; 93 % 13 =
        // 2, so the height becomes 95. Repeating the call with 95 changes nothing.
        const int client = AHeight - border;
        if (client > 0) AHeight -= client % item;
    }
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// Sends the current bounds through SetBounds, which does the rounding. It can only shrink the box:
// a client height of 91 drops to 80 for entries of 16, and going back to 13 gives 78, not 91.
void TCustomListBox::SnapHeight() {
    if (FIntegralHeight) SetBounds(Left(), Top(), Width(), Height());
}

// Calls are not counted here: a single false turns painting on again, however many times true came
// before.
void TCustomListBox::SetUpdating(bool Updating) {
    if (HandleAllocated()) Handle()->setUpdatesEnabled(!Updating);
}

void TCustomListBox::KeyPress(QChar& Key) {
    TWinControl::KeyPress(Key);
    // The base class goes first and may clear Key, in which case the search is skipped.
    if (!FAutoComplete || Key.isNull()) return;
    if (Key == QLatin1Char('\b')) {
        // Backspace shortens the typed prefix without searching again or restarting the pause
        // timer.
        FFilter.chop(1);
        Key = QChar();
        return;
    }
    if (!Key.isPrint()) return;
    // The pause is measured from the last printable key. With the default 500 ms, "p" and a quick
    // "l" search for "pl"; after a longer wait, "l" starts afresh. A prefix without a match is
    // kept, so further quick keys extend it.
    if (!FLastKey.isValid() || FLastKey.elapsed() >= FAutoCompleteDelay) FFilter.clear();
    FLastKey.start();
    FFilter += Key;
    Key = QChar();
    for (int i = 0, n = Count(); i < n; ++i)
        if (FModel->Entries.at(i).startsWith(FFilter, Qt::CaseInsensitive)) {
            // Click is raised only when the entry changes, not when a longer prefix still fits the
            // current one.
            if (ItemIndex() != i) {
                SetItemIndex(i);
                Click();
            }
            return;
        }
}

// ---- drawing ------------------------------------------------------------------------------

void TCustomListBox::PaintEntry(QPainter* Painter, int Index, const QRect& Rect,
                                TOwnerDrawState State) {
    TCanvas::PaintScope scope(FCanvas.get(), Painter);
    // Font and brush are set again for each entry, so colours used for a selected entry or by a
    // drawing handler do not carry over to the next.
    FCanvas->SetFont(Font());
    FCanvas->Brush()->SetStyle(bsSolid);
    FCanvas->Brush()->SetColor(Color());
    if (State.testFlag(odSelected)) {
        FCanvas->Brush()->SetColor(clHighlight);
        FCanvas->Font()->SetColor(clHighlightText);
    }
    // The standard style bypasses DrawItem, so neither an override nor OnDrawItem is called for
    // it.
    if (FStyle == lbStandard)
        DrawEntryText(Index, Rect);
    else
        DrawItem(Index, Rect, State);
    if (State.testFlag(odFocused)) FCanvas->DrawFocusRect(Rect);
}

void TCustomListBox::DrawItem(int Index, const QRect& Rect, TOwnerDrawState State) {
    if (FOnDrawItem.Assigned()) {
        FOnDrawItem(this, Index, Rect, State);
        return;
    }
    DrawEntryText(Index, Rect);
}

// The standard drawing: the rectangle filled, the text 2 pixels in, on one line, centred
// vertically, without prefix characters; tabs go to the tab stops.
void TCustomListBox::DrawEntryText(int Index, const QRect& Rect) {
    FCanvas->FillRect(Rect);
    // An index outside the list still gets its background, but no text.
    if (Index < 0 || Index >= Count()) return;
    const QString text = FModel->Entries.at(Index);
    const TTextFormats formats = tfSingleLine | tfVerticalCenter | tfNoPrefix;
    QRect r = Rect.adjusted(2, 0, 0, 0);
    if (FTabWidth <= 0 || !text.contains(QLatin1Char('\t'))) {
        QString s = text;
        FCanvas->TextRect(r, s, formats);
        return;
    }
    // A TabWidth of 8 with an average character of 6 pixels gives stops 12 pixels apart. The
    // minimum of 1 prevents a division by zero below when the quotient rounds down to 0.
    const int stop =
        qMax(1, FTabWidth * QFontMetrics(FCanvas->Font()->ToQFont()).averageCharWidth() / 4);
    const QStringList parts = text.split(QLatin1Char('\t'));
    int x = r.left();
    for (int i = 0; i < parts.size(); ++i) {
        // Moves to the next stop strictly after x, counted from the text's left edge: with stops
        // every 12 pixels, text ending at 10 continues at 12, and text ending at 12 continues at
        // 24.
        if (i > 0) x = r.left() + ((x - r.left()) / stop + 1) * stop;
        if (x >= r.right()) break;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 for the full
        // remaining width.
        QRect part(x, r.top(), r.right() + 1 - x, r.height());
        QString s = parts.at(i);
        FCanvas->TextRect(part, s, formats);
        x += FCanvas->TextWidth(parts.at(i));
    }
}

void TCustomListBox::MeasureItem(int Index, int& Height) { FOnMeasureItem(this, Index, Height); }

// The height passed to MeasureItem starts as ItemHeight, which stands if it is left unchanged; a
// negative result becomes 0. Columns take precedence over ScrollWidth: a client width of 300 with
// 3 columns gives entries 100 wide.
QSize TCustomListBox::EntrySize(int Index) {
    int height = ItemHeight();
    if (FStyle == lbOwnerDrawVariable) MeasureItem(Index, height);
    int width = FScrollWidth;
    if (FColumns > 0) width = qMax(1, ClientWidth() / FColumns);
    return QSize(width, qMax(0, height));
}
