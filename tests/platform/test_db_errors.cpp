// The layer's errors: each is an EDatabaseError whose message says what went wrong and names
// it; a refused post leaves the record in edit or insert mode with everything the user typed.
#include <QProcess>
#include <QTranslator>

#include "db/detail/Aliases.h"
#include "test_db_support.h"

namespace {

// A query on its own (no TDatabase of that name: the session opens the alias itself).
QString OpenError(const QString& DatabaseName, const QString& Sql) {
    // The query is a local, so it is gone again by the time the caller looks at the session. An
    // EDatabaseError comes back as its text, and any other exception type passes through to the
    // test.
    TQuery q(nullptr);
    q.SetDatabaseName(DatabaseName);
    q.SQL()->Add(Sql);
    try {
        q.Open();
    } catch (const EDatabaseError& e) {
        // A failed Open must leave the query inactive. If it did not, this marker comes back
        // instead of the message, and since it holds none of the expected texts the caller's check
        // fails and prints it.
        if (q.Active()) return QStringLiteral("<open after error>");
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data fills a table, and
// the slot of the same name without the ending then runs once per row, fetching the columns by
// name with QFETCH.
class TestDbErrors : public QObject {
    Q_OBJECT
private slots:
    // A row passes only if the message contains all of its mentions, so a row can ask for both the
    // name at fault and the reason.
    void openingFailsWithAClearMessage_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("mentions");  // "@" stands for the temporary folder
        const QString select = "select * from customer.db";
        QTest::newRow("undefined alias")
            << "NOSUCHALIAS" << select << QStringList{"NOSUCHALIAS", "not defined"};
        QTest::newRow("missing file")
            << "GONE" << select << QStringList{"@/missing/none.sqlite", "does not exist"};
        QTest::newRow("not a database")
            << "JUNK" << select << QStringList{"@/junk.sqlite", "file is not a database"};
        QTest::newRow("missing table")
            << "DBDEMOS"
            << "select * from customers.db"
            << QStringList{"customers", "does not exist", "no such table"};
        QTest::newRow("missing column")
            << "DBDEMOS"
            << "select Nope from customer" << QStringList{"no such column: Nope"};
        // The second statement would drop the table, so the count of 60 customers checked after
        // the open also shows that it did not run.
        QTest::newRow("two statements") << "DBDEMOS"
                                        << "select * from customer; drop table customer"
                                        << QStringList{"more than one statement"};
        QTest::newRow("no result")
            << "DBDEMOS"
            << "delete from customer" << QStringList{"does not return a result set"};
        // The text is not empty: it holds a semicolon and an SQL comment, but no statement to run.
        QTest::newRow("no text") << "DBDEMOS"
                                 << " ;-- nothing" << QStringList{"no SQL text"};
    }
    void openingFailsWithAClearMessage() {
        QFETCH(QString, alias);
        QFETCH(QString, sql);
        QFETCH(QStringList, mentions);
        DbFixture fx;
        // Both aliases are added for each row, whichever one the row uses. The file behind GONE is
        // deliberately not created, so that the open can be checked for not creating it either.
        fx.AddAlias("GONE", "missing/none.sqlite");
        fx.AddAlias("JUNK", "junk.sqlite");
        QFile junk(fx.dir.filePath("junk.sqlite"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 37 bytes repeated 200 times give 7400 bytes, well beyond the 100-byte header of an
        // SQLite file, so the content is refused and not a file that is too short.
        junk.write(QByteArray("This is a text file, not a database.\n").repeated(200));
        junk.close();

        const QString message = OpenError(alias, sql);
        for (QString m : mentions) {
            // The loop variable is a copy, so putting the real folder in place of "@" leaves the
            // fetched list as it was.
            m.replace("@", fx.dir.path());
            QVERIFY2(message.contains(m), qPrintable(message + "\n does not mention " + m));
        }
        // Nothing was created or changed on the way.
        QVERIFY(!QFile::exists(fx.dir.filePath("missing/none.sqlite")));
        QCOMPARE(fx.Sql("select count(*) from customer"), QStringList{"60"});
        QCOMPARE(Session()->DatabaseCount(), 0);  // no temporary database left behind
    }

    void messagesInJapanese() {
        DbFixture fx;
        QTranslator japanese;
        QVERIFY(japanese.load(":/i18n/db_ja.qm"));
        QCoreApplication::installTranslator(&japanese);
        // The message is translated when the error is made, so it stays Japanese after the
        // translator is removed and can be compared afterwards.
        const QString message = OpenError("NOSUCH", "select 1");
        QCoreApplication::removeTranslator(&japanese);
        QCOMPARE(message, QString::fromUtf8(
                              "エイリアス NOSUCH はエイリアスファイル %1 に定義されていません。")
                              .arg(fx.iniPath));
    }

    void aliasFiles() {
        QTemporaryDir config;
        // Kept so that the end of the test can put it back. An unset variable and an empty one
        // both read as empty here, and both end up unset.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // This variable takes precedence over the user's alias file, so it has to be out of the
        // way for the first two parts of the test.
        qunsetenv("DATABASE_ALIASES");
        // With no alias file, DBDEMOS is the sample that the build made.
        QCOMPARE(detail::ResolveAlias("dbdemos"), QStringLiteral(DBDEMOS_SAMPLE));
        QString msg;
        DB_ERROR_MESSAGE(detail::ResolveAlias("OTHER"), msg);
        QVERIFY(msg.contains("OTHER"));

        // The user's alias file, with a path relative to its folder.
        QVERIFY(QDir(config.path()).mkpath("custlist"));
        QFile ini(config.filePath("custlist/aliases.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Other]\nPath=data/other.sqlite\n");
        ini.close();
        // The section is written "Other" and asked for as "OTHER", so case does not matter. The
        // path data/other.sqlite is joined to the folder of the ini file, custlist, and resolving
        // works although no such database was created.
        QCOMPARE(detail::ResolveAlias("OTHER"), config.filePath("custlist/data/other.sqlite"));
        DB_ERROR_MESSAGE(detail::ResolveAlias("DBDEMOS"), msg);  // that file is the whole truth
        QVERIFY(msg.contains("DBDEMOS"));
        QVERIFY(msg.contains(ini.fileName()));

        // DATABASE_ALIASES comes first; a file it names must exist.
        qputenv("DATABASE_ALIASES", QFile::encodeName(config.filePath("nowhere.ini")));
        // OTHER is still defined in the user's alias file, so an error here shows that a missing
        // file named by the variable is not passed over in favour of that one.
        DB_ERROR_MESSAGE(detail::ResolveAlias("OTHER"), msg);
        QVERIFY(msg.contains(config.filePath("nowhere.ini")));
        qunsetenv("DATABASE_ALIASES");
        if (oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void databaseRules() {
        DbFixture fx;
        CustomerSession s;
        TDatabase* db = s.database;
        QString msg;
        DB_ERROR_MESSAGE(db->Rollback(), msg);  // never connected
        QVERIFY(msg.contains("closed database"));
        DB_ERROR_MESSAGE(db->StartTransaction(), msg);
        QVERIFY(msg.contains("closed database"));
        QCOMPARE(db->SessionName(), QStringLiteral("Default"));
        // The TDatabase object exists already, but the session finds it under this name only once
        // it is open. The lower-case name matches DBDEMOS.
        QCOMPARE(Session()->FindDatabase("dbdemos"), nullptr);
        s.Open();
        QCOMPARE(Session()->FindDatabase("dbdemos"), db);

        // The name is fixed while connected, and unique in its session.
        DB_ERROR_MESSAGE(db->SetDatabaseName("OTHER"), msg);
        QVERIFY(msg.contains("DBDEMOS"));
        QCOMPARE(db->DatabaseName(), QStringLiteral("DBDEMOS"));
        TDatabase second(nullptr);
        // The name differs from the open database's only in case, which is enough to count as a
        // duplicate.
        DB_ERROR_MESSAGE(second.SetDatabaseName("DBDemos"), msg);
        QVERIFY(msg.contains("already exists"));

        // A local database takes dirty-read transactions only.
        db->SetTransIsolation(tiReadCommitted);
        // Setting the isolation level is accepted without complaint; the refusal comes when a
        // transaction is started, and leaves none active.
        DB_ERROR_MESSAGE(db->StartTransaction(), msg);
        QVERIFY(msg.contains("dirty read"));
        QVERIFY(msg.contains("tiReadCommitted"));
        QVERIFY(!db->InTransaction());
        db->SetTransIsolation(tiDirtyRead);
        db->StartTransaction();
        DB_ERROR_MESSAGE(db->StartTransaction(), msg);
        QVERIFY(msg.contains("already active"));
        // The refused second start did not end the first transaction, so there is still one to
        // commit. Without this commit the rollback below would succeed and give no message.
        db->Commit();
        // Rolling back with no transaction is the engine's refusal.
        DB_ERROR_MESSAGE(db->Rollback(), msg);
        QVERIFY(msg.contains("no transaction is active"));

        db->Close();
        db->SetDatabaseName("Renamed");
        QCOMPARE(db->DatabaseName(), QStringLiteral("Renamed"));
    }

    // The first row could be edited but does not ask for it. The others ask, but their rows or
    // columns do not map one to one to records of a single table, so the request yields a
    // read-only result instead of an error.
    void readOnlyResults_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("requestLive");
        QTest::newRow("not requested") << "select CustNo, State from customer" << false;
        QTest::newRow("expression") << "select CustNo, upper(State) from customer" << true;
        QTest::newRow("grouped") << "select State, count(*) from customer group by State" << true;
        QTest::newRow("joined")
            << "select a.CustNo from customer a join customer b on a.CustNo = b.CustNo" << true;
        QTest::newRow("distinct") << "select distinct State from customer" << true;
    }
    void readOnlyResults() {
        QFETCH(QString, sql);
        QFETCH(bool, requestLive);
        DbFixture fx;
        TQuery q(nullptr);
        q.SetDatabaseName("DBDEMOS");
        q.SetRequestLive(requestLive);
        q.SQL()->Add(sql);
        q.Open();
        QVERIFY(q.RecordCount() > 0);
        QVERIFY(!q.CanModify());
        QString msg;
        DB_ERROR_MESSAGE(q.Edit(), msg);
        QCOMPARE(msg, QStringLiteral("Cannot modify a read-only dataset."));
        DB_ERROR_MESSAGE(q.Append(), msg);
        DB_ERROR_MESSAGE(q.Delete(), msg);
        // The three refusals leave the dataset browsing, not half way into edit or insert mode.
        QCOMPARE(q.State(), dsBrowse);
        // Read by position, the whole result is still reachable.
        q.Last();
        // RecNo counts from 1, so on the last record it equals RecordCount.
        QCOMPARE(q.RecNo(), q.RecordCount());
        QVERIFY(!q.Fields(0)->AsString().isEmpty());
    }

    void fieldRules() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TField* custNo = s.query->FieldByName("CustNo");
        QString msg;
        DB_ERROR_MESSAGE(custNo->SetAsInteger(1), msg);  // browsing
        QVERIFY(msg.contains("not in edit or insert mode"));
        DB_ERROR_MESSAGE(s.query->Post(), msg);
        s.query->Edit();
        // Bad text is refused at the assignment, with a conversion error, and does not wait for
        // Post.
        QVERIFY_THROWS_EXCEPTION(EConvertError, custNo->SetAsString("12a"));
        QCOMPARE(custNo->AsInteger(), 3001);  // the bad text changed nothing
        // Spaces around the number are ignored, so " 4242 " gives 4242.
        custNo->SetText(" 4242 ");
        QCOMPARE(custNo->AsInteger(), 4242);
        // Empty text makes the field null, not zero.
        custNo->SetText("");
        QVERIFY(custNo->IsNull());
        s.query->Cancel();
        QCOMPARE(custNo->AsInteger(), 3001);
    }

    void refusedPostKeepsTheRecord() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        // The posts below happen inside this transaction, so the rollback at the end can take them
        // all back.
        s.database->StartTransaction();
        QString msg;

        // A constraint of the table: Company must not be empty.
        q->SetRecNo(2);
        q->Edit();
        q->FieldByName("State")->SetAsString("山梨県");
        q->FieldByName("Company")->Clear();
        // Clearing the field was accepted; the constraint is checked only when the record is
        // posted.
        DB_ERROR_MESSAGE(q->Post(), msg);
        QVERIFY2(msg.contains("customer") && msg.contains("NOT NULL constraint failed"),
                 qPrintable(msg));
        QCOMPARE(q->State(), dsEdit);
        QCOMPARE(q->FieldByName("State")->AsString(), QStringLiteral("山梨県"));
        QVERIFY(q->FieldByName("Company")->IsNull());
        QVERIFY(q->Modified());
        QCOMPARE(q->RecNo(), 2);
        // Moving away tries to post too, and stays when it cannot.
        DB_ERROR_MESSAGE(q->Next(), msg);
        QCOMPARE(q->RecNo(), 2);
        QCOMPARE(q->State(), dsEdit);
        // Only the field at fault is corrected. The State typed before the refusal is still in the
        // record and goes in with this post.
        q->FieldByName("Company")->SetAsString("Fixed Company");
        q->Post();
        QCOMPARE(fx.Sql("select count(*) from customer where State = '山梨県'"), QStringList{"3"});

        // A duplicate key on insert.
        q->Append();
        // 3001 is already the key of the first customer.
        q->FieldByName("CustNo")->SetAsInteger(3001);
        q->FieldByName("Company")->SetAsString("Duplicate");
        q->FieldByName("City")->SetAsString("どこか");
        DB_ERROR_MESSAGE(q->Post(), msg);
        QVERIFY2(msg.contains("UNIQUE constraint failed"), qPrintable(msg));
        QCOMPARE(q->State(), dsInsert);
        QCOMPARE(q->FieldByName("City")->AsString(), QStringLiteral("どこか"));
        // The record being inserted is not counted until it is posted: 60 now, 61 after the key is
        // changed to 9001 and the post succeeds.
        QCOMPARE(q->RecordCount(), 60);
        q->FieldByName("CustNo")->SetAsInteger(9001);
        q->Post();
        QCOMPARE(q->RecordCount(), 61);
        s.database->Rollback();
        QCOMPARE(q->RecordCount(), 60);  // the dataset reads the rolled-back table again
    }

    void lockedDatabaseFailsWithinSeconds() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        // Another process holds the write lock.
        sqlite3* other = nullptr;
        // A second connection in this same process stands in for the other program; SQLite keeps
        // locks per connection, so the two block each other.
        QCOMPARE(sqlite3_open(QFile::encodeName(fx.dbPath).constData(), &other), SQLITE_OK);
        // IMMEDIATE takes the write lock at once, without needing a write. Reading remains
        // possible, so the Edit below works and the conflict shows only at Post.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        q->Edit();
        q->FieldByName("State")->SetAsString("埼玉県");
        QString msg;
        DB_ERROR_MESSAGE(q->Post(), msg);
        QVERIFY2(msg.contains("database is locked"), qPrintable(msg));
        QCOMPARE(q->State(), dsEdit);
        QCOMPARE(q->FieldByName("State")->AsString(), QStringLiteral("埼玉県"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // With the lock released, the same record is posted again without retyping anything.
        q->Post();
        QCOMPARE(fx.Sql("select State from customer where CustNo = 3001"), QStringList{"埼玉県"});
    }

    void readOnlyFileRefusesPosts() {
        DbFixture fx;
        // Made before the session opens, so the connection meets a file it cannot write. Being
        // declared earlier, it is also destroyed after the session.
        ReadOnlyFile readOnly(fx.dbPath);
        if (!readOnly.Works()) QSKIP("cannot make a file read-only for this user");
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        QCOMPARE(q->RecordCount(), 60);
        // Edit is accepted on the read-only file, and the refusal comes at Post.
        q->Edit();
        q->FieldByName("City")->SetAsString("読み取り専用");
        QString msg;
        DB_ERROR_MESSAGE(q->Post(), msg);
        QVERIFY2(msg.contains("readonly database"), qPrintable(msg));
        QCOMPARE(q->State(), dsEdit);
        QCOMPARE(q->FieldByName("City")->AsString(), QStringLiteral("読み取り専用"));
    }
};

// The test needs no window system, so the main function made here uses QCoreApplication. The class
// with Q_OBJECT is declared in a .cpp file, which is why the generated .moc file is included after
// it.
QTEST_GUILESS_MAIN(TestDbErrors)
#include "test_db_errors.moc"
