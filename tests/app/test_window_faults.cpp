// The main window under faults: another program holding the database's write lock, databases
// that are missing, broken or of another shape, and text that is anything but plain. Each fault
// gives a message (caught here as the message loop would show it) and loses nothing.
#include <QAbstractScrollArea>
#include <QAccessibleEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QtTest>

#include "Unit1.h"
#include "error_sink.h"
#include "event_delivery.h"
#include "grids/detail/GridAccessible.h"
#include "system_call_faults.h"
#include "test_db_support.h"

namespace {

constexpr int CompanyCol = 2;  // the indicator is column 0
constexpr int StateCol = 3;

// Another connection's lock on the database file, held until released.
class OtherConnection {
public:
    OtherConnection(const QString& Path, const char* Begin) {
        sqlite3_open_v2(QFile::encodeName(Path).constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr);
        FHeld = sqlite3_exec(FDb, Begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherConnection() { Release(); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    bool Held() const { return FHeld; }
    void Release() {
        if (FDb) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(FDb);
        FDb = nullptr;
    }

private:
    sqlite3* FDb = nullptr;
    bool FHeld = false;
};

// Can another connection take the write lock now (nobody's transaction has written)?
bool WriteLockFree(const QString& Path) {
    OtherConnection probe(Path, "BEGIN IMMEDIATE");
    return probe.Held();
}

// The program's window on the fixture's database, shown.
struct Window {
    TForm1* form = nullptr;
    Window() {
        Application->CreateForm(form);
        form->Show();
    }
    ~Window() {
        Close();
        delete form;
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    TDBGrid* grid() const { return form->DBGrid1; }
    TQuery* query() const { return form->Query1; }
    bool Ready() {
        if (!QTest::qWaitForWindowActive(form->Handle())) return false;
        return QTest::qWaitFor([&] { return grid()->Focused(); });
    }
    void Close() {
        if (form->HandleAllocated() && form->Handle()->isVisible()) form->Handle()->close();
    }
    void key(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Key, Mods);
    }
    // Types Text as a keyboard does, a character (a code point) a key.
    void type(const QString& Text) {
        for (char32_t c : Text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), Qt::Key_unknown, one,
                                Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), Qt::Key_unknown, one,
                                Qt::NoModifier);
        }
    }
    // The user pastes Text over the editor's whole text.
    void paste(const QString& Text) {
        QGuiApplication::clipboard()->setText(Text);
        grid()->InplaceEditor()->SelectAll();
        key(Qt::Key_V, Qt::ControlModifier);
    }
    void click(int Col, int Row) {
        auto* view = static_cast<QAbstractScrollArea*>(grid()->Handle());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          grid()->CellRect(Col, Row).center());
    }
    QString editorText() const { return grid()->InplaceEditor()->Text(); }
    QString value(const char* Field) const {
        return query()->FieldByName(QString::fromLatin1(Field))->AsString();
    }
    // The grid's pick list, once it shows.
    bool pickListShown() const {
        return QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((w->windowFlags() & Qt::Popup) == Qt::Popup && w->isVisible()) return true;
            return false;
        });
    }
    // Chooses the entry below the current one from the State cell's pick list.
    bool chooseNextState() {
        key(Qt::Key_F2);
        key(Qt::Key_Down, Qt::AltModifier);
        if (!pickListShown()) return false;
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        return true;
    }
};

// The application's own message boxes while it lives: their texts, each box closed (OK) once its
// loop has run the events that were waiting when it showed.
class MessageBoxes : public QObject {
public:
    MessageBoxes() {
        Application->SetOnException(TExceptionEvent());
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == FLast) return;
            FLast = box;
            texts.append(box->text());
            box->accept();
        });
        FTimer.start(20);
    }
    ~MessageBoxes() override { Application->SetOnException(FSink); }
    QStringList texts;
    TExceptionEvent FSink = Application->OnException();

private:
    QTimer FTimer;
    QPointer<QMessageBox> FLast;
};

// What is in the table, read by another connection.
QStringList Table(const DbFixture& db) { return db.Sql("select * from customer order by rowid"); }

}  // namespace

class TestWindowFaults : public QObject {
    Q_OBJECT
    TErrorSink sink{nullptr};

private slots:
    void initTestCase() {
        Application->Initialize();
        sink.Install();
    }
    void init() { sink.messages.clear(); }

    // ---- another program holds the database ---------------------------------------------------

    void aPostAgainstAnotherProgramsLockFailsAndKeepsTheText_data() {
        QTest::addColumn<bool>("pickList");
        QTest::newRow("typed Company") << false;
        QTest::newRow("State from the pick list") << true;
    }
    void aPostAgainstAnotherProgramsLockFailsAndKeepsTheText() {
        QFETCH(bool, pickList);
        DbFixture db;
        const QStringList before = Table(db);
        Window w;
        QVERIFY(w.Ready());
        OtherConnection other(db.dbPath, "BEGIN IMMEDIATE");
        QVERIFY(other.Held());
        w.click(pickList ? StateCol : CompanyCol, 1);
        QString expected;
        if (pickList) {
            QCOMPARE(w.value("State"), QStringLiteral("富山県"));
            expected = QStringLiteral("岩手県");  // the entry after it
            QVERIFY(w.chooseNextState());         // chosen, so posted at once: refused
        } else {
            expected = QStringLiteral("Locked out, O'Brien");
            w.key(Qt::Key_F2);
            w.type(expected);
            w.key(Qt::Key_Down);  // leaving the record posts it: refused
        }
        QTRY_COMPARE(sink.messages.size(), 1);
        const QString message = sink.messages[0];
        // It names the table, says in the program's language that another program has the
        // database, and gives the engine's own words.
        QVERIFY2(message.contains("customer") && message.contains("別のプログラムが使用中") &&
                     message.contains("database is locked"),
                 qPrintable(message));
        // The record keeps what the user gave and stays where it was.
        QCOMPARE(w.query()->State(), dsEdit);
        QCOMPARE(w.query()->RecNo(), 1);
        QCOMPARE(w.value(pickList ? "State" : "Company"), expected);
        if (!pickList) {
            QVERIFY(w.grid()->EditorMode());
            QCOMPARE(w.editorText(), expected);
        }
        QCOMPARE(Table(db), before);

        // Once the other program lets go, the same post goes through, into the run's transaction.
        other.Release();
        w.key(Qt::Key_Down);
        QCOMPARE(sink.messages.size(), 1);
        QCOMPARE(w.query()->State(), dsBrowse);
        QCOMPARE(w.query()->RecNo(), 2);
        w.key(Qt::Key_Up);
        QCOMPARE(w.value(pickList ? "State" : "Company"), expected);
        QVERIFY(!WriteLockFree(db.dbPath));
        w.Close();
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY(WriteLockFree(db.dbPath));
        QCOMPARE(Table(db), before);
    }

    void aDatabaseLockedAtStartUpGivesAMessageAndTheWindowCloses() {
        DbFixture db;
        const QStringList before = db.Sql("select count(*) from customer");
        OtherConnection other(db.dbPath, "BEGIN EXCLUSIVE");
        QVERIFY(other.Held());
        Window w;
        QCOMPARE(sink.messages.size(), 1);
        QVERIFY2(sink.messages[0].contains("locked"), qPrintable(sink.messages[0]));
        QVERIFY(!w.query()->Active());
        QVERIFY(QTest::qWaitForWindowExposed(w.form->Handle()));
        w.Close();
        QVERIFY(!w.form->Handle()->isVisible());
        QCOMPARE(sink.messages.size(), 1);
        other.Release();
        QCOMPARE(db.Sql("select count(*) from customer"), before);
    }

    // ---- a failure at close -----------------------------------------------------------------

    // The run's rollback fails half way at close (the engine leaves its journal): the message
    // says what the journal holds, that the database was closed and why the window stays open;
    // closing again closes it, and the table is as before the run.
    void aRollbackThatFailsAtCloseSaysWhyTheWindowStaysOpen_data() {
        QTest::addColumn<int>("call");   // SystemCallFault::Call
        QTest::addColumn<int>("calls");  // how many of them fail
        QTest::newRow("its journal cannot be removed") << int(SystemCallFault::Unlink) << -1;
        QTest::newRow("a read of its journal fails once") << int(SystemCallFault::Read) << 1;
    }
    void aRollbackThatFailsAtCloseSaysWhyTheWindowStaysOpen() {
        QFETCH(int, call);
        QFETCH(int, calls);
        DbFixture db;
        const QStringList before = Table(db);
        Window w;
        QVERIFY(w.Ready());
        w.query()->Edit();
        w.query()->FieldByName("City")->SetAsString("Elsewhere");
        w.query()->Post();
        QVERIFY(QFile::exists(db.dbPath + "-journal"));
        {
            SystemCallFault fault{SystemCallFault::Call(call)};
            fault.Arm(calls);
            w.Close();
            QVERIFY(fault.Failed() > 0);
        }
        QTRY_COMPARE(sink.messages.size(), 1);
        const QString& m = sink.messages[0];
        QVERIFY2(m.contains("に元に戻すものはありません。トランザクションの外で変更が保存されない"
                            "ように、データベース DBDEMOS は閉じられました。"),
                 qPrintable(m));
        QVERIFY2(m.endsWith("\nこの失敗で閉じる処理が止まったため、ウィンドウは開いたままです。"
                            "もう一度閉じると、閉じる処理をやり直します。"),
                 qPrintable(m));
        QVERIFY(w.form->Handle()->isVisible());
        QVERIFY(!w.form->Database1->Connected());
        QVERIFY(!w.query()->Active());
        w.Close();
        QVERIFY(!w.form->Handle()->isVisible());
        QCOMPARE(sink.messages.size(), 1);
        QCOMPARE(Table(db), before);
    }

    // ---- bad databases ----------------------------------------------------------------------

    // How: what is done to the fixture before the window opens. Opening: what the message at
    // start-up mentions ("" for none: the rows show). Choice: what the message after choosing a
    // State from the pick list mentions ("" for none: the choice is posted).
    void badDatabases_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("opening");
        QTest::addColumn<QStringList>("choice");
        const QStringList none;
        QTest::newRow("undefined alias")
            << "undefined alias" << QStringList{"DBDEMOS", "aliases.ini"} << none;
        QTest::newRow("missing file") << "missing file" << QStringList{"gone.sqlite"} << none;
        QTest::newRow("a folder") << "a folder" << QStringList{"folder"} << none;
        QTest::newRow("not a database")
            << "not a database" << QStringList{"dbdemos.sqlite", "not a database"} << none;
        QTest::newRow("empty file")
            << "empty file" << QStringList{"no such table: customer"} << none;
        QTest::newRow("no customer table")
            << "no customer table" << QStringList{"no such table: customer"} << none;
        QTest::newRow("no State column")
            << "no State column" << QStringList{"no such column: State"} << none;
        QTest::newRow("damaged record") << "damaged record" << QStringList{"malformed"} << none;
        QTest::newRow("read-only file")
            << "read-only file" << none << QStringList{"customer", "書き込めません", "readonly"};
        QTest::newRow("State a number") << "State 42" << none << none;
        QTest::newRow("State a blob") << "State x'00FF0A'" << none << none;
        QTest::newRow("State null") << "State NULL" << none << none;
        QTest::newRow("State an INTEGER column")
            << "State INTEGER" << none << QStringList{"State", "岩手県"};
    }
    void badDatabases() {
        QFETCH(QString, how);
        QFETCH(QStringList, opening);
        QFETCH(QStringList, choice);
        DbFixture db;
        std::unique_ptr<ReadOnlyFile> readOnly;
        QFile ini(db.iniPath);
        if (how == "undefined alias" || how == "missing file" || how == "a folder") {
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.close();
            QDir(db.dir.path()).mkdir("folder");
            if (how == "undefined alias") db.AddAlias("OTHER", "dbdemos.sqlite");
            if (how == "missing file") db.AddAlias("DBDEMOS", "gone.sqlite");
            if (how == "a folder") db.AddAlias("DBDEMOS", "folder");
        } else if (how == "not a database" || how == "empty file") {
            QFile file(db.dbPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (how == "not a database")
                file.write(QByteArray("CustNo,Company\n3001,x\n").repeated(300));
        } else if (how == "no customer table") {
            QCOMPARE(db.Sql("alter table customer rename to clients"), QStringList());
        } else if (how == "no State column") {
            QCOMPARE(db.Sql("alter table customer drop column State"), QStringList());
        } else if (how == "damaged record") {
            // A long value of record 3005 runs over into pages of its own; the link to the next
            // of them now leads outside the file. The list of records reads well, the record not.
            QCOMPARE(db.Sql("update customer set Addr2 = printf('%.*c', 20000, 'x') "
                            "where CustNo = 3005"),
                     QStringList());
            const QStringList page = db.Sql(
                "select min(pageno) from dbstat "
                "where name = 'customer' and pagetype = 'overflow'");
            QVERIFY2(page.value(0).toInt() > 1, qPrintable(page.join(';')));
            QFile file(db.dbPath);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(qint64(page[0].toInt() - 1) * 4096));
            file.write(QByteArray("\x00\xff\xff\xff", 4));
        } else if (how == "read-only file") {
            readOnly = std::make_unique<ReadOnlyFile>(db.dbPath);
            if (!readOnly->Works()) QSKIP("cannot make a file read-only for this user");
        } else if (how == "State INTEGER") {
            QCOMPARE(db.Sql("alter table customer drop column State; "
                            "alter table customer add column State INTEGER"),
                     QStringList());
        } else if (how.startsWith("State ")) {
            QCOMPARE(db.Sql("update customer set State = " + how.mid(6) + " where CustNo = 3001"),
                     QStringList());
        }
        const QString stored =
            how.startsWith("State ") || how == "read-only file" ? Table(db).join('\n') : QString();

        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.form->Handle()));
        if (opening.isEmpty()) {
            QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('\n')));
            QVERIFY(w.query()->Active());
            QCOMPARE(w.query()->RecordCount(), 60);
            QVERIFY(w.Ready());
            w.click(StateCol, 1);
            const QString old = w.value("State");
            QVERIFY(w.chooseNextState());
            if (choice.isEmpty()) {
                QTRY_COMPARE(w.query()->State(), dsBrowse);
                QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('\n')));
                QVERIFY(w.value("State") != old);
            } else {
                QTRY_COMPARE(sink.messages.size(), 1);
                for (const QString& m : choice)
                    QVERIFY2(sink.messages[0].contains(m, Qt::CaseInsensitive),
                             qPrintable(sink.messages[0] + "\n does not mention " + m));
                sink.messages.clear();
            }
        } else {
            QTRY_COMPARE(sink.messages.size(), 1);
            for (const QString& m : opening)
                QVERIFY2(sink.messages[0].contains(m),
                         qPrintable(sink.messages[0] + "\n does not mention " + m));
            sink.messages.clear();
            // The window shows what start-up managed, and still paints and takes keys.
            w.form->Handle()->repaint();
            w.key(Qt::Key_Down);
            w.key(Qt::Key_F2);
        }
        w.Close();
        QVERIFY(!w.form->Handle()->isVisible());
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('\n')));
        QVERIFY(!w.form->Database1->Connected());
        if (!stored.isEmpty()) QCOMPARE(Table(db).join('\n'), stored);
    }

    // A damaged page in the middle of the table: some records cannot even be listed. Moving
    // over them, to the end and back, gives messages, never the end of the program, and the
    // window closes at the first attempt (the rollback cannot read the rows again).
    void aDamagedTableGivesMessagesWhereverTheUserGoes() {
        DbFixture db;
        // Enough records for many pages, so that the damaged one lies far from either end.
        QCOMPARE(db.Sql("with recursive n(i) as (select 1 union all select i + 1 from n "
                        "where i < 5000) insert into customer (CustNo, Company, City) "
                        "select 10000 + i, 'Company ' || i, 'City' from n"),
                 QStringList());
        const QStringList page = db.Sql(
            "select pageno from dbstat where name = 'customer' and pagetype = 'leaf' "
            "order by pageno limit 1 offset (select count(*) / 2 from dbstat "
            "where name = 'customer' and pagetype = 'leaf')");
        QVERIFY2(page.value(0).toInt() > 1, qPrintable(page.join(';')));
        {
            QFile file(db.dbPath);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(qint64(page[0].toInt() - 1) * 4096));
            file.write(QByteArray("\x0d\xff\xff\xff\xff", 5));  // a leaf with 65535 cells
        }
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.form->Handle()));
        w.form->Handle()->activateWindow();
        for (Qt::Key k :
             {Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home})
            w.key(k, k == Qt::Key_End || k == Qt::Key_Home ? Qt::ControlModifier : Qt::NoModifier);
        for (int i = 0; i < 6; ++i) w.key(Qt::Key_PageDown);
        // The scroll bar dragged to the damaged middle and beyond; painting there.
        auto* bar = static_cast<QAbstractScrollArea*>(w.grid()->Handle())->verticalScrollBar();
        for (int step = 1; step <= 8; ++step) {
            bar->setSliderPosition(bar->maximum() * step / 10);
            bar->triggerAction(QAbstractSlider::SliderMove);
            w.grid()->Handle()->repaint();
            w.key(Qt::Key_Down);
        }
        w.form->Handle()->repaint();
        QTRY_VERIFY(!sink.messages.isEmpty());
        for (const QString& m : sink.messages) QVERIFY2(m.contains("malformed"), qPrintable(m));
        sink.messages.clear();
        w.Close();
        QVERIFY(!w.form->Handle()->isVisible());
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('\n')));
    }

    // ---- a disk that fails --------------------------------------------------------------------

    // With a screen reader listening, a disk that is full as a post goes into the file and can
    // no longer be read: the post's message box runs the grid's accessibility, which meets the
    // refresh the failure left, failing too. Each fault is shown as a message once, between
    // events, and the window goes on.
    void aFullDiskUnderAScreenReaderGivesMessagesAndTheWindowGoesOn() {
        DbFixture db;
        const QStringList before = Table(db);
        int announced = 0;
        detail::SetAccessibilityListener([&](QAccessibleEvent*) { ++announced; });
        const auto unlisten = qScopeGuard([] { detail::SetAccessibilityListener({}); });
        Window w;
        QVERIFY(w.Ready());
        QTRY_VERIFY(announced > 0);
        MessageBoxes boxes;
        {
            SystemCallFault full(SystemCallFault::Write, ENOSPC);
            SystemCallFault failing(SystemCallFault::Read);
            full.Arm();
            failing.Arm();
            w.click(CompanyCol, 1);
            w.key(Qt::Key_F2);
            w.type(QStringLiteral("Full disk"));
            w.key(Qt::Key_Down);  // the post, refused
            QTRY_VERIFY(!boxes.texts.isEmpty());
            QVERIFY(EventsDelivered());
            QVERIFY(full.Failed() > 0);
        }
        QVERIFY(EventsDelivered());
        QVERIFY2(boxes.texts.size() <= 2 && boxes.texts.removeDuplicates() == 0,
                 qPrintable(boxes.texts.join('\n')));
        // Each says why in the engine's words: the disk is full, or could not be read.
        for (const QString& m : boxes.texts)
            QVERIFY2(m.contains("ディスクがいっぱい") || m.contains("入出力エラー"),
                     qPrintable(boxes.texts.join('\n')));
        // The window goes on: it takes keys again and closes as ever (the query that could not
        // be read again is closed, as it is without a screen reader).
        w.form->Handle()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.form->Handle()));
        QTRY_VERIFY(QApplication::focusWidget());
        w.key(Qt::Key_Escape);
        QVERIFY(EventsDelivered());
        w.Close();
        QCOMPARE(Table(db), before);
    }

    // ---- bad text ---------------------------------------------------------------------------

    // Company holds 30 characters (VARCHAR(30)): text past them is cut as it comes in.
    void textIsStoredAndShownVerbatim_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");  // typed into the editor, typed on the cell, pasted
        QTest::newRow("quotes") << QStringLiteral("O'Brien's \"Quoted\" `Back` [x]") << "typed";
        QTest::newRow("semicolons and SQL")
            << QStringLiteral("x'; DROP TABLE customer; --") << "typed";
        QTest::newRow("closing the statement")
            << QStringLiteral("a'); DELETE FROM customer; --") << "typed";
        QTest::newRow("placeholders") << QStringLiteral("? ?1 :a @b $c %s %1 \\") << "typed";
        const QString outside =
            QStringLiteral("𠮷野家 😀 🇯🇵 👩‍👩‍👧 e\u0301");
        QTest::newRow("outside the BMP") << outside << "typed";
        // The first character starts the editor: both halves of its surrogate pair go in.
        QTest::newRow("outside the BMP, on the cell") << outside << "on the cell";
        QTest::newRow("control characters")
            << QStringLiteral("tab\there\nline\r\x01\x1f\x7f") + QChar(0) + QStringLiteral("end")
            << "pasted";
        QString big;
        const QString chunk = QStringLiteral("長い文章 with 𠮷 and 'quotes'; ");
        while (big.size() < 1024 * 1024) big += chunk;
        QTest::newRow("1 MB, cut") << big << "pasted";
    }
    void textIsStoredAndShownVerbatim() {
        QFETCH(QString, text);
        QFETCH(QString, how);
        const QList<uint> characters = text.toUcs4();
        const QString kept =
            characters.size() > 30
                ? QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), 30)
                : text;
        DbFixture db;
        const QStringList before = Table(db);
        Window w;
        QVERIFY(w.Ready());
        w.click(CompanyCol, 1);
        if (how != "on the cell") w.key(Qt::Key_F2);
        if (how == "pasted")
            w.paste(text);
        else
            w.type(text);
        QCOMPARE(w.editorText().size(), kept.size());
        QVERIFY(w.editorText() == kept);
        w.key(Qt::Key_Down);
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('\n').left(500)));
        QCOMPARE(w.query()->State(), dsBrowse);

        // Inside the transaction the table holds the text, byte for byte.
        TQuery check(nullptr);
        check.SetDatabaseName("DBDEMOS");
        check.SQL()->Add("select hex(Company) as h from customer where CustNo = 3001");
        check.Open();
        QVERIFY(check.FieldByName("h")->AsString() ==
                QString::fromLatin1(kept.toUtf8().toHex().toUpper()));
        check.Close();
        // The dataset reads it back, and the editor shows it again.
        w.query()->Refresh();
        w.key(Qt::Key_Up);
        QVERIFY(w.value("Company") == kept);
        w.key(Qt::Key_F2);
        QVERIFY(w.editorText() == kept);
        w.key(Qt::Key_Escape);

        w.Close();
        QVERIFY(sink.messages.isEmpty());
        QCOMPARE(Table(db), before);
    }
};

QTEST_MAIN(TestWindowFaults)
#include "test_window_faults.moc"
