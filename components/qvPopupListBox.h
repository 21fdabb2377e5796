#pragma once
// TqvPopupListBox: a list box whose window is a borderless, shadowed popup floating over its
// form. Its owner fills it, calls ShowBeneath with a point on the screen, and learns through
// OnCloseUp whether the user accepted an entry (ItemIndex 0 or more) or cancelled (-1).

#include "StdCtrls.h"

class TqvPopupListBox : public TCustomListBox {
    Q_OBJECT
    Q_PROPERTY(TCustomListBox::TListBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool AutoComplete READ AutoComplete WRITE SetAutoComplete)
    Q_PROPERTY(int AutoCompleteDelay READ AutoCompleteDelay WRITE SetAutoCompleteDelay)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(bool ExtendedSelect READ ExtendedSelect WRITE SetExtendedSelect)
    Q_PROPERTY(bool IntegralHeight READ IntegralHeight WRITE SetIntegralHeight)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(TComponent* PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(int ScrollWidth READ ScrollWidth WRITE SetScrollWidth)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
    Q_PROPERTY(TTouchManager* Touch READ Touch WRITE SetTouch)
    Q_PROPERTY(int WheelAccumulator READ WheelAccumulator WRITE SetWheelAccumulator)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(TNotifyEvent OnCloseUp READ OnCloseUp WRITE SetOnCloseUp)
    Q_PROPERTY(TContextPopupEvent OnContextPopup READ OnContextPopup WRITE SetOnContextPopup)
    Q_PROPERTY(TLBGetDataEvent OnData READ OnData WRITE SetOnData)
    Q_PROPERTY(TLBFindDataEvent OnDataFind READ OnDataFind WRITE SetOnDataFind)
    Q_PROPERTY(TLBGetDataObjectEvent OnDataObject READ OnDataObject WRITE SetOnDataObject)
    Q_PROPERTY(TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
    Q_PROPERTY(TDrawItemEvent OnDrawItem READ OnDrawItem WRITE SetOnDrawItem)
    Q_PROPERTY(TGestureEvent OnGesture READ OnGesture WRITE SetOnGesture)
    Q_PROPERTY(TMeasureItemEvent OnMeasureItem READ OnMeasureItem WRITE SetOnMeasureItem)
    Q_PROPERTY(TMouseActivateEvent OnMouseActivate READ OnMouseActivate WRITE SetOnMouseActivate)
    Q_PROPERTY(TMouseEvent OnMouseDown READ OnMouseDown WRITE SetOnMouseDown)
    Q_PROPERTY(TNotifyEvent OnMouseEnter READ OnMouseEnter WRITE SetOnMouseEnter)
    Q_PROPERTY(TNotifyEvent OnMouseLeave READ OnMouseLeave WRITE SetOnMouseLeave)
    Q_PROPERTY(TMouseMoveEvent OnMouseMove READ OnMouseMove WRITE SetOnMouseMove)
    Q_PROPERTY(TMouseEvent OnMouseUp READ OnMouseUp WRITE SetOnMouseUp)
    Q_CLASSINFO("default:Style", "lbStandard")
    Q_CLASSINFO("default:AutoComplete", "true")
    Q_CLASSINFO("default:AutoCompleteDelay", "500")
    Q_CLASSINFO("default:ExtendedSelect", "true")
    Q_CLASSINFO("default:ItemHeight", "16")
    Q_CLASSINFO("default:ParentBiDiMode", "true")

public:
    Q_INVOKABLE explicit TqvPopupListBox(TComponent* AOwner);

    // Sizes the popup to DropDownRows entries, places it at (ALeft, ATop) on the screen (above
    // by AHeight when it does not fit below), selects the first entry, shows it and focuses it.
    void ShowBeneath(int ALeft, int ATop, int AHeight);

    bool DefaultDraw() const { return FDefaultDraw; }
    void SetDefaultDraw(bool Value);
    bool FocusRect() const { return FFocusRect; }
    void SetFocusRect(bool Value);
    TColor SelBackColor() const { return FSelBackColor; }
    void SetSelBackColor(TColor Value);
    TColor SelFontColor() const { return FSelFontColor; }
    void SetSelFontColor(TColor Value);
    int DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(int Value);

    TNotifyEvent OnCloseUp() const { return FCloseupEvent; }
    void SetOnCloseUp(const TNotifyEvent& Value) { FCloseupEvent = Value; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void WndProc(TMessage& Message) override;
    void DoEnter() override;
    void DrawItem(int Index, const QRect& Rect, TOwnerDrawState State) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& MousePos) override;
    // Hides the popup and tells the owner; the focus goes back to the parent control.
    void CloseUp();

private:
    TNotifyEvent FCloseupEvent;
    bool FDefaultDraw;
    bool FFocusRect;
    TColor FSelBackColor;
    TColor FSelFontColor;
    int FDropDownRows;

    void WMActivate(TMessage& Message);
    void WMLButtonDown(TMessage& Message);
    void WMLButtonUp(TMessage& Message);
    void WMMouseMove(TMessage& Message);
    // Is the client point P on one of the popup's scroll bars? HitCode gets the hit-test code.
    bool HitTestScrollBar(const QPoint& P, LRESULT& HitCode);
    // Sends the popup the non-client mouse message Msg for the client point P.
    void PerformAtScreenPoint(UINT Msg, LRESULT HitCode, const QPoint& P);
};
