// What the cells take as a clerk enters it: typed, composed, pasted (on a browsing cell or in the
// editor) or through the editor's menu, a number's full-width characters as ASCII and a string
// no longer than its declared size; the clipboard on browsing cells; the tooltip of a clipped
// cell; the double click that opens a cell's editor.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextDocumentFragment>
#include <QToolTip>

#include "error_sink.h"
#include "grid_support.h"

using Window = GridWindow<TDBGrid>;

namespace {

const QString Columns = QStringLiteral("select CustNo, Company, TaxRate, City from customer.db");
const QString FirstCustomer = QStringLiteral("where Addr1 = '本町2-14-3'");

// Opens the window's query over Columns, the first customer first changed by an update's SET
// clause (none: the sample as it is).
void openWith(Window& W, const QString& Set = QString()) {
    if (!Set.isEmpty())
        QCOMPARE(W.db.Sql("update customer set " + Set + " " + FirstCustomer), QStringList());
    W.session.Open(Columns);
    W.grid->SetDataSource(W.session.source);
}

// Keys that type Text, one key a character (a surrogate pair in one key), as a keyboard layout
// or xdotool types characters that have no key of their own.
void typeCharacters(const QString& Text) {
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const qsizetype n = Text.at(i).isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                            Text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Ctrl and a letter, with the control character that the window system gives as its text.
void ctrlKey(Qt::Key Letter) {
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Letter,
                        QString(QChar(Letter - Qt::Key_A + 1)), Qt::ControlModifier);
}

void commit(const QString& Text) {
    QInputMethodEvent e;
    e.setCommitString(Text);
    QApplication::sendEvent(qApp->focusObject(), &e);
}

// The editor's own menu, opened over it, and its Paste chosen.
void pasteFromTheMenu(QWidget* Editor) {
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(2, 2),
                        Editor->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(Editor, &e);
    QMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        return menu != nullptr;
    }));
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QLineEdit::tr("&Paste"))) paste = action;
    QVERIFY2(paste, "the menu has no Paste");
    paste->trigger();
    menu->close();
}

}  // namespace

class TestGridEntry : public QObject {
    Q_OBJECT
    TErrorSink sink{nullptr};

private slots:
    void initTestCase() {
        Application->Initialize();
        sink.Install();
    }
    void init() { sink.messages.clear(); }

    // The first customer's field given the input one way, then Down: the stored record. A
    // number field takes full-width digits, signs, decimal points and exponents as ASCII and
    // drops what it can never hold; Company (VARCHAR(30)) takes 30 characters at most, each
    // character beyond the basic plane one of them.
    void inputIsTakenAsTheFieldHoldsIt_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");  // Company before the run, if not the sample's
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");  // CustNo|Company|TaxRate after the post
        const QString company = QStringLiteral("立山精機工業");  // 6 characters
        const QString kanji = QStringLiteral("\U00020BB7");      // 𠮷, two UTF-16 units
        QTest::newRow("CustNo typed full-width on the cell") << "CustNo"
                                                             << ""
                                                             << "cell"
                                                             << "９０１０"
                                                             << "9010|" + company + "|10.0";
        QTest::newRow("CustNo typed full-width in the editor") << "CustNo"
                                                               << ""
                                                               << "editor"
                                                               << "５"
                                                               << "30015|" + company + "|10.0";
        QTest::newRow("CustNo pasted on the cell, letters and a line break dropped")
            << "CustNo"
            << ""
            << "paste cell"
            << "x９０１１\n"
            << "9011|" + company + "|10.0";
        QTest::newRow("CustNo pasted over the editor's text, a full-width sign")
            << "CustNo"
            << ""
            << "paste over"
            << "－４２"
            << "-42|" + company + "|10.0";
        QTest::newRow("CustNo typed in kana mode, the long-vowel mark for minus")
            << "CustNo"
            << ""
            << "cell"
            << "ー４２"
            << "-42|" + company + "|10.0";
        QTest::newRow("TaxRate pasted in kana mode, the ideographic full stop for the point")
            << "TaxRate"
            << ""
            << "paste over"
            << "１２。５"
            << "3001|" + company + "|12.5";
        QTest::newRow("CustNo through the menu's Paste") << "CustNo"
                                                         << ""
                                                         << "menu"
                                                         << "ｘ７"
                                                         << "30017|" + company + "|10.0";
        QTest::newRow("TaxRate pasted, a full-width decimal point") << "TaxRate"
                                                                    << ""
                                                                    << "paste over"
                                                                    << "１２．５"
                                                                    << "3001|" + company + "|12.5";
        QTest::newRow("TaxRate typed, full-width sign and exponent")
            << "TaxRate"
            << ""
            << "cell"
            << "＋１ｅ２"
            << "3001|" + company + "|100.0";
        QTest::newRow("Company typed past its size")
            << "Company"
            << ""
            << "editor" << QString(30, 'x') << "3001|" + company + QString(24, 'x') + "|10.0";
        QTest::newRow("Company pasted on the cell, cut to its size")
            << "Company"
            << ""
            << "paste cell" << QString(42, 'y') << "3001|" + QString(30, 'y') + "|10.0";
        QTest::newRow("Company pasted on the cell by Shift+Insert")
            << "Company"
            << ""
            << "paste cell by Shift+Insert" << QString("y") << "3001|y|10.0";
        QTest::newRow("Company pasted after its text, cut to the room left")
            << "Company"
            << ""
            << "paste end" << QString(42, 'y') << "3001|" + company + QString(24, 'y') + "|10.0";
        QTest::newRow("Company pasted, a character beyond the basic plane counts one")
            << "Company"
            << ""
            << "paste over" << kanji.repeated(40) << "3001|" + kanji.repeated(30) + "|10.0";
        QTest::newRow("Company composed past its size")
            << "Company"
            << ""
            << "compose end" << QString(30, QChar(0x3042))
            << "3001|" + company + QString(24, QChar(0x3042)) + "|10.0";
        QTest::newRow("Company through the menu's Paste, cut")
            << "Company"
            << ""
            << "menu" << QString(42, 'z') << "3001|" + company + QString(24, 'z') + "|10.0";
        // A value stored longer than the size (the engine does not enforce it) takes no more,
        // and can be shortened.
        QTest::newRow("Company stored too long takes nothing")
            << "Company" << QString(35, 'w') << "editor"
            << "v"
            << "3001|" + QString(35, 'w') + "|10.0";
        QTest::newRow("Company stored too long, shortened")
            << "Company" << QString(35, 'w') << "editor"
            << "\b"
            << "3001|" + QString(34, 'w') + "|10.0";
    }
    void inputIsTakenAsTheFieldHoldsIt() {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, stored);
        Window w(false);
        openWith(w, before.isEmpty() ? QString() : "Company = '" + before + "'");
        QVERIFY(w.Ready());
        w.grid->SetSelectedField(w.query()->FieldByName(field));
        if (how != "cell" && !how.startsWith("paste cell")) {
            w.key(Qt::Key_F2);
            QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
            if (how != "paste over") w.key(Qt::Key_End);
        }
        if (how.startsWith("paste") || how == "menu") QGuiApplication::clipboard()->setText(input);
        if (how == "cell" || how == "editor") {
            if (input == "\b")
                w.key(Qt::Key_Backspace);
            else
                typeCharacters(input);
        } else if (how == "paste cell" || how == "paste end") {
            ctrlKey(Qt::Key_V);
        } else if (how == "paste over" || how == "paste cell by Shift+Insert") {
            w.key(Qt::Key_Insert, Qt::ShiftModifier);
        } else if (how == "compose end") {
            commit(input);
        } else if (how == "menu") {
            pasteFromTheMenu(w.grid->InplaceEditor()->Handle());
        }
        QVERIFY(w.grid->EditorMode());
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->RecNo(), 2);
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('\n')));
        QCOMPARE(w.db.Sql("select CustNo, Company, TaxRate from customer " + FirstCustomer),
                 QStringList{stored});
    }

    // Input the field refuses whole changes nothing: no editor opens on a browsing cell, and
    // the open editor keeps its text.
    void refusedInputChangesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("typed on the cell") << "cell";
        QTest::newRow("pasted on the cell") << "paste cell";
        QTest::newRow("pasted in the editor") << "paste over";
    }
    void refusedInputChangesNothing() {
        QFETCH(QString, how);
        Window w(true, Columns);
        QVERIFY(w.Ready());
        QGuiApplication::clipboard()->setText("ｘ、あ");
        if (how == "paste over") {
            w.key(Qt::Key_F2);
            QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
            w.key(Qt::Key_Insert, Qt::ShiftModifier);
            QCOMPARE(w.grid->InplaceEditor()->Text(), QString("3001"));
            QCOMPARE(w.grid->InplaceEditor()->SelLength(), 4);  // still all selected
            return;
        }
        if (how == "cell")
            typeCharacters("ｘ、あ");
        else
            ctrlKey(Qt::Key_V);
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.query()->State(), dsBrowse);
    }

    // Ctrl+C and Ctrl+Insert on a browsing cell copy the text it shows, and leave the record
    // as it was.
    void copyingABrowsingCell_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("ctrlInsert");  // else Ctrl+C
        QTest::addColumn<QString>("copied");
        QTest::newRow("Ctrl+C, Company") << "Company" << false << "立山精機工業";
        QTest::newRow("Ctrl+Insert, CustNo") << "CustNo" << true << "3001";
    }
    void copyingABrowsingCell() {
        QFETCH(QString, field);
        QFETCH(bool, ctrlInsert);
        QFETCH(QString, copied);
        Window w(true, Columns);
        QVERIFY(w.Ready());
        w.grid->SetSelectedField(w.query()->FieldByName(field));
        QGuiApplication::clipboard()->setText("before");
        if (ctrlInsert)
            w.key(Qt::Key_Insert, Qt::ControlModifier);
        else
            ctrlKey(Qt::Key_C);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.query()->State(), dsBrowse);  // Ctrl+Insert inserted nothing
    }

    // A clipped cell's tooltip gives its whole text as it is (never read as markup); a cell that
    // shows all of its text has none. A number too long for its cell shows its end, clipped.
    void aClippedCellShowsItsWholeTextInATooltip_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("row");  // 0: Company's title
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("tip");  // empty: none
        QTest::newRow("a long name") << "黒部渓谷観光株式会社 宇奈月温泉営業所" << 1 << 80
                                     << "黒部渓谷観光株式会社 宇奈月温泉営業所";
        QTest::newRow("a name that fits") << "黒部" << 1 << 80 << "";
        QTest::newRow("markup shows as text")
            << "<b>A&amp;B</b> x x x x x x x x" << 1 << 40 << "<b>A&amp;B</b> x x x x x x x x";
        QTest::newRow("the title") << "" << 0 << 20 << "Company";
    }
    void aClippedCellShowsItsWholeTextInATooltip() {
        QFETCH(QString, company);
        QFETCH(int, row);
        QFETCH(int, width);
        QFETCH(QString, tip);
        Window w(false);
        openWith(w, company.isEmpty() ? QString() : "Company = '" + company + "'");
        QVERIFY(w.Ready());
        w.grid->Columns(1)->SetWidth(width);
        QToolTip::hideText();
        const QPoint at = w.grid->CellRect(2, row).center();
        QHelpEvent e(QEvent::ToolTip, at, w.viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.viewport(), &e);
        if (tip.isEmpty()) {
            QVERIFY(!QToolTip::isVisible());
            return;
        }
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), tip);
    }

    // The largest integer is wider than CustNo's column: the cell shows its last digits, the
    // tooltip all of them.
    void aNumberTooLongForItsCellHasItsWholeValueInTheTooltip() {
        Window w(false);
        openWith(w, "CustNo = 9223372036854775807");
        QVERIFY(w.Ready());
        w.key(Qt::Key_End, Qt::ControlModifier);
        const QPoint at = w.grid->CellRect(1, w.grid->Row()).center();
        QCOMPARE(w.grid->SelectedField()->AsString(), QString("9223372036854775807"));
        QHelpEvent e(QEvent::ToolTip, at, w.viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.viewport(), &e);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(),
                 QString("9223372036854775807"));
    }

    // A double click on a cell, current or not, of the grid focused or not, opens that cell's
    // editor with its value.
    void aDoubleClickOpensTheCellsEditor_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("the current cell, grid focused") << true << 1 << 1 << "3001";
        QTest::newRow("the current cell, grid not focused") << false << 1 << 1 << "3001";
        QTest::newRow("another cell of the record") << true << 4 << 1 << "富山市";
        QTest::newRow("a cell of another record") << true << 2 << 3 << "高岡銅器工房みなみ";
        QTest::newRow("another record, grid not focused") << false << 4 << 2 << "黒部市";
    }
    void aDoubleClickOpensTheCellsEditor() {
        QFETCH(bool, focused);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, text);
        Window w(true, Columns);
        w.grid->Columns(1)->SetWidth(120);  // all four columns in view
        QVERIFY(w.Ready());
        if (!focused) w.grid->Handle()->clearFocus();
        QCOMPARE(w.grid->Focused(), focused);
        QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, w.grid->CellRect(col, row).center());
        QTRY_VERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->Col(), col);
        QCOMPARE(w.grid->Row(), row);
        QCOMPARE(w.grid->InplaceEditor()->Text(), text);
        QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
    }
};

QTEST_MAIN(TestGridEntry)
#include "test_grid_entry.moc"
