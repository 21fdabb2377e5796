// TCustomListBox: entries and selection on the Qt view, sizes, the control's drawing of every
// entry on its canvas, and keyboard, mouse, wheel and sent messages through WndProc.
#define QTEST_QPA_MOUSE_HANDLING  // mouse input through the window system
#include <QListView>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "Forms.h"
#include "StdCtrls.h"

// Records what the hooks see: every entry drawn with the canvas as prepared for it.
class TProbeList : public TCustomListBox {
    Q_OBJECT
public:
    // Invokable so that the class can be constructed through its meta-object, like the other
    // component classes declared here.
    Q_INVOKABLE explicit TProbeList(TComponent* AOwner) : TCustomListBox(AOwner) {}
    struct Drawn {
        int index;
        QRect rect;
        TOwnerDrawState state;
        QString fontName;
        int fontHeight;
        TColor fontColor;
        TColor brushColor;
    };
    QList<Drawn> drawn;
    bool hookDraws = true;  // fill the entry with this colour instead of the standard drawing
    TColor fill = clLime;
    QList<Word> keys;
    QString chars;
    // Virtual key that KeyDown swallows by setting Key to 0. The initial 0 swallows nothing, since
    // zeroing a 0 has no effect.
    Word consume = 0;
    QList<QPoint> presses;
    QList<int> wheelDeltas;

    using TCustomListBox::Perform;

protected:
    void DrawItem(int Index, const QRect& Rect, TOwnerDrawState State) override {
        TCanvas* c = Canvas();
        // Recorded before the brush is touched, so the entry holds the font and colours the
        // control prepared and not those the hook leaves behind.
        drawn.append({Index, Rect, State, c->Font()->Name(), c->Font()->Height(),
                      c->Font()->Color(), c->Brush()->Color()});
        if (!hookDraws) {
            TCustomListBox::DrawItem(Index, Rect, State);
            return;
        }
        c->Brush()->SetColor(fill);
        c->FillRect(Rect);
    }
    void KeyDown(Word& Key, TShiftState Shift) override {
        // Appended before the key can be zeroed, so a consumed key still shows up in keys while
        // the inherited handler receives 0.
        keys.append(Key);
        if (Key == consume) Key = 0;
        TCustomListBox::KeyDown(Key, Shift);
    }
    void KeyPress(QChar& Key) override {
        chars.append(Key);
        TCustomListBox::KeyPress(Key);
    }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        presses.append(QPoint(X, Y));
        TCustomListBox::MouseDown(Button, Shift, X, Y);
    }
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& MousePos) override {
        wheelDeltas.append(WheelDelta);
        // The inherited result is passed on unchanged: recording the delta must not make the wheel
        // count as handled, or the view would no longer scroll by itself.
        return TCustomListBox::DoMouseWheel(Shift, WheelDelta, MousePos);
    }
};

// Supplies event handlers. They are bound by object and method name, as in TNotifyEvent(&events,
// "ItemsChange"), so each one is Q_INVOKABLE to be reachable through the meta-object.
class TEvents : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEvents(TComponent* AOwner) : TComponent(AOwner) {}
    int changes = 0;
    QList<int> drawnIndexes;
    Q_INVOKABLE void ItemsChange(TObject*) { ++changes; }
    Q_INVOKABLE void ListDrawItem(TWinControl* Control, int Index, const QRect& Rect,
                                  TOwnerDrawState) {
        drawnIndexes.append(Index);
        auto* list = static_cast<TCustomListBox*>(Control);
        list->Canvas()->Brush()->SetColor(clRed);
        list->Canvas()->FillRect(Rect);
    }
    Q_INVOKABLE void ListMeasureItem(TWinControl*, int Index, int& Height) {
        // Heights grow by 4 per entry: indexes 0, 1 and 2 measure 10, 14 and 18, so a wrong index
        // shows up as a wrong height.
        Height = 10 + 4 * Index;
    }
};

namespace {

const QStringList names = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                           "Foxtrot", "Golf",  "Hotel",   "India", "Juliett"};

// A form with one probe list on it. The form must stay declared before the list, because the
// list's initializer passes form.get() as its owner.
struct Fixture {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TProbeList* list = new TProbeList(form.get());

    // With show false the constructor stops before anything asks for a window, so a test can work
    // on the list while it has no handle. With show true the form is active and the list has been
    // given the focus. A form that fails to activate gives only a warning, and the test goes on.
    explicit Fixture(const QStringList& items = names, bool show = true) {
        form->SetClientWidth(300);
        form->SetClientHeight(240);
        list->SetParent(form.get());
        list->SetBounds(10, 10, 150, 100);
        list->Items()->AddStrings(items);
        if (!show) return;
        form->Show();
        form->Handle()->activateWindow();
        if (!QTest::qWaitForWindowActive(form->Handle())) qWarning("the form is not active");
        list->SetFocus();
    }
    // Handle() makes the window when there is none yet, so the first call to view() in a hidden
    // fixture is also what creates the list view.
    QListView* view() const { return static_cast<QListView*>(list->Handle()); }
    QWidget* viewport() const { return view()->viewport(); }
    // ItemRect is in client coordinates, which match those of the viewport, so the result can be
    // passed straight to mouse events sent there.
    QPoint entry(int i) const { return list->ItemRect(i).center(); }
    // grab() paints the viewport before it returns, so every drawing hook has run by then. RGB32
    // makes each pixel opaque, which lets pixelColor compare equal to a plain QColor.
    QImage image() const {
        return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// Reads the model behind the view and not Items(), so a comparison with it proves that a change to
// the strings reached the view.
QStringList shown(QListView* view) {
    QStringList list;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        list << view->model()->index(i, 0).data().toString();
    return list;
}

// The first column, from the left, of rectangle r (outline excluded) that is not background.
int firstInk(const QImage& image, const QRect& r, const QColor& background) {
    // Both loops leave out the border pixels: a rectangle with left 0 and width 12 has right() 11,
    // so columns 1 to 10 are scanned. The result is an image column, not an offset into r, and -1
    // means that only background was found.
    for (int x = r.left() + 1; x < r.right(); ++x)
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            if (image.pixelColor(x, y) != background) return x;
    return -1;
}

}  // namespace

class TestListBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Application->Initialize(); }

    void itemsMapOntoTheView() {
        Fixture f({"Alpha", "Bravo"}, false);
        TStrings* items = f.list->Items();
        QCOMPARE(f.list->Count(), 2);
        QVERIFY(!f.list->HandleAllocated());
        // Made with the window: the view shows what was added before.
        QCOMPARE(shown(f.view()), QStringList({"Alpha", "Bravo"}));
        QCOMPARE(items->Add("Charlie"), 2);
        // The list goes from Alpha, Bravo, Charlie to Zulu, Alpha, Bravo, Charlie. Index 2 is then
        // Bravo, which is replaced, and index 1 is Alpha, which is deleted.
        items->Insert(0, "Zulu");
        items->SetStrings(2, "BRAVO!");
        items->Delete(1);
        QCOMPARE(shown(f.view()), QStringList({"Zulu", "BRAVO!", "Charlie"}));
        // The search ignores case but compares whole strings: neither a prefix such as "Charli"
        // nor a trailing space matches.
        QCOMPARE(items->IndexOf("charlie"), 2);
        QCOMPARE(items->IndexOf("bravo!"), 1);
        QCOMPARE(items->IndexOf("Charli"), -1);
        QCOMPARE(items->IndexOf("Zulu "), -1);
        // Three entries are left, so 2 is the last index that can be deleted. The comparison after
        // the two failures shows that a refused call changes neither the strings nor the view.
        QVERIFY_THROWS_EXCEPTION(EListError, items->Delete(3));
        QVERIFY_THROWS_EXCEPTION(EListError, items->Insert(5, "x"));
        QCOMPARE(shown(f.view()), QStringList({"Zulu", "BRAVO!", "Charlie"}));
        // One change for a whole update; the view does not paint meanwhile.
        TEvents events(nullptr);
        items->SetOnChange(TNotifyEvent(&events, "ItemsChange"));
        items->BeginUpdate();
        QVERIFY(!f.view()->updatesEnabled());
        items->Clear();
        items->AddStrings({"One", "Two", "Three"});
        QCOMPARE(events.changes, 0);
        items->EndUpdate();
        QCOMPARE(events.changes, 1);
        QVERIFY(f.view()->updatesEnabled());
        QCOMPARE(shown(f.view()), QStringList({"One", "Two", "Three"}));
        TStringList other;
        other.AddStrings({"x", "y"});
        // The list keeps its own strings object across SetItems: the pointer taken at the top of
        // the test is still used below.
        f.list->SetItems(&other);
        QCOMPARE(shown(f.view()), QStringList({"x", "y"}));
        // events is declared after the fixture and is therefore destroyed first. Clearing the
        // handler keeps the list from holding one to a dead object during teardown.
        items->SetOnChange(TNotifyEvent());
    }

    void sorted() {
        Fixture f({"delta", "Alpha"}, false);
        f.list->SetSorted(true);
        QCOMPARE(f.list->Items()->ToStringList(), QStringList({"Alpha", "delta"}));
        // Add returns the place the entry was sorted into, not the end of the list: "charlie"
        // lands between Alpha and delta at 1, "Bravo" then takes 1 and pushes it to 2, and "echo"
        // goes last at 4.
        QCOMPARE(f.list->Items()->Add("charlie"), 1);
        QCOMPARE(f.list->Items()->Add("Bravo"), 1);
        QCOMPARE(f.list->Items()->Add("echo"), 4);
        QCOMPARE(shown(f.view()), QStringList({"Alpha", "Bravo", "charlie", "delta", "echo"}));
    }

    void itemIndex() {
        Fixture f(names, false);
        QCOMPARE(f.list->ItemIndex(), -1);
        f.list->SetItemIndex(8);  // before the window exists
        f.form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form->Handle()));
        QCOMPARE(f.view()->currentIndex().row(), 8);
        QVERIFY(f.view()->selectionModel()->isSelected(f.view()->currentIndex()));
        // Unscrolled, entry 8 would start at 8 * 13 = 104, below the client height of 96, so it
        // can lie inside the viewport only if the early selection also scrolled the view.
        QVERIFY(f.viewport()->rect().contains(f.list->ItemRect(8)));  // scrolled to
        f.list->SetItemIndex(-1);
        QCOMPARE(f.list->ItemIndex(), -1);
        QVERIFY(f.view()->selectionModel()->selectedIndexes().isEmpty());
        // An index past the end raises nothing here and leaves no selection, whereas Selected(10)
        // below does raise, ten names having the indexes 0 to 9.
        f.list->SetItemIndex(99);
        QCOMPARE(f.list->ItemIndex(), -1);
        f.list->SetItemIndex(1);
        QVERIFY(f.list->Selected(1));
        QVERIFY(!f.list->Selected(2));
        QVERIFY_THROWS_EXCEPTION(EListError, f.list->Selected(10));
        f.list->Clear();
        QCOMPARE(f.list->ItemIndex(), -1);
    }

    void userSelects() {
        Fixture f;
        // Starts from the top so that entry 2 is certain to be in sight; a click at the centre of
        // an entry scrolled away would miss it.
        f.list->SetTopIndex(0);
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.entry(2));
        QCOMPARE(f.list->ItemIndex(), 2);
        QCOMPARE(f.list->presses, QList<QPoint>{f.entry(2)});  // client coordinates
        QTest::keyClick(f.list->Handle(), Qt::Key_Down);
        QCOMPARE(f.list->ItemIndex(), 3);
        QTest::keyClick(f.list->Handle(), Qt::Key_End);
        QCOMPARE(f.list->ItemIndex(), 9);
        QVERIFY(f.list->keys.contains(VK_DOWN) && f.list->keys.contains(VK_END));
        // A key consumed by the key-down hook does not reach the view.
        f.list->consume = VK_UP;
        QTest::keyClick(f.list->Handle(), Qt::Key_Up);
        QCOMPARE(f.list->ItemIndex(), 9);
    }

    void multiSelect() {
        Fixture f;
        f.list->SetMultiSelect(true);
        // Without extended selection a plain click toggles one entry and leaves the rest alone, so
        // the clicks on 1 and 3 add up to two selected entries.
        f.list->SetExtendedSelect(false);
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.entry(1));
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.entry(3));
        QCOMPARE(f.list->SelCount(), 2);
        QVERIFY(f.list->Selected(1) && f.list->Selected(3) && !f.list->Selected(2));
        QCOMPARE(f.list->ItemIndex(), 3);  // the focused entry
        f.list->SetSelected(1, false);
        QCOMPARE(f.list->SelCount(), 1);
        f.list->SetExtendedSelect(true);
        // In extended mode the plain click drops entry 3 and sets the anchor at 0, and the Shift
        // click extends from there to 2. Had entry 3 survived, the count would be 4 and not 3.
        QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.entry(0));
        QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.entry(2));
        QCOMPARE(f.list->SelCount(), 3);
        f.list->SetMultiSelect(false);
        // Outside multiple selection there is no count to give, and SelCount answers -1 rather
        // than 0 or 1.
        QCOMPARE(f.list->SelCount(), -1);
    }

    // Entries are 16 high and the sunken edge takes 2 pixels at top and bottom. For 90 with a
    // border, 90 - 4 = 86 holds five entries, 80, and the border brings the height to 84. Without
    // a border 90 becomes 80. A height of 100 leaves 96, exactly six entries, and stays; 10 holds
    // no entry and becomes 0.
    void integralHeight_data() {
        QTest::addColumn<bool>("integral");
        QTest::addColumn<bool>("border");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expected");
        QTest::newRow("off") << false << true << 90 << 90;
        QTest::newRow("whole entries already") << true << true << 100 << 100;
        QTest::newRow("snapped, sunken edge") << true << true << 90 << 84;
        QTest::newRow("snapped, no border") << true << false << 90 << 80;
        QTest::newRow("less than an entry") << true << false << 10 << 0;
    }
    void integralHeight() {
        QFETCH(bool, integral);
        QFETCH(bool, border);
        QFETCH(int, height);
        QFETCH(int, expected);
        Fixture f;
        // The owner-drawn style lets the test fix the entry height at 16, so the expected numbers
        // do not depend on the font.
        f.list->SetStyle(lbOwnerDrawFixed);
        f.list->SetItemHeight(16);
        f.list->SetBorderStyle(border ? TCustomListBox::bsSingle : TCustomListBox::bsNone);
        f.list->SetIntegralHeight(integral);
        f.list->SetHeight(height);
        QCOMPARE(f.list->Height(), expected);
        QCOMPARE(f.list->ClientHeight(), expected - (border ? 4 : 0));
        // Leaves out the row that shrank to 0. The row of height 100 is the telling one: its 96
        // client pixels fit entries of 16 but not of 20, so the box must shrink again.
        if (integral && expected > 20) {
            // A new entry height snaps again.
            f.list->SetItemHeight(20);
            QCOMPARE(f.list->ClientHeight() % 20, 0);
        }
    }

    void clientArea() {
        Fixture f;
        QCOMPARE(f.view()->frameWidth(), 2);
        QCOMPARE(f.list->ClientHeight(), 96);
        // The view lays out its viewport only when events are processed, so the sizes are polled
        // until they agree.
        QTRY_COMPARE(f.list->ClientRect().size(), f.viewport()->size());
        f.list->SetClientHeight(120);
        QCOMPARE(f.list->Height(), 124);
        f.list->SetBorderStyle(TCustomListBox::bsNone);
        QCOMPARE(f.view()->frameWidth(), 0);
        // Removing the border keeps the outer height of 124 and hands its 4 pixels to the client
        // area. The entries must outlive the change of style.
        QCOMPARE(f.list->ClientHeight(), 124);
        QCOMPARE(shown(f.view()), names);
    }

    // The canvas before the hook: the control's font and brush, the highlight for a selected
    // entry; after it, the exclusive-or focus rectangle on the focused entry.
    void ownerDrawing() {
        Fixture f;
        f.list->SetStyle(lbOwnerDrawFixed);
        f.list->SetItemHeight(18);
        f.list->SetColor(RGB(240, 250, 255));
        f.list->Font()->SetColor(clNavy);
        f.list->SetItemIndex(1);
        // The state odFocused and the focus rectangle are expected below, so painting has to wait
        // until the list really has the focus.
        QTRY_VERIFY(f.list->Focused());
        // Drops the records of earlier paints, which may have been made before the focus arrived
        // or the colours changed.
        f.list->drawn.clear();
        const QImage image = f.image();
        QVERIFY(!f.list->drawn.isEmpty());
        bool sawSelected = false, sawOther = false;
        for (const TProbeList::Drawn& d : f.list->drawn) {
            QCOMPARE(d.rect, f.list->ItemRect(d.index));
            QCOMPARE(d.rect.height(), 18);
            QCOMPARE(d.fontName, f.list->Font()->Name());
            QCOMPARE(d.fontHeight, f.list->Font()->Height());
            if (d.index == 1) {
                sawSelected = true;
                QCOMPARE(d.state, TOwnerDrawState(odSelected | odFocused));
                QCOMPARE(d.brushColor, clHighlight);
                QCOMPARE(d.fontColor, clHighlightText);
            } else {
                sawOther = true;
                QCOMPARE(d.state, TOwnerDrawState());
                QCOMPARE(d.brushColor, RGB(240, 250, 255));
                QCOMPARE(d.fontColor, clNavy);
            }
        }
        QVERIFY(sawSelected && sawOther);
        // The hook filled its entries; the focused one has its outline inverted on every other
        // pixel, the others are untouched.
        const QColor lime = ColorToQColor(clLime),
                     inverted(255 - lime.red(), 255 - lime.green(), 255 - lime.blue());
        const QRect r1 = f.list->ItemRect(1), r2 = f.list->ItemRect(2);
        QCOMPARE(image.pixelColor(r1.center()), lime);
        // The inverted pixels are those where x + y is even, counted from a left edge of 0. For a
        // top of 18 that is column 0, with column 1 left lime; for an odd top the two swap.
        // Inverting lime (0, 255, 0) gives (255, 0, 255).
        QCOMPARE(image.pixelColor(r1.left() + (r1.top() & 1), r1.top()), inverted);
        QCOMPARE(image.pixelColor(r1.left() + 1 - (r1.top() & 1), r1.top()), lime);
        for (int x = r2.left(); x <= r2.right(); ++x) QCOMPARE(image.pixelColor(x, r2.top()), lime);
    }

    // OnDrawItem replaces the standard drawing of an owner-drawn list box.
    void onDrawItem() {
        Fixture f({"One", "Two"});
        TEvents events(nullptr);
        // A plain list box is needed because the probe's DrawItem fills the entry itself and does
        // not call the inherited method, so the event would not be reached through it.
        auto* plain = new TCustomListBox(f.form.get());
        plain->SetParent(f.form.get());
        plain->SetBounds(170, 10, 100, 60);
        plain->SetStyle(lbOwnerDrawFixed);
        plain->Items()->AddStrings({"One", "Two"});
        plain->SetOnDrawItem(TDrawItemEvent(&events, "ListDrawItem"));
        auto* view = static_cast<QListView*>(plain->Handle());
        QImage image;
        // The comma expression grabs anew on each poll, so image ends up holding the grab after
        // which the handler was known to have run.
        QTRY_VERIFY((image = view->viewport()->grab().toImage(), !events.drawnIndexes.isEmpty()));
        // Several paints may have been recorded by now; the first two records are enough to show
        // that the entries come in order.
        QCOMPARE(events.drawnIndexes.mid(0, 2), QList<int>({0, 1}));
        QCOMPARE(image.pixelColor(plain->ItemRect(1).center()), QColor(Qt::red));
    }

    // The standard drawing: the entry filled, its text 2 pixels in, one line, centred; the
    // entry height is the font's.
    void standardDrawing() {
        // The probe's hook would fill every entry with lime. The highlight and background colours
        // checked below therefore also show that the default style does not go through DrawItem.
        Fixture f({"MMMM", "MMMM", "A\tB"});
        QCOMPARE(f.list->ItemHeight(), 13);  // Tahoma, 11 pixels
        f.list->SetColor(RGB(250, 250, 230));
        f.list->SetItemIndex(0);
        f.list->SetTabWidth(40);
        const QImage image = f.image();
        const QColor back = ColorToQColor(RGB(250, 250, 230));
        const QRect r0 = f.list->ItemRect(0), r1 = f.list->ItemRect(1);
        QCOMPARE(r0.height(), 13);
        // Column 1 lies left of the text, which starts at 2, so it shows the bare fill: the
        // highlight for the selected entry and the list's colour for the other.
        QCOMPARE(image.pixelColor(1, r0.center().y()), ColorToQColor(clHighlight));
        QCOMPARE(image.pixelColor(1, r1.center().y()), back);
        // Entry 1 is used because it is not selected, so its background is known. The range up to
        // 4 allows for the blank space at the left of a glyph.
        const int ink = firstInk(image, r1, back);
        QVERIFY2(ink >= 2 && ink <= 4, qPrintable(QString::number(ink)));
        // The tab: nothing between "A" and the tab stop, "B" from the stop on.
        const QRect r2 = f.list->ItemRect(2);
        // The tab width is given in quarters of the average character width and counts from the
        // text's start at 2. With an average of 5 pixels the stop is at 2 + 40 * 5 / 4 = 52.
        const int stop = 2 + 40 * QFontMetrics(f.list->Font()->ToQFont()).averageCharWidth() / 4;
        QVERIFY(stop + 10 < r2.right());
        const QRect gap(2 + QFontMetrics(f.list->Font()->ToQFont()).horizontalAdvance("A") + 1,
                        r2.top(), 0, r2.height());
        QCOMPARE(firstInk(image, QRect(gap.left(), r2.top(), stop - gap.left(), r2.height()), back),
                 -1);
        // Starting one column early makes the stop itself the first column scanned, since firstInk
        // skips the edge. It scans up to stop + 9, and a result of -1 would fail the comparison
        // too.
        QVERIFY(firstInk(image, QRect(stop - 1, r2.top(), 12, r2.height()), back) >= stop);
    }

    void variableHeights() {
        Fixture f({"a", "b", "c"});
        TEvents events(nullptr);
        // Set before the style, so that the handler is already there when the change to variable
        // heights needs the entries measured.
        f.list->SetOnMeasureItem(TMeasureItemEvent(&events, "ListMeasureItem"));
        f.list->SetStyle(lbOwnerDrawVariable);
        QTRY_COMPARE(f.list->ItemRect(2).height(), 18);
        QCOMPARE(f.list->ItemRect(0).height(), 10);
        QCOMPARE(f.list->ItemRect(1).top(), 10);
    }

    void autoComplete() {
        Fixture f({"Bob", "Bravo", "Charlie", "brown"});
        // A minute between keys is still one search: "b" finds Bob, "br" moves on to Bravo, and
        // "bro" to brown, whatever the case of the letters.
        f.list->SetAutoCompleteDelay(60000);
        QTest::keyClicks(f.list->Handle(), "br");
        QCOMPARE(f.list->ItemIndex(), 1);
        QTest::keyClicks(f.list->Handle(), "o");
        QCOMPARE(f.list->ItemIndex(), 3);
        QCOMPARE(f.list->chars, QString("bro"));
        // Without a pause long enough, every key starts a new search.
        f.list->SetAutoCompleteDelay(0);
        QTest::keyClicks(f.list->Handle(), "c");
        QCOMPARE(f.list->ItemIndex(), 2);
        QTest::keyClicks(f.list->Handle(), "h");
        QCOMPARE(f.list->ItemIndex(), 2);  // no entry begins with "h"
    }

    void mouseInClientAndWheel() {
        Fixture f;
        // Puts the pointer at a known place outside the list, which covers x 10 to 159 and y 10 to
        // 109 of the form.
        QTest::mouseMove(f.form->Handle(), QPoint(250, 200));
        QVERIFY(!f.list->MouseInClient());
        QTest::mouseMove(f.viewport(), f.entry(1));
        QTRY_VERIFY(f.list->MouseInClient());
        QTest::mouseMove(f.form->Handle(), QPoint(250, 200));
        QTRY_VERIFY(!f.list->MouseInClient());
        // Nobody handles the wheel: the list scrolls as the view does.
        QWheelEvent e(QPointF(f.entry(1)), QPointF(f.viewport()->mapToGlobal(f.entry(1))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent directly and not posted, so the wheel has been handled in full when the next line
        // looks at the deltas. -120 is one notch towards the user.
        QApplication::sendEvent(f.viewport(), &e);
        QCOMPARE(f.list->wheelDeltas, QList<int>{-120});
        QVERIFY(f.list->TopIndex() > 0);
    }

    void sentMessages() {
        Fixture f;
        QScrollBar* bar = f.view()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        // WM_NCHITTEST carries screen coordinates packed into LParam, hence the mapping to global
        // positions.
        auto at = [](QWidget* w, const QPoint& p) { return PointToLParam(w->mapToGlobal(p)); };
        QCOMPARE(f.list->Perform(WM_NCHITTEST, 0, at(bar, bar->rect().center())), HTVSCROLL);
        QCOMPARE(f.list->Perform(WM_NCHITTEST, 0, at(f.viewport(), f.entry(0))), HTCLIENT);
        QCOMPARE(f.list->Perform(WM_NCHITTEST, 0, at(f.form->Handle(), QPoint(250, 200))),
                 HTNOWHERE);
        QCOMPARE(f.list->TopIndex(), 0);
        f.list->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
        f.list->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
        QCOMPARE(f.list->TopIndex(), 2);
        f.list->Perform(WM_VSCROLL, SB_LINEUP, 0);
        QCOMPARE(f.list->TopIndex(), 1);
        f.list->Perform(WM_VSCROLL, SB_BOTTOM, 0);
        // Ten entries of 13 pixels in a client height of 96: 96 / 13 = 7 whole entries fit, so the
        // last possible top index is 10 - 7 = 3.
        QCOMPARE(f.list->TopIndex(), 10 - f.list->ClientHeight() / f.list->ItemHeight());
    }

    void layout() {
        Fixture f;
        f.list->SetColumns(2);
        QTRY_COMPARE(f.list->ItemRect(0).width(), f.list->ClientWidth() / 2);
        // One column holds fewer than ten entries, so some entry must begin at half the client
        // width, where the second column starts.
        bool second = false;
        for (int i = 0; i < f.list->Count(); ++i)
            if (f.list->ItemRect(i).left() == f.list->ClientWidth() / 2) second = true;
        QVERIFY(second);
        // Back to one column first, since the scroll width is to set the entry's width. 400 is
        // wider than the 150 pixel list, which calls for the horizontal bar.
        f.list->SetColumns(0);
        f.list->SetScrollWidth(400);
        QTRY_COMPARE(f.list->ItemRect(0).width(), 400);
        QTRY_VERIFY(f.view()->horizontalScrollBar()->isVisible());
    }

    void imeMode() {
        Fixture f;
        QVERIFY(f.list->Handle()->testAttribute(Qt::WA_InputMethodEnabled));
        f.list->SetImeMode(imDisable);
        QVERIFY(!f.list->Handle()->testAttribute(Qt::WA_InputMethodEnabled));
        // Moving the current entry must not switch the input method back on, so the attribute is
        // checked a second time.
        f.list->SetItemIndex(2);
        QVERIFY(!f.list->Handle()->testAttribute(Qt::WA_InputMethodEnabled));
    }
};

// Makes a full QApplication, which the widgets in these tests cannot do without.
QTEST_MAIN(TestListBox)
#include "test_listbox.moc"
