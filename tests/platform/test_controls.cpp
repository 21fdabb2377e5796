// Controls and forms on Qt widgets: parents, alignment, anchors, messages, focus and errors.
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <new>
#include <stdexcept>

#include "ExtCtrls.h"
#include "Forms.h"
#include "Streams.h"
#include "error_sink.h"

// A control that records what reaches its hooks.
class TProbe : public TWinControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TProbe(TComponent* AOwner) : TWinControl(AOwner) {
        // The tests rely on these bounds where they set none: the click at (7, 9) lands inside 50
        // by 20.
        SetBounds(0, 0, 50, 20);
        SetTabStop(true);
    }
    QList<Word> keys;
    QString chars;
    QList<QPoint> presses;
    int wheels = 0;
    bool handleWheel = false;
    Word consume = 0;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override {
        // The key is recorded before it may be cleared, so keys also lists the ones that consume
        // takes away. The inherited hook then gets 0 in place of a consumed key.
        keys.append(Key);
        if (Key == consume) Key = 0;
        TWinControl::KeyDown(Key, Shift);
    }
    void KeyPress(QChar& Key) override { chars.append(Key); }
    void MouseDown(TMouseButton, TShiftState, int X, int Y) override { presses.append({X, Y}); }
    bool DoMouseWheel(TShiftState, int, const QPoint&) override {
        ++wheels;
        // False leaves the wheel message unhandled, which passes it on to the parent; the count
        // goes up either way.
        return handleWheel;
    }
};

// A form whose OnCreate handler raises and whose closing the test can refuse. The handlers are
// given by name as strings, so the names must match the invokable methods below. They are attached
// before CreateFromLayout, and the error has been reported by the time the constructor returns.
class TErrorForm : public TForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TErrorForm(TComponent* AOwner) : TForm(AOwner) {
        SetOnCreate(TNotifyEvent(this, "FormCreate"));
        SetOnCloseQuery(TCloseQueryEvent(this, "FormCloseQuery"));
        SetClientWidth(200);
        SetClientHeight(100);
        CreateFromLayout();
    }
    bool allowClose = true;
    int closeQueries = 0;
    Q_INVOKABLE void FormCreate(TObject*) { throw EInvalidOperation("creation failed"); }
    Q_INVOKABLE void FormCloseQuery(TObject*, bool& CanClose) {
        // Refused attempts count too, so a refusal followed by a permitted close makes 2.
        ++closeQueries;
        CanClose = allowClose;
    }
};

// Qt Test runs the private slots in the order they are declared, initTestCase once at the start
// and init before each test. The sink and Application are shared by all of them, so what one test
// leaves there the next one meets.
class TestControls : public QObject {
    Q_OBJECT
    TErrorSink sink{nullptr};

private slots:
    void initTestCase() {
        Application->Initialize();
        sink.Install();
    }
    // Tests compare the whole message list, so one left from an earlier test would fail them.
    void init() { sink.messages.clear(); }

    void parentWindowDestroysItsChildren() {
        auto* form = new TForm(nullptr);
        auto* owner = new TComponent(nullptr);
        // QPointer turns null when the probe is destroyed, so the test can ask about it after the
        // form is gone.
        QPointer<TProbe> child = new TProbe(owner);  // owned elsewhere, parented here
        child->SetParent(form);
        QCOMPARE(form->ControlCount(), 1);
        // Asking for the form's handle also makes those of the controls parented in it.
        form->HandleNeeded();
        QVERIFY(child->HandleAllocated());
        QCOMPARE(child->Handle()->parentWidget(), form->Handle());
        delete form;
        QVERIFY(child.isNull());
        // The child destroyed by its parent has also left its owner's list; otherwise deleting the
        // owner would destroy it a second time.
        QCOMPARE(owner->ComponentCount(), 0);
        delete owner;
    }

    void alignmentAndAnchors() {
        TForm form(nullptr);
        form.SetClientWidth(400);
        form.SetClientHeight(300);
        auto* top = new TPanel(&form);
        top->SetParent(&form);
        top->SetHeight(30);
        top->SetAlign(alTop);
        auto* bottom = new TProbe(&form);
        bottom->SetParent(&form);
        bottom->SetHeight(100);
        bottom->SetAlign(alBottom);
        auto* anchored = new TProbe(&form);
        anchored->SetParent(&form);
        anchored->SetBounds(10, 40, 100, 20);
        // Held left and right, the control keeps both margins. Its right edge is at 10 + 100 =
        // 110, which leaves 290 of the 400; at 500 wide the edge moves to 210, so the width
        // becomes 200.
        anchored->SetAnchors(TAnchors(akLeft | akTop | akRight));
        QCOMPARE(top->BoundsRect(), QRect(0, 0, 400, 30));
        // The bottom control keeps its height of 100 and takes the full width, so its top is 300 -
        // 100 = 200, and 250 once the form is 350 high.
        QCOMPARE(bottom->BoundsRect(), QRect(0, 200, 400, 100));
        form.SetClientWidth(500);
        form.SetClientHeight(350);
        QCOMPARE(top->BoundsRect(), QRect(0, 0, 500, 30));
        QCOMPARE(bottom->BoundsRect(), QRect(0, 250, 500, 100));
        QCOMPARE(anchored->BoundsRect(), QRect(10, 40, 200, 20));
    }

    void keysAndMouseReachTheHooks() {
        TForm form(nullptr);
        form.SetClientWidth(200);
        form.SetClientHeight(100);
        auto* probe = new TProbe(&form);
        probe->SetParent(&form);
        form.SetActiveControl(probe);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
        // Focus arrives with events after the window is shown, so it is polled for; keys sent
        // sooner could miss the probe.
        QTRY_VERIFY(probe->Focused());
        QTest::keyClick(probe->Handle(), Qt::Key_A);
        QTest::keyClick(probe->Handle(), Qt::Key_Down);
        QTest::keyClick(probe->Handle(), Qt::Key_Return);
        // KeyDown gets the key's code, a capital A even without Shift, while KeyPress gets the
        // character typed, a small one. Down has a code but no character, hence three keys and two
        // characters.
        QCOMPARE(probe->keys, (QList<Word>{Word('A'), VK_DOWN, VK_RETURN}));
        QCOMPARE(probe->chars, QString("a\r"));
        // A key consumed by KeyDown still sends its character, as the window system does.
        probe->consume = VK_ESCAPE;
        QTest::keyClick(probe->Handle(), Qt::Key_Escape);
        QCOMPARE(probe->chars, QString("a\r\x1b"));
        QTest::mouseClick(probe->Handle(), Qt::LeftButton, {}, QPoint(7, 9));
        QCOMPARE(probe->presses, QList<QPoint>{QPoint(7, 9)});
    }

    void unhandledWheelGoesToTheParent() {
        TForm form(nullptr);
        form.SetClientWidth(200);
        form.SetClientHeight(100);
        auto* outer = new TProbe(&form);
        outer->SetParent(&form);
        outer->SetBounds(0, 0, 200, 100);
        auto* inner = new TProbe(&form);
        inner->SetParent(outer);
        outer->handleWheel = true;
        form.HandleNeeded();
        // The wheel's turn travels in the high word. Going through Word, -120 becomes 0xFF88 and w
        // 0xFF880000; without that step the sign could spread into the bits above.
        const WPARAM w = WPARAM(Word(std::int16_t(-120))) << 16;
        // The inner probe counts the wheel and declines it, so the answer 1 comes from the outer
        // one.
        QCOMPARE(inner->Perform(WM_MOUSEWHEEL, w, 0), LRESULT(1));
        QCOMPARE(inner->wheels, 1);
        QCOMPARE(outer->wheels, 1);
    }

    void sentMessagesAreAnswered() {
        TForm form(nullptr);
        form.SetClientWidth(200);
        form.SetClientHeight(100);
        auto* probe = new TProbe(&form);
        probe->SetParent(&form);
        probe->SetBounds(10, 10, 50, 20);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
        const QPoint inside = probe->ClientToScreen(QPoint(5, 5));
        QCOMPARE(SendMessageW(probe->Handle(), WM_NCHITTEST, 0, PointToLParam(inside)), HTCLIENT);
        // The probe is 50 wide, so x = 100 is beyond its right edge, yet at 110 in the form it is
        // still within the form's 200. The probe answers for its own area only.
        const QPoint outside = probe->ClientToScreen(QPoint(100, 5));
        QCOMPARE(SendMessageW(probe->Handle(), WM_NCHITTEST, 0, PointToLParam(outside)), HTNOWHERE);
        QCOMPARE(SendMessageW(nullptr, WM_NCHITTEST, 0, 0), LRESULT(0));
    }

    // Running out of memory is said in the program's words (in Japanese, as the application
    // speaks), not in the library's "std::bad_alloc"; another error keeps its own.
    void errorsOutsideTheLayerAreSaidPlainly() {
        Application->HandleException(std::bad_alloc());
        Application->HandleException(std::runtime_error("disk on fire"));
        QCOMPARE(sink.messages,
                 (QStringList{QStringLiteral("メモリが足りないため、操作を実行できません。"),
                              "disk on fire"}));
    }

    void errorInCreationIsShownAndTheFormStillWorks() {
        auto* form = new TErrorForm(nullptr);
        QCOMPARE(sink.messages, QStringList{"creation failed"});
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form->Handle()));
        form->allowClose = false;
        form->Handle()->close();  // the close button
        // The close reached OnCloseQuery although the OnCreate handler had raised, and the refusal
        // kept the window open.
        QCOMPARE(form->closeQueries, 1);
        QVERIFY(form->Handle()->isVisible());
        form->allowClose = true;
        form->Handle()->close();
        QCOMPARE(form->closeQueries, 2);
        // An accepted close only hides this form: its handle can still be asked, and the test
        // deletes the form itself.
        QVERIFY(!form->Handle()->isVisible());
        delete form;
    }

    void writtenAndReadBackTheControlsKeepTheirLooks() {
        // A panel that follows its form's colour and font is written without them, so that it
        // follows them again when read; a panel of its own colour, 0 wide, keeps both.
        TForm form(nullptr);
        form.SetName("Form1");
        form.SetColor(clMaroon);
        form.Font()->SetName("Noto Sans");
        auto* follower = new TPanel(&form);
        follower->SetName("Follower");
        follower->SetParent(&form);
        auto* own = new TPanel(&form);
        own->SetName("Own");
        own->SetParent(&form);
        own->SetColor(clRed);
        own->SetWidth(0);
        QCOMPARE(follower->Color(), clMaroon);
        TMemoryStream s;
        s.WriteComponent(&form);
        const QByteArray text = s.Bytes();
        // Four spaces before Font. match a property of a panel inside the form, so the form's own
        // font, indented less, may be in the text.
        QVERIFY2(!text.contains("Follower: TPanel\n    Color") && !text.contains("    Font."),
                 text);

        TForm back(nullptr);
        // Writing left the position at the end of the data; reading has to start from the
        // beginning.
        s.SetPosition(0);
        s.ReadComponent(&back);
        auto* follower2 = qobject_cast<TPanel*>(back.FindComponent("Follower"));
        auto* own2 = qobject_cast<TPanel*>(back.FindComponent("Own"));
        // A cast gives null when the component is missing or of another class, so this stops the
        // test before the pointers are used.
        QVERIFY(follower2 && own2);
        QVERIFY(follower2->ParentColor());
        QVERIFY(follower2->ParentFont());
        QCOMPARE(follower2->Color(), clMaroon);
        QCOMPARE(follower2->Font()->Name(), QString("Noto Sans"));
        QVERIFY(!own2->ParentColor());
        QCOMPARE(own2->Color(), clRed);
        // A width of 0 is a value like any other and must not be taken for one that was never set.
        QCOMPARE(own2->Width(), 0);
        // The test never sets a height, so 41 is what the panel has by itself.
        QCOMPARE(own2->Height(), 41);
    }

    // A click on what takes no focus (a panel, the form's own background) leaves the focus on
    // the control that has it; a click on a control that takes the focus moves it there.
    void clicksOnWhatTakesNoFocus() {
        TForm form(nullptr);
        form.SetClientWidth(200);
        form.SetClientHeight(150);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetBounds(0, 0, 200, 30);
        auto* first = new TProbe(&form);
        first->SetParent(&form);
        first->SetBounds(10, 50, 50, 20);
        auto* second = new TProbe(&form);
        second->SetParent(&form);
        second->SetBounds(10, 90, 50, 20);
        form.SetActiveControl(first);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
        QTRY_VERIFY(first->Focused());
        QTest::mouseClick(panel->Handle(), Qt::LeftButton, {}, QPoint(100, 15));
        QVERIFY(first->Focused());
        // The panel ends at y = 30 and the probes at x = 60, so (150, 130) hits only the form's
        // background.
        QTest::mouseClick(form.Handle(), Qt::LeftButton, {}, QPoint(150, 130));
        QVERIFY(first->Focused());
        // The key goes to whichever widget holds the focus, not to the first probe by name, so its
        // arrival there proves where typing goes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(first->keys, QList<Word>{VK_DOWN});
        QTest::mouseClick(second->Handle(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(second->Focused());
    }

    void focusNeedsAVisibleEnabledControl() {
        TForm form(nullptr);
        auto* probe = new TProbe(&form);
        probe->SetParent(&form);
        probe->SetEnabled(false);
        QVERIFY(!probe->CanFocus());
        // CanFocus answers quietly, but SetFocus on the same control raises an error instead of
        // doing nothing.
        QVERIFY_THROWS_EXCEPTION(EInvalidOperation, probe->SetFocus());
    }

    // The main form closed before the message loop runs terminates the application, and the
    // loops that come before Run still run: a message box shown then waits for its answer.
    // Run then returns at once.
    void theMainFormClosedBeforeRunLeavesTheLoopsToCome() {
        // CreateForm fills in this pointer, and the form becomes the main form. This test
        // terminates the shared Application, so a slot placed after it would start from there.
        TForm* main = nullptr;
        Application->CreateForm(main);
        const std::unique_ptr<TForm> owned(main);
        QCOMPARE(Application->MainForm(), main);
        main->Show();
        main->Close();
        QVERIFY(Application->Terminated());
        QDialog box;
        // The timer can fire only once exec runs its loop. The result 7 differs from both Accepted
        // (1) and Rejected (0), so a box closed by the termination could not pass for an answered
        // one.
        QTimer::singleShot(0, &box, [&] { box.done(7); });
        QCOMPARE(box.exec(), 7);
        // A bound for a Run that would run its loop after all.
        QTimer bound;
        bound.setSingleShot(true);
        // If Run did start its loop, this would end it after five seconds with code 1, and the
        // comparison with 0 would fail instead of the test hanging.
        connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(5000);
        QCOMPARE(Application->Run(), 0);
        QVERIFY(!main->Visible());
    }
};

// The tests use widgets, which need the QApplication that this macro creates.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
