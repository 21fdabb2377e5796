// The run's transaction against what the engine does by itself: a failure that ends it (a full
// database), a transaction gone without a failure, readers beside a transaction that holds large
// changes, an edit of a record changed since it was read, and a write-ahead-log database that
// another program commits to meanwhile.
#include "sqlite_engine.h"
#include "test_db_support.h"

namespace {

QString Company(TQuery* q) { return q->FieldByName("Company")->AsString(); }

void PostCompany(TQuery* q, const QString& Value) {
    q->Edit();
    q->FieldByName("Company")->SetAsString(Value);
    q->Post();
}

const char* const StoredCompanies = "select CustNo, Company from customer order by CustNo";

// What changes record 2 between the moment it is read and its edit.
enum class Change { Outside, OutsideBeforeTheRunReads, OtherDataSet, Trigger, Replace };

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestDbTransaction : public QObject {
    Q_OBJECT
private slots:
    // The engine rolls the whole transaction back when the database is full: the layer begins
    // it again, the dataset shows the table, the message says so, and later posts stay inside.
    void aFullDatabaseEndsTheTransaction() {
        DbFixture fx;
        const QStringList stored = fx.Sql(StoredCompanies);
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        s.database->StartTransaction();
        const QString first = Company(q);
        PostCompany(q, "One");
        QCOMPARE(Company(q), QStringLiteral("One"));

        // The file may not grow: a value that needs pages of its own does not fit.
        detail::SqliteConnection* c = SqliteOf(s.database->Connection());
        c->Exec("PRAGMA max_page_count = " + fx.Sql("PRAGMA page_count").value(0), QString());
        q->Last();
        q->Edit();
        q->FieldByName("Company")->SetAsString(QString(200000, QLatin1Char('x')));
        QString msg;
        DB_ERROR_MESSAGE(q->Post(), msg);
        QVERIFY2(msg.contains("database or disk is full"), qPrintable(msg));
        QVERIFY2(msg.contains("every change made in it was undone"), qPrintable(msg));
        QVERIFY2(msg.contains("A new transaction has begun"), qPrintable(msg));
        QVERIFY(s.database->InTransaction());
        // The dataset was read again: the first record shows what the table holds.
        QCOMPARE(q->State(), dsBrowse);
        q->First();
        QCOMPARE(Company(q), first);

        // Room again: the next post goes into the new transaction, not into the file.
        c->Exec("PRAGMA max_page_count = 1000000", QString());
        q->Next();
        PostCompany(q, "Three");
        QCOMPARE(Company(q), QStringLiteral("Three"));
        QCOMPARE(fx.Sql(StoredCompanies), stored);
        QVERIFY(fx.Sql("BEGIN IMMEDIATE").value(0).contains("locked"));
        s.database->Rollback();
        QCOMPARE(fx.Sql(StoredCompanies), stored);
    }

    // A transaction that is gone without a failure the layer saw: a change is refused rather
    // than stored at once. A database that never began one writes as before.
    void noChangeOutsideTheStartedTransaction() {
        DbFixture fx;
        const QStringList stored = fx.Sql(StoredCompanies);
        {
            CustomerSession s;
            s.Open();
            s.database->StartTransaction();
            QCOMPARE(sqlite3_exec(SqliteOf(s.database->Connection())->Handle(), "ROLLBACK", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            QVERIFY(!s.database->InTransaction());
            s.query->Edit();
            s.query->FieldByName("Company")->SetAsString("Never stored");
            QString msg;
            DB_ERROR_MESSAGE(s.query->Post(), msg);
            QVERIFY2(msg.contains("No transaction is open"), qPrintable(msg));
            QCOMPARE(s.query->State(), dsEdit);  // the values typed are kept
            QCOMPARE(fx.Sql(StoredCompanies), stored);
            s.query->Cancel();
            s.database->StartTransaction();
            PostCompany(s.query, "Inside again");
            QCOMPARE(fx.Sql(StoredCompanies), stored);
        }
        CustomerSession s;
        s.Open();
        PostCompany(s.query, "Autocommit");
        QCOMPARE(fx.Sql("select Company from customer where CustNo = 3001"),
                 QStringList{"Autocommit"});
    }

    // A journal that is no part of the run (left by a program killed while its changes were
    // still in memory: no header, nothing to roll back) makes no rollback a failed one.
    void aJournalLeftFromBeforeIsNoFailedRollback() {
        DbFixture fx;
        QFile journal(fx.dbPath + "-journal");
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(4096, '\0'));
        journal.close();
        CustomerSession s;
        s.Open();
        s.database->StartTransaction();
        s.query->Last();
        s.database->Rollback();  // the run only read
        s.database->StartTransaction();
        PostCompany(s.query, "Posted");
        s.database->Rollback();
        QCOMPARE(fx.Sql("select count(*) from customer where Company = 'Posted'"),
                 QStringList{"0"});
    }

    // Megabytes of changes stay in the run's memory: another connection still reads the table.
    // Past 64 MB they go into the file, which shuts readers out until the rollback; the stored
    // table is as before after it.
    void readersReadBesideLargeChanges() {
        DbFixture fx;
        const QStringList stored = fx.Sql(StoredCompanies);
        // Whether another connection reads the table now, without waiting for a lock.
        auto othersRead = [&] {
            sqlite3* other = nullptr;
            sqlite3_open_v2(QFile::encodeName(fx.dbPath).constData(), &other, SQLITE_OPEN_READONLY,
                            nullptr);
            const int rc =
                sqlite3_exec(other, "select count(*) from customer", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            return rc == SQLITE_OK;
        };
        CustomerSession s;
        s.Open();
        s.database->StartTransaction();
        for (int i = 0; i < 8; ++i) {
            PostCompany(s.query, QString(1 << 20, QLatin1Char('a' + i)));
            s.query->Next();
        }
        QCOMPARE(fx.Sql(StoredCompanies), stored);
        QVERIFY(othersRead());
        // New records of a megabyte each (a megabyte of pages apiece), to 80 MB in all.
        const QString large(1 << 20, QLatin1Char('n'));
        for (int i = 0; i < 72; ++i) {
            s.query->Append();
            s.query->FieldByName("Company")->SetAsString(large);
            s.query->Post();
        }
        QVERIFY(!othersRead());
        s.database->Rollback();
        QVERIFY(othersRead());
        QCOMPARE(fx.Sql(StoredCompanies), stored);
        QCOMPARE(fx.Sql("select count(*) from customer"), QStringList{"60"});
    }

    // An edit starts from what the table holds now: record 2, read after an edit that read
    // the table, is changed (by another program, by another dataset of the same database, by a
    // trigger or a replacing conflict of the run's own post) before it is edited.
    void anEditSeesAChangeSinceTheRecordWasRead_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("expected");  // record 2's City when it is edited
        QTest::newRow("another program, no transaction") << Change::Outside << "Outside";
        QTest::newRow("another program, before the run reads")
            << Change::OutsideBeforeTheRunReads << "Outside";
        QTest::newRow("another dataset of the run") << Change::OtherDataSet << "Other";
        QTest::newRow("a trigger of the run's post") << Change::Trigger << "Trigger";
        QTest::newRow("a conflict that replaces the row") << Change::Replace << "";
    }
    void anEditSeesAChangeSinceTheRecordWasRead() {
        QFETCH(Change, change);
        QFETCH(QString, expected);
        DbFixture fx;
        QString sql = QStringLiteral("select CustNo, Company, State, City from customer.db");
        if (change == Change::Trigger)
            QCOMPARE(fx.Sql("create trigger moved after update of State on customer begin "
                            "update customer set City = 'Trigger' where CustNo = 3002; end"),
                     QStringList());
        if (change == Change::Replace) {
            // City is unique, and a post that repeats one replaces the row that held it.
            QCOMPARE(fx.Sql("create table pair (CustNo integer primary key, "
                            "City text unique on conflict replace, State text); "
                            "insert into pair values (3001, 'A', 'a'), (3002, 'B', 'b')"),
                     QStringList());
            sql = QStringLiteral("select CustNo, City, State from pair");
        }
        CustomerSession s;
        s.Open(sql);
        TQuery* q = s.query;
        if (change != Change::Outside && change != Change::OutsideBeforeTheRunReads)
            s.database->StartTransaction();
        q->Edit();  // record 1: the table is read
        q->Cancel();
        q->SetRecNo(2);
        QVERIFY(!q->FieldByName("City")->AsString().isEmpty());
        q->SetRecNo(1);
        switch (change) {
            case Change::Outside:
                QCOMPARE(fx.Sql("update customer set City = 'Outside' where CustNo = 3002"),
                         QStringList());
                break;
            case Change::OutsideBeforeTheRunReads:
                // The run's transaction has not read yet: another program may commit.
                s.database->StartTransaction();
                QCOMPARE(fx.Sql("update customer set City = 'Outside' where CustNo = 3002"),
                         QStringList());
                break;
            case Change::OtherDataSet: {
                TQuery* other = new TQuery(&s.owner);
                other->SetDatabaseName(s.database->DatabaseName());
                other->SetRequestLive(true);
                other->SQL()->Add(sql);
                other->Open();
                other->SetRecNo(2);
                other->Edit();
                other->FieldByName("City")->SetAsString("Other");
                other->Post();
                break;
            }
            case Change::Trigger:
                q->Edit();
                q->FieldByName("State")->SetAsString("静岡県");
                q->Post();
                break;
            case Change::Replace:
                q->Edit();
                q->FieldByName("City")->SetAsString("B");
                q->Post();
                break;
        }
        q->SetRecNo(2);
        q->Edit();
        QCOMPARE(q->FieldByName("City")->AsString(), expected);
        q->Cancel();
        if (s.database->InTransaction()) s.database->Rollback();
    }

    // Write-ahead log: another program commits after the run has read. The first post then
    // sees that commit and goes through; once the run has written, the other program waits.
    void aWalDatabaseTakesAFreshSnapshotBeforeTheFirstChange() {
        DbFixture fx;
        QCOMPARE(fx.Sql("PRAGMA journal_mode = wal"), QStringList{"wal"});
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        s.database->StartTransaction();
        QCOMPARE(q->FieldByName("City")->AsString(), QStringLiteral("富山市"));
        QCOMPARE(fx.Sql("update customer set City = 'Outside' where CustNo = 3001"), QStringList());
        q->Edit();  // reads the record as the other program left it
        QCOMPARE(q->FieldByName("City")->AsString(), QStringLiteral("Outside"));
        q->FieldByName("Company")->SetAsString("Inside");
        // A commit between the read and the post: the post still goes through.
        QCOMPARE(fx.Sql("update customer set City = 'Between' where CustNo = 3003"), QStringList());
        q->Post();
        QCOMPARE(Company(q), QStringLiteral("Inside"));
        QVERIFY(fx.Sql("update customer set City = 'Later' where CustNo = 3002")
                    .value(0)
                    .contains("locked"));
        s.database->Rollback();
        QCOMPARE(fx.Sql("select City, Company from customer where CustNo in (3001, 3003) "
                        "order by CustNo"),
                 (QStringList{"Outside|立山精機工業", "Between|高岡銅器工房みなみ"}));
    }
};

QTEST_GUILESS_MAIN(TestDbTransaction)
#include "test_db_transaction.moc"
