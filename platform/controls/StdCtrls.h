#pragma once
// List boxes. TCustomListBox keeps its entries and its selection itself (in detail/ListBox_p.h)
// and shows them in a Qt list view made with its window; every entry is drawn by the control:
// the standard drawing, or, in an owner-drawn style, the DrawItem hook on the control's canvas.

#include <QElapsedTimer>
#include <memory>

#include "Controls.h"

class QItemSelectionModel;
class QListView;
namespace detail {
class ListBoxModel;
class ListBoxStrings;
class ListBoxDelegate;
}  // namespace detail

// What DrawItem is told about the entry it draws.
enum TOwnerDrawStateFlag {
    odSelected = 0x1,
    odGrayed = 0x2,
    odDisabled = 0x4,
    odChecked = 0x8,
    odFocused = 0x10,
    odDefault = 0x20,
    odHotLight = 0x40,
    odInactive = 0x80,
    odNoAccel = 0x100,
    odNoFocusRect = 0x200,
    odComboBoxEdit = 0x1000,
};
Q_DECLARE_FLAGS(TOwnerDrawState, TOwnerDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOwnerDrawState)

enum TMouseActivate { maDefault, maActivate, maActivateAndEat, maNoActivate, maNoActivateAndEat };

CUSTLIST_EVENT_TYPE(TDrawItemEvent, "(TWinControl*,int,QRect,TOwnerDrawState)", TWinControl*, int,
                    QRect, TOwnerDrawState)
CUSTLIST_EVENT_TYPE(TMeasureItemEvent, "(TWinControl*,int,int&)", TWinControl*, int, int&)
CUSTLIST_EVENT_TYPE(TLBGetDataEvent, "(TWinControl*,int,QString&)", TWinControl*, int, QString&)
CUSTLIST_EVENT_TYPE(TLBFindDataEvent, "(TWinControl*,QString,int&)", TWinControl*, QString, int&)
CUSTLIST_EVENT_TYPE(TLBGetDataObjectEvent, "(TWinControl*,int,TObject*&)", TWinControl*, int,
                    TObject*&)
CUSTLIST_EVENT_TYPE(TContextPopupEvent, "(TObject*,QPoint,bool&)", TObject*, QPoint, bool&)
CUSTLIST_EVENT_TYPE(TGestureEvent, "(TObject*,int,bool&)", TObject*, int, bool&)
CUSTLIST_EVENT_TYPE(TMouseActivateEvent, "(TObject*,TMouseButton,TShiftState,int,int,int,int&)",
                    TObject*, TMouseButton, TShiftState, int, int, int, int&)

// A control's touch settings (kept for the stored layout; there are no gestures here).
class TTouchManager : public TPersistent {
    Q_OBJECT
public:
    Q_INVOKABLE TTouchManager() = default;
    void Assign(TPersistent* Source) override;
};

class TCustomListBox : public TWinControl {
    Q_OBJECT
    Q_CLASSINFO("default:ParentColor", "false")
    Q_CLASSINFO("default:TabStop", "true")

public:
    enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
    Q_ENUM(TListBoxStyle)
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)
    enum TImeMode {
        imDisable,
        imClose,
        imOpen,
        imDontCare,
        imSAlpha,
        imAlpha,
        imHira,
        imSKata,
        imKata,
        imChinese,
        imSHanguel,
        imHanguel
    };
    Q_ENUM(TImeMode)

    Q_INVOKABLE explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;

    // The entries; assigning copies them.
    TStrings* Items() const;
    void SetItems(TStrings* Value);
    int Count() const;
    void Clear();
    // The selected entry (with MultiSelect, the focused one); -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    int SelCount() const;
    // The first entry shown.
    int TopIndex() const;
    void SetTopIndex(int Value);
    // The entry's rectangle in client pixels (empty while the window does not exist).
    QRect ItemRect(int Index) const;
    // The entry at a client point; when none: -1 if Existing, else Count.
    int ItemAtPos(const QPoint& Pos, bool Existing) const;

    // The height of one entry: the font's for lbStandard, the stored value otherwise.
    int ItemHeight() const;
    void SetItemHeight(int Value);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle Value);
    // The height snaps to whole entries: the client height drops its remainder.
    bool IntegralHeight() const { return FIntegralHeight; }
    void SetIntegralHeight(bool Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    // With MultiSelect: Shift and Ctrl extend the selection (else each click toggles).
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool Value);
    // Entries are kept in alphabetical order without regard to letter case.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    // Entries flow into this many columns and the list scrolls sideways (0: one column).
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    // The width the entries scroll over sideways, in pixels (0: the client width).
    int ScrollWidth() const { return FScrollWidth; }
    void SetScrollWidth(int Value);
    // Tab stops of the standard drawing, in dialog units (a quarter of the average character).
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);
    // Typed characters select the first entry that begins with them; a pause of
    // AutoCompleteDelay milliseconds starts a new search.
    bool AutoComplete() const { return FAutoComplete; }
    void SetAutoComplete(bool Value) { FAutoComplete = Value; }
    int AutoCompleteDelay() const { return FAutoCompleteDelay; }
    void SetAutoCompleteDelay(int Value) { FAutoCompleteDelay = Value; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode Value);

    // The canvas that entries are drawn on.
    TCanvas* Canvas() const { return FCanvas.get(); }

    // Kept for the stored layout; this layer has no right-to-left text, context menus or
    // gestures, and the wheel is counted by the control.
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    void SetParentBiDiMode(bool Value) { FParentBiDiMode = Value; }
    TComponent* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TComponent* Value);
    TTouchManager* Touch() const { return FTouch.get(); }
    void SetTouch(TTouchManager* Value) { FTouch->Assign(Value); }
    int WheelAccumulator() const { return FWheelAccumulator; }
    void SetWheelAccumulator(int Value) { FWheelAccumulator = Value; }

    TDrawItemEvent OnDrawItem() const { return FOnDrawItem; }
    void SetOnDrawItem(const TDrawItemEvent& Value) { FOnDrawItem = Value; }
    TMeasureItemEvent OnMeasureItem() const { return FOnMeasureItem; }
    void SetOnMeasureItem(const TMeasureItemEvent& Value) { FOnMeasureItem = Value; }
    TLBGetDataEvent OnData() const { return FOnData; }
    void SetOnData(const TLBGetDataEvent& Value) { FOnData = Value; }
    TLBFindDataEvent OnDataFind() const { return FOnDataFind; }
    void SetOnDataFind(const TLBFindDataEvent& Value) { FOnDataFind = Value; }
    TLBGetDataObjectEvent OnDataObject() const { return FOnDataObject; }
    void SetOnDataObject(const TLBGetDataObjectEvent& Value) { FOnDataObject = Value; }
    TContextPopupEvent OnContextPopup() const { return FOnContextPopup; }
    void SetOnContextPopup(const TContextPopupEvent& Value) { FOnContextPopup = Value; }
    TGestureEvent OnGesture() const { return FOnGesture; }
    void SetOnGesture(const TGestureEvent& Value) { FOnGesture = Value; }
    TMouseActivateEvent OnMouseActivate() const { return FOnMouseActivate; }
    void SetOnMouseActivate(const TMouseActivateEvent& Value) { FOnMouseActivate = Value; }

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Inside the border and the scroll bars (the border counts once the window exists).
    QRect ClientRect() const override;

protected:
    void CreateParams(TCreateParams& Params) override;
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void ApplyAppearance() override;
    void FontChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void KeyPress(QChar& Key) override;

    // Draws one entry of an owner-drawn list box. The canvas has the control's font and brush,
    // for a selected entry the highlight colours; a focus rectangle follows when the entry is
    // focused. The default is OnDrawItem when assigned, else the standard drawing.
    virtual void DrawItem(int Index, const QRect& Rect, TOwnerDrawState State);
    // The height of one entry of lbOwnerDrawVariable; the default asks OnMeasureItem.
    virtual void MeasureItem(int Index, int& Height);

private:
    friend class detail::ListBoxDelegate;
    friend class detail::ListBoxStrings;

    std::unique_ptr<detail::ListBoxModel> FModel;
    std::unique_ptr<QItemSelectionModel> FSelection;
    std::unique_ptr<detail::ListBoxStrings> FItems;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TTouchManager> FTouch;
    int FItemHeight = 16;
    TListBoxStyle FStyle = lbStandard;
    bool FIntegralHeight = false;
    bool FMultiSelect = false;
    bool FExtendedSelect = true;
    bool FSorted = false;
    int FColumns = 0;
    int FScrollWidth = 0;
    int FTabWidth = 0;
    bool FAutoComplete = true;
    int FAutoCompleteDelay = 500;
    TBorderStyle FBorderStyle = bsSingle;
    TImeMode FImeMode = imDontCare;
    bool FParentBiDiMode = true;
    TComponent* FPopupMenu = nullptr;
    int FWheelAccumulator = 0;
    QString FFilter;  // what auto-completion has typed so far
    QElapsedTimer FLastKey;
    TDrawItemEvent FOnDrawItem;
    TMeasureItemEvent FOnMeasureItem;
    TLBGetDataEvent FOnData;
    TLBFindDataEvent FOnDataFind;
    TLBGetDataObjectEvent FOnDataObject;
    TContextPopupEvent FOnContextPopup;
    TGestureEvent FOnGesture;
    TMouseActivateEvent FOnMouseActivate;

    QListView* View() const;  // the window, when it exists
    // Called by the delegate for every entry the view paints.
    void PaintEntry(QPainter* Painter, int Index, const QRect& Rect, TOwnerDrawState State);
    QSize EntrySize(int Index);
    void DrawEntryText(int Index, const QRect& Rect);
    void UpdateView();  // styles and sizes taken over by the view
    void SnapHeight();  // IntegralHeight after a change of entry height
    void SetUpdating(bool Updating);
    int InsertPosition(const QString& S) const;  // where Sorted puts S
};

using TListBoxStyle = TCustomListBox::TListBoxStyle;
inline constexpr TListBoxStyle lbStandard = TCustomListBox::lbStandard;
inline constexpr TListBoxStyle lbOwnerDrawFixed = TCustomListBox::lbOwnerDrawFixed;
inline constexpr TListBoxStyle lbOwnerDrawVariable = TCustomListBox::lbOwnerDrawVariable;
using TImeMode = TCustomListBox::TImeMode;
inline constexpr TImeMode imDisable = TCustomListBox::imDisable;
inline constexpr TImeMode imClose = TCustomListBox::imClose;
inline constexpr TImeMode imOpen = TCustomListBox::imOpen;
inline constexpr TImeMode imDontCare = TCustomListBox::imDontCare;
