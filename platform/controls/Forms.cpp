/*
 * Implements forms, the monitor list and the application object on top of Qt widgets. Initialize
 * prepares Qt, CreateFormOf makes forms and keeps the first as the main form, and Run shows it and
 * enters the message loop. Window messages reach a form through WndProc: a close request goes to
 * Close, which asks CloseQuery, hides the form and, for the main form, calls Terminate; a size
 * change is copied into the client size fields, from which the bounds and the window's size are
 * set. Errors passed to HandleException go to OnException or into a message box.
 */
#include "Forms.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>
#include <new>

#include "ComponentReader.h"
#include "LayerText.h"
#include "controls/detail/DatabaseDialogs.h"
#include "controls/detail/Display.h"
#include "controls/detail/EndSignals.h"
#include "controls/detail/EventBridge.h"
#include "controls/detail/FormWindow.h"
#include "controls/detail/WaylandFallback.h"
#include "db/detail/Waiting.h"

// ---- TCustomForm -------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorzScrollBar(std::make_unique<TControlScrollBar>()),
      FVertScrollBar(std::make_unique<TControlScrollBar>()) {
    SetVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    SetParentColor(false);
}

TCustomForm::~TCustomForm() {
    Destroying();
    FOnDestroy(this);
}

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

// Inside a constructor the virtual metaObject() yields the class whose constructor is running, so
// a call from TCustomForm's own would miss the descendant's layout entry. The lookup climbs from
// that class through its bases: a descendant without an entry uses the nearest inherited one, and
// with none at all OnCreate still runs.
void TCustomForm::CreateFromLayout() {
    const QMetaObject* mo = metaObject();
    const int index = mo->indexOfClassInfo("layout");
    if (index >= 0) InitInheritedComponent(this, QString::fromUtf8(mo->classInfo(index).value()));
    DoCreate();
}

void TCustomForm::DoCreate() {
    // An error in the creation handler is shown; the form is created all the same.
    detail::Guarded([&] { FOnCreate(this); });
}

void TCustomForm::DoShow() { FOnShow(this); }

// The field is written before SetBounds because BoundsChanged takes the window's size from the
// fields. The frame is not counted in these bounds.
void TCustomForm::SetClientWidth(int Value) {
    FClientWidth = Value;
    SetBounds(Left(), Top(), Value, FClientHeight);
}

void TCustomForm::SetClientHeight(int Value) {
    FClientHeight = Value;
    SetBounds(Left(), Top(), FClientWidth, Value);
}

QRect TCustomForm::ClientRect() const { return QRect(0, 0, FClientWidth, FClientHeight); }

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
    if (FBorderIcons == Value) return;
    FBorderIcons = Value;
    if (HandleAllocated()) detail::ApplyWindowFlags(Handle(), WindowFlagsFor());
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    if (HandleAllocated()) detail::ApplyWindowFlags(Handle(), WindowFlagsFor());
}

// CustomizeWindowHint turns off Qt's default title bar parts, so the wanted ones are added by
// name. For example, biSystemMenu|biMinimize gives a title, a system menu, a close and a minimize
// button, but no maximize button. With bsNone the icons have no effect.
Qt::WindowFlags TCustomForm::WindowFlagsFor() const {
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint;
    if (FBorderStyle == bsNone) return f | Qt::FramelessWindowHint;
    f |= Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (FBorderIcons & biMinimize) f |= Qt::WindowMinimizeButtonHint;
    if (FBorderIcons & biMaximize) f |= Qt::WindowMaximizeButtonHint;
    return f;
}

void TCustomForm::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style &= ~WS_CHILD;
    Params.Style |= WS_CAPTION;
    if (FBorderIcons & biSystemMenu) Params.Style |= WS_SYSMENU;
    if (FBorderIcons & biMinimize) Params.Style |= WS_MINIMIZEBOX;
    if (FBorderIcons & biMaximize) Params.Style |= WS_MAXIMIZEBOX;
    if (FBorderStyle == bsSizeable) Params.Style |= WS_THICKFRAME;
    Params.Width = FClientWidth;
    Params.Height = FClientHeight;
    Params.WndParent = nullptr;
}

QWidget* TCustomForm::CreateWidget(const TCreateParams& Params) {
    QWidget* w = detail::CreateFormWindow(this, WindowFlagsFor(), FBorderStyle == bsSizeable);
    w->setWindowTitle(Params.Caption);
    w->resize(Params.Width, Params.Height);
    return w;
}

// The form's own window takes no focus from a click: a click on its background, or on a control
// that takes none (a panel), leaves the focus on the control that has it.
void TCustomForm::ApplyAppearance() {
    TWinControl::ApplyAppearance();
    if (HandleAllocated()) Handle()->setFocusPolicy(Qt::NoFocus);
}

// The size test keeps a resize that came from the window (WM_SIZE) from being sent back to it,
// since WndProc has by then copied the widget's size into the fields. Without a window, just the
// children are realigned.
void TCustomForm::BoundsChanged() {
    if (HandleAllocated()) {
        QWidget* w = Handle();
        if (w->size() != QSize(FClientWidth, FClientHeight)) w->resize(FClientWidth, FClientHeight);
    }
    Realign();
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
    if (FActiveControl == Control) return;
    // Null is accepted and clears the active control. A foreign control is refused before anything
    // changes, so the old one stays active.
    if (Control && !ContainsControl(Control))
        throw EInvalidOperation(
            LAYER_TEXT("Control '%1' is not on form '%2'.").arg(Control->Name(), Name()));
    // The free notification moves along with the pointer; through it Notification clears
    // FActiveControl when the control goes away.
    if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
    FActiveControl = Control;
    if (Control) Control->FreeNotification(this);
    // While the form is not visible, focusing is left to VisibleChanged.
    if (Control && HandleAllocated() && Handle()->isVisible() && Control->CanFocus())
        Control->SetFocus();
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FActiveControl) FActiveControl = nullptr;
}

// Places the window once, at the first showing, so a form hidden and shown again is not moved
// back. The two form-centred positions use the main form's frame, provided that is another form
// with a window; otherwise they centre in the primary screen's available area, as the remaining
// values do.
void TCustomForm::PlaceOnScreen() {
    if (FPlaced) return;
    FPlaced = true;
    QWidget* w = Handle();
    if (FPosition == poDesigned) {
        w->move(Left(), Top());
        return;
    }
    QRect area;
    TCustomForm* main = Application->MainForm();
    const bool overMain = (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) &&
                          main && main != this && main->HandleAllocated();
    if (overMain)
        area = main->Handle()->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isEmpty()) return;
    // The frame's size may not be known before the first showing, so the larger of frame and
    // widget counts. In an area of 1920 by 1040 at (0, 0), a frame of 800 by 600 goes to (560,
    // 220).
    const QSize frame = w->frameGeometry().size().expandedTo(w->size());
    const QPoint topLeft(area.left() + (area.width() - frame.width()) / 2,
                         area.top() + (area.height() - frame.height()) / 2);
    w->move(topLeft);
}

void TCustomForm::Show() { SetVisible(true); }

void TCustomForm::VisibleChanged() {
    if (!Visible()) {
        if (HandleAllocated()) Handle()->hide();
        return;
    }
    // Showing needs a window, so Handle() is called without the HandleAllocated test. The move
    // comes before show(), so that the window appears in its place, and OnShow runs before the
    // active control is read, so its handler can still choose one.
    QWidget* w = Handle();
    PlaceOnScreen();
    w->show();
    DoShow();
    if (FActiveControl && FActiveControl->CanFocus()) {
        w->activateWindow();
        FActiveControl->SetFocus();
    }
}

bool TCustomForm::CloseQuery() {
    // The answer starts as true: a handler has to clear it to keep the form open.
    bool canClose = true;
    FOnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    bool canClose = false;
    try {
        canClose = CloseQuery();
    } catch (Exception& E) {
        // The failure stops the close: its message says that, and what closing again does.
        E.SetMessage(E.Message() + QLatin1Char('\n') +
                     LAYER_TEXT("The window stays open, since this failure stopped its closing: "
                                "close it again to try again."));
        // A bare throw passes on the same exception object, so its real type and the extended
        // message both reach the caller.
        throw;
    }
    if (!canClose) return;
    Hide();
    if (Application->MainForm() == this) Application->Terminate();
}

void TCustomForm::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_CLOSE:
            // The window's close button: the form decides, the window closes only through Close.
            Close();
            Message.Result = 0;
            return;
        case WM_SIZE:
            if (HandleAllocated()) {
                // The window has its new size already, so here the size flows from the widget into
                // the fields and bounds. Realign follows once FAligning is false again.
                FClientWidth = Handle()->width();
                FClientHeight = Handle()->height();
                FAligning = true;
                SetBounds(Left(), Top(), FClientWidth, FClientHeight);
                FAligning = false;
                Realign();
            }
            break;
        default:
            break;
    }
    TWinControl::WndProc(Message);
}

void TCustomForm::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
    if (Root != this) {
        TWinControl::GetChildren(Proc, Root);
        return;
    }
    // With the form as Root, owned components that are not controls are reported too, while
    // controls placed on another parent are left out. If the form owns a timer, a panel and an
    // edit on that panel, Proc gets the timer and the panel.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        auto* control = qobject_cast<TControl*>(c);
        if (!control || control->Parent() == this) Proc(c);
    }
}

// ---- the screen -------------------------------------------------------------------------

bool TMonitor::Primary() const { return FScreen == QGuiApplication::primaryScreen(); }
QRect TMonitor::BoundsRect() const { return FScreen->geometry(); }
QRect TMonitor::WorkareaRect() const { return FScreen->availableGeometry(); }

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}
TScreen::~TScreen() = default;

// Rebuilds the list from Qt's screens, numbered from 0 in Qt's order, and destroys the former
// TMonitor objects. A TMonitor pointer is therefore good until the next call of a method that
// refreshes.
void TScreen::Refresh() {
    FMonitors.clear();
    int n = 0;
    for (QScreen* s : QGuiApplication::screens())
        FMonitors.push_back(std::make_unique<TMonitor>(s, n++));
}

int TScreen::MonitorCount() {
    Refresh();
    return int(FMonitors.size());
}

TMonitor* TScreen::Monitors(int Index) {
    Refresh();
    if (Index < 0 || Index >= int(FMonitors.size()))
        throw EListError(LAYER_TEXT("List index out of bounds (%1).").arg(Index));
    return FMonitors[Index].get();
}

TMonitor* TScreen::PrimaryMonitor() {
    Refresh();
    for (auto& m : FMonitors)
        if (m->Primary()) return m.get();
    // The first monitor stands in when none matches Qt's primary screen. An empty list gives null,
    // which the callers below turn into an empty rectangle or 0.
    return FMonitors.empty() ? nullptr : FMonitors.front().get();
}

TMonitor* TScreen::MonitorFromPoint(const QPoint& Point, TMonitorDefaultTo Default) {
    Refresh();
    TMonitor* nearest = nullptr;
    long long best = -1;
    for (auto& m : FMonitors) {
        const QRect r = m->BoundsRect();
        if (r.contains(Point)) return m.get();
        // Distance to the rectangle, 0 on an axis where the point lies within its span. For a
        // monitor spanning x 0 to 1919 and y 0 to 1079, the point (2000, 500) gives dx 81, dy 0
        // and d 6561. Squares suffice for comparing, and on a tie the earlier monitor stays.
        const long long dx = Point.x() < r.left()    ? r.left() - Point.x()
                             : Point.x() > r.right() ? Point.x() - r.right()
                                                     : 0;
        const long long dy = Point.y() < r.top()      ? r.top() - Point.y()
                             : Point.y() > r.bottom() ? Point.y() - r.bottom()
                                                      : 0;
        const long long d = dx * dx + dy * dy;
        if (best < 0 || d < best) {
            best = d;
            nearest = m.get();
        }
    }
    switch (Default) {
        case mdNull:
            return nullptr;
        case mdPrimary:
            // This refreshes the list again, after which nearest points to a destroyed object and
            // must not be used.
            return PrimaryMonitor();
        default:
            return nearest;
    }
}

QRect TScreen::WorkAreaRect() {
    TMonitor* m = PrimaryMonitor();
    return m ? m->WorkareaRect() : QRect();
}

int TScreen::Width() {
    TMonitor* m = PrimaryMonitor();
    return m ? m->Width() : 0;
}

int TScreen::Height() {
    TMonitor* m = PrimaryMonitor();
    return m ? m->Height() : 0;
}

// ---- the application ----------------------------------------------------------------------

namespace {
// QApplication refers to argc and argv for its whole life, so both have static storage. The name
// is a writable array because argv holds char pointers.
int appArgc = 1;
char appName[] = "custlist";
char* appArgv[] = {appName, nullptr};
}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}
TApplication::~TApplication() = default;

QString TApplication::Title() const {
    return FTitle.isEmpty() ? QStringLiteral("custlist") : FTitle;
}

void TApplication::Initialize() {
    if (FInitialized) return;
    FInitialized = true;
    if (!QCoreApplication::instance()) {
        // QApplication picks its platform plugin during construction, so the preference has to
        // come first. The guard's scope ends with this block, right after that construction. An
        // application object that already exists is used as it is, and FOwnApp stays empty.
        detail::PreferXWayland();
        detail::DisplayStartGuard display;
        FOwnApp = std::make_unique<QApplication>(appArgc, appArgv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("custlist"));
    // Closing a form hides it, so the loop is ended by Terminate and not by the last window
    // disappearing.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    RegisterPlatformFonts();
    LoadTranslations();
    // What the data-access layer shows: the login dialog, the wait box, and the faults it met
    // where Qt called it (a paint, a screen reader's question, a deferred call), as this
    // application's message.
    detail::InstallLoginDialog();
    detail::InstallServerWaitBox();
    detail::SetFaultView(&HandleLayerException);
}

void TApplication::LoadTranslations() {
    // This build speaks Japanese: Qt's own texts (the message box buttons) and the layer's.
    QStringList catalogs;
    catalogs << QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                    .filePath(QStringLiteral("qtbase_ja.qm"));
    // Qt asks the translator installed last first, so these catalogs take precedence over Qt's
    // own.
    for (const QString& name : QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("*.qm")}))
        catalogs << QStringLiteral(":/i18n/") + name;
    for (const QString& path : catalogs) {
        auto t = std::make_unique<QTranslator>();
        // installTranslator takes no ownership, hence FTranslators. A catalog that fails to load
        // or install is dropped without a message.
        if (t->load(path) && QCoreApplication::installTranslator(t.get()))
            FTranslators.push_back(std::move(t));
    }
}

TCustomForm* TApplication::CreateFormOf(TComponentClass FormClass) {
    TComponent* c = TComponent::Create(FormClass, this);
    auto* form = qobject_cast<TCustomForm*>(c);
    if (!form) {
        delete c;
        throw EInvalidCast(
            LAYER_TEXT("%1 is not a form class.").arg(QString::fromLatin1(FormClass->className())));
    }
    // Set after construction has ended, so code run by the first form's constructor still sees
    // MainForm() as null.
    if (!FMainForm) FMainForm = form;
    return form;
}

int TApplication::Run() {
    if (FTerminated) return 0;
    if (FMainForm) detail::Guarded([&] { FMainForm->Show(); });
    // Tested again because an OnShow handler may have called Terminate, or the main form may be
    // gone.
    if (!FMainForm || FTerminated) return 0;
    // A request to end (a logout, kill, Ctrl+C) closes the main form as its close button does.
    detail::EndSignals endSignals([this] {
        if (FMainForm) detail::Guarded([&] { FMainForm->Perform(WM_CLOSE, 0, 0); });
    });
    FRunning = true;
    const int code = QCoreApplication::exec();
    FRunning = false;
    return code;
}

// Qt's exit outside its loop would leave the thread's loops told to quit: every modal loop
// after it (a message box's) would return at once, showing nothing.
void TApplication::Terminate() {
    FTerminated = true;
    if (FRunning && QCoreApplication::instance()) QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::HandleException(const std::exception& E) {
    const auto* layer = dynamic_cast<const Exception*>(&E);
    // The library's own words ("std::bad_alloc") say nothing to the user.
    const QString message =
        layer ? layer->Message()
        : dynamic_cast<const std::bad_alloc*>(&E)
            ? LAYER_TEXT("There is not enough memory to carry out the operation.")
            : QString::fromLocal8Bit(E.what());
    // A handler gets the layer's own exception object and can test it for descendants of
    // Exception. Anything else is wrapped in a local copy that carries the message and dies after
    // the call, so the handler must not keep the pointer.
    if (FOnException.Assigned()) {
        Exception copy(message);
        FOnException(this, layer ? layer : &copy);
        return;
    }
    ShowException(message);
}

void TApplication::ShowException(const QString& Message) {
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, Title(), Message, QMessageBox::Ok, parent);
    box.exec();
}

void HandleLayerException(const std::exception& e) { Application->HandleException(e); }

// Both objects are built during static initialisation, before Initialize makes a QApplication, so
// their constructors must not need one. The header's extern declarations give these const pointers
// external linkage.
TApplication* const Application = new TApplication(nullptr);
TScreen* const Screen = new TScreen(nullptr);

namespace {
// Layouts name the class: the reader finds it here.
const bool TFormRegistered = (RegisterClass(&TForm::staticMetaObject), true);
}  // namespace
