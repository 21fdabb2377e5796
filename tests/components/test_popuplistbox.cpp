// TqvPopupListBox: construction, its popup window, placement on the monitors, rows, closing,
// drawing, the wheel and the scroll bar, driven by real input on configured offscreen screens.
// Mouse input goes through the window system, as a real click does (popups route it).
#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryFile>
#include <QtTest>
#include <memory>

#include "Forms.h"
#include "event_delivery.h"
#include "qvPopupListBox.h"

// The form: counts WM_NCACTIVATE, the caption request of its popup.
class THostForm : public TForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit THostForm(TComponent* AOwner) : TForm(AOwner) {
        // The tests treat (350, 250) of this client area as a point outside the popup. That holds
        // because show() opens the popup at (30, 30) of the form, 120 pixels wide, so keep the
        // sizes in step if one changes.
        SetClientWidth(400);
        SetClientHeight(300);
    }
    QList<WPARAM> ncActivates;
    void WndProc(TMessage& Message) override {
        // Records the message and still passes it on, so the form's own handling of activation is
        // unchanged.
        if (Message.Msg == WM_NCACTIVATE) ncActivates.append(Message.WParam);
        TForm::WndProc(Message);
    }
};

// Stands where the pick-list grid stands: owner and parent of the popup, handler of OnCloseUp,
// taker of the wheel the popup leaves alone.
class THost : public TWinControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit THost(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }
    // Set by Fixture right after the popup is made. PopupCloseUp and MouseDown use it without a
    // null check, so it has to be assigned before the handler is connected or openOnPress is
    // turned on.
    TqvPopupListBox* Popup = nullptr;
    QList<int> closeUps;  // ItemIndex as OnCloseUp saw it
    QList<int> wheels;    // deltas that reached the host
    // Off by default, so that a press on the host does nothing except in the test of the opening
    // click.
    bool openOnPress = false;

    bool strayCloseUp = false;  // a close-up from another sender, or while still shown

    // Fixture connects this method by its name as a string, so it must stay invokable and a rename
    // has to be made in both places. It reads ItemIndex at the moment of the call: the chosen
    // entry, or -1 when the popup was dismissed.
    Q_INVOKABLE void PopupCloseUp(TObject* Sender) {
        if (Sender != Popup || Popup->Visible()) strayCloseUp = true;
        closeUps.append(Popup->ItemIndex());
    }

protected:
    bool DoMouseWheel(TShiftState, int WheelDelta, const QPoint&) override {
        // Keeps the delta as it arrived, so a test can tell whether the popup passed the turn on
        // whole, and how many times.
        wheels.append(WheelDelta);
        return true;
    }
    void MouseDown(TMouseButton, TShiftState, int X, int Y) override {
        if (!openOnPress) return;
        const QPoint p = ClientToScreen(QPoint(X, Y));
        // The popup opens 10 pixels below the press, so the matching release at the same point
        // lies above its first entry and not on it.
        Popup->ShowBeneath(p.x(), p.y() + 10, 0);
    }
};

namespace {

// The count matters more than the words: with five rows shown, three entries are left to scroll
// to, so the highest TopIndex is 8 - 5 = 3. The wheel, scroll bar and row tests rely on that.
const QStringList eight = {"Alpha", "Bravo",   "Charlie", "Delta",
                           "Echo",  "Foxtrot", "Golf",    "Hotel"};

// A shown form with the host on it and the host's popup.
struct Fixture {
    // Declared before host, because members are initialised in this order and the host needs the
    // form as its owner. The host and the popup are plain pointers here; they belong to their
    // owners, form and host.
    std::unique_ptr<THostForm> form = std::make_unique<THostForm>(nullptr);
    THost* host = new THost(form.get());
    TqvPopupListBox* popup = nullptr;

    // Builds the whole chain from form to popup, then shows the form and gives the host the focus.
    // The popup itself stays hidden until show() or ShowBeneath().
    explicit Fixture(const QStringList& items = eight) {
        host->SetParent(form.get());
        host->SetBounds(10, 10, 380, 280);
        popup = new TqvPopupListBox(host);
        host->Popup = popup;
        popup->SetParent(host);
        popup->SetOnCloseUp(TNotifyEvent(host, "PopupCloseUp"));
        popup->SetStyle(lbOwnerDrawFixed);
        // A fixed row height makes the pixel sums in the tests exact: five rows give 5 * 16 + 4 =
        // 84 pixels of client height, and 86 with the border.
        popup->SetItemHeight(16);
        popup->Items()->AddStrings(items);
        form->Show();
        QWidget* w = form->Handle();
        w->activateWindow();
        // Failing to become active gives a warning here and no test failure; a test that needs the
        // focus then fails at its own wait.
        if (!QTest::qWaitForWindowActive(w)) qWarning("the form did not become active");
        // The host must hold the focus before the popup opens, since the closing tests check that
        // it has the focus again afterwards.
        host->SetFocus();
    }
    QWidget* window() const { return popup->Handle(); }
    // The cast is unchecked: it holds as long as the widget behind the popup is a
    // QAbstractScrollArea.
    QAbstractScrollArea* view() const { return static_cast<QAbstractScrollArea*>(popup->Handle()); }
    // Entry rectangles are in the coordinates of this widget, so clicks on entries go here, while
    // keys are sent to window().
    QWidget* viewport() const { return view()->viewport(); }
    // Shows the popup beneath a point of the host and waits until it has the keyboard.
    bool show(int rows = 5) {
        // Set before showing, because ShowBeneath sizes the popup from it. It is set on each call
        // because showing may lower the stored value to the number of entries.
        popup->SetDropDownRows(rows);
        const QPoint p = host->ClientToScreen(QPoint(20, 20));
        popup->ShowBeneath(p.x(), p.y(), 0);
        // An exposed window need not have the focus yet, so both are waited for. Without the
        // second wait, keys sent right after show() could come too early.
        return QTest::qWaitForWindowExposed(window()) &&
               QTest::qWaitFor([&] { return popup->Focused(); });
    }
    // Follows the current scroll position, so ask for the point after a change of TopIndex and not
    // before.
    QPoint entry(int index) const { return popup->ItemRect(index).center(); }
    // Moves the pointer onto the popup's client area from a point of the form outside it.
    bool pointInside(const QPoint& client) {
        // The first move makes the second one a real crossing into the popup, even if an earlier
        // step had left the pointer there.
        QTest::mouseMove(form->Handle(), QPoint(350, 250));
        QTest::mouseMove(viewport(), client);
        // The popup learns of the pointer through events, so its state is polled instead of read
        // once.
        return QTest::qWaitFor([&] { return popup->MouseInClient(); });
    }
};

// A wheel turn as Qt delivers it: to the widget under the pointer, or, with the pointer outside
// an open popup, to the popup's window with the outside position.
void turnWheel(QWidget* receiver, const QPoint& global, int delta) {
    // The turn is carried as a vertical angle delta, where 120 is one notch and a negative value
    // turns down. The pixel delta stays empty. The local position is derived from the global one
    // and may lie outside the receiver.
    QWheelEvent e(QPointF(receiver->mapFromGlobal(global)), QPointF(global), QPoint(),
                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is handled before this returns, so callers can check the result at once. It goes
    // straight to the receiver, which makes the caller responsible for choosing the widget Qt
    // would have picked.
    QApplication::sendEvent(receiver, &e);
}

QColor rgb(TColor c) { return ColorToQColor(c); }

}  // namespace

class TestPopupListBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        Application->Initialize();
        // The placement tests count on two monitors. If the configuration from main() was not
        // taken up, the failure here stops the run before those tests give misleading results.
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    void construction() {
        // Fixture leaves the properties read below alone, so they still have the values the
        // constructor gave them. The row count too is the default, as nothing has been shown yet.
        Fixture f;
        TqvPopupListBox* p = f.popup;
        QVERIFY(p->DefaultDraw());
        QVERIFY(p->FocusRect());
        QCOMPARE(p->SelBackColor(), TColor(0x00FFD2A6));
        QCOMPARE(p->SelFontColor(), clBlack);
        QCOMPARE(p->DropDownRows(), 8);
        QCOMPARE(p->Width(), 120);
        QCOMPARE(p->Height(), 220);
        QVERIFY(!p->Visible());
        QCOMPARE(p->ImeMode(), imDisable);
        QCOMPARE(p->BorderStyle(), TCustomListBox::bsNone);
        // Needs a popup of its own, because Fixture has already connected a handler to f.popup.
        QVERIFY(!TqvPopupListBox(nullptr).OnCloseUp().Assigned());

        // Being designed: a small visible box, the same defaults, a child window.
        TComponent designer(nullptr);
        // The designing state is set on the outermost owner before the form and the popup are made
        // beneath it; the IsDesigning check confirms that it reached the popup. The form is
        // declared after its owner, so it is destroyed first.
        designer.SetDesigning(true);
        TForm designed(&designer);
        auto* q = new TqvPopupListBox(&designed);
        q->SetParent(&designed);
        QVERIFY(q->IsDesigning());
        QCOMPARE(q->Width(), 28);
        QCOMPARE(q->Height(), 28);
        QVERIFY(q->Visible());
        QCOMPARE(q->BorderStyle(), TCustomListBox::bsSingle);
        QCOMPARE(q->DropDownRows(), 8);
        QVERIFY(q->DefaultDraw());
        QVERIFY(!(q->Handle()->windowFlags() & Qt::Popup));
        QCOMPARE(q->Handle()->parentWidget(), designed.Handle());
    }

    // The list box's standard properties and events are published, OnCloseUp among them; the
    // drawing and row settings are public only.
    void published() {
        const QStringList names = {"Style",
                                   "AutoComplete",
                                   "AutoCompleteDelay",
                                   "Color",
                                   "Columns",
                                   "DoubleBuffered",
                                   "Enabled",
                                   "ExtendedSelect",
                                   "Font",
                                   "IntegralHeight",
                                   "ItemHeight",
                                   "Items",
                                   "MultiSelect",
                                   "ParentBiDiMode",
                                   "ParentColor",
                                   "ParentDoubleBuffered",
                                   "ParentFont",
                                   "ParentShowHint",
                                   "PopupMenu",
                                   "ScrollWidth",
                                   "ShowHint",
                                   "Sorted",
                                   "TabWidth",
                                   "Touch",
                                   "WheelAccumulator",
                                   "OnClick",
                                   "OnCloseUp",
                                   "OnContextPopup",
                                   "OnData",
                                   "OnDataFind",
                                   "OnDataObject",
                                   "OnDblClick",
                                   "OnDrawItem",
                                   "OnEnter",
                                   "OnExit",
                                   "OnGesture",
                                   "OnKeyDown",
                                   "OnKeyPress",
                                   "OnKeyUp",
                                   "OnMeasureItem",
                                   "OnMouseActivate",
                                   "OnMouseDown",
                                   "OnMouseEnter",
                                   "OnMouseLeave",
                                   "OnMouseMove",
                                   "OnMouseUp"};
        // The lookup by name also covers properties inherited from base classes, so this tests
        // what the class offers as a whole, wherever a property is declared. A missing name gives
        // -1.
        const QMetaObject& mo = TqvPopupListBox::staticMetaObject;
        for (const QString& name : names)
            QVERIFY2(mo.indexOfProperty(name.toLatin1()) >= 0, qPrintable(name));
        for (const char* name :
             {"DefaultDraw", "FocusRect", "SelBackColor", "SelFontColor", "DropDownRows"})
            QVERIFY2(mo.indexOfProperty(name) < 0, name);
        // Through the published property, as the component writer and reader use it.
        Fixture f({"one"});
        QVERIFY(mo.property(mo.indexOfProperty("Style")).isEnumType());
        // Fixture had set lbOwnerDrawFixed, so reading lbStandard afterwards proves that the write
        // went through. For an undeclared name setProperty returns false and merely attaches a
        // dynamic property, hence the check of its result.
        QVERIFY(f.popup->setProperty("Style", int(lbStandard)));
        QCOMPARE(f.popup->Style(), lbStandard);
        QCOMPARE(f.popup->property("Items").value<TStrings*>()->Strings(0), QString("one"));
        QVERIFY(f.popup->property("OnCloseUp").value<TNotifyEvent>().Assigned());
    }

    void settersStoreAndRepaint() {
        Fixture f;
        QVERIFY(f.show());
        int paints = 0;
        struct Counter : QObject {
            int* n;
            explicit Counter(int* c) : n(c) {}
            // Returning false lets the paint go on to the viewport; the filter just counts it.
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++*n;
                return false;
            }
        } counter(&paints);
        f.viewport()->installEventFilter(&counter);
        // Whether the change makes the list paint again (a change that does not is given time
        // to show that it does not).
        auto repaints = [&](auto change) {
            // Paints still pending from showing the popup or from the previous change are worked
            // off before the count is reset, or they would be credited to this change.
            QCoreApplication::processEvents();
            paints = 0;
            change();
            // The wait ends at the first paint, so a change that repaints costs little time; one
            // that does not takes the full 300 ms.
            return QTest::qWaitFor([&] { return paints > 0; }, 300);
        };
        QVERIFY(repaints([&] { f.popup->SetDefaultDraw(false); }));
        QVERIFY(repaints([&] { f.popup->SetFocusRect(false); }));
        QVERIFY(repaints([&] { f.popup->SetSelBackColor(clRed); }));
        QVERIFY(repaints([&] { f.popup->SetSelFontColor(clWhite); }));
        QVERIFY(!repaints([&] { f.popup->SetSelFontColor(clWhite); }));  // unchanged
        // The row count governs the size at the next showing, so setting it while the popup is
        // open leaves the picture alone. The value 3 is kept as given, since nothing shows the
        // popup again.
        QVERIFY(!repaints([&] { f.popup->SetDropDownRows(3); }));
        QCOMPARE(f.popup->DropDownRows(), 3);
        QVERIFY(!f.popup->DefaultDraw());
        QVERIFY(!f.popup->FocusRect());
        QCOMPARE(f.popup->SelBackColor(), clRed);
        QCOMPARE(f.popup->SelFontColor(), clWhite);
    }

    // The popup window: a top-level Qt::Popup transient for the form, thin border, shadow
    // asked for; the form's caption is asked to stay active once the popup has the focus.
    void window() {
        Fixture f;
        QVERIFY(f.show());
        QWidget* w = f.window();
        QVERIFY(w->isWindow());
        QVERIFY(w->windowFlags() & Qt::Popup);
        QVERIFY(!(w->windowFlags() & Qt::NoDropShadowWindowHint));
        // The window hangs from the form, although the popup's Parent is the host, as the last
        // check of this test shows. The two relations are separate and both have to hold.
        QCOMPARE(w->parentWidget(), f.form->Handle());
        QCOMPARE(f.view()->frameWidth(), 1);
        QCOMPARE(QApplication::activePopupWidget(), w);
        QVERIFY(f.popup->Focused());
        QVERIFY(f.form->ncActivates.contains(1));
        QCOMPARE(f.popup->Parent(), f.host);
    }

    // Asking for the popup's window first makes its parent's and the form's.
    void windowMadeFromThePopup() {
        // Built by hand because Fixture shows its form, which would create the windows beforehand.
        // Here the first request for a window is the one made on the popup.
        THostForm form(nullptr);
        auto* host = new THost(&form);
        host->SetParent(&form);
        auto* popup = new TqvPopupListBox(host);
        popup->SetParent(host);
        QWidget* w = popup->Handle();
        QVERIFY(form.HandleAllocated() && host->HandleAllocated());
        QCOMPARE(w->parentWidget(), form.Handle());
        QVERIFY(w->windowFlags() & Qt::Popup);
        QVERIFY(!w->isVisible());
        // The default height of 220 less the 1 pixel border at top and bottom.
        QCOMPARE(popup->ClientHeight(), 218);
    }

    void placement_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("expected");
        // The popup is 120 x 86 (five entries of 16, 4 spare, a 1 pixel border).
        QTest::newRow("below") << QPoint(100, 200) << 20 << QPoint(100, 200);
        // 714 + 86 = 800, exactly the height of monitor A, so the popup still opens downward.
        QTest::newRow("just fits above the bottom") << QPoint(100, 714) << 20 << QPoint(100, 714);
        // 750 + 86 = 836 would pass the bottom at 800, so the popup ends at the given point
        // instead: 750 - 86 = 664.
        QTest::newRow("upward, AHeight 0") << QPoint(100, 750) << 0 << QPoint(100, 664);
        // AHeight is skipped as well when opening upward: 750 - 20 - 86 = 644. In the first row,
        // which opens downward, the same 20 has no effect.
        QTest::newRow("upward, AHeight 20") << QPoint(100, 750) << 20 << QPoint(100, 644);
        QTest::newRow("clamped left") << QPoint(-50, 200) << 0 << QPoint(0, 200);
        // 1200 + 120 = 1320 passes A's right edge at 1280, so the left side moves to 1280 - 120 =
        // 1160. The popup stays on the monitor of its point and does not spill over to B.
        QTest::newRow("clamped right") << QPoint(1200, 200) << 0 << QPoint(1160, 200);
        QTest::newRow("second monitor") << QPoint(1300, 100) << 0 << QPoint(1300, 100);
        // B ends at x = 1280 + 1024 = 2304 and y = 768. Both limits are passed, giving 2304 - 120
        // = 2184 and 700 - 86 = 614.
        QTest::newRow("second monitor, upward and clamped right")
            << QPoint(2250, 700) << 0 << QPoint(2184, 614);
        // The point is on neither monitor; B is the nearer one. 900 + 86 passes its bottom at 768,
        // so the popup goes upward from the point: 900 - 86 = 814.
        QTest::newRow("beneath all monitors: the nearest")
            << QPoint(2000, 900) << 0 << QPoint(2000, 814);
    }
    void placement() {
        QFETCH(QPoint, point);
        QFETCH(int, height);
        QFETCH(QPoint, expected);
        Fixture f;
        f.popup->SetDropDownRows(5);
        // Called directly instead of through show(), which uses a fixed point and an AHeight of 0.
        f.popup->ShowBeneath(point.x(), point.y(), height);
        QCOMPARE(QSize(f.popup->Width(), f.popup->Height()), QSize(120, 86));
        QCOMPARE(QPoint(f.popup->Left(), f.popup->Top()), expected);
        QVERIFY(QTest::qWaitForWindowExposed(f.window()));
        // The component's own idea of its bounds was checked above; this checks that the real
        // window agrees in position and size.
        QCOMPARE(f.window()->geometry(), QRect(expected, QSize(120, 86)));
    }

    void rows_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("integral");
        QTest::addColumn<int>("shownRows");
        QTest::addColumn<int>("clientHeight");
        QTest::addColumn<int>("selected");
        // An empty list still gets the height of one row, 16 + 4 = 20, and has nothing to select,
        // hence -1.
        QTest::newRow("none") << 0 << 8 << false << 1 << 20 << -1;
        // A row count of 0 is raised to 1.
        QTest::newRow("one, rows 0") << 1 << 0 << false << 1 << 20 << 0;
        // The count is lowered to the entries there are: 3 * 16 + 4 = 52.
        QTest::newRow("fewer than the rows") << 3 << 8 << false << 3 << 52 << 0;
        QTest::newRow("eight, five shown") << 8 << 5 << false << 5 << 84 << 0;
        // With integral height the 4 spare pixels are dropped: 5 * 16 = 80.
        QTest::newRow("eight, five shown, integral height") << 8 << 5 << true << 5 << 80 << 0;
    }
    void rows() {
        QFETCH(int, entries);
        QFETCH(int, rows);
        QFETCH(bool, integral);
        QFETCH(int, shownRows);
        QFETCH(int, clientHeight);
        QFETCH(int, selected);
        // An entry count of 0 gives an empty list, which is the first data row.
        Fixture f(eight.mid(0, entries));
        f.popup->SetIntegralHeight(integral);
        QVERIFY(f.show(rows));
        QCOMPARE(f.popup->DropDownRows(), shownRows);
        QCOMPARE(f.popup->ClientHeight(), clientHeight);
        QCOMPARE(f.popup->Height(), clientHeight + 2);
        QCOMPARE(f.popup->ItemIndex(), selected);
        // The viewport gets its size from the layout of the window, which may come later than the
        // component's own numbers.
        QTRY_COMPARE(f.viewport()->height(), clientHeight);
        // Exactly the rows shown are whole in the client area; the rest are scrolled to.
        const QRect client = f.viewport()->rect();
        for (int i = 0; i < entries; ++i)
            QCOMPARE(client.contains(f.popup->ItemRect(i)), i < shownRows);
        QCOMPARE(f.view()->verticalScrollBar()->isVisible(), entries > shownRows);
        // The clamp stays until the rows are set again.
        f.popup->SetDropDownRows(5);
        QCOMPARE(f.popup->DropDownRows(), 5);
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("seen");
        // The second value is the ItemIndex the handler must see. Enter follows two presses of
        // Down from entry 0, so it is 2; the ways of leaving without a choice give -1, although
        // entry 0 was selected on opening.
        QTest::newRow("Enter") << "enter" << 2;
        QTest::newRow("click on an entry") << "click" << 3;
        QTest::newRow("Esc") << "esc" << -1;
        QTest::newRow("click outside") << "outside" << -1;
        QTest::newRow("closed from outside") << "close" << -1;
        QTest::newRow("another window activated") << "other" << -1;
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(int, seen);
        Fixture f;
        QWidget other;
        // The other window is shown and activated first and the form activated again after it, so
        // that activating it later, with the popup open, is a real change of window.
        if (how == "other") {
            other.setGeometry(500, 100, 100, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            f.form->Handle()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.form->Handle()));
        }
        QVERIFY(f.show());
        QCOMPARE(f.popup->ItemIndex(), 0);
        if (how == "enter") {
            QTest::keyClick(f.window(), Qt::Key_Down);
            QTest::keyClick(f.window(), Qt::Key_Down);
            QCOMPARE(f.popup->ItemIndex(), 2);
            QVERIFY(f.popup->Visible());
            QTest::keyClick(f.window(), Qt::Key_Return);
        } else if (how == "click") {
            // The press selects and the release closes. They are sent separately so that the state
            // between them can be checked.
            QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.entry(3));
            QCOMPARE(f.popup->ItemIndex(), 3);
            QVERIFY(f.popup->Visible());
            QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.entry(3));
        } else if (how == "esc") {
            QTest::keyClick(f.window(), Qt::Key_Escape);
        } else if (how == "outside") {
            // Aimed at the form, but an open popup receives mouse input first, so this is what the
            // popup sees as a click outside itself.
            QTest::mouseClick(f.form->Handle(), Qt::LeftButton, {}, QPoint(350, 250));
        } else if (how == "close") {
            // Closes the Qt window without going through the component, which must still notice it
            // and call its handler.
            f.window()->close();
        } else if (how == "other") {
            other.activateWindow();
        }
        // Comparing the whole list checks the index and that the handler ran once, not twice, by
        // this time. The call may come after the input has been handled, so it is awaited.
        QTRY_COMPARE(f.host->closeUps, QList<int>{seen});
        QVERIFY(!f.host->strayCloseUp);
        QVERIFY(!f.popup->Visible());
        QVERIFY(!f.window()->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        // The form is the active window again and the host has the focus.
        QTRY_COMPARE(QGuiApplication::focusWindow(), f.form->Handle()->windowHandle());
        QCOMPARE(QApplication::activeWindow(), f.form->Handle());
        QTRY_VERIFY(f.host->Focused());
        // It opens again as often as needed.
        f.host->closeUps.clear();
        // A second round shows that closing left the popup and its handler usable, whichever way
        // the first one ended.
        QVERIFY(f.show());
        QTest::keyClick(f.window(), Qt::Key_Escape);
        QTRY_COMPARE(f.host->closeUps, QList<int>{-1});
    }

    // The release of the click that opened the popup is not a click on one of its entries.
    void openingClickDoesNotClose() {
        Fixture f;
        f.host->openOnPress = true;
        QTest::mousePress(f.host->Handle(), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(QTest::qWaitForWindowExposed(f.window()));
        QTest::mouseRelease(f.host->Handle(), Qt::LeftButton, {}, QPoint(30, 30));
        // The next two checks are that nothing happened, so outstanding events have to be
        // delivered first; a close still on its way would otherwise go unnoticed.
        QVERIFY(EventsDelivered());
        QVERIFY(f.popup->Visible());
        QVERIFY(f.host->closeUps.isEmpty());
        // A complete click made after the opening one does close the popup, so the release was
        // ignored just that once.
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.entry(1));
        QTRY_COMPARE(f.host->closeUps, QList<int>{1});
    }

    void closeUpWithoutHandler() {
        Fixture f;
        // An empty event replaces Fixture's handler. Enter must still hide the popup and give the
        // focus back to the host.
        f.popup->SetOnCloseUp(TNotifyEvent());
        QVERIFY(f.show());
        QTest::keyClick(f.window(), Qt::Key_Return);
        QVERIFY(!f.popup->Visible());
        QTRY_VERIFY(f.host->Focused());
    }

    void drawing_data() {
        QTest::addColumn<bool>("defaultDraw");
        QTest::addColumn<bool>("focusRect");
        QTest::newRow("own drawing, focus rectangle") << false << true;
        QTest::newRow("own drawing, no focus rectangle") << false << false;
        QTest::newRow("standard drawing") << true << true;
    }
    void drawing() {
        QFETCH(bool, defaultDraw);
        QFETCH(bool, focusRect);
        // Far wider than the 120 pixel popup, so its drawing has to be cut off at the right.
        const QString longEntry = QString(60, QLatin1Char('M'));
        // The first and last entries have the same text, so they differ just in being selected or
        // not.
        Fixture f({"MMMM", longEntry, "MMMM"});
        f.popup->SetItemHeight(20);
        f.popup->SetColor(RGB(255, 255, 200));
        f.popup->SetSelBackColor(TColor(0x0087B8DE));
        f.popup->SetSelFontColor(clBlue);
        f.popup->SetDefaultDraw(defaultDraw);
        f.popup->SetFocusRect(focusRect);
        QVERIFY(f.show(3));
        QCOMPARE(f.popup->ItemIndex(), 0);
        // The focus rectangle is part of the picture, so the focus must have arrived before the
        // image is taken.
        QTRY_VERIFY(f.viewport()->hasFocus() || f.window()->hasFocus());
        // Converted to a format without transparency, so that pixels can be compared exactly with
        // the expected colours.
        const QImage image = f.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int width = f.popup->ClientWidth();
        QCOMPARE(image.width(), width);

        // With standard drawing the popup's own selection colours must have no effect: the system
        // highlight colours are expected, although SelBackColor and SelFontColor were set above.
        const QColor selBack = defaultDraw ? rgb(clHighlight) : rgb(0x0087B8DE);
        const QColor selText = defaultDraw ? rgb(clHighlightText) : rgb(clBlue);
        const QColor back = rgb(RGB(255, 255, 200));
        const QColor text = defaultDraw ? rgb(clWindowText) : rgb(clBlack);
        // Where the text starts: 2 pixels in with standard drawing, 3 with the popup's own.
        const int textLeft = defaultDraw ? 2 : 3;

        auto entryRect = [&](int i) { return f.popup->ItemRect(i); };
        // Ink: pixels of the entry that are not its background, inside the outline.
        auto inkColumns = [&](int i, const QColor& background) {
            const QRect r = entryRect(i);
            QList<int> columns;
            for (int x = 1; x < width - 1; ++x)
                for (int y = r.top() + 1; y < r.bottom(); ++y)
                    if (image.pixelColor(x, y) != background) {
                        // A column is added once, at its first ink pixel, and columns are visited
                        // from left to right. So first() is the left end of the text and last()
                        // the right end.
                        columns.append(x);
                        break;
                    }
            return columns;
        };
        // Looks for an exact match, so the blended pixels at the edges of antialiased letters do
        // not count. The outermost pixels are left out, as the focus rectangle is drawn there.
        auto hasColor = [&](int i, const QColor& c) {
            const QRect r = entryRect(i);
            for (int y = r.top() + 1; y < r.bottom(); ++y)
                for (int x = 1; x < width - 1; ++x)
                    if (image.pixelColor(x, y) == c) return true;
            return false;
        };

        // The selected entry, on its colours.
        const QRect r0 = entryRect(0);
        QCOMPARE(r0, QRect(0, 0, width, 20));
        // Column 1 lies between the outline and the start of the text, so it shows pure
        // background.
        QCOMPARE(image.pixelColor(1, r0.center().y()), selBack);
        QVERIFY(hasColor(0, selText));
        const QList<int> ink0 = inkColumns(0, selBack);
        QVERIFY(!ink0.isEmpty());
        // Two pixels of tolerance allow for the blank space a font may leave to the left of a
        // letter.
        QVERIFY2(ink0.first() >= textLeft && ink0.first() <= textLeft + 2,
                 qPrintable(QString("text starts at %1").arg(ink0.first())));
        // The others, on the control's colour.
        QCOMPARE(image.pixelColor(1, entryRect(2).center().y()), back);
        QVERIFY(hasColor(2, text));
        QVERIFY(!hasColor(2, selText));
        // A long entry stays on one line and stops 3 pixels before the right edge.
        const QList<int> ink1 = inkColumns(1, back);
        QVERIFY(!ink1.isEmpty());
        // A limit of 3 pixels before the edge makes width - 4 the last column that may have ink:
        // 114 for a client width of 118. The lower bound, 106 there, makes sure that the text
        // really fills the line.
        if (!defaultDraw) {
            QVERIFY2(ink1.last() <= width - 4 && ink1.last() >= width - 12,
                     qPrintable(QString("text ends at %1 of %2").arg(ink1.last()).arg(width)));
        }
        QCOMPARE(image.pixelColor(1, entryRect(1).top() + 1), back);

        // The focus rectangle: the outline of the focused entry inverted on every other pixel.
        int inverted = 0, outline = 0;
        // Counts along the top and bottom edges of the entry. At a width of 118 that is 236
        // pixels, of which about 118 should differ from the background when the focus rectangle is
        // drawn.
        for (int x = 0; x < width; ++x)
            for (int y : {r0.top(), r0.bottom()}) {
                ++outline;
                if (image.pixelColor(x, y) != selBack) ++inverted;
            }
        if (focusRect) {
            QVERIFY2(inverted >= outline / 2 - 2 && inverted <= outline / 2 + 2,
                     qPrintable(QString("%1 of %2").arg(inverted).arg(outline)));
            // The inverted pixels are those where x + y is even, so the column to test depends on
            // the row: 0 on an even row, 1 on an odd one.
            const int x = (r0.top() & 1) ? 1 : 0;
            const QColor c = image.pixelColor(x, r0.top());
            // Inverting takes each channel from 255, so 222 becomes 33.
            QCOMPARE(c, QColor(255 - selBack.red(), 255 - selBack.green(), 255 - selBack.blue()));
        } else {
            QCOMPARE(inverted, 0);
        }
    }

    void wheelInside_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("top");
        // A turn moves the list by one entry whatever its size; just the direction counts. From
        // TopIndex 1, the deltas -15, -120 and -720 all lead to 2.
        QTest::newRow("down one notch") << -120 << 2;
        QTest::newRow("down six notches") << -720 << 2;
        QTest::newRow("down a little") << -15 << 2;
        QTest::newRow("up one notch") << 120 << 0;
        QTest::newRow("up four notches") << 480 << 0;
        QTest::newRow("no delta counts as down") << 0 << 2;
    }
    void wheelInside() {
        QFETCH(int, delta);
        QFETCH(int, top);
        Fixture f;
        QVERIFY(f.show());
        // Starts away from the top so that the list can move both ways, and below the maximum of 3
        // so that a downward step of more than one entry would show.
        f.popup->SetTopIndex(1);
        QCOMPARE(f.popup->TopIndex(), 1);
        const QPoint inside = f.entry(2);
        QVERIFY(f.pointInside(inside));
        turnWheel(f.viewport(), f.viewport()->mapToGlobal(inside), delta);
        QCOMPARE(f.popup->TopIndex(), top);
        QCOMPARE(f.popup->ItemIndex(), 0);
        // A turn inside the popup is used up there and must not reach the host as well.
        QVERIFY(f.host->wheels.isEmpty());
        QVERIFY(f.popup->Visible());
    }

    void wheelOutsideGoesToTheParent() {
        Fixture f;
        QVERIFY(f.show());
        // The pointer goes in first, so that the popup has to notice it leaving; the wait below
        // confirms that it did.
        QVERIFY(f.pointInside(f.entry(1)));
        QTest::mouseMove(f.form->Handle(), QPoint(350, 250));
        QTRY_VERIFY(!f.popup->MouseInClient());
        // Sent to the popup's window with a position over the form, as happens while a popup is
        // open. The host must get the delta unchanged, and the list must not scroll.
        turnWheel(f.window(), f.form->Handle()->mapToGlobal(QPoint(350, 250)), -240);
        QCOMPARE(f.host->wheels, QList<int>{-240});
        QCOMPARE(f.popup->TopIndex(), 0);
        QCOMPARE(f.popup->ItemIndex(), 0);
        QVERIFY(f.popup->Visible());
    }

    void scrollBarDrag() {
        Fixture f;
        QVERIFY(f.show());
        QScrollBar* bar = f.view()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QStyleOptionSlider opt;
        // The option is filled in by hand because QScrollBar's own method for it is protected. The
        // style needs range, value and page step to work out where the slider is.
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        opt.upsideDown = bar->invertedAppearance();
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt,
                                                          QStyle::SC_ScrollBarSlider, bar);
        QVERIFY(handle.isValid());
        // Close to the bottom of the bar, far enough to take the slider to the end of its range.
        const QPoint end(handle.center().x(), bar->height() - 2);
        QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
        QTest::mouseMove(bar, (handle.center() + end) / 2);
        QTest::mouseMove(bar, end);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
        // The last position: eight entries less the five shown. The selection stays at 0, as
        // dragging scrolls without choosing.
        QCOMPARE(f.popup->TopIndex(), 3);
        QCOMPARE(f.popup->ItemIndex(), 0);
        QVERIFY(f.popup->Visible());
        QVERIFY(f.host->closeUps.isEmpty());
    }

    // A press on an entry, released over the scroll bar: the entry is selected, the popup stays.
    void releaseOnTheScrollBarDoesNotClose() {
        Fixture f;
        QVERIFY(f.show());
        QScrollBar* bar = f.view()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.entry(1));
        QCOMPARE(f.popup->ItemIndex(), 1);
        // The bar lies outside the viewport, but the widget that took the press also gets the
        // release. The point is therefore expressed in viewport coordinates, beyond its right
        // edge.
        const QPoint onBar = f.viewport()->mapFromGlobal(bar->mapToGlobal(bar->rect().center()));
        QTest::mouseMove(f.viewport(), onBar);
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, onBar);
        // As the popup is expected to stay, late events must be in before this is checked.
        QVERIFY(EventsDelivered());
        QVERIFY(f.popup->Visible());
        QVERIFY(f.host->closeUps.isEmpty());
        QCOMPARE(f.popup->ItemIndex(), 1);
    }
};

int main(int argc, char** argv) {
    // Two monitors side by side: A 1280 x 800 (the primary) and B 1024 x 768 to its right.
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/screens-XXXXXX.json"));
    if (!config.open()) return 1;
    config.write(R"({"screens":[)"
                 R"({"name":"A","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96,"dpr":1},)"
                 R"({"name":"B","x":1280,"y":0,"width":1024,"height":768,"logicalDpi":96,"dpr":1})"
                 R"(]})");
    // The platform plugin opens the file by name, so the text has to be out of the buffer by then.
    config.flush();
    // Must come before QApplication is constructed, which is when the platform and its screens are
    // chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestPopupListBox test;
    // Returns the number of failed tests, so the process ends with 0 when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_popuplistbox.moc"
