// The data grid with real key, mouse and wheel input over the sample customers: layout, editing
// (typing, Enter, Esc, posting on a row change, insert, delete), refused posts, and a grid with
// no data to show.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QSet>
#include <QTimer>

#include "error_sink.h"
#include "event_delivery.h"
#include "grid_support.h"

// A grid whose delete confirmation answers as the test says.
class TConfirmGrid : public TDBGrid {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TConfirmGrid(TComponent* AOwner) : TDBGrid(AOwner) {}
    int confirms = 0;
    bool answer = true;

protected:
    bool ConfirmDelete() override {
        ++confirms;
        return answer;
    }
};

using Window = GridWindow<TConfirmGrid>;

// A grid whose State cells, when asked, edit with a drop-down button.
class TPickListStyleGrid : public TDBGrid {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPickListStyleGrid(TComponent* AOwner) : TDBGrid(AOwner) {}
    bool pickList = false;

protected:
    TEditStyle GetEditStyle(int ACol, int ARow) override {
        return pickList && SelectedField() && SelectedField()->FieldName() == "State"
                   ? esPickList
                   : TDBGrid::GetEditStyle(ACol, ARow);
    }
};

// A grid that notes the cells it draws.
class TDrawnCellsGrid : public TDBGrid {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDrawnCellsGrid(TComponent* AOwner) : TDBGrid(AOwner) {}
    QSet<QPair<int, int>> drawn;  // column, row

protected:
    void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override {
        drawn.insert({ACol, ARow});
        TDBGrid::DrawCell(ACol, ARow, ARect, AState);
    }
};

class TestGrid : public QObject {
    Q_OBJECT
    TErrorSink sink{nullptr};

private slots:
    void initTestCase() {
        Application->Initialize();
        sink.Install();
    }
    void init() { sink.messages.clear(); }

    void columnsFollowTheFields() {
        Window w;
        QVERIFY(w.Ready());
        TDBGrid* g = w.grid;
        QCOMPARE(g->Columns()->Count(), 4);
        QStringList titles;
        for (int i = 0; i < 4; ++i) titles << g->Columns(i)->Title();
        QCOMPARE(titles, QStringList({"CustNo", "Company", "State", "City"}));
        // The indicator column and the title row count: the first field is at (1, 1).
        QCOMPARE(g->Col(), 1);
        QCOMPARE(g->Row(), 1);
        QCOMPARE(g->SelectedIndex(), 0);
        QCOMPARE(g->SelectedField()->FieldName(), QString("CustNo"));
        // A longer field gets a wider column by default.
        QVERIFY(g->Columns(1)->Width() > g->Columns(0)->Width());

        g->Columns(1)->SetWidth(140);
        g->Columns(2)->SetWidth(110);
        const QRect company = g->CellRect(2, 1), state = g->CellRect(3, 1);
        QCOMPARE(company.width(), 140);
        QCOMPARE(state.width(), 110);
        QCOMPARE(state.left(), company.left() + 140 + 1);  // one grid line between
        QVERIFY(company.top() >= g->CellRect(2, 0).bottom());
        QCOMPARE(g->CellRect(2, 2).top(), company.top() + company.height() + 1);
        QCOMPARE(g->ClientToScreen(company.topLeft()),
                 w.viewport()->mapToGlobal(company.topLeft()));
    }

    // A query asked to be live that cannot write (over a view) says why at the first key typed,
    // rather than drop it.
    void aReadOnlyQuerySaysWhyAtTheFirstEdit() {
        Window w(false);
        QCOMPARE(w.db.Sql("create view custview as select CustNo, Company from customer"),
                 QStringList());
        w.session.Open("select * from custview");
        w.grid->SetDataSource(w.session.source);
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        w.type("Z");
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages.value(0).contains(QString::fromUtf8("custview はビューです")),
                 qPrintable(sink.messages.value(0)));
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.query()->State(), dsBrowse);
    }

    void typingStartsTheEditorAndEnterStores() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("Company"));
        w.type("Zed");
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("Zed"));
        QCOMPARE(w.query()->State(), dsEdit);                   // typing edits the record...
        QCOMPARE(w.value("Company"), QString("立山精機工業"));  // ...the field waits for Enter
        w.key(Qt::Key_Return);
        QTRY_VERIFY(!w.grid->EditorMode());
        QCOMPARE(w.query()->State(), dsEdit);  // stored, not posted
        QCOMPARE(w.value("Company"), QString("Zed"));
        QCOMPARE(w.storedCompany(3001), QString("立山精機工業"));
        QCOMPARE(w.grid->Focused(), true);

        // Leaving the record posts it.
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->State(), dsBrowse);
        QCOMPARE(w.query()->RecNo(), 2);
        QCOMPARE(w.storedCompany(3001), QString("Zed"));
    }

    // A character the field can never hold is dropped as it is typed: it neither starts the
    // editor nor reaches its text, and no error comes at the post.
    void refusedCharactersAreDroppedAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("editor");  // the editor's text ("-": not opened)
        QTest::newRow("letters alone") << "abc"
                                       << "-";
        QTest::newRow("letters among digits") << "x9y0z5"
                                              << "905";
        QTest::newRow("a sign") << "-q42"
                                << "-42";
        QTest::newRow("no decimal separator in an integer") << "7.5e"
                                                            << "75";
    }
    void refusedCharactersAreDroppedAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, editor);
        Window w;
        QVERIFY(w.Ready());
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("CustNo"));
        w.type(typed);
        if (editor == "-") {
            QVERIFY(!w.grid->EditorMode());
            QCOMPARE(w.query()->State(), dsBrowse);
            return;
        }
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->Text(), editor);
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->RecNo(), 2);
        QVERIFY(sink.messages.isEmpty());
        QCOMPARE(w.db.Sql("select Company from customer where CustNo = " + editor).value(0),
                 QString("立山精機工業"));
        // Other fields take any character.
        w.key(Qt::Key_Right);
        w.type("x9");
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("x9"));
    }

    void theValidCharactersOfEachFieldType_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("refused");
        QTest::newRow("integer") << int(ftInteger) << "0123456789+-"
                                 << "a.eE ,xあ１";
        QTest::newRow("large integer") << int(ftLargeint) << "09-+"
                                       << ".e";
        QTest::newRow("float") << int(ftFloat) << "0123456789+-.eE"
                               << "a x/あ";
        QTest::newRow("string") << int(ftString) << "a.x あ１-"
                                << "";
        QTest::newRow("date") << int(ftDate) << "2026-12/21 :"
                              << "";
    }
    void theValidCharactersOfEachFieldType() {
        QFETCH(int, type);
        QFETCH(QString, taken);
        QFETCH(QString, refused);
        TField field(nullptr);
        field.Setup(nullptr, TFieldType(type), 0, 1);
        for (QChar c : taken) QVERIFY2(field.IsValidChar(c), qPrintable(QString(c)));
        for (QChar c : refused) QVERIFY2(!field.IsValidChar(c), qPrintable(QString(c)));
        QVERIFY(field.IsValidChar(QChar(8)));  // Backspace and the like always pass
    }

    // Opening the editor does not move the text: the editor shows the very pixels the cell
    // showed, Japanese glyphs whole.
    void theEditorsTextStandsWhereTheCellsStood_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("button");
        QTest::newRow("CustNo, to the right") << 1 << false;
        QTest::newRow("Company, Japanese") << 2 << false;
        QTest::newRow("State, with a button") << 3 << true;
        QTest::newRow("City") << 4 << false;
    }
    void theEditorsTextStandsWhereTheCellsStood() {
        QFETCH(int, col);
        QFETCH(bool, button);
        GridWindow<TPickListStyleGrid> w;
        w.grid->pickList = button;
        QVERIFY(w.Ready());
        w.grid->SetSelectedIndex(col - 1);
        w.key(Qt::Key_Down);  // record 1 is drawn as any cell
        QRect cell = w.grid->CellRect(col, 1);
        if (button) cell.setRight(cell.right() - cell.height());  // the button covers the rest
        const QImage before = w.viewport()->grab(cell).toImage();
        w.key(Qt::Key_Up);
        w.key(Qt::Key_F2);
        TInplaceEdit* editor = w.grid->InplaceEditor();
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(editor->InheritsFrom(&TInplaceEditList::staticMetaObject) &&
                     editor->EditStyle() == esPickList,
                 button);
        // Nothing selected and no caret: the focus goes to another widget of the window.
        editor->SetSelStart(0);
        QLineEdit other(w.form->Handle());
        other.move(0, 300);
        other.show();
        other.setFocus();
        QTRY_VERIFY(!editor->Focused());
        QVERIFY(w.grid->EditorMode());
        const QImage after = w.viewport()->grab(cell).toImage();
        QCOMPARE(after.convertToFormat(QImage::Format_RGB32),
                 before.convertToFormat(QImage::Format_RGB32));
    }

    // Dragging the divider at a column title's right edge sizes that column alone; the
    // program's widths are where it starts.
    void dragATitleDividerToSizeItsColumn_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("grab");  // from the divider
        QTest::addColumn<int>("by");
        QTest::addColumn<int>("expected");  // the width after, -1: unchanged
        QTest::newRow("Company wider") << 2 << 0 << 30 << 170;
        QTest::newRow("Company narrower, grabbed a pixel left") << 2 << -1 << -40 << 100;
        QTest::newRow("State, grabbed a pixel right") << 3 << 1 << 25 << 135;
        QTest::newRow("not below zero") << 3 << 0 << -400 << 1;
        QTest::newRow("away from a divider") << 2 << -8 << 30 << -1;
    }
    void dragATitleDividerToSizeItsColumn() {
        QFETCH(int, col);
        QFETCH(int, grab);
        QFETCH(int, by);
        QFETCH(int, expected);
        Window w;
        QVERIFY(w.Ready());
        TDBGrid* g = w.grid;
        g->Columns(1)->SetWidth(140);
        g->Columns(2)->SetWidth(110);
        QList<int> before;
        for (int i = 0; i < g->Columns()->Count(); ++i) before << g->Columns(i)->Width();
        const QRect title = g->CellRect(col, 0);
        const QPoint divider(title.right() + 1 + grab, title.center().y());
        QWidget* v = w.viewport();
        QTest::mouseMove(v, divider);
        QCOMPARE(v->cursor().shape(), expected < 0 ? Qt::ArrowCursor : Qt::SplitHCursor);
        QTest::mousePress(v, Qt::LeftButton, {}, divider);
        QTest::mouseMove(v, divider + QPoint(by / 2, 3));
        QTest::mouseMove(v, divider + QPoint(by, 6));  // off the title row is fine
        QTest::mouseRelease(v, Qt::LeftButton, {}, divider + QPoint(by, 6));
        QList<int> after = before;
        if (expected >= 0) after[col - 1] = expected;
        for (int i = 0; i < g->Columns()->Count(); ++i) {
            QCOMPARE(g->Columns(i)->Width(), after[i]);
            QCOMPARE(g->ColWidths(i + 1), after[i]);
        }
        // A drag on the titles is no click on a cell, and the width stays through a relayout.
        QCOMPARE(g->Row(), 1);
        QVERIFY(!g->EditorMode());
        g->Font()->SetSize(g->Font()->Size() + 1);
        QCOMPARE(g->Columns(col - 1)->Width(), after[col - 1]);
    }

    void enterAndF2OpenTheEditorWithTheValue_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("F2") << int(Qt::Key_F2);
    }
    void enterAndF2OpenTheEditorWithTheValue() {
        QFETCH(int, key);
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_End);  // City
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("City"));
        w.key(Qt::Key(key));
        QVERIFY(w.grid->EditorMode());
        TInplaceEdit* editor = w.grid->InplaceEditor();
        QCOMPARE(editor->Text(), QString("富山市"));
        QVERIFY(editor->Focused());
        QCOMPARE(editor->BoundsRect(), w.grid->CellRect(w.grid->Col(), w.grid->Row()));
        // Typing replaces the selected value; Enter stores it.
        w.type("Tokyo");
        w.key(Qt::Key_Return);
        QTRY_VERIFY(!w.grid->EditorMode());
        QCOMPARE(w.value("City"), QString("Tokyo"));
    }

    void escapeRevertsTheTextThenCancelsTheRecord() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        w.type("First");
        w.key(Qt::Key_Return);
        QTRY_COMPARE(w.query()->State(), dsEdit);
        w.key(Qt::Key_F2);
        w.type("Second");
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("Second"));

        w.key(Qt::Key_Escape);  // the editor's text goes back to the field's
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("First"));
        QCOMPARE(w.query()->State(), dsEdit);

        w.key(Qt::Key_Escape);  // the record's changes go
        QTRY_COMPARE(w.query()->State(), dsBrowse);
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.value("Company"), QString("立山精機工業"));
        w.key(Qt::Key_Down);
        QCOMPARE(w.storedCompany(3001), QString("立山精機工業"));
    }

    void clickingAnotherRowPostsTheChangedRecord() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        w.type("Clicked");  // still in the editor, not stored
        w.click(3, 4);
        QTRY_COMPARE(w.query()->RecNo(), 4);
        QCOMPARE(w.grid->Col(), 3);
        QCOMPARE(w.grid->Row(), 4);
        QCOMPARE(w.query()->State(), dsBrowse);
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.storedCompany(3001), QString("Clicked"));
        // A click on the current cell of the focused grid opens the editor.
        w.click(3, 4);
        QTRY_VERIFY(w.grid->EditorMode());
    }

    void insertAndDownOnTheLastRecordAddRecords() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w.query()->RecNo(), 60);
        w.key(Qt::Key_Down);  // appends
        QCOMPARE(w.query()->State(), dsInsert);
        QVERIFY(w.query()->Eof());
        w.key(Qt::Key_Down);  // an untouched new record stays the only one
        QCOMPARE(w.query()->State(), dsInsert);
        w.type("9001");
        w.key(Qt::Key_Tab);
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("Company"));
        w.type("Appended");
        w.key(Qt::Key_Up);  // posts
        QTRY_COMPARE(w.query()->State(), dsBrowse);
        QCOMPARE(w.storedCompany(9001), QString("Appended"));
        QCOMPARE(w.query()->RecordCount(), 61);

        // Insert puts a new record in front of the current one; Esc takes it away.
        w.key(Qt::Key_Home, Qt::ControlModifier);
        w.key(Qt::Key_Insert);
        QCOMPARE(w.query()->State(), dsInsert);
        QCOMPARE(w.grid->Row(), 1);
        QVERIFY(w.value("CustNo").isEmpty());
        w.key(Qt::Key_Escape);
        QCOMPARE(w.query()->State(), dsBrowse);
        QCOMPARE(w.query()->RecordCount(), 61);
        QCOMPARE(w.value("CustNo"), QString("3001"));
    }

    void ctrlDeleteAsksFirst_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("count");
        QTest::newRow("yes") << true << 59;
        QTest::newRow("no") << false << 60;
    }
    void ctrlDeleteAsksFirst() {
        QFETCH(bool, answer);
        QFETCH(int, count);
        Window w;
        QVERIFY(w.Ready());
        w.grid->answer = answer;
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Delete);  // without Ctrl nothing happens
        QCOMPARE(w.grid->confirms, 0);
        w.key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w.grid->confirms, 1);
        QCOMPARE(w.query()->RecordCount(), count);
        QCOMPARE(w.db.Sql("select count(*) from customer").value(0), QString::number(count));
        QCOMPARE(w.db.Sql("select count(*) from customer where CustNo = 3002").value(0),
                 QString::number(answer ? 0 : 1));
    }

    // The question is answered from the keyboard: Enter takes its default button, OK.
    void theDeleteConfirmationIsAJapaneseQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("count");
        QTest::newRow("Enter deletes") << int(Qt::Key_Return) << 59;
        QTest::newRow("Esc keeps") << int(Qt::Key_Escape) << 60;
    }
    void theDeleteConfirmationIsAJapaneseQuestion() {
        QFETCH(int, answer);
        QFETCH(int, count);
        GridWindow<TDBGrid> w;
        QVERIFY(w.Ready());
        QString text;
        bool seen = false;
        // The modal box runs its own loop: look at it from a timer and answer with a key.
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may show before its button has the keyboard: the key waits for that.
            if (!box || seen || !box->isAncestorOf(QApplication::focusWidget())) return;
            seen = true;
            text = box->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(answer));
        });
        timer.start();
        w.key(Qt::Key_Delete, Qt::ControlModifier);
        timer.stop();
        QVERIFY(seen);
        QCOMPARE(text, QString("レコードを削除しますか?"));
        QCOMPARE(w.query()->RecordCount(), count);
        QCOMPARE(w.db.Sql("select count(*) from customer").value(0), QString::number(count));
    }

    void aRefusedPostKeepsTheEditorAndTheValues() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_End);  // City
        w.type("Kept");
        w.key(Qt::Key_Return);
        QTRY_COMPARE(w.value("City"), QString("Kept"));
        w.key(Qt::Key_Home);  // CustNo, which another customer has
        w.type("3002");
        w.key(Qt::Key_Down);
        QTRY_COMPARE(sink.messages.size(), 1);
        QCOMPARE(w.query()->RecNo(), 1);
        QCOMPARE(w.query()->State(), dsEdit);
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("3002"));
        QCOMPARE(w.value("City"), QString("Kept"));
        QCOMPARE(w.db.Sql("select City from customer where CustNo = 3001").value(0),
                 QString("富山市"));
        // Put right, the same key posts and moves on.
        w.key(Qt::Key_Backspace);
        w.type("0");
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->RecNo(), 2);
        QVERIFY(sink.messages.size() == 1);
        QCOMPARE(
            w.db.Sql("select CustNo, City from customer where Company = '立山精機工業'").value(0),
            QString("3000|Kept"));
    }

    void withoutDataKeysDoNothing_data() {
        QTest::addColumn<bool>("opened");
        QTest::newRow("no data source") << false;
        QTest::newRow("closed dataset") << true;
    }
    // An edit changes the indicator and the record's row: those are drawn again, the rest of the
    // grid is left as it was painted.
    void anEditDrawsItsRowAndTheIndicatorOnly() {
        GridWindow<TDrawnCellsGrid> w;
        QVERIFY(w.Ready());
        TDrawnCellsGrid* g = w.grid;
        w.key(Qt::Key_Down);
        w.key(Qt::Key_Down);
        QTRY_VERIFY(g->drawn.contains({1, 3}));
        QVERIFY(EventsDelivered());  // the move's paints are over
        g->drawn.clear();
        w.query()->Edit();
        w.query()->FieldByName("State")->SetAsString(QString::fromUtf8("岩手県"));
        QTRY_VERIFY(g->drawn.contains({3, g->Row()}) && g->drawn.contains({0, g->Row()}));
        QVERIFY(EventsDelivered());  // the edit's paints are over
        QVERIFY(g->drawn.contains({1, g->Row()}) && g->drawn.contains({2, g->Row()}));
        for (const auto& cell : std::as_const(g->drawn))
            QVERIFY2(
                cell.first == 0 || cell.second == g->Row(),
                qPrintable(
                    QStringLiteral("cell %1, %2 drawn again").arg(cell.first).arg(cell.second)));
        w.query()->Cancel();
    }

    void withoutDataKeysDoNothing() {
        QFETCH(bool, opened);
        Window w(opened);
        QVERIFY(w.Ready());
        if (opened) {
            w.key(Qt::Key_Right);
            w.type("x");  // an editor open while the dataset closes
            QVERIFY(w.grid->EditorMode());
            w.query()->Close();
            QVERIFY(!w.grid->EditorMode());
            QTRY_VERIFY(w.grid->Focused());
        }
        QCOMPARE(w.grid->Columns()->Count(), 0);
        QVERIFY(w.grid->SelectedField() == nullptr);
        QCOMPARE(w.grid->SelectedIndex(), -1);
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_F2, Qt::Key_A,
                          Qt::Key_Insert, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_PageDown})
            w.key(k);
        w.key(Qt::Key_Delete, Qt::ControlModifier);
        w.key(Qt::Key_End, Qt::ControlModifier);
        w.wheel(-120);
        w.click(1, 1);
        w.vbar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.grid->confirms, 0);
        QVERIFY(sink.messages.isEmpty());
        QVERIFY(!w.grid->Handle()->grab().isNull());  // paints without data
        // Opening the dataset again brings the columns back.
        w.grid->SetDataSource(w.session.source);
        if (opened)
            w.query()->Open();
        else
            w.session.Open();
        QCOMPARE(w.grid->Columns()->Count(), 4);
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("CustNo"));
    }
};

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
