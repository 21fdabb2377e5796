// What the user reads when the engine refuses: each common failure, brought about for real where
// a test can, gives a Japanese first line that names the cause and the table, field or key value,
// and the engine's own words on the second line.
#include <QTranslator>

#include "db/sqlite/SqliteFaults.h"
#include "sqlite_engine.h"
#include "system_call_faults.h"
#include "test_db_support.h"

namespace {

// Runs Work and gives the message of the EDatabaseError it raises ("<no error>" when none).
template <typename F>
QString MessageOf(F Work) {
    // Only EDatabaseError is turned into text; an exception of another type leaves this function,
    // so it cannot pass for an engine message.
    try {
        Work();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    // Work came to its end. The "open fails once" row expects exactly this text, so it also serves
    // as the mark of success.
    return QStringLiteral("<no error>");
}

// A live query of its own on DBDEMOS.
struct OwnQuery {
    TQuery q{nullptr};
    explicit OwnQuery(const QString& Sql) {
        q.SetDatabaseName("DBDEMOS");
        // The duplicate and check rows append and post through this query, so it must be live
        // before it is opened. The constructor does not open it: the caller does, inside MessageOf
        // where the open itself is to fail.
        q.SetRequestLive(true);
        q.SQL()->Add(Sql);
    }
};

// Everything after the first page of the file is overwritten: the schema reads, the rows do not.
bool Damage(const QString& Path) {
    QFile f(Path);
    // ReadWrite keeps the content; WriteOnly alone would truncate the file before its header could
    // be read.
    if (!f.open(QIODevice::ReadWrite)) return false;
    const QByteArray header = f.read(100);
    // A SQLite header holds the page size at offset 16, high byte first: 0x10 0x00 gives 4096. The
    // quint8 casts keep a byte above 0x7F from being sign-extended.
    const int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
    const qint64 size = f.size();
    // A file of one page has nothing after it to overwrite. A page of 65536 bytes is stored as 1,
    // which also ends here; the caller's QVERIFY then fails the row instead of testing an
    // undamaged file.
    if (pageSize < 512 || size <= pageSize) return false;
    // The first page holds the header and the root of the schema table, so it stays. With
    // 4096-byte pages in a 20480-byte file, the last 16384 bytes are replaced and the length stays
    // the same. 0x5A is no b-tree page type, so the engine rejects such a page as soon as it reads
    // it as one.
    f.seek(pageSize);
    f.write(QByteArray(int(size - pageSize), '\x5a'));
    return true;
}

}  // namespace

// Runs one failure per data row: the row's key picks a branch that brings the failure about, the
// branch leaves its text in a common variable, and the checks at the end compare that text and the
// stored table. The translator is a member because the application keeps only a pointer to it, so
// it has to live through all the rows.
class TestDbEngineMessages : public QObject {
    Q_OBJECT
    QTranslator japanese;

private slots:
    void initTestCase() {
        // Checked once here, so that a missing translation resource shows as such and not as
        // English text in row after row.
        QVERIFY(japanese.load(":/i18n/db_ja.qm"));
        QCoreApplication::installTranslator(&japanese);
    }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&japanese); }

    // A new row needs a key that a branch of the test knows. Some branches match by prefix
    // ("journal", "no journal", "open", "duplicate"), and a key that none of them takes ends in
    // the last branch as SQLITE_MISUSE.
    void engineFailuresInJapanese_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("first");   // the first line; "@" is the temporary folder
        // Compared as a part of the line, so a fragment is enough. An empty text means that the
        // message must have no second line at all.
        QTest::addColumn<QString>("engine");  // in the second line
        // The opening shared by the rows whose post to customer fails; rows on other tables, and
        // those that fail in an open, a read or a rollback, spell out their own.
        const QString post = "テーブル customer にレコードを書き込めません。";
        QTest::newRow("another program holds the database")
            << "busy"
            << post +
                   "データベースは別のプログラムが使用中です。その処理が終わってからやり直してくだ"
                   "さい。"
            << "database is locked";
        QTest::newRow("read-only file")
            << "read-only"
            << post + "データベースファイルは読み取り専用のため、変更を書き込めません。"
            << "readonly database";
        // The query asks for customers.db, but both lines name customers: the file suffix is gone
        // before the engine sees the statement.
        QTest::newRow("missing table") << "no table"
                                       << "クエリを開けません。テーブル customers が存在しません。"
                                       << "no such table: customers";
        QTest::newRow("missing column") << "no column"
                                        << "クエリを開けません。テーブルに列 Nope がありません。"
                                        << "no such column: Nope";
        QTest::newRow("not a database")
            << "not a database"
            << "データベースファイル @/junk.sqlite "
               "を開けません。このファイルはデータベースではありません。"
            << "file is not a database";
        QTest::newRow("damaged file")
            << "damaged"
            << "クエリのレコードを読み込めません。データベースファイルが壊れています。"
            << "malformed";
        // The fixture has one customer 3001, so both an inserted and a changed record can collide
        // with it and must give the same words.
        QTest::newRow("duplicate key, inserted")
            << "duplicate insert" << post + "キーが CustNo = 3001 のレコードはすでにあります。"
            << "UNIQUE constraint failed: customer.CustNo";
        QTest::newRow("duplicate key, changed")
            << "duplicate update" << post + "キーが CustNo = 3001 のレコードはすでにあります。"
            << "UNIQUE constraint failed: customer.CustNo";
        // A key of two columns is told in full, as name and value pairs in the order of the
        // constraint.
        QTest::newRow("duplicate of a unique pair")
            << "duplicate pair"
            << "テーブル pairs にレコードを書き込めません。キーが a = 1, b = x "
               "のレコードはすでにあります。"
            << "UNIQUE constraint failed: pairs.a, pairs.b";
        QTest::newRow("required field left empty")
            << "required" << post + "フィールド Company には値が必要です。"
            << "NOT NULL constraint failed: customer.Company";
        QTest::newRow("check failed")
            << "check"
            << "テーブル rules にレコードを書き込めません。値がテーブルの条件 positive "
               "を満たしていません。"
            << "CHECK constraint failed: positive";
        // A read that the system fails (EIO) is an I/O error, though the engine calls it a
        // malformed file; the next read, which the system does not fail, reads the record.
        QTest::newRow("a read fails")
            << "read fails"
            << "クエリのレコードを読み込めません。ファイル @/dbdemos.sqlite を読み書きできません"
               "でした (入出力エラー)。"
            << "disk I/O error: Input/output error";
        QTest::newRow("value too big")
            << "too big" << post + "値がデータベースエンジンの扱える大きさを超えています。"
            << "string or blob too big";
        QTest::newRow("a trigger refuses")
            << "trigger"
            << post +
                   "テーブルの規則 (トリガーまたは別のテーブルへの参照) "
                   "により変更が拒否されました。"
            << "no changes to City";
        QTest::newRow("SQL text with an error") << "syntax"
                                                << "クエリを開けません。SQL 文に誤りがあります。"
                                                << "incomplete input";
        QTest::newRow("no transaction to end")
            << "other"
            << "データベース DBDEMOS のトランザクションをロールバックできません。"
               "トランザクションが開かれていません。"
            << "no transaction is active";
        // The engine reports a rollback that fails half way as done, and leaves its journal. What
        // the journal holds is what the message tells: nothing to undo while the changes stayed in
        // memory (its header is still zeros), the table's pages once they reached the file.
        // The database is closed after it: no transaction is open, and a post would be stored.
        const QString rollback =
            "データベース DBDEMOS のトランザクションをロールバックできません。";
        const QString closed =
            "トランザクションの外で変更が保存されないように、データベース DBDEMOS "
            "は閉じられました。";
        const QString nothingToUndo =
            "ロールバックは完了しませんでしたが、変更はデータベースファイルに届いていなかったため、"
            "保存されているテーブルはトランザクション前のままです。データベースの横に残った"
            "ジャーナルファイル @/dbdemos.sqlite-journal に元に戻すものはありません。";
        // The engine calls this rollback done, so it has no words to quote and the message is one
        // line.
        QTest::newRow("a rollback cannot remove its journal")
            << "journal stays" << rollback + nothingToUndo + closed << "";
        QTest::newRow("a rollback's read of its journal fails once")
            << "journal read once" << rollback + nothingToUndo + closed << "";
        // Here every read fails, so reading the database after the rollback fails too; that adds a
        // sentence and brings an engine text for the second line.
        QTest::newRow("a rollback cannot read its journal back")
            << "journal unread"
            << rollback + "ロールバックの後、データベースを読み込めませんでした。" + nothingToUndo +
                   closed
            << "database disk image is malformed";
        QTest::newRow("a rollback cannot write the table back")
            << "journal not played"
            << rollback +
                   "ファイル @/dbdemos.sqlite を読み書きできませんでした (入出力エラー)。"
                   "ロールバックは完了しませんでした。保存されているテーブルはトランザクション前の"
                   "ままです。データベースの横に残ったジャーナルファイル @/dbdemos.sqlite-journal "
                   "にテーブルの元の内容があり、次にデータベースを開いたときにエンジンがそれで変更"
                   "を元に戻します。" +
                   closed
            << "disk I/O error: Input/output error";
        // The system fails an open: the engine then opens the file for reading alone (and would
        // call every change a write to a read-only file), or the journal for reading (and says
        // it cannot open it, as if the folder were not writable).
        const QString open = "データベースファイル @/dbdemos.sqlite を開けません。";
        QTest::newRow("the open fails")
            << "open fails"
            << open + "システムはファイル @/dbdemos.sqlite を開けませんでした (入出力エラー)。"
            << "unable to open database file: Input/output error";
        QTest::newRow("the open for writing fails")
            << "open for writing fails"
            << open +
                   "システムはファイル @/dbdemos.sqlite を読み取り用には開けましたが、書き込み用"
                   "には開けませんでした (入出力エラー)。ファイルの権限では書き込めます。"
            << "open: Input/output error";
        // A single failed open is made good by a further attempt, so the user sees no message.
        QTest::newRow("the open for writing fails once") << "open fails once"
                                                         << "<no error>"
                                                         << "";
        QTest::newRow("the journal cannot be created")
            << "no journal"
            << post +
                   "システムはジャーナルファイル @/dbdemos.sqlite-journal を作成できませんでした"
                   " (入出力エラー)。変更は書き込めません。"
            << "unable to open database file: Input/output error";
        // Unlike a single failed open of the database, a single failed creation of the journal
        // still refuses the post, and the user is asked to make the change again.
        QTest::newRow("the journal cannot be created once")
            << "no journal once"
            << post +
                   "ジャーナルファイル @/dbdemos.sqlite-journal を作成できませんでしたが、2 "
                   "回目は作成できました。システムからは原因が分かりません。もう一度変更して"
                   "ください。"
            << "unable to open database file";
        // No test can fill the disk, or make the engine take a value of another kind than its
        // column does: these start from the engine's report.
        QTest::newRow("disk full")
            << "disk full" << post + "ディスクがいっぱいのため、変更を書き込めません。"
            << "database or disk is full";
        QTest::newRow("datatype mismatch")
            << "mismatch" << post + "値が列の受け付ける種類ではありません。"
            << "datatype mismatch";
        QTest::newRow("a failure of no known kind")
            << "unknown" << post + "データベースエンジンが次の理由で操作を拒否しました。"
            << "bad parameter or other API misuse";
    }
    void engineFailuresInJapanese() {
        QFETCH(QString, failure);
        QFETCH(QString, first);
        QFETCH(QString, engine);
        // A new fixture for each row: the triggers, tables and damage made below do not reach the
        // next row.
        DbFixture fx;
        first.replace("@", fx.dir.path());
        QString message;
        if (failure == "busy" || failure == "read-only" || failure == "required" ||
            failure == "duplicate update" || failure == "other" || failure == "too big" ||
            failure == "trigger" || failure.startsWith("journal") ||
            failure.startsWith("no journal")) {
            // Declared before the session and filled before it opens: the open must already find
            // the file read-only, and the guard is destroyed only after the session.
            std::unique_ptr<ReadOnlyFile> readOnly;
            if (failure == "read-only") {
                readOnly = std::make_unique<ReadOnlyFile>(fx.dbPath);
                if (!readOnly->Works()) QSKIP("cannot make a file read-only for this user");
            }
            CustomerSession s;
            s.Open();
            TQuery* q = s.query;
            sqlite3* other = nullptr;
            if (failure == "busy") {
                QCOMPARE(sqlite3_open(QFile::encodeName(fx.dbPath).constData(), &other), SQLITE_OK);
                // IMMEDIATE takes the write lock at once without writing anything, so the session
                // can still read its record and is refused only when it posts.
                QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                         SQLITE_OK);
            }
            // The trigger watches City alone, which is the field that the general case below
            // changes.
            if (failure == "trigger")
                fx.Sql(
                    "create trigger keep_city before update of City on customer begin "
                    "select raise(abort, 'no changes to City'); end");
            // The limit belongs to this one connection and is lowered only after the table is
            // open. The 2000 characters put into City below take three bytes each in UTF-8, 6000
            // in all, well over 1000.
            if (failure == "too big")
                sqlite3_limit(SqliteOf(s.database->Connection())->Handle(), SQLITE_LIMIT_LENGTH,
                              1000);
            // No transaction was started, so the rollback itself is the failure.
            if (failure == "other") {
                message = MessageOf([&] { s.database->Rollback(); });
            } else if (failure.startsWith("journal")) {
                // True for the row whose changes must reach the file, so that the rollback has to
                // write the old pages back.
                const bool played = failure == "journal not played";
                // The call that fails decides the case: removing the journal, writing pages back,
                // or reading the journal. The fault is not armed yet, so the posts below run
                // undisturbed.
                SystemCallFault fault(failure == "journal stays" ? SystemCallFault::Unlink
                                      : played                   ? SystemCallFault::Write
                                                                 : SystemCallFault::Read);
                const bool once = failure == "journal read once";
                s.database->StartTransaction();
                // A small cache: the changes go into the file before the rollback.
                if (played)
                    for (const char* pragma : {"PRAGMA cache_size = 10", "PRAGMA cache_spill = 10"})
                        SqliteOf(s.database->Connection())->Exec(pragma, QString());
                // One record is enough to create a journal. The played case changes 59 records, 58
                // of them to 4000 characters, about 232,000 in all, which a cache of ten 4096-byte
                // pages cannot hold.
                for (int recNo = 2; recNo <= (played ? 60 : 2); ++recNo) {
                    q->SetRecNo(recNo);
                    q->Edit();
                    q->FieldByName("City")->SetAsString(recNo == 2 ? QString("どこか")
                                                                   : QString(4000, 'x'));
                    q->Post();
                }
                // Without a journal on disk the rollback would have nothing to fail on.
                QVERIFY(QFile::exists(fx.dbPath + "-journal"));
                // Writes counted before the fault is armed show that changes left the cache;
                // otherwise this row would test the in-memory case under another name.
                if (played) QVERIFY(fault.Calls() > 0);
                {
                    // 1 fails a single call, -1 goes on failing until Disarm. Arming just before
                    // the rollback keeps the fault out of the edits.
                    fault.Arm(once ? 1 : -1);
                    message = MessageOf([&] { s.database->Rollback(); });
                    // Shows that the system call really failed, so the message cannot come from
                    // some other cause.
                    QVERIFY(fault.Failed() > 0);
                    // The checks below use the same files and must not meet the fault.
                    fault.Disarm();
                }
                // After a failed rollback nothing may stay open: with the transaction gone, a
                // later post would be stored at once.
                QVERIFY(!s.database->InTransaction());
                QVERIFY(!s.database->Connected());
                QVERIFY(!q->Active());
                QVERIFY(QFile::exists(fx.dbPath + "-journal"));
                // The next open rolls the changes back with it (below, the table unchanged).
                QCOMPARE(fx.Sql("select count(*) from customer where length(City) > 100"),
                         QStringList{"0"});
            } else {
                // The second record has a key other than 3001, so setting 3001 collides with
                // another row and not with itself.
                q->SetRecNo(2);
                q->Edit();
                if (failure == "required")
                    q->FieldByName("Company")->Clear();
                else if (failure == "duplicate update")
                    q->FieldByName("CustNo")->SetAsInteger(3001);
                else if (failure == "too big")
                    q->FieldByName("City")->SetAsString(QString(2000, QChar(u'長')));
                else
                    q->FieldByName("City")->SetAsString("どこか");
                // Made after the edit and the start of the transaction, so the fault meets the
                // open of the journal, which the first write of the transaction causes. It is
                // declared out here to last through the post.
                std::unique_ptr<SystemCallFault> noJournal;
                if (failure.startsWith("no journal")) {
                    s.database->StartTransaction();
                    noJournal = std::make_unique<SystemCallFault>(SystemCallFault::Open);
                    noJournal->Arm(failure == "no journal once" ? 1 : -1);
                }
                message = MessageOf([&] { q->Post(); });
                QCOMPARE(q->State(), dsEdit);  // nothing the user typed is lost
                if (noJournal) {
                    QVERIFY(noJournal->Failed() > 0);
                    // The fault must be gone before the second post, which repeats the same edit
                    // without typing it again, since the query is still in dsEdit.
                    noJournal.reset();
                    // The system creates the journal again: the post goes in, in the run.
                    QVERIFY(s.database->InTransaction());
                    q->Post();
                    // Still 0, since the post waits in the open transaction and is not in the
                    // stored table. The rollback then drops it, as the last check of the row
                    // needs.
                    QCOMPARE(fx.Sql("select count(*) from customer where City = 'どこか'"),
                             QStringList{"0"});
                    s.database->Rollback();
                }
            }
            // Closing the second connection also ends its transaction and frees the lock before
            // the table is read again.
            if (other) sqlite3_close(other);
        } else if (failure == "no table" || failure == "no column" || failure == "syntax") {
            OwnQuery o(failure == "no table"    ? "select * from customers.db"
                       : failure == "no column" ? "select Nope from customer"
                                                : "select * from customer where");
            message = MessageOf([&] { o.q.Open(); });
        } else if (failure.startsWith("open")) {
            const bool once = failure == "open fails once";
            SystemCallFault fault(failure == "open for writing fails"
                                      ? SystemCallFault::OpenForWriting
                                      : SystemCallFault::Open);
            // Armed after the fixture has made its files and before the session opens them, so the
            // first open already fails.
            fault.Arm(once ? 1 : -1);
            CustomerSession s;
            message = MessageOf([&] { s.Open(); });
            QVERIFY(fault.Failed() > 0);
            fault.Disarm();
            // One failed open leaves a working session; lasting failure leaves neither the query
            // nor the database open.
            QCOMPARE(s.query->Active(), once);
            QCOMPARE(s.database->Connected(), once);
            if (once) {  // opened for writing after all: a post goes in, in the run
                s.database->StartTransaction();
                s.query->SetRecNo(2);
                s.query->Edit();
                s.query->FieldByName("City")->SetAsString("どこか");
                // A successful post is the proof that the retry opened the file for writing and
                // did not settle for reading.
                QCOMPARE(MessageOf([&] { s.query->Post(); }), QString("<no error>"));
                s.database->Rollback();
            }
        } else if (failure == "read fails") {
            CustomerSession s;
            s.Open();
            // Created after the open, so the single failure falls on fetching a record and not on
            // the schema.
            SystemCallFault fault(SystemCallFault::Read);
            fault.Arm(1);
            // Both moving and reading the field are covered, so the row does not depend on which
            // of them fetches the record.
            message = MessageOf([&] {
                s.query->Last();
                s.query->FieldByName("Company")->AsString();
            });
            QCOMPARE(fault.Failed(), 1);
            // The failure must not stick: the same move now reaches the last record, CustNo 3060.
            s.query->Last();
            QCOMPARE(s.query->FieldByName("CustNo")->AsInteger(), 3060);
        } else if (failure == "not a database") {
            fx.AddAlias("JUNK", "junk.sqlite");
            QFile junk(fx.dir.filePath("junk.sqlite"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            // 200 lines of 37 bytes make 7400 bytes without the SQLite signature. An empty file
            // would not do, as the engine takes it for a new database.
            junk.write(QByteArray("This is a text file, not a database.\n").repeated(200));
            junk.close();
            TQuery q(nullptr);
            q.SetDatabaseName("JUNK");
            q.SQL()->Add("select * from customer");
            message = MessageOf([&] { q.Open(); });
        } else if (failure == "damaged") {
            // The file is damaged before the query first opens it, so no good page can be left in
            // that query's cache.
            QVERIFY(Damage(fx.dbPath));
            OwnQuery o("select CustNo, Company from customer");
            message = MessageOf([&] {
                o.q.Open();
                o.q.Last();
                o.q.FieldByName("Company")->AsString();
            });
        } else if (failure.startsWith("duplicate") || failure == "check") {
            const bool pair = failure == "duplicate pair";
            // These tables are made only for their rows, and before the query on them opens. The
            // constraint gets a name, positive, because the message quotes it.
            if (pair)
                fx.Sql(
                    "create table pairs (a integer, b text, unique (a, b));"
                    "insert into pairs values (1, 'x')");
            else if (failure == "check")
                fx.Sql("create table rules (n integer, constraint positive check (n > 0))");
            OwnQuery o(pair                 ? "select a, b from pairs"
                       : failure == "check" ? "select n from rules"
                                            : "select CustNo, Company from customer");
            o.q.Open();
            o.q.Append();
            if (pair) {
                o.q.FieldByName("a")->SetAsInteger(1);
                o.q.FieldByName("b")->SetAsString("x");
            } else if (failure == "check") {
                // -1 breaks n > 0, the condition of the table.
                o.q.FieldByName("n")->SetAsInteger(-1);
            } else {
                o.q.FieldByName("CustNo")->SetAsInteger(3001);
                // Company may not be empty, so it is filled: otherwise the NOT NULL failure could
                // come in place of the duplicate key. The value is also what the last check
                // searches for.
                o.q.FieldByName("Company")->SetAsString("重複");
            }
            message = MessageOf([&] { o.q.Post(); });
            // The refused record is still being inserted, so what was typed can be corrected and
            // posted again.
            QCOMPARE(o.q.State(), dsInsert);
        } else {
            const int code = failure == "disk full"  ? SQLITE_FULL
                             : failure == "mismatch" ? SQLITE_MISMATCH
                                                     : SQLITE_MISUSE;
            // sqlite3_errstr gives the general text of a code without a connection; SQLITE_FULL
            // gives "database or disk is full".
            const QString text = QString::fromUtf8(sqlite3_errstr(code));
            // The context goes through the same translator, so the line starts with the words a
            // refused post to customer has.
            const QString context =
                QCoreApplication::translate("platform", "Cannot post the record to table %1.")
                    .arg("customer");
            // The context opens the first line, the cause found by SqliteFault completes it, and
            // the engine's text fills the second.
            message = detail::EEngineFault(context, detail::SqliteFault(code, text), text, code)
                          .Message();
        }
        const QStringList lines = message.split('\n');
        // The exact count also catches a stray line break inside either part, and makes the index
        // used for the second line valid.
        QCOMPARE(lines.size(), engine.isEmpty() ? 1 : 2);
        QCOMPARE(lines[0], first);
        if (!engine.isEmpty()) QVERIFY2(lines[1].contains(engine), qPrintable(message));
        // The refusal changed nothing in the file.
        if (failure != "damaged")
            QCOMPARE(fx.Sql("select count(*), min(CustNo) from customer where City = 'どこか' "
                            "or CustNo = 3001 or Company = '重複'"),
                     QStringList{"1|3001"});
    }
};

QTEST_GUILESS_MAIN(TestDbEngineMessages)
#include "test_db_engine_messages.moc"
