// Editing a huge value: the in-place editor holds only a window of it around the caret, yet keys,
// selections, the clipboard, undo and input methods act as on all of it. A plain line edit
// given the whole value and the same input is the oracle; through the grid, the value posted is
// the whole edited text.
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <functional>

#include "grid_support.h"
#include "grids/detail/WindowedLineEdit.h"

using Window = GridWindow<TDBGrid>;

namespace {

// Words, punctuation, Japanese and a character beyond the basic plane, with one word of
// LongWord letters after the first At characters.
QString HugeValue(int Size = 200000, int At = 120000, int LongWord = 20000) {
    static const QStringList separators = {
        QStringLiteral(" "),        QStringLiteral(", "),           QStringLiteral("-"),
        QStringLiteral(" 日本語 "), QStringLiteral(" \U0001F600 "), QStringLiteral(".")};
    QString v;
    bool longWord = false;
    for (int i = 0; v.size() < Size; ++i) {
        if (!longWord && v.size() >= At) {
            v += QString(LongWord, QLatin1Char('x'));
            longWord = true;
        }
        v += QString((i * 7) % 13 + 1, QLatin1Char(char('a' + i % 26)));
        v += separators.at(i % separators.size());
    }
    return v;
}

// The oracle, a line edit laying out all of its text at each change, is slow: the scripts run
// on a smaller value in a smaller window, the window as many times over.
constexpr int SmallSize = 12000, LongWordAt = 6000, LongWordLength = 1500;
constexpr int SmallThreshold = 2048, SmallReach = 512, SmallMargin = 128;

// A script of input, tokens apart by spaces: 'text' types the text; P:text is an input
// method's composition, M:text its commit; a key is L R Home End BS Del or a letter, after
// S+ (Shift), C+ (Ctrl) or CS+ (both), repeated with *N.
void Run(QWidget* Target, const QString& Script, const std::function<void()>& After = {}) {
    static const QRegularExpression keyToken(
        QStringLiteral("^(S\\+|C\\+|CS\\+)?([A-Za-z]+)(?:\\*(\\d+))?$"));
    static const QHash<QString, Qt::Key> keys = {
        {QStringLiteral("L"), Qt::Key_Left},       {QStringLiteral("R"), Qt::Key_Right},
        {QStringLiteral("Home"), Qt::Key_Home},    {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("BS"), Qt::Key_Backspace}, {QStringLiteral("Del"), Qt::Key_Delete},
        {QStringLiteral("A"), Qt::Key_A},          {QStringLiteral("C"), Qt::Key_C},
        {QStringLiteral("X"), Qt::Key_X},          {QStringLiteral("V"), Qt::Key_V},
        {QStringLiteral("Z"), Qt::Key_Z}};
    for (const QString& token : Script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QWidget* target = Target ? Target : QApplication::focusWidget();
        if (token.startsWith(QLatin1Char('\''))) {
            QTest::keyClicks(target, token.mid(1, token.size() - 2));
        } else if (token.startsWith(QLatin1String("P:")) || token.startsWith(QLatin1String("M:"))) {
            const QString text = token.mid(2);
            const bool preedit = token.startsWith(QLatin1Char('P'));
            QList<QInputMethodEvent::Attribute> attributes;
            if (preedit)
                attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor,
                                                           int(text.size()), 1);
            QInputMethodEvent e(preedit ? text : QString(), attributes);
            if (!preedit) e.setCommitString(text);
            QObject* receiver = Target ? static_cast<QObject*>(Target) : qApp->focusObject();
            QApplication::sendEvent(receiver, &e);
        } else {
            const QRegularExpressionMatch m = keyToken.match(token);
            QVERIFY2(m.hasMatch() && keys.contains(m.captured(2)), qPrintable(token));
            const QString mods = m.captured(1);
            Qt::KeyboardModifiers modifiers;
            if (mods.contains(QLatin1Char('S'))) modifiers |= Qt::ShiftModifier;
            if (mods.contains(QLatin1Char('C'))) modifiers |= Qt::ControlModifier;
            const int times = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
            for (int i = 0; i < times; ++i) {
                QTest::keyClick(target, keys.value(m.captured(2)), modifiers);
                if (After) After();
            }
            continue;
        }
        if (After) After();
    }
}

// The first customer's Notes, a column of text of no declared size (a VARCHAR's size would bound
// what the editor takes), stored before the window opens its query over it.
void SetNotes(Window& W, const QString& Value) {
    const QString quoted = QString(Value).replace(QLatin1Char('\''), QStringLiteral("''"));
    W.db.Sql(QStringLiteral("alter table customer add column Notes text"));
    W.db.Sql(QStringLiteral("update customer set Notes = '%1' where CustNo = 3001").arg(quoted));
}
void OpenNotes(Window& W) {
    W.session.Open(QStringLiteral("select CustNo, Notes, State, City from customer.db"));
    W.grid->SetDataSource(W.session.source);
}
QString StoredNotes(const Window& W) {
    return W.db.Sql(QStringLiteral("select Notes from customer where CustNo = 3001")).value(0);
}

struct EditState {
    QString text;
    int cursor, anchor;
};

}  // namespace

class TestGridHugeValue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Application->Initialize(); }

    // Each script from a caret at Start: the same text, caret and selection as the oracle. The
    // window holds about 1,000 characters and moves within 128 of its edge.
    void keysActAsOnTheWholeValue_data() {
        const int mid = 4000;
        const int longWord = int(HugeValue(SmallSize, LongWordAt, LongWordLength)
                                     .indexOf(QString(LongWordLength, QLatin1Char('x'))));
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("script");
        QTest::newRow("typing and deleting in the window") << mid << "'abc' BS*2 L*3 'z' Del*2";
        QTest::newRow("walking right over the window's edge")
            << mid << "R*400 'q' R*300 'w' BS*2 L*2 'e' R*800 Del";
        QTest::newRow("walking left over the window's edge")
            << mid << "L*400 BS*2 'r' L*300 Del 't' L*800 BS";
        QTest::newRow("Home and End") << mid << "Home 'h' End 'e' Home R*5 BS End L BS";
        QTest::newRow("Shift+End then Delete") << mid << "S+End Del 'x' L*2 'y'";
        QTest::newRow("Shift+Home then typing") << mid << "S+Home 'y' R BS";
        QTest::newRow("Shift+Home, Shift+Right back") << mid << "S+Home S+R*700 'k'";
        QTest::newRow("select all then typing") << mid << "C+A 'z' 'w' L BS";
        QTest::newRow("select all then Delete") << mid << "C+A Del 'k'";
        QTest::newRow("select all then Backspace") << 0 << "C+A BS";
        // Left or Right on a selection goes to one of its ends where the platform's keys say so.
        QTest::newRow("a selection beyond the window, Left") << mid << "S+L*900 L 'a'";
        QTest::newRow("a selection beyond the window, Right to its end") << mid << "S+L*900 R 'a'";
        QTest::newRow("a selection beyond the window, Right") << mid << "S+R*900 R 'a'";
        QTest::newRow("a selection beyond the window, Left to its start") << mid << "S+R*900 L 'a'";
        QTest::newRow("cut and paste over the window's edge")
            << mid << "S+R*900 C+X L*300 C+V End C+V";
        QTest::newRow("copy over the edge, paste elsewhere") << mid << "S+L*800 C+C Home C+V";
        QTest::newRow("a selection shrunk back into the window") << mid << "S+R*900 S+L*850 Del";
        QTest::newRow("word moves") << mid << "C+R*40 'a' C+L*80 'b' CS+R*30 Del";
        QTest::newRow("a word move over a word longer than the window")
            << longWord << "C+R 'a' C+L*2 'b' C+R*2 'c'";
        QTest::newRow("selecting a word longer than the window") << longWord + 1 << "CS+R BS";
        QTest::newRow("Ctrl+Backspace over a word longer than the window")
            << longWord + LongWordLength << "C+BS 'n'";
        QTest::newRow("undo in the window") << mid << "'abc' BS C+Z C+Z";
        QTest::newRow("undo with all selected") << SmallSize - 5 << "'abc' C+A C+Z C+Z 'q'";
        QTest::newRow("a composition in the window") << mid << "P:か P:かん P:漢 M:漢字 'x'";
        QTest::newRow("a composition over a selection beyond the window")
            << mid << "S+End P:に P:日 M:日本 L";
        QTest::newRow("a composition after select all") << mid << "C+A P:と P:富山 M:富山 BS";
        QTest::newRow("a composition by the window's edge") << mid << "R*380 P:あ M:亜 R*20 'z'";
    }
    void keysActAsOnTheWholeValue() {
        QFETCH(int, start);
        QFETCH(QString, script);
        const QString value = HugeValue(SmallSize, LongWordAt, LongWordLength);

        detail::WindowedLineEdit edit(nullptr);
        edit.setMaxLength(std::numeric_limits<int>::max());
        edit.SetWindowGeometry(SmallThreshold, SmallReach, SmallMargin);
        edit.SetValue(value);
        QVERIFY(edit.Windowed());
        edit.SetValueSelection(start, start);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Run(&edit, script);
        const EditState windowed{edit.Value(), edit.ValueCursor(), edit.ValueAnchor()};
        QVERIFY2(!edit.Windowed() || edit.text().size() <= 4 * SmallReach,
                 "the line holds a window, not the value");

        QLineEdit oracle;
        oracle.setMaxLength(std::numeric_limits<int>::max());
        oracle.setText(value);
        oracle.setCursorPosition(start);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Run(&oracle, script);
        const int oracleAnchor = !oracle.hasSelectedText() ? oracle.cursorPosition()
                                 : oracle.selectionStart() == oracle.cursorPosition()
                                     ? oracle.selectionEnd()
                                     : oracle.selectionStart();

        QCOMPARE(windowed.text.size(), oracle.text().size());
        QVERIFY2(windowed.text == oracle.text(), "the edited values differ");
        QCOMPARE(windowed.cursor, oracle.cursorPosition());
        QCOMPARE(windowed.anchor, oracleAnchor);
    }

    // A character beyond the basic plane where the window's edges fall: the window takes the
    // whole pair or none of it, and keys over the edges act as on the whole value.
    void aSurrogatePairAtTheWindowsEdges_data() {
        QTest::addColumn<int>("shift");  // the pairs' place from where the edges fall
        QTest::newRow("the edges on the pairs' low halves") << 0;
        QTest::newRow("the edges on the pairs' high halves") << 1;
    }
    void aSurrogatePairAtTheWindowsEdges() {
        QFETCH(int, shift);
        const QString script = QStringLiteral("L*500 'x' BS BS R*1000 'y' Del S+L*20 Del");
        const int caret = 4000;
        const QString pair = QStringLiteral("\U0001F600");
        // The window around the caret would run from caret - Reach to caret + Reach.
        QString value(SmallSize, QLatin1Char('a'));
        value.replace(caret - SmallReach - 1 + shift, 2, pair);
        value.replace(caret + SmallReach - 1 + shift, 2, pair);
        detail::WindowedLineEdit edit(nullptr);
        edit.setMaxLength(std::numeric_limits<int>::max());
        edit.SetWindowGeometry(SmallThreshold, SmallReach, SmallMargin);
        edit.SetValue(value);
        edit.SetValueSelection(caret, caret);
        QVERIFY(edit.Windowed());
        QVERIFY2(!edit.text().front().isLowSurrogate(), "the window starts inside a pair");
        QVERIFY2(!edit.text().back().isHighSurrogate(), "the window ends inside a pair");
        QVERIFY(edit.Value() == value);
        Run(&edit, script);

        QLineEdit oracle;
        oracle.setMaxLength(std::numeric_limits<int>::max());
        oracle.setText(value);
        oracle.setCursorPosition(caret);
        Run(&oracle, script);
        QVERIFY2(edit.Value() == oracle.text(), "the edited values differ");
        QCOMPARE(edit.ValueCursor(), oracle.cursorPosition());
    }

    // Undo across moves of the window goes back through states the value had, to the first.
    void undoGoesBackThroughEarlierValues() {
        const QString value = HugeValue(SmallSize, LongWordAt, LongWordLength);
        detail::WindowedLineEdit edit(nullptr);
        edit.setMaxLength(std::numeric_limits<int>::max());
        edit.SetWindowGeometry(SmallThreshold, SmallReach, SmallMargin);
        edit.SetValue(value);
        edit.SetValueSelection(4000, 4000);
        QSet<QString> seen{value};
        Run(&edit, "'ab' R*400 'cd' L*900 'h' S+L*700 'e' BS C+A 'f' 'g'",
            [&] { seen.insert(edit.Value()); });
        QCOMPARE(edit.Value(), QString("fg"));
        for (int i = 0; i < 40 && edit.Value() != value; ++i) {
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY2(seen.contains(edit.Value()), "an undo made a value the edits never had");
        }
        QVERIFY2(edit.Value() == value, "undo does not reach the first value");
    }

    // Through the grid: keys at both ends of a 200,000-character value, Enter and Down post
    // it, and the table holds the whole edited text; Esc gives the value back.
    void theWholeEditedValueIsPosted() {
        // One character a step: the caret's steps count the characters.
        const QString value =
            HugeValue().replace(QStringLiteral("\U0001F600"), QStringLiteral("@"));
        Window w(false);
        SetNotes(w, value);
        QCOMPARE(StoredNotes(w).size(), value.size());
        OpenNotes(w);
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        QCOMPARE(w.grid->SelectedField()->FieldName(), QString("Notes"));

        // Esc reverts an edit made over all of it.
        w.key(Qt::Key_F2);
        QTRY_VERIFY(w.grid->EditorMode() && w.grid->InplaceEditor()->Focused());
        Run(nullptr, "C+A 'q'");
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("q"));
        w.key(Qt::Key_Escape);
        QVERIFY(w.grid->InplaceEditor()->Text() == value);

        Run(nullptr, "End 'xyz' Home 'A' R*5000 S+R*3 Del");
        QString expected = QLatin1Char('A') + value + QStringLiteral("xyz");
        expected.remove(5001, 3);
        QVERIFY(w.grid->InplaceEditor()->Text() == expected);
        w.key(Qt::Key_Return);
        QTRY_VERIFY(!w.grid->EditorMode());
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->State(), dsBrowse);
        const QString stored = StoredNotes(w);
        QCOMPARE(stored.size(), expected.size());
        QVERIFY2(stored == expected, "the table does not hold the edited value");
    }

    // A composition begun on the browsing cell replaces all of the huge value.
    void aCompositionOnTheCellReplacesAllOfIt() {
        const QString value = HugeValue();
        Window w(false);
        SetNotes(w, value);
        OpenNotes(w);
        QVERIFY(w.Ready());
        w.key(Qt::Key_Right);
        Run(nullptr, "P:と P:とやま P:富山 M:富山");
        QVERIFY(w.grid->EditorMode());
        QCOMPARE(w.grid->InplaceEditor()->Text(), QString("富山"));
        QTRY_VERIFY(w.grid->InplaceEditor()->Focused());
        w.key(Qt::Key_Return);
        QTRY_VERIFY(!w.grid->EditorMode());
        w.key(Qt::Key_Down);
        QTRY_COMPARE(w.query()->State(), dsBrowse);
        QCOMPARE(StoredNotes(w), QString("富山"));
    }
};

QTEST_MAIN(TestGridHugeValue)
#include "test_grid_huge_value.moc"
