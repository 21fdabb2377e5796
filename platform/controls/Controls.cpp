/*
 * Implements controls and the windowed controls that hold them, each windowed one backed by a Qt
 * widget that is made on demand. Property setters store a value and then call a hook such as
 * BoundsChanged or FontChanged, which a windowed control uses to update its widget and pass the
 * change to its children. Messages enter through Perform or WndProc, are turned into the virtual
 * event methods, and end in DefaultHandler unless a handler consumes them. Parent links are
 * changed by SetParent through RemoveControl and InsertControl, which keep the child list,
 * widgets, tab order and alignment in step. While a control is loading, alignment and inheritance
 * wait for Loaded.
 */
#include "Controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "LayerText.h"
#include "controls/detail/EventBridge.h"
#include "controls/detail/PopupWindow.h"
#include "controls/detail/ScreenPixels.h"

// ---- TControl ------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(new TFont) {
    // The handler is bound by its name as text, so renaming the method means changing this string
    // too.
    FFont->SetOnChange(TNotifyEvent(this, "FontPropertyChanged"));
}

TControl::~TControl() {
    Destroying();
    // Leaving the parent's list here keeps it from holding a pointer to a deleted control. A
    // parent that deletes its children has already removed them, so FParent is then null.
    if (FParent) FParent->RemoveControl(this);
    delete FFont;
}

void TControl::SetParent(TWinControl* AParent) {
    if (FParent == AParent) return;
    if (AParent == this)
        throw EInvalidOperation(LAYER_TEXT("A control cannot have itself as its parent."));
    // The control leaves the old parent before it enters the new one, since InsertControl only
    // appends and does not look for a former parent. A null AParent just detaches.
    if (FParent) FParent->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* Value) {
    // A value that is not a windowed control, null included, leaves the present parent in place.
    if (auto* parent = qobject_cast<TWinControl*>(Value)) SetParent(parent);
}

// Stores the bounds, then lets the hooks see them; the fields must be set first because
// BoundsChanged reads them. Negative sizes become 0, and unchanged bounds end the call early,
// which also stops repeated alignment.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (AWidth < 0) AWidth = 0;
    if (AHeight < 0) AHeight = 0;
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    // FAligning is set while the parent places this control. Remembering anchors then would
    // replace the base they are measured from, and asking for another alignment would start the
    // parent's pass again from within itself.
    if (!FAligning) RememberAnchors();
    BoundsChanged();
    if (!FAligning) RequestAlign();
    Resize();
}

// Takes the present bounds and the parent's client size as the base for anchoring. Without a
// parent the size is invalid, and AlignChildren then skips the control.
void TControl::RememberAnchors() {
    FAnchorOrigin = BoundsRect();
    FAnchorParentSize = FParent ? FParent->ClientRect().size() : QSize();
}

QRect TControl::ClientRect() const { return QRect(0, 0, FWidth, FHeight); }

void TControl::SetClientWidth(int Value) {
    // Keeps the difference between outer and client width: with a width of 200, a client width of
    // 180 and a Value of 300, the new width is 320.
    SetBounds(FLeft, FTop, FWidth - ClientWidth() + Value, FHeight);
}

void TControl::SetClientHeight(int Value) {
    SetBounds(FLeft, FTop, FWidth, FHeight - ClientHeight() + Value);
}

void TControl::SetAlign(TAlign Value) {
    if (FAlign == Value) return;
    FAlign = Value;
    RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
    if (FAnchors == Value) return;
    FAnchors = Value;
    // New anchors count from the present bounds, so changing them does not move the control.
    RememberAnchors();
}

void TControl::RequestAlign() {
    // Does nothing while either side is loading, as bounds are still arriving; Loaded asks again.
    if (FParent && !FParent->IsLoading() && !IsLoading()) FParent->Realign();
}

void TControl::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    VisibleChanged();
    // An aligned control takes room from its siblings, so showing or hiding it changes their
    // places; an unaligned one takes none.
    if (FAlign != alNone) RequestAlign();
}

void TControl::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    EnabledChanged();
}

void TControl::SetFont(TFont* Value) {
    // The given font is copied into the control's own, which is never replaced, so the caller
    // keeps ownership of Value.
    if (Value && Value != FFont) FFont->Assign(Value);
}

void TControl::FontPropertyChanged(TObject*) {
    // A change that did not come from the parent makes the font the control's own and ends
    // ParentFont.
    if (!FFontFromParent) FParentFont = false;
    FontChanged();
}

void TControl::SetParentFont(bool Value) {
    if (FParentFont == Value) return;
    FParentFont = Value;
    if (Value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!FParentFont || !FParent) return;
    // The flag tells FontPropertyChanged that this change is inherited; without it, copying the
    // parent's font would switch ParentFont off.
    FFontFromParent = true;
    FFont->Assign(FParent->Font());
    FFontFromParent = false;
    FParentFont = true;
}

void TControl::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    // A colour set directly stops following the parent.
    FParentColor = false;
    ColorChanged();
}

void TControl::SetParentColor(bool Value) {
    if (FParentColor == Value) return;
    FParentColor = Value;
    if (Value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!FParentColor || !FParent) return;
    // Written to the field, not through SetColor, which would clear FParentColor.
    FColor = FParent->Color();
    ColorChanged();
}

void TControl::SetCaption(const QString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    TextChanged();
}

void TControl::FontChanged() {}
void TControl::ColorChanged() {}
void TControl::BoundsChanged() {}
void TControl::VisibleChanged() {}
void TControl::EnabledChanged() {}

// Catches up on what was held back during loading. The anchors are taken first, from the bounds as
// loaded, before alignment can move anything.
void TControl::Loaded() {
    TComponent::Loaded();
    RememberAnchors();
    if (FParentFont) ParentFontChanged();
    if (FParentColor) ParentColorChanged();
    RequestAlign();
}

// A windowed control asks its widget, creating it if needed. Any other control adds its own offset
// and passes the point up: at (10, 20), the point (3, 4) becomes (13, 24) in the parent's client
// area. With no parent the sum is returned as it is.
QPoint TControl::ClientToScreen(const QPoint& Point) {
    if (auto* win = qobject_cast<TWinControl*>(this)) {
        win->HandleNeeded();
        return detail::ScreenPoint(win->ClientWidget(), Point);
    }
    QPoint p = Point + QPoint(FLeft, FTop);
    return FParent ? FParent->ClientToScreen(p) : p;
}

QPoint TControl::ScreenToClient(const QPoint& Point) {
    // The mapping is a plain shift, so the screen position of the client origin is enough to undo
    // it.
    return Point - (ClientToScreen(QPoint(0, 0)));
}

// Runs the message at once, without a queue, and returns what the handlers left in Result. No Qt
// event is attached here, which is how DefaultHandler tells a sent message from real input.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage m;
    m.Msg = Msg;
    m.WParam = WParam;
    m.LParam = LParam;
    WndProc(m);
    return m.Result;
}

namespace {
TMouseButton buttonOf(UINT msg) {
    switch (msg) {
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return mbRight;
        default:
            return mbLeft;
    }
}
}  // namespace

// Decodes a message and calls the matching virtual method. Mouse messages carry the shift state in
// WParam and the point in LParam; the wheel packs its delta and keys into WParam. Whatever does
// not return early goes on to DefaultHandler.
void TControl::WndProc(TMessage& Message) {
    const QPoint p = PointFromLParam(Message.LParam);
    const TShiftState shift = TShiftState(Message.WParam);
    switch (Message.Msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            MouseDown(buttonOf(Message.Msg), shift, p.x(), p.y());
            break;
        case WM_LBUTTONDBLCLK:
            // A double click reports a press with ssDouble first, then DblClick.
            MouseDown(mbLeft, shift | ssDouble, p.x(), p.y());
            DblClick();
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            MouseUp(buttonOf(Message.Msg), shift, p.x(), p.y());
            // Click follows MouseUp, and only when the left button is released inside the client
            // area, so dragging off the control cancels it.
            if (Message.Msg == WM_LBUTTONUP && ClientRect().contains(p)) Click();
            break;
        }
        case WM_MOUSEMOVE:
            MouseMove(shift, p.x(), p.y());
            break;
        case CM_MOUSEENTER:
            FMouseInClient = true;
            FOnMouseEnter(this);
            break;
        case CM_MOUSELEAVE:
            FMouseInClient = false;
            FOnMouseLeave(this);
            break;
        case WM_MOUSEWHEEL: {
            // The high word is unsigned, and the cast restores its sign: 0xFF88 becomes -120.
            const int delta = std::int16_t(HIWORD(Message.WParam));
            const TShiftState keys = TShiftState(LOWORD(Message.WParam));
            if (DoMouseWheel(keys, delta, PointFromLParam(Message.LParam))) {
                // Returning here skips DefaultHandler, so the widget does not scroll a second
                // time.
                Message.Result = 1;
                return;
            }
            // Not handled here: offered to the parent, as the window system does.
            if (FParent) {
                // The parent does the same with its own parent, so the message climbs until a
                // control handles it.
                Message.Result = FParent->Perform(Message.Msg, Message.WParam, Message.LParam);
                if (Message.Result) return;
            }
            break;
        }
        default:
            break;
    }
    DefaultHandler(Message);
}

void TControl::DefaultHandler(TMessage& Message) {
    // Input that came from Qt is marked to go on to the widget; a sent message has no event to
    // pass.
    if (Message.Event) Message.PassToWidget = true;
}

void TControl::Click() { FOnClick(this); }
void TControl::DblClick() { FOnDblClick(this); }

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FOnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FOnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) { FOnMouseMove(this, Shift, X, Y); }

// OnMouseWheel has the first say. If it leaves handled false, the sign of the delta picks the down
// or up method; a delta of 0 calls neither.
bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& MousePos) {
    bool handled = false;
    FOnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    if (!handled) {
        if (WheelDelta < 0)
            handled = DoMouseWheelDown(Shift, MousePos);
        else if (WheelDelta > 0)
            handled = DoMouseWheelUp(Shift, MousePos);
    }
    return handled;
}

bool TControl::DoMouseWheelDown(TShiftState, const QPoint&) { return false; }
bool TControl::DoMouseWheelUp(TShiftState, const QPoint&) { return false; }

void TControl::Invalidate() {
    if (auto* win = qobject_cast<TWinControl*>(this); win && win->HandleAllocated())
        win->ClientWidget()->update();
}

// Paints before returning, whereas Invalidate leaves it to a later paint event that may join
// several requests.
void TControl::Repaint() {
    if (auto* win = qobject_cast<TWinControl*>(this); win && win->HandleAllocated())
        win->ClientWidget()->repaint();
}

TWinControl* TControl::GetTopLevelForm() const {
    const TControl* c = this;
    while (c->FParent) c = c->FParent;
    auto* top = qobject_cast<TWinControl*>(const_cast<TControl*>(c));
    // The class is tested by name at run time, so its declaration is not needed here. A topmost
    // control that is no form gives nullptr.
    return top && top->inherits("TCustomForm") ? top : nullptr;
}

// ---- TWinControl ---------------------------------------------------------------------------

namespace {
// Links each widget made by CreateWnd to its control, so that a bare handle can be traced back in
// FindControl.
QHash<const QWidget*, TWinControl*>& handleMap() {
    static QHash<const QWidget*, TWinControl*> map;
    return map;
}
}  // namespace

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    Destroying();
    // Child controls go with their parent window, whoever owns them.
    while (!FControls.isEmpty()) {
        // Taking the child out first leaves it without a parent, so its destructor does not call
        // back into this list. The loop rereads the list each time because a deletion may remove
        // further children.
        TControl* child = FControls.last();
        RemoveControl(child);
        delete child;
    }
    DestroyHandle();
}

TWinControl* TWinControl::FindControl(const QWidget* Handle) {
    return Handle ? handleMap().value(Handle) : nullptr;
}

HWND TWinControl::Handle() {
    HandleNeeded();
    return FHandle.data();
}

void TWinControl::HandleNeeded() {
    // The second test ends the recursion when code that runs during creation asks for the handle
    // again.
    if (HandleAllocated() || FCreatingHandle) return;
    if (IsDestroying())
        throw EInvalidOperation(LAYER_TEXT("Control '%1' is being destroyed.").arg(Name()));
    CreateHandleNow();
}

// Makes this control's widget and then those of its children. The flag is cleared on failure too,
// or no later attempt would get past HandleNeeded.
void TWinControl::CreateHandleNow() {
    FCreatingHandle = true;
    try {
        CreateWnd();
    } catch (...) {
        FCreatingHandle = false;
        throw;
    }
    FCreatingHandle = false;
    // The children's windows come with the parent's.
    for (TControl* c : std::as_const(FControls))
        if (auto* w = qobject_cast<TWinControl*>(c)) w->HandleNeeded();
    // Both steps need the child widgets, so they come after the loop.
    UpdateTabOrder();
    AlignChildren();
}

void TWinControl::CreateParams(TCreateParams& Params) {
    Params = TCreateParams{};
    Params.Caption = Caption();
    Params.Style = WS_CHILD | WS_CLIPCHILDREN;
    if (Visible()) Params.Style |= WS_VISIBLE;
    if (FTabStop) Params.Style |= WS_TABSTOP;
    Params.X = Left();
    Params.Y = Top();
    Params.Width = Width();
    Params.Height = Height();
    // Asking for the parent's handle creates it if needed, so creation works its way up to the
    // topmost parent first.
    if (Parent()) Params.WndParent = Parent()->Handle();
    Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    // A child style needs a parent window; descendants that stand alone must change the style in
    // CreateParams.
    if ((params.Style & WS_CHILD) && !params.WndParent)
        throw EInvalidOperation(LAYER_TEXT("Control '%1' has no parent window.").arg(Name()));
    if (HandleAllocated()) return;  // made meanwhile, while the parent's window was made
    QWidget* w = CreateWidget(params);
    // Set before ApplyParams, which works on FHandle.
    FHandle = w;
    handleMap().insert(w, this);
    ApplyParams(params);
    FBridge = new detail::EventBridge(this);
    FBridge->Watch(w);
    // In a scroll area the client widget is the viewport, which receives its own events and so
    // must be watched as well.
    if (QWidget* client = ClientWidget(); client != w) FBridge->Watch(client);
    for (QWidget* extra : MessageWidgets()) FBridge->Watch(extra);
    if (params.Style & WS_POPUP) detail::WatchPopupWindow(this, w);
    ApplyAppearance();
}

QWidget* TWinControl::CreateWidget(const TCreateParams&) { return new QWidget; }

void TWinControl::ApplyParams(const TCreateParams& Params) {
    QWidget* w = FHandle;
    w->setObjectName(Name());
    w->setEnabled(Enabled());
    if (Params.Style & WS_CHILD) {
        // setParent hides the widget, and geometry counts from the new parent, so position and
        // visibility are set after it.
        w->setParent(Params.WndParent);
        w->setGeometry(Params.X, Params.Y, Params.Width, Params.Height);
    } else if (Params.Style & WS_POPUP) {
        // A top-level popup owned by WndParent: positioned in screen pixels, no decoration
        // (detail/PopupWindow.cpp tells how it stands in for the Win32 popup).
        w->setParent(Params.WndParent, detail::PopupWindowFlags(Params.WindowClass.style));
        w->setGeometry(Params.X, Params.Y, Params.Width, Params.Height);
    }
    // A control outside the tab order still takes the focus by a click.
    w->setFocusPolicy(FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
    // A child follows its parent on screen; a window waits to be shown.
    if (Params.Style & WS_CHILD) w->setVisible(Params.Style & WS_VISIBLE);
}

void TWinControl::DestroyWnd() {
    if (!FHandle) return;
    // The map entry and the bridge go before the widget, so events raised by its deletion no
    // longer reach this control.
    handleMap().remove(FHandle.data());
    delete FBridge;
    FBridge = nullptr;
    delete FHandle.data();
}

void TWinControl::DestroyHandle() {
    if (!HandleAllocated()) {
        if (FBridge) {
            delete FBridge;
            FBridge = nullptr;
        }
        return;
    }
    // The children's widgets go first; Qt would otherwise delete them along with the parent
    // widget, bypassing each child's DestroyWnd.
    for (TControl* c : std::as_const(FControls))
        if (auto* w = qobject_cast<TWinControl*>(c)) w->DestroyHandle();
    DestroyWnd();
}

// The widget that client coordinates and painting refer to: the viewport of a scroll area, else
// the handle itself; null before creation.
QWidget* TWinControl::ClientWidget() const {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(FHandle.data())) return area->viewport();
    return FHandle.data();
}

QRect TWinControl::ClientRect() const {
    // Once there is a widget its real size counts, which for a scroll area leaves out frame and
    // scroll bars. Before that the stored bounds serve.
    if (QWidget* client = ClientWidget()) return QRect(QPoint(0, 0), client->size());
    return TControl::ClientRect();
}

// A control contains itself; a null Control gives false.
bool TWinControl::ContainsControl(const TControl* Control) const {
    for (const TControl* c = Control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

void TWinControl::InsertControl(TControl* AControl) {
    FControls.append(AControl);
    AControl->FParent = this;
    // Needs FParent set, since the base includes this parent's client size.
    AControl->RememberAnchors();
    // During loading the fonts and colours may not be final; Loaded passes them on later.
    if (!IsLoading() && !AControl->IsLoading()) {
        AControl->ParentFontChanged();
        AControl->ParentColorChanged();
    }
    if (HandleAllocated())
        if (auto* w = qobject_cast<TWinControl*>(AControl)) {
            if (w->HandleAllocated()) {
                w->DestroyHandle();  // recreated under its new parent
            }
            w->HandleNeeded();
        }
    UpdateTabOrder();
    if (AControl->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
    if (auto* w = qobject_cast<TWinControl*>(AControl); w && w->HandleAllocated()) {
        // A control in its own destruction drops its handle itself at the end of ~TWinControl.
        if (!w->IsDestroying()) w->DestroyHandle();
    }
    FControls.removeAll(AControl);
    AControl->FParent = nullptr;
    // The remaining controls take up the freed room, except when this parent is going away too.
    if (!IsDestroying()) Realign();
}

// The position among the windowed siblings; other controls in the list are not counted. With a
// plain control, then windows P and Q, Q has order 1. Without a parent the result is -1.
int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    int order = 0;
    for (TControl* c : Parent()->FControls) {
        if (c == this) return order;
        if (qobject_cast<TWinControl*>(c)) ++order;
    }
    return -1;
}

// Moves the control within the parent's list, which is also the order that breaks ties in
// alignment. From P, Q, R, setting R to 0 gives R, P, Q; a Value past the last windowed sibling
// puts it at the end.
void TWinControl::SetTabOrder(int Value) {
    if (!Parent() || Value < 0) return;
    QList<TControl*>& list = Parent()->FControls;
    list.removeAll(this);
    int order = 0, pos = 0;
    for (; pos < list.size(); ++pos) {
        if (!qobject_cast<TWinControl*>(list[pos])) continue;
        if (order == Value) break;
        ++order;
    }
    list.insert(pos, this);
    Parent()->UpdateTabOrder();
}

void TWinControl::UpdateTabOrder() {
    if (!HandleAllocated()) return;
    QWidget* previous = nullptr;
    for (TControl* c : std::as_const(FControls)) {
        auto* w = qobject_cast<TWinControl*>(c);
        // Top-level widgets are left out because Qt chains tab stops only within one window.
        if (!w || !w->HandleAllocated() || w->FHandle->isWindow()) continue;
        if (previous) QWidget::setTabOrder(previous, w->FHandle);
        previous = w->FHandle;
    }
}

void TWinControl::SetTabStop(bool Value) {
    if (FTabStop == Value) return;
    FTabStop = Value;
    if (HandleAllocated()) FHandle->setFocusPolicy(FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::Focused() const {
    return HandleAllocated() && (FHandle->hasFocus() || ClientWidget()->hasFocus());
}

bool TWinControl::CanFocus() const {
    // One hidden or disabled ancestor is enough to refuse the focus.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    TWinControl* form = GetTopLevelForm();
    // A form without a handle does not stand in the way; what fails is a form whose widget exists
    // but is hidden.
    return !form || form == this || (form->HandleAllocated() && form->FHandle->isVisible()) ||
           !form->HandleAllocated();
}

void TWinControl::SetFocus() {
    if (!CanFocus())
        throw EInvalidOperation(LAYER_TEXT("Cannot focus a disabled or invisible window."));
    HandleNeeded();
    FHandle->setFocus(Qt::OtherFocusReason);
}

// The guarded way to AlignChildren. Skipped while loading, as Loaded calls it at the end, and
// during destruction, when children are leaving one by one.
void TWinControl::Realign() {
    if (IsLoading() || IsDestroying()) return;
    AlignChildren();
}

// Hands out the client area in a fixed order: top, bottom, left, right, then client, each taking
// its strip from what is left. In 300 by 200, a top control 30 high gets the full width, a left
// one 50 wide gets (0, 30) and a height of 170, and the client control gets (50, 30) with 250 by
// 170. Unaligned controls then follow their anchors.
void TWinControl::AlignChildren() {
    const QSize clientSize = ClientRect().size();
    QRect rest(QPoint(0, 0), clientSize);
    auto place = [](TControl* c, const QRect& r) {
        // Tells SetBounds that the parent is placing the control, so it neither asks for alignment
        // nor resets the anchor base.
        c->FAligning = true;
        c->SetBounds(r.x(), r.y(), r.width(), r.height());
        c->FAligning = false;
    };
    auto aligned = [&](TAlign a) {
        QList<TControl*> list;
        for (TControl* c : std::as_const(FControls))
            if (c->Align() == a && c->Visible()) list.append(c);
        // The control nearest the edge in question is placed first. The sort is stable, so
        // controls at equal positions keep their list order.
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
                case alTop:
                    return x->Top() < y->Top();
                case alBottom:
                    return x->Top() + x->Height() > y->Top() + y->Height();
                case alLeft:
                    return x->Left() < y->Left();
                case alRight:
                    return x->Left() + x->Width() > y->Left() + y->Width();
                default:
                    return false;
            }
        });
        return list;
    };
    for (TControl* c : aligned(alTop)) {
        place(c, QRect(rest.left(), rest.top(), rest.width(), c->Height()));
        rest.setTop(rest.top() + c->Height());
    }
    for (TControl* c : aligned(alBottom)) {
        // QRect::bottom() is the last row inside, hence the + 1: in a height of 200, a control 40
        // high starts at 199 + 1 - 40 = 160. The right edge works the same way.
        place(c, QRect(rest.left(), rest.bottom() + 1 - c->Height(), rest.width(), c->Height()));
        rest.setBottom(rest.bottom() - c->Height());
    }
    for (TControl* c : aligned(alLeft)) {
        place(c, QRect(rest.left(), rest.top(), c->Width(), rest.height()));
        rest.setLeft(rest.left() + c->Width());
    }
    for (TControl* c : aligned(alRight)) {
        place(c, QRect(rest.right() + 1 - c->Width(), rest.top(), c->Width(), rest.height()));
        rest.setRight(rest.right() - c->Width());
    }
    // Each client control gets the whole remainder, so several of them overlap.
    for (TControl* c : aligned(alClient)) place(c, rest);
    // Anchored controls keep their distances to the anchored edges.
    for (TControl* c : std::as_const(FControls)) {
        if (c->Align() != alNone || !c->FAnchorParentSize.isValid()) continue;
        const QRect o = c->FAnchorOrigin;
        // Measured from the remembered size, not from the last pass, so errors do not add up and a
        // control squeezed to 0 regains its width. If the parent grew from 300 to 360, a control
        // at left 10 with width 100 becomes 160 wide when anchored left and right, moves to 70
        // when anchored right alone, and otherwise stays.
        const int dw = clientSize.width() - c->FAnchorParentSize.width();
        const int dh = clientSize.height() - c->FAnchorParentSize.height();
        QRect r = o;
        const TAnchors a = c->Anchors();
        if (a & akRight) {
            if (a & akLeft)
                r.setWidth(o.width() + dw);
            else
                r.moveLeft(o.left() + dw);
        }
        if (a & akBottom) {
            if (a & akTop)
                r.setHeight(o.height() + dh);
            else
                r.moveTop(o.top() + dh);
        }
        if (r != c->BoundsRect()) place(c, r);
    }
}

void TWinControl::SetVisible(bool Value) { TControl::SetVisible(Value); }

void TWinControl::VisibleChanged() {
    if (!HandleAllocated()) return;
    if (FHandle->isWindow() && !Visible()) {
        FHandle->hide();
        return;
    }
    FHandle->setVisible(Visible());
}

void TWinControl::EnabledChanged() {
    if (HandleAllocated()) FHandle->setEnabled(Enabled());
}

void TWinControl::BoundsChanged() {
    // The widget is resized first because AlignChildren reads the client size from it.
    if (HandleAllocated()) FHandle->setGeometry(Left(), Top(), Width(), Height());
    AlignChildren();
}

void TWinControl::FontChanged() {
    ApplyAppearance();
    // Children that do not follow the parent's font return at once; the others change and pass it
    // on to their own children.
    for (TControl* c : std::as_const(FControls)) c->ParentFontChanged();
}

void TWinControl::ColorChanged() {
    ApplyAppearance();
    for (TControl* c : std::as_const(FControls)) c->ParentColorChanged();
}

void TWinControl::TextChanged() {
    // Only a top-level widget has a title to show; descendants that draw their caption must do
    // more here.
    if (HandleAllocated() && FHandle->isWindow()) FHandle->setWindowTitle(Caption());
}

void TWinControl::ApplyAppearance() {
    if (!HandleAllocated()) return;
    FHandle->setFont(Font()->ToQFont());
    // Starting from the present palette keeps the roles that are not set here.
    QPalette pal = FHandle->palette();
    const QColor color = ColorToQColor(Color());
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::WindowText, ColorToQColor(Font()->Color()));
    pal.setColor(QPalette::Text, ColorToQColor(Font()->Color()));
    FHandle->setPalette(pal);
    // Without this a child widget would show its parent's background instead of its own colour.
    FHandle->setAutoFillBackground(true);
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // A child may have finished loading before this control had its final font and colour, so both
    // are offered again.
    for (TControl* c : std::as_const(FControls)) {
        c->ParentFontChanged();
        c->ParentColorChanged();
    }
    Realign();
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
    if (Root == this) return;
    for (TControl* c : std::as_const(FControls))
        if (c->Owner() == Root) Proc(c);
}

// Key handlers get the key by reference: they may replace it, which is written back to WParam, or
// set it to 0 to consume it. A consumed key returns before the inherited WndProc, so it is never
// marked for the widget. Key messages carry the shift state in LParam, unlike mouse messages.
void TWinControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_KEYDOWN: {
            Word key = Word(Message.WParam);
            const TShiftState shift = TShiftState(Message.LParam);
            KeyDown(key, shift);
            Message.WParam = key;
            if (key == 0) return;  // consumed
            break;
        }
        case WM_KEYUP: {
            Word key = Word(Message.WParam);
            KeyUp(key, TShiftState(Message.LParam));
            Message.WParam = key;
            if (key == 0) return;
            break;
        }
        case WM_CHAR: {
            QChar ch(char16_t(Message.WParam));
            KeyPress(ch);
            Message.WParam = ch.unicode();
            if (ch.isNull()) return;
            break;
        }
        case CM_ENTER:
            DoEnter();
            break;
        case CM_EXIT:
            DoExit();
            break;
        case WM_SIZE: {
            // Covers a window resized from outside, for example by its border; a child control is
            // aligned through SetBounds and BoundsChanged.
            if (HandleAllocated() && FHandle->isWindow()) AlignChildren();
            break;
        }
        default:
            break;
    }
    TControl::WndProc(Message);
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) { FOnKeyDown(this, Key, Shift); }
void TWinControl::KeyUp(Word& Key, TShiftState Shift) { FOnKeyUp(this, Key, Shift); }
void TWinControl::KeyPress(QChar& Key) { FOnKeyPress(this, Key); }
void TWinControl::DoEnter() { FOnEnter(this); }
void TWinControl::DoExit() { FOnExit(this); }

// Sent messages that the window system answers in Win32 are answered here from the widget.
void TWinControl::DefaultHandler(TMessage& Message) {
    if (Message.Event || !HandleAllocated()) {
        TControl::DefaultHandler(Message);
        return;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(FHandle.data());
    // Finds the visible scroll bar under a screen point; null when the widget is no scroll area.
    auto barAt = [&](const QPoint& global) -> QScrollBar* {
        if (!area) return nullptr;
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
            if (bar && bar->isVisible() &&
                QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()).contains(global))
                return bar;
        return nullptr;
    };
    switch (Message.Msg) {
        case WM_NCHITTEST: {
            const QPoint global = PointFromLParam(Message.LParam);
            // The bars are tested first because they lie inside the widget's rectangle, which
            // would otherwise report them as HTCLIENT.
            if (QScrollBar* bar = barAt(global))
                Message.Result = bar->orientation() == Qt::Vertical ? HTVSCROLL : HTHSCROLL;
            else if (QRect(FHandle->mapToGlobal(QPoint(0, 0)), FHandle->size()).contains(global))
                Message.Result = HTCLIENT;
            else
                Message.Result = HTNOWHERE;
            break;
        }
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_NCMOUSEMOVE: {
            // A non-client mouse message on a scroll bar is the scroll bar's own press, drag or
            // release: hand it to the Qt scroll bar under the point.
            const QPoint global = PointFromLParam(Message.LParam);
            QScrollBar* bar = barAt(global);
            // The bar being dragged, shared by all controls. Moves and releases off any bar still
            // go to it, and the QPointer turns null if the bar is deleted meanwhile.
            static QPointer<QScrollBar> pressed;
            if (!bar && Message.Msg != WM_NCLBUTTONDOWN) bar = pressed;
            if (!bar) break;
            const QPoint local = bar->mapFromGlobal(global);
            QEvent::Type type = Message.Msg == WM_NCLBUTTONDOWN ? QEvent::MouseButtonPress
                                : Message.Msg == WM_NCLBUTTONUP ? QEvent::MouseButtonRelease
                                                                : QEvent::MouseMove;
            Qt::MouseButtons buttons =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            // A move with nothing pressed is mere hovering, so no button is reported as held.
            if (type == QEvent::MouseMove && !pressed) buttons = Qt::NoButton;
            QMouseEvent e(type, QPointF(local), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &e);
            // A press stores the bar, a release clears it and a move keeps it.
            pressed = type == QEvent::MouseButtonPress
                          ? bar
                          : (type == QEvent::MouseButtonRelease ? nullptr : pressed.data());
            break;
        }
        case WM_VSCROLL:
        case WM_HSCROLL: {
            if (!area) break;
            QScrollBar* bar =
                Message.Msg == WM_VSCROLL ? area->verticalScrollBar() : area->horizontalScrollBar();
            // Only the request code in the low word is used; the bar moves by its own step sizes,
            // and other codes leave it where it is.
            switch (LOWORD(Message.WParam)) {
                case SB_LINEUP:
                    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                    break;
                case SB_LINEDOWN:
                    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                    break;
                case SB_PAGEUP:
                    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                    break;
                case SB_PAGEDOWN:
                    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                    break;
                case SB_TOP:
                    bar->triggerAction(QAbstractSlider::SliderToMinimum);
                    break;
                case SB_BOTTOM:
                    bar->triggerAction(QAbstractSlider::SliderToMaximum);
                    break;
                default:
                    break;
            }
            break;
        }
        case WM_NCACTIVATE:
            // The window manager draws the caption; a window that keeps the keyboard in its popup
            // stays the active window, so its caption is already drawn active.
            Message.Result = 1;
            break;
        default:
            TControl::DefaultHandler(Message);
            break;
    }
}

// ---- window services -------------------------------------------------------------------

LRESULT SendMessageW(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TWinControl* control = TWinControl::FindControl(Wnd);
    return control ? control->Perform(Msg, WParam, LParam) : 0;
}

HWND SetActiveWindow(HWND Wnd) {
    // Read before anything changes, because the caller is given the window that was active until
    // now.
    HWND previous = QApplication::activeWindow();
    // As in Win32, a program in the background does not take the activation back.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return previous;
    if (Wnd) {
        QWidget* window = Wnd->window();
        if (!(window->windowFlags() & Qt::Popup)) window->activateWindow();
    }
    return previous;
}

HWND GetActiveWindow() { return QApplication::activeWindow(); }
