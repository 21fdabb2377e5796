// The main window: its layout, the pick-list grid installed in place of the designed grid, and
// its session on DBDEMOS.
#include <QFontInfo>
#include <QtTest>

#include "Unit1.h"
#include "error_sink.h"
#include "test_db_support.h"

// Creates the main form as the program does, through Application->CreateForm, and compares it with
// its expected layout, grid and session. Creating the form also opens its query, so each test sets
// up a DbFixture first and deletes the form itself while the fixture still exists. Errors raised
// on the way end up in the shared sink, which init empties before each test.
class TestWindow : public QObject {
    Q_OBJECT
    TErrorSink sink{nullptr};

    // Looks only at the components that owner itself owns, in their order, and returns the first
    // that is a T or derives from it, or null if there is none.
    template <typename T>
    static T* find(TComponent* owner) {
        for (int i = 0; i < owner->ComponentCount(); ++i)
            if (auto* c = qobject_cast<T*>(owner->Components(i))) return c;
        return nullptr;
    }

private slots:
    void initTestCase() {
        Application->Initialize();
        sink.Install();
    }
    void init() { sink.messages.clear(); }

    void windowAsLaidOut() {
        DbFixture db;
        TForm1* form = nullptr;
        // Sets the pointer passed to it. The form also becomes the application's main form, which
        // holds only while no earlier one is left, hence the delete at the end of each test.
        Application->CreateForm(form);
        QVERIFY(form);
        QCOMPARE(Application->MainForm(), form);
        QCOMPARE(form->Name(), QString("Form1"));
        QCOMPARE(form->Caption(), QString("Form1"));
        QCOMPARE(form->ClientWidth(), 420);
        QCOMPARE(form->ClientHeight(), 205);
        // The system menu alone: on the widget this gives a close button but neither minimize nor
        // maximize, as checked below once the window is shown.
        QCOMPARE(form->BorderIcons(), TCustomForm::TBorderIcons(biSystemMenu));
        QCOMPARE(form->Color(), clBtnFace);
        QCOMPARE(form->Font()->Name(), QString("Tahoma"));
        QCOMPARE(form->Font()->Height(), -11);
        QCOMPARE(form->Position(), TCustomForm::poMainFormCenter);
        QVERIFY(!form->Scaled());
        QVERIFY(!form->HorzScrollBar()->Visible());
        QVERIFY(!form->VertScrollBar()->Visible());

        QVERIFY(form->Panel1);
        QCOMPARE(form->Panel1->Owner(), form);
        QCOMPARE(form->Panel1->Parent(), form);
        QCOMPARE(form->Panel1->BoundsRect(), QRect(0, 0, 420, 31));
        QCOMPARE(form->Panel1->Align(), alTop);
        QCOMPARE(form->Panel1->BevelOuter(), bvNone);
        QVERIFY(!form->Panel1->ParentFont());

        form->Show();
        QWidget* w = form->Handle();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), QSize(420, 205));
        QCOMPARE(w->windowTitle(), QString("Form1"));
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        // QFontInfo tells the font really used rather than the one asked for, so this needs Tahoma
        // to be available on the system.
        QCOMPARE(QFontInfo(w->font()).family(), QString("Tahoma"));
        QCOMPARE(form->Panel1->Handle()->geometry(), QRect(0, 0, 420, 31));
        delete form;
        // Deleting the form must also clear the application's pointer to it, or the next test
        // would start with a dangling one.
        QCOMPARE(Application->MainForm(), nullptr);
        QVERIFY(sink.messages.isEmpty());
    }

    void thePickListGridTakesTheDesignedGridsPlace() {
        DbFixture db;
        TForm1* form = nullptr;
        Application->CreateForm(form);
        auto* grid = qobject_cast<TqvDBGrid*>(form->DBGrid1);
        QVERIFY2(grid, "the window's DBGrid1 is not the pick-list grid");
        // The pick-list grid is itself a TDBGrid, so it is found here too; a designed grid still
        // standing before it among the form's components would be returned instead.
        QCOMPARE(find<TDBGrid>(form), grid);  // the designed grid is gone
        QCOMPARE(grid->Name(), QString("DBGrid1"));
        QCOMPARE(grid->Owner(), form);
        QCOMPARE(grid->Parent(), form);
        // 22 + 183 = 205, so the grid ends at the form's lower edge. Its first 9 pixels overlap
        // Panel1, which is 31 high.
        QCOMPARE(grid->BoundsRect(), QRect(0, 22, 420, 183));
        QCOMPARE(grid->Align(), alBottom);
        QCOMPARE(grid->Anchors(), TAnchors(akLeft | akTop | akRight | akBottom));
        QCOMPARE(grid->TabOrder(), 1);
        QVERIFY(!grid->ParentFont());
        QCOMPARE(grid->Font()->Name(), QString("Tahoma"));
        QCOMPARE(grid->Font()->Height(), -11);
        QCOMPARE(grid->TitleFont()->Name(), QString("Tahoma"));
        QCOMPARE(grid->TitleFont()->Height(), -11);
        // Its popup list came with its parent, during the replacement.
        auto* popup = find<TqvPopupListBox>(grid);
        QVERIFY(popup);
        QCOMPARE(popup->Parent(), grid);
        delete form;
    }

    void theSessionShowsTheCustomers() {
        DbFixture db;
        TForm1* form = nullptr;
        Application->CreateForm(form);
        QVERIFY(sink.messages.isEmpty());
        QVERIFY(form->Query1->Active());
        // Opening the query is not enough: the form must have started a transaction too, since the
        // rollback on closing depends on it.
        QVERIFY(form->Database1->InTransaction());
        QCOMPARE(form->Database1->DatabaseName(), QString("DBDEMOS"));
        QCOMPARE(form->Database1->TransIsolation(), tiDirtyRead);
        auto* grid = form->DBGrid1;
        QCOMPARE(grid->DataSource(), form->DataSource1);
        QCOMPARE(grid->Columns()->Count(), 4);
        const QStringList titles = {"CustNo", "Company", "State", "City"};
        for (int i = 0; i < 4; ++i) QCOMPARE(grid->Columns(i)->Field()->FieldName(), titles[i]);
        QCOMPARE(grid->Columns(1)->Width(), 140);
        QCOMPARE(grid->Columns(2)->Width(), 110);
        {
            // CustNo and City keep the widths a grid derives from their fields.
            TForm other(nullptr);
            auto* plain = new TDBGrid(&other);
            plain->SetParent(&other);
            // The derived widths depend on the font, so the plain grid needs the same one for its
            // columns to be comparable.
            plain->Font()->Assign(grid->Font());
            plain->SetDataSource(form->DataSource1);
            QCOMPARE(grid->Columns(0)->Width(), plain->Columns(0)->Width());
            QCOMPARE(grid->Columns(3)->Width(), plain->Columns(3)->Width());
            // Makes sure that 140 is a width set on purpose and not the one that the field would
            // give anyway.
            QVERIFY(plain->Columns(1)->Width() != 140);
        }
        QCOMPARE(form->ActiveControl(), grid);
        form->Show();
        // A control gets the keyboard focus only in an active window, so this wait comes before
        // the check of the focus.
        QVERIFY(QTest::qWaitForWindowActive(form->Handle()));
        QTRY_VERIFY(grid->Focused());

        // A post goes into the run's transaction; closing rolls it back.
        const QStringList before = db.Sql("select * from customer order by CustNo");
        form->Query1->Edit();
        form->Query1->FieldByName("Company")->SetAsString("Changed in a test");
        form->Query1->Post();
        form->Handle()->close();
        QVERIFY(!form->Database1->Connected());
        // The whole table is compared after the connection has closed, so a post that had been
        // committed would show up as a changed Company.
        QCOMPARE(db.Sql("select * from customer order by CustNo"), before);
        delete form;
    }

    void anUndefinedAliasIsShownAndTheWindowStillCloses() {
        DbFixture db;
        QFile ini(db.iniPath);
        // Truncating drops the DBDEMOS section; the file then defines only another alias.
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[OTHER]\nPath=dbdemos.sqlite\n");
        // Closed before the form is made, so that the new text is written out by the time the
        // alias is looked up.
        ini.close();
        TForm1* form = nullptr;
        Application->CreateForm(form);
        // The failure is reported once and does not stop the creation: the form exists, with its
        // query inactive.
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages[0].contains("DBDEMOS"), qPrintable(sink.messages[0]));
        QVERIFY(!form->Query1->Active());
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form->Handle()));
        // Closing must also work when there is no open session to roll back.
        form->Handle()->close();
        QVERIFY(!form->Handle()->isVisible());
        QCOMPARE(sink.messages.size(), 1);  // closing raised nothing
        delete form;
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
