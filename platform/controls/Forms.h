/*
 * Declares the forms, the monitor list and the application object that join the control library to
 * Qt's windows and message loop. A program calls Application->Initialize, then CreateForm for its
 * forms, then Run, since widgets need the Qt application that Initialize provides. A form
 * publishes its settings as Qt properties, can read them from a stored layout, and builds its
 * window from them. Application and Screen are shared by the whole program. The first form created
 * becomes the main form, and closing it ends Run.
 */
#pragma once
// Forms, the screen and the application object.

#include <QCoreApplication>
#include <QList>
#include <QRect>
#include <memory>

#include "Controls.h"

class QScreen;
class QTranslator;

// The bool goes to the handler by reference and carries the answer back: CloseQuery sets it to
// true beforehand, and a handler sets it to false to refuse.
CUSTLIST_EVENT_TYPE(TCloseQueryEvent, "(TObject*,bool&)", TObject*, bool&)

// A form's window scroll bar settings.
class TControlScrollBar : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_CLASSINFO("default:Visible", "true")
public:
    Q_INVOKABLE TControlScrollBar() = default;
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }

private:
    bool FVisible = true;
};

class TCustomForm : public TWinControl {
    Q_OBJECT
public:
    // Single bits, so that they can be combined: system menu, minimize and maximize together make
    // 7. WindowFlagsFor adds nothing for biHelp.
    enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
    Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
    Q_FLAG(TBorderIcons)
    enum TPosition {
        // poDesigned places the form at Left and Top, and the last two values centre it over the
        // main form. The values between them share one treatment: centred in the primary screen's
        // available area, with the size left alone.
        poDesigned,
        poDefault,
        poDefaultPosOnly,
        poDefaultSizeOnly,
        poScreenCenter,
        poDesktopCenter,
        poMainFormCenter,
        poOwnerFormCenter
    };
    Q_ENUM(TPosition)
    enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    Q_ENUM(TFormBorderStyle)

private:
    // The "default:" entries below repeat what the constructor and the field initialisers set,
    // such as bsSizeable, Scaled true and Visible false. Change a starting value in both places,
    // or the declared default no longer describes a new form.
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(bool Scaled READ Scaled WRITE SetScaled)
    Q_PROPERTY(TControlScrollBar* HorzScrollBar READ HorzScrollBar WRITE SetHorzScrollBar)
    Q_PROPERTY(TControlScrollBar* VertScrollBar READ VertScrollBar WRITE SetVertScrollBar)
    Q_PROPERTY(TWinControl* ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(TNotifyEvent OnCreate READ OnCreate WRITE SetOnCreate)
    Q_PROPERTY(TNotifyEvent OnDestroy READ OnDestroy WRITE SetOnDestroy)
    Q_PROPERTY(TNotifyEvent OnShow READ OnShow WRITE SetOnShow)
    Q_PROPERTY(TCloseQueryEvent OnCloseQuery READ OnCloseQuery WRITE SetOnCloseQuery)
    Q_CLASSINFO("default:BorderIcons", "biSystemMenu|biMinimize|biMaximize")
    Q_CLASSINFO("default:BorderStyle", "bsSizeable")
    Q_CLASSINFO("default:Scaled", "true")
    Q_CLASSINFO("default:Color", "-16777201")  // clBtnFace
    Q_CLASSINFO("default:ParentFont", "false")
    Q_CLASSINFO("default:ParentColor", "false")
    Q_CLASSINFO("default:Visible", "false")

public:
    // Q_INVOKABLE makes the constructor reachable through the meta-object, which is how a form can
    // be created from its class alone.
    Q_INVOKABLE explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Reads the form's stored layout (the resource its class names with
    // Q_CLASSINFO("layout", ":/layouts/Unit.layout")), then runs OnCreate. A descendant calls it
    // at the end of its constructor.
    void CreateFromLayout();

    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    QRect ClientRect() const override;
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TPosition Position() const { return FPosition; }
    // The value is read when the form is first shown; setting it later does not move a form that
    // has been placed.
    void SetPosition(TPosition Value) { FPosition = Value; }
    bool Scaled() const { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }
    TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar.get(); }
    TControlScrollBar* VertScrollBar() const { return FVertScrollBar.get(); }
    // Copies the visible flag into the form's own scroll bar object, so the caller keeps Value and
    // the pointer HorzScrollBar returns stays the same. Value must not be null.
    void SetHorzScrollBar(TControlScrollBar* Value) {
        FHorzScrollBar->SetVisible(Value->Visible());
    }
    void SetVertScrollBar(TControlScrollBar* Value) {
        FVertScrollBar->SetVisible(Value->Visible());
    }
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* Control);

    void Show();
    void Close();
    // Asks OnCloseQuery whether the form may close.
    virtual bool CloseQuery();

    TNotifyEvent OnCreate() const { return FOnCreate; }
    void SetOnCreate(const TNotifyEvent& Value) { FOnCreate = Value; }
    TNotifyEvent OnDestroy() const { return FOnDestroy; }
    void SetOnDestroy(const TNotifyEvent& Value) { FOnDestroy = Value; }
    TNotifyEvent OnShow() const { return FOnShow; }
    void SetOnShow(const TNotifyEvent& Value) { FOnShow = Value; }
    TCloseQueryEvent OnCloseQuery() const { return FOnCloseQuery; }
    void SetOnCloseQuery(const TCloseQueryEvent& Value) { FOnCloseQuery = Value; }

    void WndProc(TMessage& Message) override;
    void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    QWidget* CreateWidget(const TCreateParams& Params) override;
    void ApplyAppearance() override;
    void BoundsChanged() override;
    void VisibleChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // When CreateFromLayout runs in a descendant's constructor, an override is reached if it
    // belongs to that class or one of its bases, not if it belongs to a class derived further.
    virtual void DoCreate();
    virtual void DoShow();

private:
    // The client size in force: setters and WM_SIZE write it, and BoundsChanged brings the window
    // to it.
    int FClientWidth = 0;
    int FClientHeight = 0;
    TBorderIcons FBorderIcons = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    bool FScaled = true;
    std::unique_ptr<TControlScrollBar> FHorzScrollBar, FVertScrollBar;
    // Not owned. Null, or a control that was on this form when it was set; Notification clears it
    // when that control is removed.
    TWinControl* FActiveControl = nullptr;
    // Set by the first PlaceOnScreen and not reset on hiding.
    bool FPlaced = false;
    TNotifyEvent FOnCreate, FOnDestroy, FOnShow;
    TCloseQueryEvent FOnCloseQuery;

    void PlaceOnScreen();
    Qt::WindowFlags WindowFlagsFor() const;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TCustomForm::TBorderIcons)

class TForm : public TCustomForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TForm(TComponent* AOwner);
};

// These let code outside the class write the icon names without the TCustomForm prefix.
inline constexpr TCustomForm::TBorderIcon biSystemMenu = TCustomForm::biSystemMenu;
inline constexpr TCustomForm::TBorderIcon biMinimize = TCustomForm::biMinimize;
inline constexpr TCustomForm::TBorderIcon biMaximize = TCustomForm::biMaximize;

// ---- the screen ------------------------------------------------------------------------------

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

// A view of one Qt screen that stores no geometry: the rectangles are asked from the screen at the
// time of the call, so they follow a change of resolution. The screen is not owned and has to
// outlive the object.
class TMonitor {
public:
    explicit TMonitor(QScreen* screen, int number) : FScreen(screen), FNumber(number) {}
    int MonitorNum() const { return FNumber; }
    bool Primary() const;
    QRect BoundsRect() const;
    // The monitor's area without task bars and panels, in screen pixels.
    QRect WorkareaRect() const;
    int Left() const { return BoundsRect().left(); }
    int Top() const { return BoundsRect().top(); }
    int Width() const { return BoundsRect().width(); }
    int Height() const { return BoundsRect().height(); }

private:
    QScreen* FScreen;
    int FNumber;
};

// Owns the TMonitor objects it hands out and rebuilds them in the calls that look at monitors.
// Take what you need from a returned pointer before asking the screen again, and do not delete it.
class TScreen : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TScreen(TComponent* AOwner);
    ~TScreen() override;
    int MonitorCount();
    TMonitor* Monitors(int Index);
    TMonitor* PrimaryMonitor();
    // Default matters when no monitor contains the point: the nearest one, null or the primary one
    // is returned. Even mdNearest gives null when there are no monitors.
    TMonitor* MonitorFromPoint(const QPoint& Point, TMonitorDefaultTo Default = mdNearest);
    QRect WorkAreaRect();
    int Width();
    int Height();
    // A fixed value that does not follow the monitor's real density.
    int PixelsPerInch() const { return 96; }

private:
    std::vector<std::unique_ptr<TMonitor>> FMonitors;
    void Refresh();
};

// ---- the application -------------------------------------------------------------------------

CUSTLIST_EVENT_TYPE(TExceptionEvent, "(TObject*,const Exception*)", TObject*, const Exception*)

class TApplication : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Makes the Qt application when there is none, loads the platform's fonts and its
    // Japanese message catalogs (the layer's own and Qt's).
    void Initialize();
    bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
    void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }
    QString Title() const;
    void SetTitle(const QString& Value) { FTitle = Value; }

    // Creates a form owned by the application; the first becomes the main form.
    template <typename T>
    void CreateForm(T*& Reference) {
        // The cast holds because CreateFormOf creates the class it is given or throws. Reference
        // is assigned after the constructor has ended, so an OnCreate handler run during
        // construction cannot use it yet; if creation throws, it keeps its old value.
        Reference = static_cast<T*>(CreateFormOf(&T::staticMetaObject));
    }
    TCustomForm* CreateFormOf(TComponentClass FormClass);
    TCustomForm* MainForm() const { return FMainForm; }
    // Shows the main form and runs the message loop until it closes (Terminate); returns at
    // once when the application was terminated before.
    int Run();
    // Ends Run's message loop, now or, called before Run, as soon as it would begin.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();

    // An exception that left a handler: OnException when assigned, else ShowException.
    void HandleException(const std::exception& E);
    void ShowException(const QString& Message);
    TExceptionEvent OnException() const { return FOnException; }
    void SetOnException(const TExceptionEvent& Value) { FOnException = Value; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool FMainFormOnTaskBar = false;
    // While empty, Title() returns the built-in name.
    QString FTitle;
    // The form is owned as a component, not through this pointer, which Notification clears when
    // the form is removed.
    TCustomForm* FMainForm = nullptr;
    TExceptionEvent FOnException;
    // Empty when a Qt application existed before Initialize. It is declared before FTranslators,
    // and members are destroyed in reverse order, so the translators go while the application they
    // are installed in still exists.
    std::unique_ptr<QCoreApplication> FOwnApp;
    std::vector<std::unique_ptr<QTranslator>> FTranslators;
    bool FInitialized = false;
    bool FRunning = false;  // Run's message loop runs
    // Stays true once Terminate has run, so a later Run returns 0 without showing the main form.
    bool FTerminated = false;
    void LoadTranslations();
};

extern TApplication* const Application;
extern TScreen* const Screen;
