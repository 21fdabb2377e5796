// The pick-list grid: State cells edit through the popup list of prefectures.
#include <QAbstractButton>
#include <QPointer>
#include <QtTest>

#include "Unit1.h"
#include "error_sink.h"
#include "grid_support.h"

namespace {
// The order counts: the popup's items are compared with this list as a whole, and tests find
// entries by position, as two Downs from entry 0 reach 山形県 (2) and one Down from 埼玉県 (5) reaches
// 群馬県 (6).
const QStringList prefectures = {"富山県", "岩手県", "山形県", "長野県",
                                 "山梨県", "埼玉県", "群馬県", "新潟県"};
// CustNo is 1 and Company 2, so State comes third among the data columns.
constexpr int StateCol = 3;  // the indicator is column 0
}  // namespace

// The grid with its popup in reach of the tests.
class TTestGrid : public TqvDBGrid {
public:
    using TqvDBGrid::TqvDBGrid;
    // Null until the grid gets its first parent, so a test that calls through it needs a parented
    // grid.
    TqvPopupListBox* Popup() const { return FPopUpListBox; }
};

// Drives a shown grid with real key, mouse and wheel events and checks three things after them:
// the popup and the in-place editor, the dataset's state, and the rows in the database. Most tests
// build their own Window, go to the State cell with onState, open the editor with F2 and then the
// list, waiting with popupShown before they send the next key. The sink is the one object shared
// by all tests; it gathers the errors shown, and init empties it before each test.
class TestPickListGrid : public QObject {
    Q_OBJECT
    TErrorSink sink{nullptr};
    using Window = GridWindow<TTestGrid>;

    // A shown window with the current cell on the State field of the first record.
    static bool onState(Window& w, int Row = 1) {
        // Failure is returned rather than asserted here, so that the caller's QVERIFY ends the
        // test function itself.
        if (!w.Ready()) return false;
        w.click(StateCol, Row);
        return w.grid->SelectedField() && w.grid->SelectedField()->FieldName() == "State";
    }
    // Polls until both the component and its widget say they are visible, since the list may
    // appear only after the key that opens it has been handled. False means that the wait ran out.
    static bool popupShown(Window& w) {
        return QTest::qWaitFor(
            [&] { return w.grid->Popup()->Visible() && w.grid->Popup()->Handle()->isVisible(); });
    }
    // Goes through the dataset and not through the editor, and posts, so the record is back in
    // browse state when this returns. Tests call it before F2, so that the editor opens on the new
    // value.
    static void setState(Window& w, const QVariant& Value) {
        w.query()->Edit();
        w.query()->FieldByName("State")->SetAsVariant(Value);
        w.query()->Post();
    }

private slots:
    void initTestCase() {
        Application->Initialize();
        sink.Install();
    }
    // Without this a message left by one test would upset the counts in the next, such as the
    // single message expected from a refused post.
    void init() { sink.messages.clear(); }

    void popupMadeOnFirstParentAndFreedWithTheGrid() {
        TForm form(nullptr);
        auto* grid = new TTestGrid(&form);
        QVERIFY(!grid->Popup());
        grid->SetParent(&form);
        // A QPointer turns null when its object is destroyed, which is how the last check sees
        // that the popup went with the grid.
        QPointer<TqvPopupListBox> popup = grid->Popup();
        QVERIFY(popup);
        QCOMPARE(popup->Owner(), grid);
        QCOMPARE(popup->Parent(), grid);
        QVERIFY(!popup->DefaultDraw());
        QVERIFY(popup->FocusRect());
        QCOMPARE(popup->SelBackColor(), TColor(0x0087B8DE));
        QCOMPARE(popup->Style(), TCustomListBox::lbOwnerDrawFixed);
        TCanvas defaultCanvas;  // the canvas's own default font, not the popup's
        // One and a half text heights, cut to a whole pixel: a text height of 13 gives 19.5, hence
        // 19.
        QCOMPARE(popup->ItemHeight(), int(defaultCanvas.TextHeight("Hg") * 1.5));
        QVERIFY(!popup->Visible());
        // A later parent keeps the same popup.
        TForm other(nullptr);
        grid->SetParent(&other);
        QCOMPARE(grid->Popup(), popup.data());
        // Deleted while both forms still live, so the popup's end can only come from the grid and
        // not from a form's destruction.
        delete grid;
        QVERIFY(popup.isNull());
    }

    void currentValueIsPreselected_data() {
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<int>("expected");
        for (int i = 0; i < prefectures.size(); ++i)
            QTest::newRow(qPrintable(QString("entry %1").arg(i))) << QVariant(prefectures[i]) << i;
        // A value that is not in the list, be it other text, empty or null, leaves the first entry
        // selected rather than none.
        QTest::newRow("another value") << QVariant("Ontario") << 0;
        QTest::newRow("another prefecture") << QVariant("北海道") << 0;
        QTest::newRow("empty") << QVariant("") << 0;
        QTest::newRow("null") << QVariant() << 0;
    }
    void currentValueIsPreselected() {
        QFETCH(QVariant, state);
        QFETCH(int, expected);
        Window w;
        QVERIFY(onState(w));
        setState(w, state);
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(popupShown(w));
        TqvPopupListBox* popup = w.grid->Popup();
        QCOMPARE(popup->Items()->ToStringList(), prefectures);
        QCOMPARE(popup->ItemIndex(), expected);
        // Five rows, as wide as the cell, beneath the cell's bottom-left corner.
        const QRect cell = w.grid->CellRect(w.grid->Col(), w.grid->Row());
        QCOMPARE(popup->DropDownRows(), 5);
        // Room for five entries and 4 pixels; whole entries only, so exactly five show.
        QCOMPARE(popup->ClientHeight(), popup->ItemHeight() * 5);
        QCOMPARE(popup->Width(), cell.width());
        // The popup's position is in screen coordinates, so the cell's corner is converted. Top
        // plus height is used because QRect::bottom() is one less: a cell at 40 with height 20 has
        // its bottom() at 59, while the popup starts at 60.
        QCOMPARE(popup->Handle()->geometry().topLeft(),
                 w.grid->ClientToScreen(QPoint(cell.left(), cell.top() + cell.height())));
        w.key(Qt::Key_Escape);
    }

    // Enter closes the editor as it opens the list; the other ways leave the editor shown behind
    // it.
    void waysToOpenTheList_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("editorShown");
        QTest::newRow("Enter") << "Enter" << false;
        QTest::newRow("Alt+Down") << "Alt+Down" << true;
        QTest::newRow("Alt+Up") << "Alt+Up" << true;
        QTest::newRow("button") << "button" << true;
    }
    void waysToOpenTheList() {
        QFETCH(QString, how);
        QFETCH(bool, editorShown);
        Window w;
        QVERIFY(onState(w));
        w.key(Qt::Key_F2);
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->EditStyle(), esPickList);
        if (how == "Enter") {
            w.key(Qt::Key_Return);
        } else if (how == "button") {
            auto* button = w.grid->InplaceEditor()->Handle()->findChild<QAbstractButton*>();
            // The null test comes first, so an editor without a button fails the check instead of
            // crashing it.
            QVERIFY(button && button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            w.key(how == "Alt+Down" ? Qt::Key_Down : Qt::Key_Up, Qt::AltModifier);
        }
        QVERIFY(popupShown(w));
        // Retried, since the editor may close only after the popup has appeared.
        QTRY_COMPARE(w.grid->EditorMode(), editorShown);
        w.key(Qt::Key_Escape);
        QTRY_VERIFY(!w.grid->Popup()->Visible());
    }

    void onlyTheStateFieldHasAPickList_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("col");
        QTest::newRow("Company") << QString() << 2;
        // Here the query has two fields, so column 2 holds the same data as State under a
        // lower-case name: the pick list goes by the exact field name, not by the column's content
        // or place.
        QTest::newRow("field named state") << "select CustNo, State as state from customer.db" << 2;
    }
    void onlyTheStateFieldHasAPickList() {
        QFETCH(QString, sql);
        QFETCH(int, col);
        Window w(true, sql);
        QVERIFY(w.Ready());
        w.click(col, 1);
        w.key(Qt::Key_F2);
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->EditStyle(), esSimple);
        // Both keys open the list on a State cell, so each is tried here on a cell that must
        // ignore it.
        w.key(Qt::Key_Down, Qt::AltModifier);
        w.key(Qt::Key_Return);
        QVERIFY(!w.grid->Popup()->Visible());
        // A list that was never opened may have no widget yet, so the widget is asked only once it
        // is allocated.
        QVERIFY(!w.grid->Popup()->HandleAllocated() || !w.grid->Popup()->Handle()->isVisible());
    }

    void aChoiceIsPostedAtOnce_data() {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("Down and Enter") << false;
        QTest::newRow("click") << true;
    }
    void aChoiceIsPostedAtOnce() {
        QFETCH(bool, byClick);
        Window w;
        QVERIFY(onState(w));
        // Starts from entry 0, so that two Downs end on entry 2, the same one that the click
        // picks. It is posted before the transaction starts and so is already part of the stored
        // value read next.
        setState(w, prefectures[0]);
        const QString stored = w.db.Sql("select State from customer where CustNo = 3001").value(0);
        // Keeps the coming post uncommitted, which lets the test tell a post from a commit.
        w.session.database->StartTransaction();
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(popupShown(w));
        TqvPopupListBox* popup = w.grid->Popup();
        if (byClick) {
            auto* list = static_cast<QAbstractScrollArea*>(popup->Handle());
            // The middle of the third row: with rows 20 high, y is 40 + 10 = 50, inside the 40 to
            // 59 of entry 2. The click goes to the viewport because that is the widget of a scroll
            // area that receives the mouse.
            const QPoint p(10, popup->ItemHeight() * 2 + popup->ItemHeight() / 2);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
        } else {
            w.key(Qt::Key_Down);
            w.key(Qt::Key_Down);
            w.key(Qt::Key_Return);
        }
        QTRY_VERIFY(!popup->Visible());
        QCOMPARE(w.value("State"), prefectures[2]);
        QCOMPARE(w.query()->State(), dsBrowse);  // posted: nothing pending
        QVERIFY(!w.grid->EditorMode());
        QTRY_VERIFY(w.grid->Focused());
        // Posted inside the transaction: another connection still reads the stored value.
        QCOMPARE(w.db.Sql("select State from customer where CustNo = 3001").value(0), stored);
        // Shows that the keys reach the grid again: Down moves to the next record instead of
        // through a list.
        w.key(Qt::Key_Down);
        QCOMPARE(w.query()->RecNo(), 2);
        w.session.database->Rollback();
    }

    void cancellingChangesNothing_data() {
        QTest::addColumn<bool>("byClickOutside");
        QTest::newRow("Esc") << false;
        QTest::newRow("click outside") << true;
    }
    void cancellingChangesNothing() {
        QFETCH(bool, byClickOutside);
        Window w;
        QVERIFY(onState(w));
        const QString before = w.value("State");
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(popupShown(w));
        // Moves the highlight off the preselected entry, so that a cancel which stored the
        // highlighted one would change the value and be noticed.
        w.key(Qt::Key_Down);
        // The point is in the popup's own coordinates, so -30, -30 lies above and to the left of
        // it: the popup gets the press, but outside its area.
        if (byClickOutside)
            QTest::mouseClick(w.grid->Popup()->Handle(), Qt::LeftButton, {}, QPoint(-30, -30));
        else
            w.key(Qt::Key_Escape);
        QTRY_VERIFY(!w.grid->Popup()->Visible());
        QCOMPARE(w.value("State"), before);
        QCOMPARE(w.query()->State(), dsBrowse);
        QVERIFY(w.grid->EditorMode());  // the editor stays as it was
    }

    // A cancelled list gives the keys back to the editor, which the grid shows still.
    void afterACancelledListTheKeysAreTheEditors_data() {
        QTest::addColumn<bool>("byClickOutside");
        QTest::newRow("Esc") << false;
        QTest::newRow("click outside") << true;
    }
    void afterACancelledListTheKeysAreTheEditors() {
        QFETCH(bool, byClickOutside);
        Window w;
        QVERIFY(onState(w));
        const QString before = w.value("State");
        w.key(Qt::Key_F2);
        TInplaceEdit* editor = w.grid->InplaceEditor();
        auto cancel = [&] {
            if (byClickOutside)
                QTest::mouseClick(w.grid->Popup()->Handle(), Qt::LeftButton, {}, QPoint(-30, -30));
            else
                w.key(Qt::Key_Escape);
            QTRY_VERIFY(!w.grid->Popup()->Visible());
        };
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(popupShown(w));
        cancel();
        QTRY_VERIFY(editor->Focused());
        // Typing edits the text; Esc gives the value back, as in any editor.
        w.type("x");
        // The text is added at the end, so the caret was there and nothing was selected when the
        // focus came back.
        QCOMPARE(editor->Text(), before + "x");
        w.key(Qt::Key_Escape);
        // This Esc undoes the typing only; the editor stays open, as the next check shows.
        QCOMPARE(editor->Text(), before);
        QVERIFY(w.grid->EditorMode());
        // Alt+Down opens the list again, and not another record.
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(popupShown(w));
        QCOMPARE(w.query()->RecNo(), 1);
        cancel();
        QTRY_VERIFY(editor->Focused());
        // Selected first, so that the typing replaces the old text instead of adding to it.
        editor->SelectAll();
        w.type("Ontario");
        QCOMPARE(editor->Text(), QString("Ontario"));
        // Enter opens the list and stores the text; a row change posts it.
        w.key(Qt::Key_Return);
        QVERIFY(popupShown(w));
        w.key(Qt::Key_Escape);
        QTRY_VERIFY(!w.grid->Popup()->Visible());
        // Enter had stored the text before the list opened, so the Esc that closed the list does
        // not take it back.
        QCOMPARE(w.value("State"), QString("Ontario"));
        QTRY_VERIFY(w.grid->Focused());
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->RecNo(), 2);
        // No transaction was started in this test, so the post is committed and the other
        // connection can read it.
        QCOMPARE(w.db.Sql("select State from customer where CustNo = 3001").value(0),
                 QString("Ontario"));
        QVERIFY(sink.messages.isEmpty());
    }

    void typedTextIsStillAccepted() {
        Window w;
        QVERIFY(onState(w));
        w.key(Qt::Key_F2);
        w.grid->InplaceEditor()->SelectAll();
        w.type("Ontario");
        // Leaving the record stores and posts what was typed (Enter would open the list).
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->State(), dsBrowse);
        QCOMPARE(w.query()->RecNo(), 2);
        // The value is read from the current record, so the test has to go back to the first one.
        w.key(Qt::Key_Up);
        QCOMPARE(w.value("State"), QString("Ontario"));
    }

    void aRefusedPostKeepsTheEditorAndTheRecord() {
        // Left unopened so that the trigger is in the database before the session connects; the
        // session is then opened and given to the grid by hand.
        Window w(false);
        w.db.Sql(
            "create trigger refuse before update of State on customer "
            "when new.State = '群馬県' begin select raise(abort, 'no Gunma'); end");
        w.session.Open();
        w.grid->SetDataSource(w.session.source);
        QVERIFY(onState(w));
        // Entry 5 passes the trigger, which refuses only 群馬県, and puts that entry one Down away.
        setState(w, prefectures[5]);
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(popupShown(w));
        w.key(Qt::Key_Down);  // 群馬県
        w.key(Qt::Key_Return);
        QTRY_COMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages[0].contains("no Gunma"), qPrintable(sink.messages[0]));
        // The refused value stays pending in the record, still in edit state, and the editor stays
        // open on it.
        QCOMPARE(w.query()->State(), dsEdit);
        QCOMPARE(w.value("State"), prefectures[6]);
        QVERIFY(w.grid->EditorMode());
    }

    void theRecordStaysWhileTheListIsOpen() {
        Window w;
        QVERIFY(onState(w));
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(popupShown(w));
        // The wheel outside the open list reaches the grid, which keeps its record.
        QWidget* popup = w.grid->Popup()->Handle();
        const QPoint outside(-40, -40);
        // An angle of -240 is two wheel notches of 120 downwards, enough to move a grid that did
        // scroll.
        QWheelEvent e(outside, popup->mapToGlobal(outside), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(popup, &e);
        QCOMPARE(w.query()->RecNo(), 1);
        w.key(Qt::Key_Return);
        QTRY_VERIFY(!w.grid->Popup()->Visible());
        QCOMPARE(w.query()->RecNo(), 1);
        QCOMPARE(w.value("CustNo"), QString("3001"));
        // Enter takes entry 0, so the wheel did not move the list's highlight either.
        QCOMPARE(w.value("State"), w.grid->Popup()->Items()->Strings(0));
        // Once the list is closed the wheel moves the record again.
        w.wheel(-120);
        QCOMPARE(w.query()->RecNo(), 2);
    }

    // The popup exists here, since the grid has a parent, but with no selected field none of the
    // keys may open it or raise an error.
    void withoutADatasetNothingOpens() {
        Window w(false);
        QVERIFY(w.Ready());
        QCOMPARE(w.grid->SelectedField(), nullptr);
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Return);
        w.key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(!w.grid->Popup()->Visible());
        QVERIFY(sink.messages.isEmpty());
    }
};

QTEST_MAIN(TestPickListGrid)
#include "test_picklist_grid.moc"
