// Text goes into the table and comes back exactly as it was given: values are bound, never
// written into the SQL, and stored as full Unicode.
#include "test_db_support.h"

// Writes difficult text through a dataset in two ways, by editing an existing row and by appending
// one. It then checks the text from the same dataset, from a second connection and from a newly
// opened query. A data function supplies the strings, and the test body runs once per string on
// its own DbFixture. The second test covers the border between null and empty text, which depends
// on whether the dataset or plain SQL wrote the value.
class TestDbText : public QObject {
    Q_OBJECT
private slots:
    void storedAndReadBackVerbatim_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QStringLiteral("O'Brien's \"Quoted\" `Back` [Bracket]");
        QTest::newRow("sql words") << QStringLiteral("x'; DROP TABLE customer; --");
        QTest::newRow("closing a statement")
            << QStringLiteral("Robert'); DELETE FROM customer WHERE ('1'='1");
        QTest::newRow("placeholders") << QStringLiteral("? ?1 :name @p $v %s %1");
        QTest::newRow("local table name") << QStringLiteral("from customer.db");
        QTest::newRow("outside the BMP") << QStringLiteral("𠮷野家 😀 𝄞 🇯🇵 e\u0301");
        // The nul stands in the middle, so a step that treats the text as zero-terminated would
        // lose "after nul".
        QTest::newRow("control characters")
            << QStringLiteral("tab\there\nnew line\r\n") + QChar(0) + QStringLiteral("after nul");
        QString big;
        const QString chunk = QStringLiteral("長い文章 with 𝄞 and 'quotes'; ");
        while (big.size() < 1024 * 1024) big += chunk;
        QTest::newRow("1 MB") << big;
    }
    void storedAndReadBackVerbatim() {
        QFETCH(QString, text);
        DbFixture fx;
        {
            CustomerSession s;
            s.Open("select CustNo, Company, State, City from customer.db");
            TQuery* q = s.query;
            // Record 7 is the row with CustNo 3007, which the SQL checks below look up by key.
            q->SetRecNo(7);
            q->Edit();
            q->FieldByName("Company")->SetAsString(text);
            q->Post();
            QCOMPARE(q->FieldByName("Company")->AsString(), text);
            q->Append();
            q->FieldByName("CustNo")->SetAsInteger(9100);
            q->FieldByName("Company")->SetAsString("Inserted");
            q->FieldByName("City")->SetText(text);
            q->Post();
        }
        // Another connection reads the same bytes, and the rest of the table is there.
        const QString hex = QString::fromLatin1(text.toUtf8().toHex().toUpper());
        QCOMPARE(fx.Sql("select hex(Company) from customer where CustNo = 3007"), QStringList{hex});
        // typeof guards against the value being stored as a blob, whose hex digits would be the
        // same as those of text.
        QCOMPARE(fx.Sql("select hex(City), typeof(City) from customer where CustNo = 9100"),
                 QStringList{hex + "|text"});
        // The 60 stored rows plus the appended one; a DROP or DELETE taken from the text would
        // change this count.
        QCOMPARE(fx.Sql("select count(*) from customer"), QStringList{"61"});

        // A new query reads it back.
        CustomerSession s;
        s.Open("select * from customer where CustNo in (3007, 9100) order by CustNo");
        QCOMPARE(s.query->RecordCount(), 2);
        QCOMPARE(s.query->FieldByName("Company")->AsString(), text);
        QVERIFY(!s.query->FieldByName("Company")->IsNull());
        s.query->Next();
        QCOMPARE(s.query->FieldByName("City")->AsString(), text);
    }

    // Text emptied by editing is null; empty text stored by another program reads as text.
    void nullIsNotEmptyText() {
        DbFixture fx;
        // Written by plain SQL, because an empty string set through a field becomes null, as the
        // State checks show.
        QCOMPARE(fx.Sql("update customer set City = '' where CustNo = 3003"), QStringList());
        CustomerSession s;
        s.Open();
        TField* state = s.query->FieldByName("State");
        s.query->Edit();
        state->SetAsString("");
        QVERIFY(state->IsNull());
        s.query->Post();
        QVERIFY(state->IsNull());
        s.query->Next();
        // The second record reaches null through Clear() instead of an empty string; both must be
        // stored as NULL.
        s.query->Edit();
        state->Clear();
        s.query->Post();
        QVERIFY(state->IsNull());
        QCOMPARE(state->AsString(), QString());
        QCOMPARE(fx.Sql("select quote(State) from customer where CustNo in (3001, 3002)"),
                 (QStringList{"NULL", "NULL"}));
        s.query->Next();
        QVERIFY(!s.query->FieldByName("City")->IsNull());
        QCOMPARE(s.query->FieldByName("City")->AsString(), QString(""));
    }
};

QTEST_GUILESS_MAIN(TestDbText)
#include "test_db_text.moc"
