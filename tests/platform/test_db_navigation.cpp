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

// A table whose rowids have gaps, with an index the engine could scan for its rowids instead of
// the table: n runs 3, 6, ... 9000 but for every 97th, and label runs against n.
constexpr int GapsRows = 3000 - 30;
constexpr int GapsSpan = 9000 - 3 + 1;
const char* const GapsTable =
    "create table gaps(n integer primary key, label text, pad text);"
    "with recursive k(i) as (select 1 union all select i + 1 from k where i < 3000) "
    "insert into gaps select 3 * i, printf('g %05d', 10000 - i), printf('%.60c', 'x') from k "
    "where i % 97 <> 0;"
    "create index gaps_label on gaps(label);";

// A table whose rowids have holes of every kind: a range deleted, one below zero, a few huge
// ones at the end, so that the rowids' span says little about the records.
const char* const HolesTable =
    "create table holes(n integer primary key, label text);"
    "with recursive k(i) as (select 1 union all select i + 1 from k where i < 4000) "
    "insert into holes select i, 'h ' || i from k;"
    "delete from holes where n between 700 and 3100;"
    "insert into holes values (-7, 'below'), (1000000000000, 'far'), (2000000000000, 'farther'),"
    " (4611686018427387904, 'farthest');";

// More rows than a keyset keeps read (32,768 rowids), rowids with gaps: a walk through it lets
// go of what it passed, and a walk back reads that again.
const char* const ManyTable =
    "create table many(n integer primary key, label text);"
    "with recursive k(i) as (select 1 union all select i + 1 from k where i < 50000) "
    "insert into many select 2 * i, 'm ' || i from k where i % 7 <> 0;";

const char* const GapsSql = "select n, label, pad from gaps";

// Makes the gaps table; returns its n in order.
QList<int> MakeGaps(const DbFixture& Fx) {
    QList<int> n;
    if (!Fx.Sql(GapsTable).isEmpty()) return n;
    for (const QString& k : Fx.Sql("select n from gaps order by n")) n << k.toInt();
    return n;
}

// A table of several slices of the count (4,096 rows each), n even so that a new record can
// take a key between any two.
constexpr int SlicesRows = 5 * 4096 + 100;
QString SlicesTable() {
    return QStringLiteral(
               "create table slices(n integer primary key, label text);"
               "with recursive k(i) as (select 1 union all select i + 1 from k where i < %1) "
               "insert into slices select 2 * i, 's ' || i from k;")
        .arg(SlicesRows);
}

// A query whose count between events pauses once it has taken SliceBudget slices, so that the
// table can be changed while the count is part way through it.
class TPausingCountQuery : public TQuery {
public:
    using TQuery::TQuery;
    int SliceBudget = -1;  // slices still allowed; negative: no pause
    int SlicesTaken = 0;

protected:
    bool InternalCountSlice(int& Index) override {
        if (SliceBudget == 0) return false;
        if (SliceBudget > 0) --SliceBudget;
        ++SlicesTaken;
        return TQuery::InternalCountSlice(Index);
    }
};

// Waits until the count, taken between events, has given every record its exact number.
bool Settled(TQuery* Query) {
    return QTest::qWaitFor([Query] { return Query->RecNoKnown(); }, 10000);
}

// The n of every record, from the first to the last.
QList<int> Walk(TQuery* Query) {
    QList<int> all;
    for (Query->First(); !Query->Eof(); Query->Next()) all << Query->Fields(0)->AsInteger();
    return all;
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

    // A whole table without ORDER BY is read as it is needed: opening it reads neither every
    // rowid nor a count. A move near what is read finds the exact record; a jump far from it (a
    // record number, the end) seeks, and its record number is an estimate until the count,
    // taken between events, finds its place. Either way the record shown is the one that then
    // stands at the record number.
    void aWholeTableIsReadAsNeeded_data() {
        QTest::addColumn<QString>("moves");
        QTest::newRow("forward past the first pages") << "by 300; by 1000; next; recno 2000";
        QTest::newRow("last before a count") << "last; prior; by -1500; recno 10; last";
        QTest::newRow("count, then the middle") << "count; recno 1500; by -600; by 1200; first";
        QTest::newRow("near the end by number") << "recno 2900; by 60; next; prior";
        QTest::newRow("beyond the end") << "recno 100000; by -5; by 100000";
        QTest::newRow("before the start") << "by 20; by -100; recno -3";
    }
    void aWholeTableIsReadAsNeeded() {
        QFETCH(QString, moves);
        QList<int> expected = MakeGaps(*fx);
        QCOMPARE(expected.size(), GapsRows);
        CustomerSession s;
        s.Open(GapsSql);
        TQuery* q = s.query;
        QVERIFY(!q->RecordCountKnown());
        QCOMPARE(q->EstimatedRecordCount(), GapsSpan);
        QCOMPARE(q->Fields(0)->AsInteger(), 3);
        for (const QString& move : moves.split("; ")) {
            const QStringList m = move.split(' ');
            const qint64 before = q->RecNo();
            qint64 by = 0;  // a move by a distance: Bof and Eof tell whether it went too far
            if (m[0] == "by") by = m[1].toInt();
            if (m[0] == "next") by = 1;
            if (m[0] == "prior") by = -1;
            if (by) q->MoveBy(int(by));
            if (m[0] == "recno") q->SetRecNo(m[1].toInt());
            if (m[0] == "first") q->First();
            if (m[0] == "last") q->Last();
            if (m[0] == "count") QCOMPARE(q->RecordCount(), GapsRows);
            if (m[0] == "last") QCOMPARE(q->Fields(0)->AsInteger(), expected.last());
            QVERIFY(Settled(q));
            const int recNo = q->RecNo();
            QCOMPARE(q->Fields(0)->AsInteger(), expected[recNo - 1]);
            if (by) {
                QCOMPARE(recNo, int(qBound<qint64>(1, before + by, qint64(GapsRows))));
                QCOMPARE(q->Bof(), before + by < 1);
                QCOMPARE(q->Eof(), before + by > GapsRows);
            }
            if (m[0] == "first") QVERIFY(recNo == 1 && q->Bof() && !q->Eof());
            if (m[0] == "last") QVERIFY(recNo == GapsRows && q->Eof() && !q->Bof());
            if (q->RecordCountKnown()) QCOMPARE(q->EstimatedRecordCount(), GapsRows);
        }
        QCOMPARE(q->RecordCount(), GapsRows);
        QVERIFY(q->RecordCountKnown());
        QCOMPARE(Walk(q), expected);
    }

    // Wherever a jump lands, by seeking or from the end, with its record number settled or not:
    // scrolling down from there and back up shows every record once, in order, and the record
    // number, once exact (counted between events, or at once when the count is asked for), is
    // the landed record's place, counted as count(*) counts.
    void everyRecordOnceFromAnyLandingPoint_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<double>("fraction");  // of the estimated count; negative: Last
        QTest::addColumn<QString>("settle");   // "", "between events", "asked"
        for (const char* settle : {"", "between events", "asked"}) {
            QTest::addRow("a tenth %s", settle) << "holes" << 0.1 << settle;
            QTest::addRow("the middle %s", settle) << "holes" << 0.5 << settle;
            QTest::addRow("near the end %s", settle) << "holes" << 0.999 << settle;
            QTest::addRow("the end %s", settle) << "holes" << -1.0 << settle;
        }
        QTest::addRow("more than is kept, a tenth") << "many" << 0.1 << "";
        QTest::addRow("more than is kept, the end") << "many" << -1.0 << "between events";
    }
    void everyRecordOnceFromAnyLandingPoint() {
        QFETCH(QString, table);
        QFETCH(double, fraction);
        QFETCH(QString, settle);
        QVERIFY(fx->Sql(table == "many" ? ManyTable : HolesTable).isEmpty());
        QList<qint64> expected;
        for (const QString& n : fx->Sql("select n from " + table + " order by n"))
            expected << n.toLongLong();
        CustomerSession s;
        s.Open("select n, label from " + table);
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        if (fraction < 0)
            q->Last();
        else
            q->SetRecNo(int(fraction * q->EstimatedRecordCount()));
        const int landed = int(expected.indexOf(n->AsLargeInt()));
        QVERIFY2(landed >= 0, qPrintable(n->AsString()));
        if (fraction < 0) QCOMPARE(landed, expected.size() - 1);
        if (settle == "asked") {
            QCOMPARE(q->RecordCount(), int(expected.size()));
            QVERIFY(q->RecNoKnown());
        }
        if (!settle.isEmpty()) {
            QVERIFY(Settled(q));
            QCOMPARE(q->RecNo(), landed + 1);
            QCOMPARE(n->AsLargeInt(), expected[landed]);
        }
        // Next on the last record, and Prior on the first, set Eof and Bof without moving.
        QList<qint64> down;
        do down << n->AsLargeInt();
        while (q->Next(), !q->Eof());
        QCOMPARE(down, expected.mid(landed));
        QList<qint64> up;
        do up.prepend(n->AsLargeInt());
        while (q->Prior(), !q->Bof());
        QCOMPARE(up, expected);
        QVERIFY(Settled(q));
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(q->RecordCount(), int(expected.size()));
        QCOMPARE(fx->Sql("select count(*) from " + table),
                 QStringList{QString::number(expected.size())});
        // Down once more, through what the walk up let go of.
        QList<qint64> again;
        for (q->First(); !q->Eof(); q->Next()) again << n->AsLargeInt();
        QCOMPARE(again, expected);
    }

    // Posting, inserting and deleting at a place found by seeking write the record shown, and
    // the record shown is the one the table then holds there.
    void changesAtASoughtPlace() {
        QList<int> expected = MakeGaps(*fx);
        QCOMPARE(expected.size(), GapsRows);
        CustomerSession s;
        s.Open(GapsSql);
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        TField* label = q->Fields(1);
        q->SetRecNo(q->EstimatedRecordCount() / 2);
        QVERIFY(!q->RecNoKnown());
        const int shown = n->AsInteger();
        const int at = int(expected.indexOf(shown));
        QVERIFY(at > 0 && at + 3 < expected.size());
        q->Edit();
        label->SetAsString("posted");
        q->Post();
        QCOMPARE(fx->Sql(QString("select label from gaps where n = %1").arg(shown)),
                 QStringList{"posted"});
        QCOMPARE(n->AsInteger(), shown);
        // A new record before it, with a key far from there: it stands where it was put.
        q->Insert();
        n->SetAsInteger(10);
        label->SetAsString("inserted");
        q->Post();
        expected.insert(at, 10);
        QCOMPARE(n->AsInteger(), 10);
        QCOMPARE(fx->Sql("select label from gaps where n = 10"), QStringList{"inserted"});
        q->Next();
        QCOMPARE(n->AsInteger(), shown);
        // The record after it deleted: the one after that shows.
        q->Next();
        const int gone = n->AsInteger();
        QCOMPARE(gone, expected[at + 2]);
        q->Delete();
        expected.removeAt(at + 2);
        QCOMPARE(fx->Sql(QString("select count(*) from gaps where n = %1").arg(gone)),
                 QStringList{"0"});
        QCOMPARE(n->AsInteger(), expected[at + 2]);
        QVERIFY(Settled(q));
        QCOMPARE(n->AsInteger(), expected[q->RecNo() - 1]);
        QCOMPARE(q->RecordCount(), int(expected.size()));
        QCOMPARE(Walk(q), expected);
    }

    // The count asked for while a record placed by estimate is being edited or inserted: the
    // record keeps its edit and goes where it was shown.
    void countAskedWhileEditing_data() {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("editing") << false;
        QTest::newRow("inserting") << true;
    }
    void countAskedWhileEditing() {
        QFETCH(bool, inserting);
        QList<int> expected = MakeGaps(*fx);
        QCOMPARE(expected.size(), GapsRows);
        CustomerSession s;
        s.Open(GapsSql);
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        q->Last();
        q->MoveBy(-3);
        QVERIFY(!q->RecNoKnown());
        const int at = GapsRows - 4;
        QCOMPARE(n->AsInteger(), expected[at]);
        if (inserting) {
            q->Insert();
            n->SetAsInteger(8996);
            expected.insert(at, 8996);
        } else {
            q->Edit();
        }
        q->Fields(1)->SetAsString("kept");
        QCOMPARE(q->RecordCount(), GapsRows);
        QCOMPARE(q->RecNo(), at + 1);
        q->Post();
        QCOMPARE(q->RecNo(), at + 1);
        QCOMPARE(n->AsInteger(), expected[at]);
        QCOMPARE(fx->Sql(QString("select label from gaps where n = %1").arg(expected[at])),
                 QStringList{"kept"});
        QCOMPARE(Walk(q), expected);
    }

    // Records inserted, moved to another key and deleted while part of the table is read take
    // the place they were given, once each, whichever part of the table their key lies in.
    void changesWhileTheTableIsPartlyRead_data() {
        QTest::addColumn<bool>("fromTheEnd");
        QTest::newRow("near the start") << false;
        QTest::newRow("near the end, after Last") << true;
    }
    void changesWhileTheTableIsPartlyRead() {
        QFETCH(bool, fromTheEnd);
        QList<int> expected = MakeGaps(*fx);
        QCOMPARE(expected.size(), GapsRows);
        CustomerSession s;
        s.Open(GapsSql);
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        int at = 4;  // 0-based
        if (fromTheEnd) {
            q->Last();
            QVERIFY(Settled(q));
            at = GapsRows - 6;
        }
        // A new record whose key lies in the part not read yet.
        q->SetRecNo(at + 1);
        q->Insert();
        n->SetAsInteger(4501);
        q->Post();
        expected.insert(at, 4501);
        QCOMPARE(q->RecNo(), at + 1);
        QCOMPARE(n->AsInteger(), 4501);
        // A record moved to a key in that part, and the one after it deleted.
        q->MoveBy(2);
        q->Edit();
        n->SetAsInteger(4502);
        q->Post();
        expected[at + 2] = 4502;
        q->Next();
        q->Delete();
        expected.removeAt(at + 3);
        QCOMPARE(n->AsInteger(), expected[at + 3]);
        // Appended at the end, after the rest of the table, with a key among the last ones.
        q->Append();
        n->SetAsInteger(8999);
        q->Post();
        expected << 8999;
        QVERIFY(Settled(q));
        QCOMPARE(q->RecNo(), expected.size());
        QCOMPARE(q->RecordCount(), expected.size());
        QCOMPARE(Walk(q), expected);
        QCOMPARE(fx->Sql("select count(*) from gaps"),
                 QStringList{QString::number(expected.size())});
    }

    // A record inserted or deleted while the count runs in slices, its key below the point the
    // count has reached or above it: the count and every record's number come out as count(*).
    void changesWhileTheCountRunsInSlices_data() {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("below");
        QTest::newRow("insert below the counted point") << true << true;
        QTest::newRow("insert above the counted point") << true << false;
        QTest::newRow("delete below the counted point") << false << true;
        QTest::newRow("delete above the counted point") << false << false;
    }
    void changesWhileTheCountRunsInSlices() {
        QFETCH(bool, inserting);
        QFETCH(bool, below);
        QVERIFY(fx->Sql(SlicesTable()).isEmpty());
        QList<int> expected;
        for (int i = 1; i <= SlicesRows; ++i) expected << 2 * i;
        CustomerSession s;
        delete s.query;
        auto* q = new TPausingCountQuery(&s.owner);
        s.query = q;
        // The first screen, the last one, then three slices: the start's rows and two slices
        // beyond them, so that the count stands well below n = 30,000.
        q->SliceBudget = 3;
        s.Open("select n, label from slices");
        TField* n = q->Fields(0);
        q->Last();
        QVERIFY(QTest::qWaitFor([q] { return q->SlicesTaken == 3; }, 10000));
        QVERIFY(!q->RecordCountKnown());
        if (inserting) {
            q->MoveBy(-3);
            const int at = SlicesRows - 4;
            QCOMPARE(n->AsInteger(), expected[at]);
            q->Insert();
            n->SetAsInteger(below ? 3 : 30001);
            q->Fields(1)->SetAsString("inserted");
            q->Post();
            expected.insert(at, below ? 3 : 30001);
        } else {
            const int at = below ? 10 : SlicesRows - 4;
            if (below) {
                q->First();
                q->MoveBy(at);
            } else {
                q->MoveBy(-3);
            }
            QCOMPARE(n->AsInteger(), expected[at]);
            q->Delete();
            expected.removeAt(at);
        }
        QVERIFY2(!q->RecordCountKnown(), "the change took the count at once");
        q->SliceBudget = -1;
        q->Last();
        QVERIFY(Settled(q));
        QVERIFY(q->RecordCountKnown());
        QVERIFY(q->SlicesTaken > 5);
        QCOMPARE(q->RecNo(), expected.size());
        QCOMPARE(q->RecordCount(), expected.size());
        QCOMPARE(fx->Sql("select count(*) from slices"),
                 QStringList{QString::number(expected.size())});
        QList<int> numbers, wanted;
        for (q->First(); !q->Eof(); q->Next()) numbers << q->RecNo();
        for (int i = 1; i <= expected.size(); ++i) wanted << i;
        QCOMPARE(numbers, wanted);
        QCOMPARE(Walk(q), expected);
    }

    // The select's own order, by rowid, even where the engine would read the rowids alone from
    // an index in another order.
    void aWholeTableComesInRowidOrder() {
        QVERIFY(fx->Sql(GapsTable).isEmpty());
        CustomerSession s;
        s.Open(GapsSql);
        QCOMPARE(s.query->Fields(0)->AsInteger(), 3);
        s.query->Next();
        QCOMPARE(s.query->Fields(0)->AsInteger(), 6);
        s.query->Last();
        QCOMPARE(s.query->Fields(0)->AsInteger(), 9000);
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
