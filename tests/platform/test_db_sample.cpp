// The DBDEMOS sample database that the build makes: the customer table the program shows.
#include "test_db_support.h"

// Checks what other tests and the program rely on in the sample: the columns and key of customer,
// enough rows, and State values of several kinds, null and empty among them. The first two tests
// read the file directly; the last walks it through the query and compares its tallies with SQL
// counts.
class TestDbSample : public QObject {
    Q_OBJECT
private slots:
    void customerTable() {
        DbFixture fx;
        // The number after the colon is the column's place in the primary key, 0 for none, so
        // CustNo alone is the key.
        QCOMPARE(fx.Sql("select name || ':' || pk from pragma_table_info('customer') order by cid"),
                 (QStringList{"CustNo:1", "Company:0", "Addr1:0", "Addr2:0", "City:0", "State:0",
                              "Zip:0", "Country:0", "Phone:0", "FAX:0", "TaxRate:0", "Contact:0",
                              "LastInvoiceDate:0"}));
        QCOMPARE(fx.Sql("select type from pragma_table_info('customer') where name = 'CustNo'"),
                 QStringList{"INTEGER"});
        const int count = fx.Sql("select count(*) from customer").value(0).toInt();
        QVERIFY2(count >= 55, qPrintable(QString::number(count)));
        // count(distinct) skips nulls, so a null Company makes the first comparison 0, just as a
        // repeated one does; the second rules out empty names.
        QCOMPARE(fx.Sql("select count(distinct Company) = count(*), min(length(Company)) > 0 "
                        "from customer"),
                 QStringList{"1|1"});
    }

    void stateValues() {
        DbFixture fx;
        // A statement that returns nothing gives 0 here, which fails the minimums below.
        auto countOf = [&](const QString& where) {
            return fx.Sql("select count(*) from customer where " + where).value(0).toInt();
        };
        const QString pickList =
            "State in ('富山県','岩手県','山形県','長野県','山梨県','埼玉県','群馬県','新潟県')";
        QVERIFY(fx.Sql("select count(distinct State) from customer where " + pickList)
                    .value(0)
                    .toInt() >= 5);
        QVERIFY(countOf("State in ('北海道', '東京都', '大阪府')") >= 3);
        QVERIFY(countOf("State in ('CA', 'HI', 'Ontario')") >= 3);
        // SQL's = '' does not match null, so the two kinds are counted apart.
        QVERIFY(countOf("State = ''") >= 2);
        QVERIFY(countOf("State is null") >= 2);
    }

    void readThroughTheLayer() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        int nulls = 0, empties = 0;
        for (s.query->First(); !s.query->Eof(); s.query->Next()) {
            TField* state = s.query->FieldByName("State");
            // Null has to be tested first: its AsString is empty too, and would otherwise be
            // counted among the empty strings.
            if (state->IsNull()) {
                ++nulls;
                QCOMPARE(state->AsString(), QString());
            } else if (state->AsString().isEmpty()) {
                ++empties;
            }
        }
        QCOMPARE(nulls,
                 fx.Sql("select count(*) from customer where State is null").value(0).toInt());
        QCOMPARE(empties,
                 fx.Sql("select count(*) from customer where State = ''").value(0).toInt());
    }
};

QTEST_GUILESS_MAIN(TestDbSample)
#include "test_db_sample.moc"
