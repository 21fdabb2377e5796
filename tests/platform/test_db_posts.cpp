// Posts by row identity: each post writes the columns changed to the row it was read from,
// follows the row when its key changes, and says so when the row has gone. The posts here are
// outside a transaction, so that the file, read from outside, shows them.
#include <malloc.h>

#include "test_db_support.h"

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's runtime has it (sanitizer/allocator_interface.h, which gcc does not install).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
// The bytes the process's allocations hold now (freed ones not counted, as a sanitizer's
// quarantine keeps them).
qint64 LiveHeapBytes() {
#ifdef __SANITIZE_ADDRESS__
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}
}  // namespace

class TestDbPosts : public QObject {
    Q_OBJECT

private slots:
    // Posts of different sets of columns, repeated and interleaved, each land on their own row.
    void repeatedPostsOfDifferentColumns() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        TField* state = q->FieldByName("State");
        TField* city = q->FieldByName("City");
        for (int round = 0; round < 3; ++round) {
            for (int recNo = 1; recNo <= 4; ++recNo) {
                q->SetRecNo(recNo);
                q->Edit();
                const QString tag = QStringLiteral("%1-%2").arg(round).arg(recNo);
                if (recNo % 2) state->SetAsString(QStringLiteral("S") + tag);
                if (recNo != 3) city->SetAsString(QStringLiteral("C") + tag);
                q->Post();
            }
        }
        QCOMPARE(fx.Sql("select State || '/' || City from customer order by CustNo limit 4"),
                 (QStringList{"S2-1/C2-1", "富山県/C2-2", "S2-3/高岡市", "岩手県/C2-4"}));
        QCOMPARE(q->RecNo(), 4);
        QCOMPARE(city->AsString(), QStringLiteral("C2-4"));
    }

    // A new customer number moves the row: later posts of that record write to the moved row.
    void changedKeyIsFollowed() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        q->SetRecNo(2);
        q->Edit();
        q->FieldByName("CustNo")->SetAsInteger(9002);
        q->FieldByName("City")->SetAsString("新市");
        q->Post();
        q->Edit();
        q->FieldByName("State")->SetAsString("静岡県");
        q->Post();
        QCOMPARE(fx.Sql("select CustNo, State, City from customer where CustNo in (3002, 9002)"),
                 QStringList{"9002|静岡県|新市"});
        QCOMPARE(q->FieldByName("CustNo")->AsInteger(), 9002);
    }

    // A row deleted behind the query's back: the post is refused and the edit is kept.
    void postOfAVanishedRowIsRefused() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        q->SetRecNo(3);
        q->Edit();
        q->FieldByName("State")->SetAsString("静岡県");
        QCOMPARE(fx.Sql("delete from customer where CustNo = 3003"), QStringList{});
        QString msg;
        DB_ERROR_MESSAGE(q->Post(), msg);
        QVERIFY2(msg.contains("customer") && msg.contains("no longer in the table"),
                 qPrintable(msg));
        QCOMPARE(q->State(), dsEdit);
        QCOMPARE(q->FieldByName("State")->AsString(), QStringLiteral("静岡県"));
        QCOMPARE(fx.Sql("select count(*) from customer where State = '静岡県'"), QStringList{"0"});
    }

    // A field emptied by editing is null. A required one (NOT NULL, or the key) is refused at
    // the post, as a new record without it is, and the edit stays to be mended or cancelled.
    void emptiedFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("refusal");  // the message's first line; empty: posted as null
        const QString post = "Cannot post the record to table %1. Field %2 must have a value.";
        QTest::newRow("Company, NOT NULL") << "Company" << post.arg("customer", "Company");
        QTest::newRow("CustNo, the key") << "CustNo" << post.arg("customer", "CustNo");
        QTest::newRow("a key of text") << "code" << post.arg("tags", "code");
        QTest::newRow("City, nullable") << "City" << QString();
    }
    void emptiedFields() {
        QFETCH(QString, field);
        QFETCH(QString, refusal);
        DbFixture fx;
        fx.Sql(
            "create table tags (code text primary key, label text);"
            "insert into tags values ('a', 'first')");
        const bool tags = field == "code";
        const QString table = tags ? "tags" : "customer";
        const QString where = tags ? "label = 'first'" : "CustNo = 3001";
        const QStringList before = fx.Sql("select * from " + table);
        CustomerSession s;
        s.Open(tags ? "select code, label from tags"
                    : "select CustNo, Company, City from customer");
        TQuery* q = s.query;
        q->Edit();
        q->FieldByName(field)->SetText("");
        QVERIFY(q->FieldByName(field)->IsNull());
        if (refusal.isEmpty()) {
            q->Post();
            QCOMPARE(fx.Sql("select quote(" + field + ") from " + table + " where " + where),
                     QStringList{"NULL"});
            return;
        }
        QString msg;
        DB_ERROR_MESSAGE(q->Post(), msg);
        QCOMPARE(msg.section('\n', 0, 0), refusal);
        QVERIFY2(!msg.contains("mismatch"), qPrintable(msg));
        QCOMPARE(q->State(), dsEdit);
        QVERIFY(q->FieldByName(field)->IsNull());
        QCOMPARE(fx.Sql("select * from " + table), before);
        q->FieldByName(field)->SetText("9999");  // mended, it posts
        q->Post();
        QCOMPARE(fx.Sql("select count(*) from " + table + " where " + field + " = '9999'"),
                 QStringList{"1"});
    }

    // Large values posted and read back, record after record, as a window shows each: the rows
    // the query keeps are bounded by their size as well as by their number, so that the
    // values do not all stay in memory (100 of half a megabyte, 100 MB as text).
    void largeValuesReadBackAreNotAllKept() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        const int records = qMin(100, q->RecordCount());
        QVERIFY(records >= 50);
        TField* company = q->FieldByName("Company");
        const qint64 before = LiveHeapBytes();
        for (int i = 0; i < records; ++i) {
            q->SetRecNo(i + 1);
            q->Edit();
            company->SetAsString(QString(512 * 1024, QLatin1Char(char('a' + i % 26))));
            q->Post();
            QCOMPARE(company->AsString().size(), 512 * 1024);
        }
        const qint64 grown = LiveHeapBytes() - before;
        QVERIFY2(grown < qint64(40) << 20,
                 qPrintable(QStringLiteral("%1 MB kept after %2 values of 512 KB")
                                .arg(grown >> 20)
                                .arg(records)));
        q->SetRecNo(records / 2);
        QCOMPARE(company->AsString(),
                 QString(512 * 1024, QLatin1Char(char('a' + (records / 2 - 1) % 26))));
    }

    // A new record without a CustNo gets the next number from the engine; the record shows it
    // once posted, and keeps it through later edits.
    void aNewRecordIsNumberedByTheEngine() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        const int next = fx.Sql("select max(CustNo) + 1 from customer").value(0).toInt();
        q->Append();
        q->FieldByName("CustNo")->SetText("");  // typed and erased: still the engine's to give
        q->FieldByName("Company")->SetAsString("番号なし商会");
        q->Post();
        QCOMPARE(q->FieldByName("CustNo")->AsInteger(), next);
        QCOMPARE(q->FieldByName("Company")->AsString(), QStringLiteral("番号なし商会"));
        q->Edit();
        q->FieldByName("City")->SetAsString("新潟市");
        q->Post();
        QCOMPARE(fx.Sql("select CustNo, City from customer where Company = '番号なし商会'"),
                 QStringList{QString::number(next) + "|新潟市"});
    }
};

QTEST_MAIN(TestDbPosts)
#include "test_db_posts.moc"
