#pragma once
// The Qt side of TCustomListBox: the entries as an item model, the Items string list that
// edits them, the delegate through which the control draws every entry, and the view.
//
// The model and the selection model belong to the control, so that Items and ItemIndex work
// before the window exists and survive its re-creation; the view is the window and only shows
// them.

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QListView>

#include "StdCtrls.h"

namespace detail {

class ListBoxModel : public QAbstractListModel {
public:
    QStringList Entries;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(Entries.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Insert(int Index, const QString& S);
    void Remove(int Index);
    void Replace(int Index, const QString& S);
    void Reset(const QStringList& List);
    // Tells the view that the entries' sizes changed (entry height, style, columns).
    void SizesChanged();
};

class ListBoxStrings : public TStrings {
    Q_OBJECT
public:
    explicit ListBoxStrings(TCustomListBox* ListBox) : FListBox(ListBox) {}

    int Add(const QString& S) override;
    void Insert(int Index, const QString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    int IndexOf(const QString& S) const override;

protected:
    QString Get(int Index) const override;
    int GetCount() const override;
    void Put(int Index, const QString& S) override;
    void SetUpdateState(bool Updating) override;

private:
    TCustomListBox* FListBox;
    ListBoxModel* Model() const { return FListBox->FModel.get(); }
};

class ListBoxDelegate : public QAbstractItemDelegate {
public:
    ListBoxDelegate(TCustomListBox* ListBox, QObject* Parent)
        : QAbstractItemDelegate(Parent), FListBox(ListBox) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TCustomListBox* FListBox;
};

class ListBoxView : public QListView {
public:
    ListBoxView(TCustomListBox* ListBox, ListBoxModel* Model, QItemSelectionModel* Selection);
    // Input methods as ImeMode says (the view itself allows them for editable items only).
    void ApplyImeMode();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TCustomListBox* FListBox;
};

}  // namespace detail
