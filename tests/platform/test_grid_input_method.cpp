// Input methods on the data grid: what an input method (ibus, fcitx, the compose table of dead
// keys) sends through Qt is sent here as the same events, to whatever Qt names as the object
// with the focus. A composition on a browsing cell goes on in the editor; committed text is
// typed text; the grid answers the input method's questions for the cell or the editor.
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>

#include "error_sink.h"
#include "grid_support.h"

using Window = GridWindow<TDBGrid>;

namespace {

// What an input method sends: the composition so far (empty when it ends) and committed text.
void compose(const QString& Preedit, const QString& Commit = QString()) {
    QList<QInputMethodEvent::Attribute> attributes;
    if (!Preedit.isEmpty())
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(Preedit.size()),
                                                   1);
    QInputMethodEvent e(Preedit, attributes);
    if (!Commit.isEmpty()) e.setCommitString(Commit);
    QApplication::sendEvent(qApp->focusObject(), &e);
}

QVariant ask(Qt::InputMethodQuery Query) {
    QInputMethodQueryEvent q(Query);
    QApplication::sendEvent(qApp->focusObject(), &q);
    return q.value(Query);
}

}  // namespace

class TestGridInputMethod : public QObject {
    Q_OBJECT
    TErrorSink sink{nullptr};

private slots:
    void initTestCase() {
        Application->Initialize();
        sink.Install();
    }
    void init() { sink.messages.clear(); }

    // "toyama", Space, Return on a browsing Company cell: the composition from its first
    // character is in the editor over the cell, the grid keeping the focus while it lasts; the
    // committed text is the cell's text, and Enter and Down store and post it.
    void aCompositionOnABrowsingCellGoesOnInTheEditor() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("Company"));
        QVERIFY(w.grid->Handle()->testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(qApp->focusObject(), w.grid->Handle());
        QCOMPARE(ask(Qt::ImEnabled).toBool(), true);
        const QRect cell = w.grid->CellRect(w.grid->Col(), w.grid->Row());
        const QRect atCell =
            ask(Qt::ImCursorRectangle).toRect().translated(w.viewport()->pos() * -1);
        QVERIFY2(cell.contains(atCell.topLeft()), "the candidate window goes to the cell");

        compose(QStringLiteral("ｔ"));
        QVERIFY(w.grid->EditorMode());
        TInplaceEdit* editor = w.grid->InplaceEditor();
        auto* line = static_cast<QLineEdit*>(editor->Handle());
        QCOMPARE(qApp->focusObject(), w.grid->Handle());  // moving it would end the composition
        QCOMPARE(line->text(), QString());  // the composition replaces the cell's text
        compose(QStringLiteral("と"));
        compose(QStringLiteral("とやま"));
        compose(QStringLiteral("富山"));
        // The input method asks the grid for the caret of the composition in the editor.
        const QRect caret = ask(Qt::ImCursorRectangle).toRect();
        const QRect inEditor = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QCOMPARE(caret, inEditor.translated(line->mapTo(w.grid->Handle(), QPoint(0, 0))));
        QVERIFY(inEditor.left() > line->inputMethodQuery(Qt::ImCursorRectangle).toRect().width());
        compose(QString(), QStringLiteral("富山"));
        QCOMPARE(editor->Text(), QString("富山"));
        // The editor takes the focus once it is over: when the input method has hidden the
        // committed text (ibus would commit it again if the focus moved while it shows it).
        QCoreApplication::processEvents();
        QCOMPARE(qApp->focusObject(), w.grid->Handle());
        compose(QString());
        QTRY_VERIFY(editor->Focused());
        QCOMPARE(qApp->focusObject(), editor->Handle());

        w.key(Qt::Key_Return);
        QTRY_VERIFY(!w.grid->EditorMode());
        QCOMPARE(w.value("Company"), QString("富山"));
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->State(), dsBrowse);
        QCOMPARE(w.storedCompany(3001), QString("富山"));
    }

    // A composition cancelled (Esc in the input method) cancels the composition only: the
    // editor stays, empty; then Esc gives the editor the cell's value back, and the next one
    // closes it, as after typing.
    void aCancelledCompositionLeavesTheEditorOpen() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        compose(QStringLiteral("か"));
        compose(QString());
        QVERIFY(w.grid->EditorMode());
        QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString());
        w.key(Qt::Key_Escape);
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("立山精機工業"));
        w.key(Qt::Key_Escape);
        QTRY_VERIFY(!w.grid->EditorMode());
        QCOMPARE(w.value("Company"), QString("立山精機工業"));
    }

    // Text committed without a composition (a dead key and its letter; a character an input
    // method passes on whole) is typed: the editor opens with it and typing goes on.
    void committedTextIsTypedText_data() {
        QTest::addColumn<QString>("commit");
        QTest::newRow("dead acute, e") << QStringLiteral("é");
        QTest::newRow("two characters at once") << QStringLiteral("富山");
        QTest::newRow("outside the BMP") << QStringLiteral("𠮷");
    }
    void committedTextIsTypedText() {
        QFETCH(QString, commit);
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        compose(QString(), commit);
        QVERIFY(w.grid->EditorMode());
        QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
        w.type("x");
        QCOMPARE(w.grid->InplaceEditor()->Text(), commit + "x");
        QCOMPARE(w.query()->State(), dsEdit);
    }

    // An integer field (CustNo) refuses what it can never hold whether typed or committed by an
    // input method: each committed character goes through the same check, the refused ones
    // are dropped and no error is shown, on a browsing cell and in the open editor alike;
    // full-width digits (hiragana mode's) are taken as digits. A composition takes out the
    // cell's text as it starts, to replace it: one whose every character is refused puts the
    // value back.
    void committedCharactersAreCheckedAsTyped_data() {
        QTest::addColumn<bool>("editorOpen");
        QTest::addColumn<QString>("preedit");  // the composition before the commit, if any
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("editor");  // the editor's text then ("-": not opened)
        QTest::newRow("browsing, composed, all refused") << false << "か"
                                                         << "か"
                                                         << "3001";
        QTest::newRow("browsing, composed full-width") << false << "９００９"
                                                       << "９００９"
                                                       << "9009";
        QTest::newRow("browsing, composed, digits kept") << false << "１"
                                                         << "1か2"
                                                         << "12";
        QTest::newRow("browsing, committed whole, all refused") << false << ""
                                                                << "富山"
                                                                << "-";
        QTest::newRow("browsing, committed whole, after a digit") << false << ""
                                                                  << "5か6"
                                                                  << "56";
        QTest::newRow("browsing, committed whole, full-width") << false << ""
                                                               << "９０ｘ１２"
                                                               << "9012";
        QTest::newRow("browsing, committed whole, outside the BMP") << false << ""
                                                                    << "7𠮷8"
                                                                    << "78";
        QTest::newRow("editor, composed") << true << "か"
                                          << "か9"
                                          << "30019";
        QTest::newRow("editor, composed full-width, all refused") << true << "ｘ"
                                                                  << "ｘ"
                                                                  << "3001";
        QTest::newRow("editor, committed whole") << true << ""
                                                 << "x5"
                                                 << "30015";
    }
    void committedCharactersAreCheckedAsTyped() {
        QFETCH(bool, editorOpen);
        QFETCH(QString, preedit);
        QFETCH(QString, commit);
        QFETCH(QString, editor);
        Window w;
        QVERIFY(w.Ready());
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("CustNo"));
        if (editorOpen) {
            w.key(Qt::Key_F2);
            QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
            w.grid->InplaceEditor()->SetSelStart(4);  // the caret after "3001"
        }
        if (!preedit.isEmpty()) compose(preedit);
        compose(QString(), commit);
        QVERIFY(sink.messages.isEmpty());
        if (editor == "-") {
            QVERIFY(!w.grid->EditorMode());
            QCOMPARE(w.query()->State(), dsBrowse);
            return;
        }
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->Text(), editor);
        if (editor.isEmpty()) return;
        QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->RecNo(), 2);
        QVERIFY(sink.messages.isEmpty());
        QCOMPARE(w.db.Sql("select Company from customer where CustNo = " + editor).value(0),
                 QString("立山精機工業"));
    }

    // A cell that cannot be edited takes no input method, and a composition sent all the same
    // opens nothing.
    void aCellThatCannotBeEditedTakesNoInputMethod() {
        Window w;
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        w.grid->SetOptions(w.grid->Options() & ~TCustomDBGrid::dgEditing);
        QCOMPARE(ask(Qt::ImEnabled).toBool(), false);
        compose(QStringLiteral("と"));
        compose(QString(), QStringLiteral("と"));
        QVERIFY(!w.grid->EditorMode());
        QCOMPARE(w.value("Company"), QString("立山精機工業"));
    }
};

QTEST_MAIN(TestGridInputMethod)
#include "test_grid_input_method.moc"
