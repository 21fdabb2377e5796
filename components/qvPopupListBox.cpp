/*
 * Runs a list box as a popup: ShowBeneath sizes, places and focuses it, and mouse, keyboard or
 * loss of activation leads to CloseUp, which hides it and fires the close event. ItemIndex carries
 * the outcome, so each cancelling path sets it to -1 before calling CloseUp, while accepting
 * leaves it alone. Mouse messages go through WndProc first, where points on a scroll bar are
 * turned into non-client messages so that scrolling does not count as choosing an entry.
 */
#include "qvPopupListBox.h"

#include "Forms.h"

TqvPopupListBox::TqvPopupListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
    if (IsDesigning()) {
        SetWidth(28);
        SetHeight(28);
    } else {
        // At run time the control starts hidden and stays so until ShowBeneath; the border comes
        // from the window style set in CreateParams instead.
        SetImeMode(imDisable);
        SetBorderStyle(bsNone);
        SetWidth(120);
        SetHeight(220);
        Hide();
    }
    FDefaultDraw = true;
    FFocusRect = true;
    // TColor holds blue, green, red from the high byte down, so this is the light blue with red
    // 0xA6, green 0xD2 and blue 0xFF.
    FSelBackColor = TColor(0x00FFD2A6);
    FSelFontColor = clBlack;
    FDropDownRows = 8;
}

void TqvPopupListBox::SetDefaultDraw(bool Value) {
    if (FDefaultDraw == Value) return;
    FDefaultDraw = Value;
    Invalidate();
}

void TqvPopupListBox::SetFocusRect(bool Value) {
    if (FFocusRect == Value) return;
    FFocusRect = Value;
    Invalidate();
}

void TqvPopupListBox::SetSelBackColor(TColor Value) {
    if (FSelBackColor == Value) return;
    FSelBackColor = Value;
    Invalidate();
}

void TqvPopupListBox::SetSelFontColor(TColor Value) {
    if (FSelFontColor == Value) return;
    FSelFontColor = Value;
    Invalidate();
}

// Nothing is repainted or range-checked here, because the value takes effect in ShowBeneath, which
// also clamps it.
void TqvPopupListBox::SetDropDownRows(int Value) {
    if (FDropDownRows != Value) FDropDownRows = Value;
}

// A top-level popup with a thin border and a drop shadow, owned by the form's window.
void TqvPopupListBox::CreateParams(TCreateParams& Params) {
    TCustomListBox::CreateParams(Params);
    if (IsDesigning()) return;
    // WS_CHILD has to go, since a child window would be clipped to its parent. For a popup window
    // WndParent names the owner, which keeps the list above the form.
    Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
    Params.WindowClass.style = CS_DROPSHADOW | CS_SAVEBITS;
    TWinControl* form = GetTopLevelForm();
    Params.WndParent = form ? form->Handle() : nullptr;
}

void TqvPopupListBox::ShowBeneath(int ALeft, int ATop, int AHeight) {
    const int count = Items()->Count();
    // The upper limit is applied before the lower one, so an empty list still gets one row: 8 rows
    // with 3 entries become 3, and with none become 1. At 16 pixels an item, 8 rows make a client
    // height of 8 * 16 + 4 = 132.
    if (FDropDownRows >= count) FDropDownRows = count;
    if (FDropDownRows <= 1) FDropDownRows = 1;
    SetClientHeight(ItemHeight() * FDropDownRows + 4);

    const int w = Width();
    const int h = Height();
    QPoint p(ALeft, ATop);
    const TRect r = TRect::FromQRect(Screen->MonitorFromPoint(p, mdNearest)->WorkareaRect());
    // ATop is the lower edge of the control being served, so going above means passing its height
    // too. With ATop 1000, AHeight 20, h 140 and a work area ending at 1040, the popup moves to
    // 840 and ends at 980, the control's top.
    if (r.Bottom < ATop + h) p.setY(ATop - AHeight - h);
    if (p.x() < r.Left)
        p.setX(r.Left);
    else if (r.Right < ALeft + w)
        p.setX(r.Right - w);
    SetBounds(p.x(), p.y(), w, h);

    SetItemIndex(-1);
    // An empty list stays at -1, so closing it reports the same as a cancel.
    if (count > 0) SetItemIndex(0);
    Show();
    if (!Focused() && CanFocus()) SetFocus();
}

// Hiding comes first because WMActivate acts only on a visible popup; otherwise the change of
// focus below could cancel and close it again. The event fires before the focus returns to the
// parent, and its handler reads the result from ItemIndex.
void TqvPopupListBox::CloseUp() {
    Hide();
    FCloseupEvent(this);
    if (TWinControl* parent = Parent()) {
        parent->SetFocus();
        SetActiveWindow(parent->Handle());
    }
}

// Keeps the form's caption drawn active while its popup has the focus.
void TqvPopupListBox::DoEnter() {
    TCustomListBox::DoEnter();
    TWinControl* form = GetTopLevelForm();
    HWND formWindow = form ? form->Handle() : nullptr;
    if (formWindow) SendMessageW(formWindow, WM_NCACTIVATE, 1, 0);
}

void TqvPopupListBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_ACTIVATE:
            WMActivate(Message);
            break;
        case WM_LBUTTONDOWN:
            WMLButtonDown(Message);
            break;
        case WM_LBUTTONUP:
            WMLButtonUp(Message);
            break;
        case WM_MOUSEMOVE:
            WMMouseMove(Message);
            break;
        default:
            TCustomListBox::WndProc(Message);
            break;
    }
}

// Any other window that becomes active cancels the popup.
void TqvPopupListBox::WMActivate(TMessage& Message) {
    TCustomListBox::WndProc(Message);
    if (Visible() && LOWORD(Message.WParam) == WA_INACTIVE &&
        reinterpret_cast<HWND>(Message.LParam) != Handle()) {
        // The index must be cleared before CloseUp, or the handler would take the highlighted
        // entry as accepted.
        SetItemIndex(-1);
        CloseUp();
    }
}

// A client mouse message can carry a point over the scroll bar, for instance while the mouse is
// captured. Such a press is sent on as a non-client one and skips the list box's own handling.
void TqvPopupListBox::WMLButtonDown(TMessage& Message) {
    const QPoint p = PointFromLParam(Message.LParam);
    LRESULT hitCode = HTNOWHERE;
    if (HitTestScrollBar(p, hitCode))
        PerformAtScreenPoint(WM_NCLBUTTONDOWN, hitCode, p);
    else
        TCustomListBox::WndProc(Message);
}

// Releasing the button anywhere but on a scroll bar accepts the entry clicked.
void TqvPopupListBox::WMLButtonUp(TMessage& Message) {
    const QPoint p = PointFromLParam(Message.LParam);
    LRESULT hitCode = HTNOWHERE;
    if (HitTestScrollBar(p, hitCode)) {
        PerformAtScreenPoint(WM_NCLBUTTONUP, hitCode, p);
        return;
    }
    // The list box handles the release before the popup closes. With MultiSelect a click only
    // changes the selection, and the popup stays open until Enter, Escape or a loss of activation.
    TCustomListBox::WndProc(Message);
    if (!MultiSelect()) CloseUp();
}

void TqvPopupListBox::WMMouseMove(TMessage& Message) {
    const QPoint p = PointFromLParam(Message.LParam);
    LRESULT hitCode = HTNOWHERE;
    if (HitTestScrollBar(p, hitCode))
        PerformAtScreenPoint(WM_NCMOUSEMOVE, hitCode, p);
    else
        TCustomListBox::WndProc(Message);
}

bool TqvPopupListBox::HitTestScrollBar(const QPoint& P, LRESULT& HitCode) {
    if (IsDesigning()) return false;
    const QPoint s = ClientToScreen(P);
    // WM_NCHITTEST expects screen coordinates, while P is relative to the client area. HitCode is
    // passed on later as the WPARAM of the non-client message.
    HitCode = SendMessageW(Handle(), WM_NCHITTEST, 0, MAKELPARAM(s.x(), s.y()));
    return HitCode == HTVSCROLL || HitCode == HTHSCROLL;
}

void TqvPopupListBox::PerformAtScreenPoint(UINT Msg, LRESULT HitCode, const QPoint& P) {
    const QPoint s = ClientToScreen(P);
    SendMessageW(Handle(), Msg, WPARAM(HitCode), MAKELPARAM(s.x(), s.y()));
}

void TqvPopupListBox::DrawItem(int Index, const QRect& Rect, TOwnerDrawState State) {
    TCanvas* canvas = Canvas();
    // The font colour is saved because the branch below changes it on the canvas; it is put back
    // before the focus rectangle is drawn. SelBackColor and SelFontColor are used only when
    // DefaultDraw is off.
    const TColor fontColor = canvas->Font()->Color();
    if (FDefaultDraw) {
        TCustomListBox::DrawItem(Index, Rect, State);
    } else {
        if (State.testFlag(odSelected)) {
            canvas->Brush()->SetColor(FSelBackColor);
            canvas->Font()->SetColor(FSelFontColor);
        } else {
            canvas->Brush()->SetColor(Color());
            canvas->Font()->SetColor(clBlack);
        }
        canvas->FillRect(Rect);
        QRect textRect = Rect.adjusted(3, 0, -3, 0);
        QString text = Items()->Strings(Index);
        canvas->TextRect(textRect, text, tfLeft | tfSingleLine | tfVerticalCenter);
    }
    canvas->Font()->SetColor(fontColor);
    // The platform draws an exclusive-or focus rectangle after this: a second one cancels it.
    if (State.testFlag(odFocused) && !FFocusRect) canvas->DrawFocusRect(Rect);
}

// Escape and Enter are withheld from the list box here but do not close the popup yet; KeyPress
// does that when the matching character, 27 or 13, arrives.
void TqvPopupListBox::KeyDown(Word& Key, TShiftState Shift) {
    switch (Key) {
        case VK_ESCAPE:
            SetItemIndex(-1);
            Key = 0;
            break;
        case VK_RETURN:
            Key = 0;
            break;
        default:
            TCustomListBox::KeyDown(Key, Shift);
            break;
    }
}

void TqvPopupListBox::KeyPress(QChar& Key) {
    if (Key == QChar(13)) {
        CloseUp();
    } else if (Key == QChar(27)) {
        SetItemIndex(-1);
        CloseUp();
    } else {
        TCustomListBox::KeyPress(Key);
    }
}

// One entry per wheel message while the pointer is over the popup, whatever the delta.
bool TqvPopupListBox::DoMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& MousePos) {
    const bool handled = TCustomListBox::DoMouseWheel(Shift, WheelDelta, MousePos);
    // When the popup is hidden or the pointer is outside it, the inherited result stands;
    // otherwise the message is reported as handled.
    if (Visible() && MouseInClient()) {
        SendMessageW(Handle(), WM_VSCROLL, WheelDelta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return true;
    }
    return handled;
}
