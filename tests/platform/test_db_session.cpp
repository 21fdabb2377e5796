// The main window's database session on the sample: the live customer query, its fields,
// posts inside a transaction, and the rollback that leaves the stored table as it was.
#include "db/detail/Cursor.h"
#include "sqlite_engine.h"
#include "test_db_support.h"

namespace {

// The statements a connection runs, as SQLite traces them.
struct StatementLog {
    QStringList sql;
    explicit StatementLog(sqlite3* Db) {
        sqlite3_trace_v2(
            Db, SQLITE_TRACE_STMT,
            [](unsigned, void* Log, void*, void* X) {
                static_cast<StatementLog*>(Log)->sql << QString::fromUtf8(static_cast<char*>(X));
                return 0;
            },
            this);
    }
};

// A link that remembers the values of the current record each time it hears of a change.
class ChangeLink : public TDataLink {
public:
    QStringList seen;

protected:
    void DataSetChanged() override { seen << DataSet()->FieldByName("State")->AsString(); }
};

}  // namespace

class TestDbSession : public QObject {
    Q_OBJECT
private slots:
    void liveQueryOverTheCustomerTable() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        QVERIFY(q->Active());
        QCOMPARE(q->State(), dsBrowse);
        QVERIFY(q->CanModify());
        QCOMPARE(q->Database(), s.database);
        QVERIFY(s.database->Connected());  // opening the query connected its database
        QCOMPARE(q->RecordCount(), 60);
        QCOMPARE(q->FieldCount(), 4);
        const QStringList names{"CustNo", "Company", "State", "City"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(q->Fields(i)->FieldName(), names[i]);
            QCOMPARE(q->Fields(i)->Index(), i);
            QCOMPARE(q->Fields(i)->Owner(), q);
        }
        QCOMPARE(q->FieldByName("custno")->DataType(), ftInteger);
        QCOMPARE(q->FieldByName("Company")->DataType(), ftString);
        QCOMPARE(q->FieldByName("Company")->Size(), 30);
        QCOMPARE(q->FieldByName("Company")->DisplayWidth(), 30);
        QCOMPARE(q->FieldByName("State")->DisplayWidth(), 20);
        QVERIFY(q->FieldByName("CustNo")->DisplayWidth() > 0);
        QCOMPARE(q->FindField("Nope"), nullptr);
        QString msg;
        DB_ERROR_MESSAGE(q->FieldByName("Nope"), msg);
        QVERIFY(msg.contains("Nope"));
        QCOMPARE(q->FieldByName("CustNo")->AsInteger(), 3001);
        QCOMPARE(q->FieldByName("State")->AsString(), QStringLiteral("富山県"));
    }

    void fieldTypesOfTheWholeTable() {
        DbFixture fx;
        CustomerSession s;
        s.Open("select * from customer order by CustNo");
        TQuery* q = s.query;
        QCOMPARE(q->FieldCount(), 13);
        QVERIFY(q->CanModify());
        TField* tax = q->FieldByName("TaxRate");
        TField* invoice = q->FieldByName("LastInvoiceDate");
        QCOMPARE(tax->DataType(), ftFloat);
        QVERIFY(tax->IsNumeric());
        QCOMPARE(invoice->DataType(), ftDateTime);
        QCOMPARE(tax->AsFloat(), 10.0);
        QCOMPARE(tax->Text(), QStringLiteral("10"));
        QCOMPARE(invoice->AsVariant().toDateTime(), QDateTime(QDate(2023, 4, 11), QTime(10, 20)));
        QCOMPARE(invoice->DisplayText(), QStringLiteral("2023-04-11 10:20:00"));
        q->Edit();
        tax->SetText("8.5");
        invoice->SetText("2024-01-02 03:04:05");
        QVERIFY_THROWS_EXCEPTION(EConvertError, invoice->SetText("next tuesday"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, tax->SetText("ten"));
        q->Post();
        QCOMPARE(fx.Sql("select typeof(TaxRate), TaxRate, LastInvoiceDate from customer where "
                        "CustNo = 3001"),
                 QStringList{"real|8.5|2024-01-02 03:04:05"});

        // Expressions take the type of their values.
        s.query->Close();
        s.query->SQL()->SetText(
            "select CustNo * 2 as Twice, 'No. ' || CustNo as Label from customer");
        s.query->Open();
        QCOMPARE(s.query->Fields(0)->DataType(), ftLargeint);
        QCOMPARE(s.query->Fields(0)->AsInteger(), 6002);
        QCOMPARE(s.query->Fields(1)->DataType(), ftString);
        QCOMPARE(s.query->Fields(1)->AsString(), QStringLiteral("No. 3001"));
        QVERIFY(!s.query->CanModify());
    }

    // SQLite's affinity words decide (INT before CHAR, CLOB, TEXT before BLOB before REAL), the
    // layer's own type names refine; a string's size is its declared number of characters.
    void fieldTypeAndSizeFromTheDeclaredType_data() {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        const QList<std::tuple<const char*, TFieldType, int>> cases{
            {"VARCHAR(30)", ftString, 30},
            {"nchar( 5 )", ftString, 5},
            {"TEXT", ftString, 0},
            {"CLOB", ftString, 0},
            {"STRING", ftString, 0},
            {"GEOMETRY", ftString, 0},
            {"INTEGER", ftInteger, 0},
            {"MEDIUMINT(8)", ftInteger, 0},
            {"BIGINT", ftLargeint, 0},
            {"INT8", ftLargeint, 0},
            {"FLOATING POINT", ftInteger, 0},
            {"REAL", ftFloat, 0},
            {"DOUBLE PRECISION", ftFloat, 0},
            {"NUMERIC(10,2)", ftFloat, 0},
            {"DECIMAL(8, 2)", ftFloat, 0},
            {"BOOLEAN", ftBoolean, 0},
            {"MONEY", ftCurrency, 0},
            {"DATE", ftDate, 0},
            {"TIME", ftTime, 0},
            {"DATETIME", ftDateTime, 0},
            {"TIMESTAMP", ftDateTime, 0},
            {"MEMO", ftMemo, 0},
            {"BLOB", ftBlob, 0},
            {"VARBINARY(16)", ftBlob, 0},
            {"", ftLargeint, 0},  // no declared type: the first value's, an integer here
        };
        for (const auto& [declared, type, size] : cases)
            QTest::newRow(*declared ? declared : "none") << declared << int(type) << size;
    }
    void fieldTypeAndSizeFromTheDeclaredType() {
        QFETCH(QString, declared);
        QFETCH(int, type);
        QFETCH(int, size);
        DbFixture fx;
        QCOMPARE(fx.Sql(QStringLiteral("create table typed (c %1); insert into typed values (7)")
                            .arg(declared)),
                 QStringList());
        CustomerSession s;
        s.Open("select c from typed");
        QCOMPARE(int(s.query->Fields(0)->DataType()), type);
        QCOMPARE(s.query->Fields(0)->Size(), size);
    }

    // A column that must hold a value: NOT NULL, or the key; not an expression over one.
    void requiredColumns() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        const std::unique_ptr<detail::Cursor> cursor = s.database->Connection()->OpenCursor(
            "select CustNo, Company, Addr1, Company || 'x' as Label from customer", false);
        QList<bool> required;
        for (const detail::ColumnInfo& c : cursor->Columns()) required << c.Required;
        QCOMPARE(required, (QList<bool>{true, true, false, false}));
    }

    void changingTheSqlClosesTheQuery() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        s.query->SQL()->Add("where State = '富山県'");
        QVERIFY(!s.query->Active());
        s.query->Open();
        QCOMPARE(s.query->RecordCount(), 4);
    }

    void postsInsideTheTransactionAreRolledBack() {
        DbFixture fx;
        const QStringList before = fx.Sql("select * from customer order by CustNo");
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        s.database->StartTransaction();
        QVERIFY(s.database->InTransaction());

        // Edit, insert and delete, each posted.
        q->SetRecNo(5);
        q->Edit();
        QCOMPARE(q->State(), dsEdit);
        q->FieldByName("State")->SetAsString(QStringLiteral("群馬県"));
        q->Post();
        QCOMPARE(q->State(), dsBrowse);
        QCOMPARE(q->FieldByName("State")->AsString(), QStringLiteral("群馬県"));
        q->Append();
        q->FieldByName("CustNo")->SetAsInteger(9999);
        q->FieldByName("Company")->SetAsString("Rollback Test Ltd");
        q->Post();
        QCOMPARE(q->RecordCount(), 61);
        QCOMPARE(q->FieldByName("CustNo")->AsInteger(), 9999);
        q->First();
        q->Delete();
        QCOMPARE(q->RecordCount(), 60);

        // Another connection does not see them, and the dataset reads its own writes.
        QCOMPARE(fx.Sql("select count(*) from customer where CustNo = 9999"), QStringList{"0"});
        q->SetRecNo(4);
        QCOMPARE(q->FieldByName("State")->AsString(), QStringLiteral("群馬県"));

        s.database->Rollback();
        QVERIFY(!s.database->InTransaction());
        q->Close();
        s.database->Close();
        QVERIFY(!s.database->Connected());
        QCOMPARE(fx.Sql("select * from customer order by CustNo"), before);
    }

    // A rollback reads nothing again: a window that closes on it pays for the rollback alone.
    // A dataset that stays open reads its rows again at its first use, or between events, and
    // then shows what the table holds.
    void rollbackLeavesTheRereadingToTheNextUse_data() {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("readAtOnce");
        QTest::newRow("closed on the rollback") << true << false;
        QTest::newRow("read at once") << false << true;
        QTest::newRow("read between events") << false << false;
    }
    void rollbackLeavesTheRereadingToTheNextUse() {
        QFETCH(bool, closed);
        QFETCH(bool, readAtOnce);
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        ChangeLink link;
        link.SetDataSource(s.source);
        s.database->StartTransaction();
        q->Last();
        const QString stored = q->FieldByName("State")->AsString();
        q->Edit();
        q->FieldByName("State")->SetAsString(QStringLiteral("沖縄県"));
        q->Post();
        q->Edit();
        q->FieldByName("State")->SetAsString(QStringLiteral("北海道"));  // left unposted
        StatementLog log(SqliteOf(s.database->Connection())->Handle());
        s.database->Rollback();
        QCOMPARE(log.sql, QStringList{"ROLLBACK"});
        link.seen.clear();  // the unposted edit was cancelled
        QCOMPARE(q->State(), dsBrowse);
        if (closed) {
            q->Close();
            s.database->Close();
            QCOMPARE(log.sql, QStringList{"ROLLBACK"});
            return;
        }
        if (readAtOnce) {
            QCOMPARE(q->RecNo(), 60);
            QCOMPARE(q->FieldByName("State")->AsString(), stored);
            QVERIFY(log.sql.size() > 1);
        }
        // The links hear of it between events, and read the table as it is.
        QTRY_VERIFY(!link.seen.isEmpty());
        QCOMPARE(link.seen.last(), stored);
        QCOMPARE(q->RecNo(), 60);
        QCOMPARE(q->RecordCount(), 60);
    }

    void closingTheDatabaseClosesItsQueries() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        s.database->SetConnected(false);
        QVERIFY(!s.query->Active());
        QCOMPARE(s.query->FieldCount(), 0);
        s.query->Open();  // connects again
        QVERIFY(s.database->Connected());
        QCOMPARE(s.query->RecordCount(), 60);
    }
};

QTEST_GUILESS_MAIN(TestDbSession)
#include "test_db_session.moc"
