#pragma once
// Controls: TControl (bounds, alignment, anchors, font, colour, visibility) and TWinControl, a
// control with a native window. The window is a QWidget made lazily from CreateParams when the
// handle is first needed; the widget's Qt events reach the control's WndProc as messages.

#include <QPointer>
#include <QRect>

#include "Classes.h"
#include "Graphics.h"
#include "Messages.h"

class QWidget;
class TWinControl;
namespace detail {
class EventBridge;
}

enum TMouseButton { mbLeft, mbRight, mbMiddle };

CUSTLIST_EVENT_TYPE(TKeyEvent, "(TObject*,Word&,TShiftState)", TObject*, Word&, TShiftState)
CUSTLIST_EVENT_TYPE(TKeyPressEvent, "(TObject*,QChar&)", TObject*, QChar&)
CUSTLIST_EVENT_TYPE(TMouseEvent, "(TObject*,TMouseButton,TShiftState,int,int)", TObject*,
                    TMouseButton, TShiftState, int, int)
CUSTLIST_EVENT_TYPE(TMouseMoveEvent, "(TObject*,TShiftState,int,int)", TObject*, TShiftState, int,
                    int)
CUSTLIST_EVENT_TYPE(TMouseWheelEvent, "(TObject*,TShiftState,int,QPoint,bool&)", TObject*,
                    TShiftState, int, QPoint, bool&)

// What a native window is made from (the layer reads Style, ExStyle, WndParent, WindowClass).
struct TCreateParams {
    QString Caption;
    std::uint32_t Style = 0;
    std::uint32_t ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;  // the owner window of a top-level or popup window
    struct {
        std::uint32_t style = 0;
    } WindowClass;
};

class TControl : public TComponent {
    Q_OBJECT
    Q_CLASSINFO("HasParent", "true")  // ClassHasParent: controls have a parent
public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
    Q_ENUM(TAlign)
    enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
    Q_FLAG(TAnchors)

private:
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(TAnchors Anchors READ Anchors WRITE SetAnchors)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool ParentShowHint READ ParentShowHint WRITE SetParentShowHint)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_CLASSINFO("default:Anchors", "akLeft|akTop")
    Q_CLASSINFO("default:Visible", "true")
    Q_CLASSINFO("default:Enabled", "true")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:ParentColor", "true")
    Q_CLASSINFO("default:ParentShowHint", "true")
    Q_CLASSINFO("default:Color", "-16777211")  // clWindow
    // What follows the parent's is not written: it comes from the parent when read.
    Q_CLASSINFO("stored:Font", "IsFontStored")
    Q_CLASSINFO("stored:Color", "IsColorStored")

public:
    Q_INVOKABLE explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    QRect BoundsRect() const { return QRect(FLeft, FTop, FWidth, FHeight); }
    // The client area in the control's own coordinates (inside borders and scroll bars).
    virtual QRect ClientRect() const;
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    TFont* Font() const { return FFont; }
    void SetFont(TFont* Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    Q_INVOKABLE bool IsFontStored() const { return !FParentFont; }
    Q_INVOKABLE bool IsColorStored() const { return !FParentColor; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value) { FParentShowHint = Value; }
    QString Hint() const { return FHint; }
    void SetHint(const QString& Value) { FHint = Value; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);

    QPoint ClientToScreen(const QPoint& Point);
    QPoint ScreenToClient(const QPoint& Point);

    // Sends the control a message and returns its result.
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);
    // Every message the control receives passes here; the default dispatches to the hooks.
    virtual void WndProc(TMessage& Message);
    // What happens to a message nobody handled: a Qt event goes on to the widget, a sent
    // message is answered by the layer from the real widget.
    virtual void DefaultHandler(TMessage& Message);

    void Invalidate();
    void Repaint();
    // The pointer is over the control's client area.
    bool MouseInClient() const { return FMouseInClient; }

    // The top-level form that contains the control (nullptr when there is none).
    TWinControl* GetTopLevelForm() const;

    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* Value) override;

    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& Value) { FOnClick = Value; }
    TNotifyEvent OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& Value) { FOnDblClick = Value; }
    TMouseEvent OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& Value) { FOnMouseDown = Value; }
    TMouseEvent OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& Value) { FOnMouseUp = Value; }
    TMouseMoveEvent OnMouseMove() const { return FOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& Value) { FOnMouseMove = Value; }
    TNotifyEvent OnMouseEnter() const { return FOnMouseEnter; }
    void SetOnMouseEnter(const TNotifyEvent& Value) { FOnMouseEnter = Value; }
    TNotifyEvent OnMouseLeave() const { return FOnMouseLeave; }
    void SetOnMouseLeave(const TNotifyEvent& Value) { FOnMouseLeave = Value; }
    TMouseWheelEvent OnMouseWheel() const { return FOnMouseWheel; }
    void SetOnMouseWheel(const TMouseWheelEvent& Value) { FOnMouseWheel = Value; }

protected:
    // Hooks
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    // The wheel: true when handled. WheelDelta is signed, 120 units per notch.
    virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& MousePos);
    virtual bool DoMouseWheelDown(TShiftState Shift, const QPoint& MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, const QPoint& MousePos);
    virtual void Resize() {}

    // Change notifications
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void BoundsChanged();
    virtual void VisibleChanged();
    virtual void EnabledChanged();
    virtual void TextChanged() {}
    void ParentFontChanged();
    void ParentColorChanged();
    void RequestAlign();
    void Loaded() override;

    // The geometry is being changed by alignment, not by the program.
    bool FAligning = false;
    QRect FAnchorOrigin;      // bounds when last set by the program
    QSize FAnchorParentSize;  // the parent's client size at that moment

private:
    friend class TWinControl;
    friend class detail::EventBridge;

    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = TAnchors(akLeft | akTop);
    bool FVisible = true;
    bool FEnabled = true;
    TFont* FFont = nullptr;
    bool FParentFont = true;
    TColor FColor = clWindow;
    bool FParentColor = true;
    bool FShowHint = false;
    bool FParentShowHint = true;
    QString FHint;
    QString FCaption;
    bool FMouseInClient = false;
    bool FFontFromParent = false;
    TNotifyEvent FOnClick, FOnDblClick, FOnMouseEnter, FOnMouseLeave;
    TMouseEvent FOnMouseDown, FOnMouseUp;
    TMouseMoveEvent FOnMouseMove;
    TMouseWheelEvent FOnMouseWheel;

    Q_INVOKABLE void FontPropertyChanged(TObject* Sender);
    void RememberAnchors();
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TControl::TAnchors)

using TAlign = TControl::TAlign;
using TAnchors = TControl::TAnchors;
inline constexpr TAlign alNone = TControl::alNone;
inline constexpr TAlign alTop = TControl::alTop;
inline constexpr TAlign alBottom = TControl::alBottom;
inline constexpr TAlign alLeft = TControl::alLeft;
inline constexpr TAlign alRight = TControl::alRight;
inline constexpr TAlign alClient = TControl::alClient;
inline constexpr TControl::TAnchorKind akLeft = TControl::akLeft;
inline constexpr TControl::TAnchorKind akTop = TControl::akTop;
inline constexpr TControl::TAnchorKind akRight = TControl::akRight;
inline constexpr TControl::TAnchorKind akBottom = TControl::akBottom;

class TWinControl : public TControl {
    Q_OBJECT
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(bool DoubleBuffered READ DoubleBuffered WRITE SetDoubleBuffered)
    Q_PROPERTY(bool ParentDoubleBuffered READ ParentDoubleBuffered WRITE SetParentDoubleBuffered)
    Q_PROPERTY(TNotifyEvent OnEnter READ OnEnter WRITE SetOnEnter)
    Q_PROPERTY(TNotifyEvent OnExit READ OnExit WRITE SetOnExit)
    Q_PROPERTY(TKeyEvent OnKeyDown READ OnKeyDown WRITE SetOnKeyDown)
    Q_PROPERTY(TKeyEvent OnKeyUp READ OnKeyUp WRITE SetOnKeyUp)
    Q_PROPERTY(TKeyPressEvent OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)
    Q_CLASSINFO("default:TabOrder", "-1")
    Q_CLASSINFO("default:ParentDoubleBuffered", "true")

public:
    Q_INVOKABLE explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The native window, made when first needed (the parent's first).
    HWND Handle();
    bool HandleAllocated() const { return !FHandle.isNull(); }
    void HandleNeeded();
    void DestroyHandle();
    // The control that owns this native widget (nullptr for a foreign widget).
    static TWinControl* FindControl(const QWidget* Handle);

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(Index); }
    bool ContainsControl(const TControl* Control) const;

    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
    bool ParentDoubleBuffered() const { return FParentDoubleBuffered; }
    void SetParentDoubleBuffered(bool Value) { FParentDoubleBuffered = Value; }

    bool Focused() const;
    virtual bool CanFocus() const;
    virtual void SetFocus();

    // Positions the aligned and anchored children inside the client area.
    void Realign();

    void WndProc(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;
    QRect ClientRect() const override;
    void SetVisible(bool Value) override;
    void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

    TNotifyEvent OnEnter() const { return FOnEnter; }
    void SetOnEnter(const TNotifyEvent& Value) { FOnEnter = Value; }
    TNotifyEvent OnExit() const { return FOnExit; }
    void SetOnExit(const TNotifyEvent& Value) { FOnExit = Value; }
    TKeyEvent OnKeyDown() const { return FOnKeyDown; }
    void SetOnKeyDown(const TKeyEvent& Value) { FOnKeyDown = Value; }
    TKeyEvent OnKeyUp() const { return FOnKeyUp; }
    void SetOnKeyUp(const TKeyEvent& Value) { FOnKeyUp = Value; }
    TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& Value) { FOnKeyPress = Value; }

protected:
    // The native window: CreateParams describes it, CreateWnd makes it, CreateWidget is the
    // layer's factory for the Qt widget (subclasses make a list widget, a line edit, ...).
    virtual void CreateParams(TCreateParams& Params);
    virtual void CreateWnd();
    virtual QWidget* CreateWidget(const TCreateParams& Params);
    virtual void DestroyWnd();
    // The widget whose coordinates are the client area (a scroll area's viewport).
    virtual QWidget* ClientWidget() const;
    // Further widgets whose events the control receives (beside Handle and ClientWidget).
    virtual QList<QWidget*> MessageWidgets() const { return {}; }

    virtual void KeyDown(Word& Key, TShiftState Shift);
    virtual void KeyUp(Word& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);
    virtual void DoEnter();
    virtual void DoExit();

    void FontChanged() override;
    void ColorChanged() override;
    void BoundsChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void TextChanged() override;
    // The control's colour and font applied to its widget.
    virtual void ApplyAppearance();
    void Loaded() override;

private:
    friend class TControl;
    friend class detail::EventBridge;

    QPointer<QWidget> FHandle;
    detail::EventBridge* FBridge = nullptr;
    QList<TControl*> FControls;
    bool FTabStop = false;
    bool FDoubleBuffered = false;
    bool FParentDoubleBuffered = true;
    bool FCreatingHandle = false;
    TNotifyEvent FOnEnter, FOnExit;
    TKeyEvent FOnKeyDown, FOnKeyUp;
    TKeyPressEvent FOnKeyPress;

    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    void CreateHandleNow();
    void ApplyParams(const TCreateParams& Params);
    void UpdateTabOrder();
    void AlignChildren();
};
