/*
 * Shows a list box's entries in a Qt list view. Edits made through ListBoxStrings go to the model,
 * which signals the view, and then Changed() is called. Drawing runs the other way: the view asks
 * the delegate, and the delegate asks the control for the painting and the size of each entry. The
 * view gets its model and selection from outside and holds no entries itself.
 */
#include <QItemSelectionModel>
#include <QPainter>

#include "controls/detail/EventBridge.h"
#include "controls/detail/ListBox_p.h"
#include "db/detail/Waiting.h"

namespace detail {

// ---- the entries ---------------------------------------------------------------------------

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Entries.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return Entries.at(index.row());
    return {};
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void ListBoxModel::Insert(int Index, const QString& S) {
    // Qt must hear of the row before and after the list changes, so that the selection follows:
    // with row 2 current, an insertion at 1 makes row 3 current.
    beginInsertRows(QModelIndex(), Index, Index);
    Entries.insert(Index, S);
    endInsertRows();
}

void ListBoxModel::Remove(int Index) {
    beginRemoveRows(QModelIndex(), Index, Index);
    Entries.removeAt(Index);
    endRemoveRows();
}

void ListBoxModel::Replace(int Index, const QString& S) {
    Entries[Index] = S;
    const QModelIndex changed = index(Index);
    emit dataChanged(changed, changed);
}

void ListBoxModel::Reset(const QStringList& List) {
    // A reset also drops the selection and the current row in every selection model on this model,
    // unlike the row-by-row edits.
    beginResetModel();
    Entries = List;
    endResetModel();
}

void ListBoxModel::SizesChanged() {
    // Changes no entry: the pair of signals makes the view lay its rows out again, which asks the
    // delegate for the sizes anew.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// ---- Items ---------------------------------------------------------------------------------

QString ListBoxStrings::Get(int Index) const {
    CheckIndex(Index, GetCount());
    return Model()->Entries.at(Index);
}

int ListBoxStrings::GetCount() const { return int(Model()->Entries.size()); }

int ListBoxStrings::Add(const QString& S) {
    // In a sorted list the text decides the position, so the index returned need not be the last
    // one.
    if (!FListBox->Sorted()) return TStrings::Add(S);
    const int index = FListBox->InsertPosition(S);
    Model()->Insert(index, S);
    Changed();
    return index;
}

void ListBoxStrings::Insert(int Index, const QString& S) {
    // The bound is one more than the count, since an entry may also go behind the last: with 3
    // entries, Index 3 appends. Sorted() is not consulted here.
    CheckIndex(Index, GetCount() + 1);
    Model()->Insert(Index, S);
    Changed();
}

void ListBoxStrings::Delete(int Index) {
    CheckIndex(Index, GetCount());
    Model()->Remove(Index);
    Changed();
}

void ListBoxStrings::Clear() {
    // Clearing an empty list neither resets the model nor calls Changed().
    if (GetCount() == 0) return;
    Model()->Reset({});
    Changed();
}

void ListBoxStrings::Put(int Index, const QString& S) {
    CheckIndex(Index, GetCount());
    Model()->Replace(Index, S);
    Changed();
}

// Gives the first match regardless of case, so "abc" finds "ABC"; the search is linear even when
// the list is sorted.
int ListBoxStrings::IndexOf(const QString& S) const {
    const QStringList& entries = Model()->Entries;
    for (int i = 0, n = int(entries.size()); i < n; ++i)
        if (entries.at(i).compare(S, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void ListBoxStrings::SetUpdateState(bool Updating) {
    // The view stops painting while the entries change; the model still reports each change.
    FListBox->SetUpdating(Updating);
    TStrings::SetUpdateState(Updating);
}

// ---- drawing -------------------------------------------------------------------------------

void ListBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    TOwnerDrawState state;
    if (option.state & QStyle::State_Selected) state |= odSelected;
    if (option.state & QStyle::State_HasFocus) state |= odFocused;
    if (!(option.state & QStyle::State_Enabled)) state |= odDisabled | odGrayed;
    // The view draws its entries with one painter, so a pen, font or clip set for this entry must
    // not reach the next.
    painter->save();
    Painted([&] { FListBox->PaintEntry(painter, index.row(), option.rect, state); });
    painter->restore();
}

QSize ListBoxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    QSize size;
    Contained([&] { size = FListBox->EntrySize(index.row()); });
    return size;
}

// ---- the view ------------------------------------------------------------------------------

ListBoxView::ListBoxView(TCustomListBox* ListBox, ListBoxModel* Model,
                         QItemSelectionModel* Selection)
    : FListBox(ListBox) {
    setModel(Model);
    // setModel has just made a selection model of the view's own, and setSelectionModel does not
    // delete the one it replaces. It is deleted only after the exchange, while the view no longer
    // uses it. Selection must work on the same Model, or Qt refuses it.
    QItemSelectionModel* made = selectionModel();
    setSelectionModel(Selection);
    delete made;
    setItemDelegate(new ListBoxDelegate(ListBox, this));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setFlow(TopToBottom);
    setResizeMode(Adjust);
    setSpacing(0);
    setDragEnabled(false);
    // Every move reaches the control, as the window system reports it, buttons pressed or not.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Selection may already have a current entry, which a new view, starting at the top, might not
    // show.
    if (Selection->currentIndex().isValid()) scrollTo(Selection->currentIndex());
}

void ListBoxView::ApplyImeMode() {
    const TImeMode mode = FListBox->ImeMode();
    setAttribute(Qt::WA_InputMethodEnabled, mode != imDisable && mode != imClose);
}

void ListBoxView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Qt's own handling comes first because it sets the input method attribute by whether the
    // entry is editable, and these entries are not. ApplyImeMode then puts the control's choice
    // back; focusInEvent needs the same order.
    QListView::currentChanged(current, previous);
    ApplyImeMode();
}

void ListBoxView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    ApplyImeMode();
}

}  // namespace detail
