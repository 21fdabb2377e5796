// Moving over a larger result, and the window of rows that a data link reads around the
// current record without moving it.
#include "test_db_support.h"

namespace {

// A link that writes down what it hears, as a grid's link would react to it.
class RecordingLink : public TDataLink {
public:
    QStringList events;
    QList<int> scrolls;
    std::function<void()> onUpdateData;

protected:
    void ActiveChanged() override { events << (Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events << "changed"; }
    void DataSetScrolled(int Distance) override {
        events << "scrolled";
        scrolls << Distance;
    }
    void RecordChanged(TField* Field) override {
        events << (Field ? "record:" + Field->FieldName() : QStringLiteral("record"));
    }
    void EditingChanged() override { events << (Editing() ? "editing" : "browsing"); }
    void UpdateData() override {
        events << "updatedata";
        if (onUpdateData) onUpdateData();
    }
};

// The values of field 0 of each row in the link's window, read the way a grid paints.
QList<int> WindowRows(RecordingLink& link, TField* field) {
    QList<int> rows;
    const int saved = link.ActiveRecord();
    for (int i = 0; i < link.RecordCount(); ++i) {
        link.SetActiveRecord(i);
        rows << field->AsInteger();
    }
    link.SetActiveRecord(saved);
    return rows;
}

QList<int> Range(int from, int count, int step = 1) {
    QList<int> r;
    for (int i = 0; i < count; ++i) r << from + i * step;
    return r;
}

}  // namespace

class TestDbNavigation : public QObject {
    Q_OBJECT
    DbFixture* fx = nullptr;

private slots:
    void init() {
        fx = new DbFixture;
        // 10,000 rows; the labels run against n so that order and identity differ.
        const QStringList r = fx->Sql(
            "create table big(n integer primary key, label text);"
            "with recursive k(i) as (select 1 union all select i + 1 from k where i < 10000) "
            "insert into big select i, printf('row %05d', 10001 - i) from k;");
        QVERIFY2(r.isEmpty(), qPrintable(r.join(' ')));
    }
    void cleanup() {
        delete fx;
        fx = nullptr;
    }

    void movingSetsBofEofAndCounts_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("step");  // n of record k is first + (k - 1) * step
        QTest::addColumn<int>("first");
        QTest::newRow("table order") << "select n, label from big" << 1 << 1;
        QTest::newRow("order by label") << "select n, label from big order by label" << -1 << 10000;
        QTest::newRow("order by position")
            << "select n, label from big order by 1 desc" << -1 << 10000;
        QTest::newRow("alias in order") << "select n as k, label from big b order by k" << 1 << 1;
    }
    void movingSetsBofEofAndCounts() {
        QFETCH(QString, sql);
        QFETCH(int, step);
        QFETCH(int, first);
        CustomerSession s;
        s.Open(sql);
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        auto expectAt = [&](int recNo) { return first + (recNo - 1) * step; };
        QCOMPARE(q->RecordCount(), 10000);
        QVERIFY(q->CanModify());
        QVERIFY(q->Bof());
        QVERIFY(!q->Eof());
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(n->AsInteger(), expectAt(1));

        QCOMPARE(q->MoveBy(-1), 0);
        QVERIFY(q->Bof());
        QCOMPARE(q->MoveBy(10), 10);
        QVERIFY(!q->Bof());
        QCOMPARE(q->RecNo(), 11);
        QCOMPARE(n->AsInteger(), expectAt(11));

        q->Last();
        QVERIFY(q->Eof());
        QCOMPARE(q->RecNo(), 10000);
        QCOMPARE(n->AsInteger(), expectAt(10000));
        q->Next();
        QVERIFY(q->Eof());
        QCOMPARE(q->RecNo(), 10000);
        q->Prior();
        QVERIFY(!q->Eof());
        QCOMPARE(q->RecNo(), 9999);
        QCOMPARE(q->MoveBy(5), 1);  // only one record left to move to
        QVERIFY(q->Eof());

        QCOMPARE(q->MoveBy(-20000), -9999);
        QVERIFY(q->Bof());
        QCOMPARE(n->AsInteger(), expectAt(1));

        q->SetRecNo(5000);
        QCOMPARE(q->RecNo(), 5000);
        QCOMPARE(n->AsInteger(), expectAt(5000));
        QCOMPARE(q->Fields(1)->AsString(),
                 QStringLiteral("row %1").arg(10001 - expectAt(5000), 5, 10, QLatin1Char('0')));
        q->First();
        QVERIFY(q->Bof());
        QCOMPARE(q->RecNo(), 1);
    }

    void linkWindowFollowsTheCurrentRecord() {
        CustomerSession s;
        s.Open("select n, label from big");
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        RecordingLink link;
        link.SetBufferCount(10);
        link.SetDataSource(s.source);
        QVERIFY(link.Active());
        QCOMPARE(link.events, QStringList{"active"});
        QCOMPARE(link.RecordCount(), 10);
        QCOMPARE(link.ActiveRecord(), 0);
        QCOMPARE(WindowRows(link, n), Range(1, 10));

        // Down inside the window: no scroll; past its bottom: the window moves by one.
        link.events.clear();
        q->MoveBy(9);
        QCOMPARE(link.scrolls, QList<int>{0});
        QCOMPARE(link.ActiveRecord(), 9);
        q->Next();
        q->Next();
        QCOMPARE(link.scrolls, (QList<int>{0, 1, 1}));
        QCOMPARE(link.ActiveRecord(), 9);
        QCOMPARE(WindowRows(link, n), Range(3, 10));
        QCOMPARE(q->RecNo(), 12);  // reading the window did not move the dataset
        QCOMPARE(n->AsInteger(), 12);

        link.scrolls.clear();
        q->Last();
        QCOMPARE(link.scrolls, QList<int>{9990 - 2});
        QCOMPARE(link.FirstIndex(), 9990);
        QCOMPARE(link.ActiveRecord(), 9);
        QCOMPARE(WindowRows(link, n), Range(9991, 10));
        q->MoveBy(-9);
        QCOMPARE(link.ActiveRecord(), 0);
        q->Prior();
        QCOMPARE(link.scrolls.last(), -1);
        QCOMPARE(WindowRows(link, n), Range(9990, 10));

        // A larger window keeps the current record in it and stays full.
        link.SetBufferCount(25);
        QCOMPARE(link.RecordCount(), 25);
        QCOMPARE(link.FirstIndex() + link.ActiveRecord(), q->RecNo() - 1);
        QCOMPARE(WindowRows(link, n), Range(link.FirstIndex() + 1, 25));

        q->Close();
        QVERIFY(!link.Active());
        QCOMPARE(link.events.last(), QStringLiteral("inactive"));
    }

    void emptyResult() {
        CustomerSession s;
        s.Open("select n, label from big where n < 0");
        TQuery* q = s.query;
        QVERIFY(q->IsEmpty());
        QVERIFY(q->Bof());
        QVERIFY(q->Eof());
        QCOMPARE(q->RecNo(), 0);
        QCOMPARE(q->MoveBy(1), 0);
        QVERIFY(q->Fields(0)->IsNull());
        QString msg;
        DB_ERROR_MESSAGE(q->Delete(), msg);
        QVERIFY(msg.contains("empty dataset"));
        q->Edit();  // nothing to edit: a new record
        QCOMPARE(q->State(), dsInsert);
        QCOMPARE(q->RecNo(), 1);
        q->Cancel();
        QVERIFY(q->IsEmpty());
        q->Edit();
        q->Fields(0)->SetAsInteger(-5);
        q->Post();
        QCOMPARE(q->RecordCount(), 1);
        QCOMPARE(q->Fields(0)->AsInteger(), -5);
    }

    void lifetimes() {
        CustomerSession s;
        s.Open("select n from big");
        auto* link = new RecordingLink;
        link->SetDataSource(s.source);
        QVERIFY(link->Active());
        delete s.query;  // the data source lets go of it; the link hears it closed
        QCOMPARE(s.source->DataSet(), nullptr);
        QVERIFY(!link->Active());
        QCOMPARE(link->events.last(), QStringLiteral("inactive"));
        delete s.source;
        QCOMPARE(link->DataSource(), nullptr);
        delete link;
        // A closed database closes its datasets; a destroyed one too.
        TQuery q(nullptr);
        q.SetDatabaseName("DBDEMOS");
        q.SQL()->Add("select n from big");
        q.Open();
        QCOMPARE(q.Database(), s.database);
        delete s.database;
        QVERIFY(!q.Active());
        QCOMPARE(q.Database(), nullptr);
        QCOMPARE(Session()->FindDatabase("DBDEMOS"), nullptr);
        // With no database component of that name, the query opens a temporary one.
        q.Open();
        QVERIFY(q.Database()->Temporary());
        QCOMPARE(Session()->DatabaseCount(), 1);
        q.Close();
        QCOMPARE(Session()->DatabaseCount(), 0);
    }

    void linkHearsOfEditing() {
        CustomerSession s;
        s.Open("select n, label from big");
        TQuery* q = s.query;
        RecordingLink link;
        link.SetBufferCount(5);
        link.SetDataSource(s.source);
        q->SetRecNo(3);
        link.events.clear();
        QVERIFY(link.Edit());  // the data source's AutoEdit puts the dataset in edit mode
        QCOMPARE(q->State(), dsEdit);
        QCOMPARE(s.source->State(), dsEdit);
        QCOMPARE(link.events, (QStringList{"editing", "record"}));
        link.events.clear();
        TField* label = q->FieldByName("label");
        label->SetText("edited");
        QCOMPARE(link.events, QStringList{"record:label"});
        // The link writes its pending text into the field when the dataset posts.
        link.events.clear();
        link.onUpdateData = [&] { label->SetText("from the editor"); };
        q->Post();
        link.onUpdateData = nullptr;
        QCOMPARE(link.events, (QStringList{"updatedata", "browsing", "changed"}));
        QCOMPARE(label->AsString(), QStringLiteral("from the editor"));
        QCOMPARE(fx->Sql("select label from big where n = 3"), QStringList{"from the editor"});

        // An insert shows in the window at the current row, the rows after it shifted.
        q->SetRecNo(2);
        q->Insert();
        QCOMPARE(q->RecNo(), 2);
        QCOMPARE(link.RecordCount(), 5);
        QList<int> expected;
        for (int v = link.FirstIndex(); v < link.FirstIndex() + 5; ++v)
            expected << (v < 1 ? v + 1 : v == 1 ? 0 : v);  // 0: the new, empty record
        QCOMPARE(WindowRows(link, q->Fields(0)), expected);
        QCOMPARE(link.FirstIndex() + link.ActiveRecord(), 1);
        QVERIFY(q->Fields(0)->IsNull());
        q->Cancel();
        QCOMPARE(q->RecordCount(), 10000);
        QCOMPARE(q->Fields(0)->AsInteger(), 2);

        // Moving away from a modified record posts it.
        q->Edit();
        label->SetText("posted by moving");
        q->Next();
        QCOMPARE(q->State(), dsBrowse);
        QCOMPARE(fx->Sql("select label from big where n = 2"), QStringList{"posted by moving"});
    }
};

QTEST_GUILESS_MAIN(TestDbNavigation)
#include "test_db_navigation.moc"
