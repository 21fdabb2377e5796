// The hooks a program overrides: the editor factory, the edit style, the list editor's drop-down
// and key-down hooks, and the parent assignment, also while a layout is read.
#include <QToolButton>

#include "Streams.h"
#include "grid_support.h"

// A list editor that records what reaches its hooks.
class TProbeEdit : public TInplaceEditList {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TProbeEdit(TComponent* AOwner) : TInplaceEditList(AOwner) {}
    // Goes up by one for each DropDown() call, whether or not a list appears: with an empty pick
    // list it reaches 1 while ListVisible() stays false.
    int dropDowns = 0;
    QList<Word> keysAfterStandard;
    void DropDown() override {
        ++dropDowns;
        TInplaceEditList::DropDown();
    }
    // Searches the editor's child widgets on each call and gives null if there is no tool button,
    // so callers need an editor that already exists.
    QToolButton* button() { return Handle()->findChild<QToolButton*>(); }

protected:
    void KeyDown(Word& Key, TShiftState Shift) override {
        TInplaceEditList::KeyDown(Key, Shift);
        // Key is a reference that the inherited handler can change. Recording it afterwards gives
        // VK_RETURN for an Enter that was left alone and 0 for a key already used up; recording it
        // first would hide that difference.
        keysAfterStandard.append(Key);
    }
};

class TProbeGrid : public TDBGrid {
    Q_OBJECT
public:
    // Q_INVOKABLE makes the constructor reachable through the meta-object, which is what
    // RegisterClass is given.
    Q_INVOKABLE explicit TProbeGrid(TComponent* AOwner) : TDBGrid(AOwner) {}
    int editorsMade = 0;
    int parentsSet = 0;
    QList<TGridCoord> styleAsked;
    // Returned for every cell, so a test sets it before the step that opens or updates the editor.
    TEditStyle style = esPickList;
    // The cast holds because CreateEditor makes nothing but a TProbeEdit. Before the first edit
    // there is no editor and the result is null.
    TProbeEdit* editor() const { return static_cast<TProbeEdit*>(InplaceEditor()); }
    void SetParent(TWinControl* AParent) override {
        TDBGrid::SetParent(AParent);
        // Only a real parent counts; a call with null, which detaches the grid, leaves the number
        // alone.
        if (AParent) ++parentsSet;
    }

protected:
    TInplaceEdit* CreateEditor() override {
        ++editorsMade;
        return new TProbeEdit(this);
    }
    TEditStyle GetEditStyle(int ACol, int ARow) override {
        // The cell is in grid coordinates, with the indicator column and the title row included:
        // Company in the first record is {2, 1}, not {1, 0}.
        styleAsked.append({ACol, ARow});
        return style;
    }
};

using Window = GridWindow<TProbeGrid>;

// Each test builds a window or form of its own, so the tests share nothing here but the class
// registration.
class TestGridEditor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Application->Initialize();
        // The layout test names TProbeGrid and TDataSource only as text, so both classes must be
        // registered before that text is read.
        RegisterClass(&TProbeGrid::staticMetaObject);
        RegisterClass(&TDataSource::staticMetaObject);
    }

    void theFactoryIsCalledOnceOnFirstNeed() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Right);
        // Moving between cells needs no editor, so the factory has not run yet.
        QCOMPARE(w.grid->editorsMade, 0);
        QVERIFY(w.grid->InplaceEditor() == nullptr);
        w.key(Qt::Key_F2);
        QCOMPARE(w.grid->editorsMade, 1);
        TProbeEdit* editor = w.grid->editor();
        QVERIFY(editor);
        QCOMPARE(editor->Owner(), static_cast<TComponent*>(w.grid));
        QCOMPARE(editor->Grid(), static_cast<TCustomGrid*>(w.grid));
        QCOMPARE(editor->Parent(), static_cast<TWinControl*>(w.grid));
        w.key(Qt::Key_Escape);
        w.key(Qt::Key_Down);
        w.type("a");
        w.key(Qt::Key_Return);
        w.key(Qt::Key_Return);
        // Leaving with Esc, typing in another record and pressing Enter all reuse the first
        // editor: the count stays at 1 and the pointer is unchanged.
        QCOMPARE(w.grid->editorsMade, 1);
        QCOMPARE(w.grid->InplaceEditor(), static_cast<TInplaceEdit*>(editor));
    }

    void theStyleIsAskedEachTimeTheEditorIsUpdated() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        QVERIFY(w.grid->styleAsked.isEmpty());
        w.key(Qt::Key_Return);
        QCOMPARE(w.grid->styleAsked.size(), 1);
        QCOMPARE(w.grid->styleAsked.last(), (TGridCoord{2, 1}));
        QVERIFY(w.grid->editor()->button()->isVisible());

        w.key(Qt::Key_Escape);
        w.key(Qt::Key_Right);
        // Set while the editor is closed, so the next opening picks it up. Right has moved from
        // Company, column 2, to State, column 3.
        w.grid->style = esSimple;
        w.type("x");
        QCOMPARE(w.grid->styleAsked.size(), 2);
        QCOMPARE(w.grid->styleAsked.last(), (TGridCoord{3, 1}));
        QVERIFY(!w.grid->editor()->button()->isVisible());
        QCOMPARE(w.grid->editor()->EditStyle(), esSimple);

        // The record changes under the editor: the editor is brought up to date again.
        w.grid->style = esEllipsis;
        w.query()->Edit();
        w.query()->FieldByName("State")->SetAsString("新潟県");
        // Only a lower bound: Edit() and the field change may each update the editor. The typed
        // "x", never stored, gives way to the field's value.
        QVERIFY(w.grid->styleAsked.size() > 2);
        QCOMPARE(w.grid->editor()->Text(), QString("新潟県"));
        QVERIFY(w.grid->editor()->button()->isVisible());
    }

    void theButtonAndAltArrowsCallDropDown_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("Alt+Down") << "down";
        QTest::newRow("Alt+Up") << "up";
    }
    void theButtonAndAltArrowsCallDropDown() {
        QFETCH(QString, how);
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        w.key(Qt::Key_F2);
        TProbeEdit* editor = w.grid->editor();
        // The same lambda opens the list in all three cases, so the counts below compare like with
        // like.
        auto open = [&] {
            if (how == "button")
                QTest::mouseClick(editor->button(), Qt::LeftButton);
            else
                w.key(how == "down" ? Qt::Key_Down : Qt::Key_Up, Qt::AltModifier);
        };
        open();
        QCOMPARE(editor->dropDowns, 1);
        QVERIFY(!editor->ListVisible());  // its own list is empty
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.query()->RecNo(), 1);  // Alt+arrows do not move the record

        // With entries, the list opens; while it is shown the same action closes it.
        editor->PickList()->Add("Alpha");
        editor->PickList()->Add("Beta");
        open();
        QCOMPARE(editor->dropDowns, 2);
        QTRY_VERIFY(editor->ListVisible());
        if (how == "button") {
            QTest::mouseClick(editor->button(), Qt::LeftButton);
            QVERIFY(!editor->ListVisible());
        } else {
            // Goes to whichever widget has the focus while the list is open, to move the choice.
            // Closing with Alt and an arrow then takes the chosen entry into the text.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // Beta
            w.key(how == "down" ? Qt::Key_Down : Qt::Key_Up, Qt::AltModifier);
            QVERIFY(!editor->ListVisible());
            QCOMPARE(editor->Text(), QString("Beta"));
        }
        // Still 2: closing an open list does not go through DropDown().
        QCOMPARE(editor->dropDowns, 2);
        QTRY_VERIFY(editor->Focused());
    }

    void enterReachesTheKeyHookAndThenTheGrid() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        w.type("Typed");
        // Fetched after typing, because the first character is what creates the editor. The later
        // F2 reuses the same object, so the pointer stays good.
        TProbeEdit* editor = w.grid->editor();
        w.key(Qt::Key_Return);
        // The hook sees the Enter after the standard handling left it alone...
        QCOMPARE(editor->keysAfterStandard.last(), VK_RETURN);
        // ...and the grid's Enter handling stores the text and closes the editor.
        QTRY_VERIFY(!w.grid->EditorMode());
        QCOMPARE(w.value("Company"), QString("Typed"));
        QCOMPARE(editor->dropDowns, 0);
        // Keys the grid takes are consumed before the hook.
        w.key(Qt::Key_F2);
        w.key(Qt::Key_Down);
        QCOMPARE(editor->keysAfterStandard.last(), Word(0));
    }

    void aDoubleClickStepsThroughThePickList() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_F2);
        TProbeEdit* editor = w.grid->editor();
        QTest::mouseDClick(editor->Handle(), Qt::LeftButton);
        QCOMPARE(editor->Text(), QString("3001"));  // an empty list changes nothing
        QVERIFY(!editor->Modified());
        editor->PickList()->Add("3001");
        editor->PickList()->Add("4000");
        // Each double click takes the entry after the one matching the text and wraps at the end:
        // 3001 gives 4000, then 3001 again.
        QTest::mouseDClick(editor->Handle(), Qt::LeftButton);
        QCOMPARE(editor->Text(), QString("4000"));
        QTest::mouseDClick(editor->Handle(), Qt::LeftButton);
        QCOMPARE(editor->Text(), QString("3001"));
    }

    void theEditorsTextAndCaretAreThePrograms() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        w.key(Qt::Key_F2);
        TInplaceEdit* editor = w.grid->InplaceEditor();
        editor->SetText("abcdef");
        // F2 opens with the value selected, and typing replaces a selection. With the caret put at
        // 6, after "abcdef", the "g" is appended.
        editor->SetSelStart(int(editor->Text().size()));
        QCOMPARE(editor->SelStart(), 6);
        w.type("g");
        QCOMPARE(editor->Text(), QString("abcdefg"));
        w.grid->SetEditorMode(false);
        QVERIFY(!editor->Visible());
        QTRY_VERIFY(w.grid->Focused());
        w.grid->SetEditorMode(true);
        QVERIFY(editor->Visible());
        QCOMPARE(editor->Text(), QString("立山精機工業"));  // a hidden editor's text is dropped
    }

    void aLayoutCreatesTheGridAndSetsItsParent() {
        DbFixture db;
        TForm form(nullptr);
        form.SetName("Form1");
        TMemoryStream s;
        s.WriteBytes(
            "object Form1: TForm\n"
            "  ClientHeight = 205\n"
            "  ClientWidth = 420\n"
            "  object DBGrid1: TProbeGrid\n"
            "    Left = 0\n"
            "    Top = 22\n"
            "    Width = 420\n"
            "    Height = 183\n"
            "    Align = alBottom\n"
            "    Anchors = [akLeft, akTop, akRight, akBottom]\n"
            "    DataSource = DataSource1\n"
            "    Font.Height = -12\n"
            "    ParentFont = False\n"
            "    TitleFont.Name = 'Noto Sans CJK JP'\n"
            "    TabOrder = 1\n"
            "  end\n"
            "  object DataSource1: TDataSource\n"
            "  end\n"
            "end\n");
        // Writing leaves the position at the end of the stream, so it goes back to 0 before
        // reading.
        s.SetPosition(0);
        // The form already exists and is filled in as the root; only its children are created, by
        // class name.
        s.ReadComponent(&form);
        auto* grid = qobject_cast<TProbeGrid*>(form.FindComponent("DBGrid1"));
        QVERIFY(grid);
        QCOMPARE(grid->parentsSet, 1);
        QCOMPARE(grid->Parent(), static_cast<TWinControl*>(&form));
        // DataSource1 comes after the grid in the text, so this reference can only be resolved
        // once the later object has been read.
        QCOMPARE(grid->DataSource(), qobject_cast<TDataSource*>(form.FindComponent("DataSource1")));
        QCOMPARE(grid->Align(), alBottom);
        QCOMPARE(grid->Font()->Height(), -12);
        QCOMPARE(grid->TitleFont()->Name(), QString("Noto Sans CJK JP"));
        // The bottom alignment agrees with the bounds in the text: 205 - 183 = 22 for the top, and
        // the width is the form's full 420.
        QCOMPARE(grid->BoundsRect(), QRect(0, 22, 420, 183));

        // Written again (as a root of its own), the grid keeps what was read.
        TMemoryStream out;
        // With the grid as root, its data source lies outside what is written, so the reference
        // needs the form's name in front.
        out.WriteComponent(grid);
        const QByteArray text = out.Bytes();
        QVERIFY2(text.contains("DataSource = Form1.DataSource1"), text.constData());
        QVERIFY2(text.contains("TitleFont.Name = 'Noto Sans CJK JP'"), text.constData());
        // The layout never set Options, so it must not turn up in the output.
        QVERIFY2(!text.contains("Options"), text.constData());
    }
};

QTEST_MAIN(TestGridEditor)
#include "test_grid_editor.moc"
