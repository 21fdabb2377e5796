// What every engine owes the datasets, written once and run on each: a database file (SQLite) and
// a database server (a PostgreSQL cluster of the test's own). Each row names its engine first;
// each engine's row gets a fresh copy of the same tables, made with the same SQL. The rows work
// through the components (TDatabase, TQuery) and the seam's cursor (Cursor.h); only the way a
// fault is brought about may be an engine's own (EngineRoom below). Without PostgreSQL the
// server's rows are skipped, saying why.
#include <climits>

#include "db/detail/Cursor.h"
#include "db/detail/Engine.h"
#include "db/detail/EngineFaults.h"
#include "db/detail/Waiting.h"
#include "pg_support.h"
#include "sqlite_engine.h"
#include "test_db_support.h"

namespace {

const char* const Engines[] = {"sqlite", "server"};

// The tables of every row, in SQL both engines read alike. big: 10,000 rows, labels of five digits
// against the key; holes: keys with gaps of every size; words: a key of text; walk: more rows than
// a cursor keeps the identities of; tags: a text key and a short NOT NULL column; names: a view.
const char* const Tables =
    "create table big (n integer primary key, label text);"
    "with recursive k(i) as (select 1 union all select i + 1 from k where i < 10000) "
    "insert into big select i, 'row ' || (20001 - i) from k;"
    "create table holes (n integer primary key, label text);"
    "with recursive k(i) as (select 1 union all select i + 1 from k where i < 4000) "
    "insert into holes select i, 'h ' || i from k;"
    "delete from holes where n between 700 and 3100;"
    "insert into holes values (-7, 'below'), (1000000000, 'far'), (2000000000, 'farther');"
    "create table words (w varchar(12) primary key, v text);"
    "with recursive k(i) as (select 1 union all select i + 1 from k where i < 6000) "
    "insert into words select 'k' || ((i * 7919) % 6007), 'v' || i from k;"
    "create table walk (n integer primary key, label text);"
    "with recursive k(i) as (select 1 union all select i + 1 from k where i < 40000) "
    "insert into walk select 3 * i, 'w ' || i from k;"
    "create table tags (code varchar(10) primary key, label varchar(5) not null);"
    "insert into tags values ('a', 'first'), ('b', 'other');"
    "create table notes (t text); insert into notes values ('x'), ('y');"
    "create view names as select CustNo, Company from customer;";

const char* const CustomerSql = "select CustNo, Company, State, City from customer.db";
const char* const StoredCustomers =
    "select CustNo, Company, coalesce(State, ''), coalesce(City, '') from customer order by 1";

// The rows of an open dataset, columns joined by '|'.
QStringList Rows(TDataSet& Query) {
    QStringList rows;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        QStringList cols;
        for (int c = 0; c < Query.FieldCount(); ++c) cols << Query.Fields(c)->AsString();
        rows << cols.join(QLatin1Char('|'));
    }
    return rows;
}

// What the run itself sees: a query of its own on the run's database, inside its transaction.
QStringList Inside(TDatabase* Db, const QString& Sql) {
    TQuery q(nullptr);
    q.SetSessionName(Db->SessionName());
    q.SetDatabaseName(Db->DatabaseName());
    q.SQL()->Add(Sql);
    q.Open();
    return Rows(q);
}

// The key of the current record, its first column, as the engine's rows show it.
QString KeyShown(TQuery* Query) { return Query->Fields(0)->AsString(); }

// Waits until every record's number is exact, the count taken between events.
bool Settled(TQuery* Query) {
    return QTest::qWaitFor([Query] { return Query->RecNoKnown(); }, 10000);
}

// The message of the EDatabaseError that Work raises and its kind, when the engine worded it
// (FaultKind::Other for the layer's own); "<no error>" when none is raised.
template <typename F>
QString Refusal(F Work, detail::FaultKind* Kind = nullptr) {
    try {
        Work();
    } catch (const detail::EEngineFault& e) {
        if (Kind) *Kind = e.Fault().Kind;
        return e.Message();
    } catch (const EDatabaseError& e) {
        if (Kind) *Kind = detail::FaultKind::Other;
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

Q_DECLARE_METATYPE(detail::FaultKind)

class TestDbContract : public QObject {
    Q_OBJECT
    PgCluster cluster;
    QString serverWhy;  // why the server's rows are skipped; empty when the cluster runs
    QTemporaryDir dir;
    // The engine of the row under way: a file of its own, or a database of its own on the
    // cluster, made from the template that initTestCase fills.
    QString engine;
    std::unique_ptr<DbFixture> local;
    QString serverDb;
    int serial = 0;

    bool Server() const { return engine == QLatin1String("server"); }
    // Makes the row's tables on its engine; false (with serverWhy) when the server is not here.
    bool Enter(const QString& Engine) {
        engine = Engine;
        if (!Server()) {
            local = std::make_unique<DbFixture>();
            const QStringList made = local->Sql(Tables);
            if (!made.isEmpty()) qWarning("%s", qPrintable(made.join('\n')));
            return made.isEmpty();
        }
        if (!serverWhy.isEmpty()) return false;
        serverDb = QStringLiteral("r%1").arg(++serial);
        const QStringList made = cluster.Sql(
            "postgres", QStringLiteral("create database %1 template contract").arg(serverDb));
        if (!made.join("").isEmpty()) {
            serverWhy = made.join('\n');
            return false;
        }
        QFile ini(dir.filePath("aliases.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        ini.write(cluster.Alias("DBDEMOS", serverDb, "custlist").toUtf8());
        ini.close();
        qputenv("DATABASE_ALIASES", QFile::encodeName(ini.fileName()));
        return true;
    }
    // SQL on a connection of the test's own, outside the layer.
    QStringList Outside(const QString& Sql) const {
        return Server() ? cluster.Sql(serverDb, Sql) : local->Sql(Sql);
    }
    // The order in which the engine reads a whole table without ORDER BY: its row identity's
    // (the rowid of a file's table, the primary key on a server).
    QString IdentityOrder(const QString& Key) const {
        return Server() ? Key : QStringLiteral("rowid");
    }

    // Ends the run's transaction by the engine's own doing, in the middle of a post: on a file,
    // a database that may not grow, on a server, the connection ended. Returns the value whose
    // post then fails.
    QString LoseTheTransaction(TDatabase* Db) {
        if (Server()) {
            Outside(
                "select pg_terminate_backend(pid) from pg_stat_activity "
                "where application_name = 'custlist' and datname = current_database()");
            return QStringLiteral("Lost");
        }
        detail::SqliteConnection* c = SqliteOf(Db->Connection());
        c->Exec("PRAGMA max_page_count = " + local->Sql("PRAGMA page_count").value(0), QString());
        return QString(200000, QLatin1Char('x'));  // a value that needs pages of its own
    }
    void AllowGrowth(TDatabase* Db) {
        if (!Server()) SqliteOf(Db->Connection())->Exec("PRAGMA max_page_count = 1000000", {});
    }

    static void AddEngineColumn() { QTest::addColumn<QString>("engine"); }
    static void OneRowPerEngine() {
        AddEngineColumn();
        for (const char* e : Engines) QTest::newRow(e) << QString(e);
    }

#define ON_ENGINE()                                                                         \
    QFETCH(QString, engine);                                                                \
    if (!Enter(engine)) {                                                                   \
        if (Server()) QSKIP(qPrintable("no PostgreSQL server for the test: " + serverWhy)); \
        QFAIL("the row's tables could not be made");                                        \
    }

private slots:
    void initTestCase() {
        QString why;
        if (!cluster.Start(&why)) {
            serverWhy = why;
            return;
        }
        if (!cluster.LoadSample("contract")) {
            serverWhy = QStringLiteral("the sample did not load");
            return;
        }
        const QStringList made = cluster.Sql("contract", QString::fromLatin1(Tables) + "; analyze");
        if (made.join("").contains("<error")) serverWhy = made.join('\n');
    }
    void cleanup() {
        local.reset();
        if (!serverDb.isEmpty())
            cluster.Sql("postgres",
                        QStringLiteral("drop database if exists %1 with (force)").arg(serverDb));
        serverDb.clear();
        qunsetenv("DATABASE_ALIASES");
    }

    // Opening gives the columns as the table declares them (type, size, whether a value is
    // required), editable, on the first record.
    void openGivesTheColumns_data() { OneRowPerEngine(); }
    void openGivesTheColumns() {
        ON_ENGINE();
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        QStringList shape;
        for (int i = 0; i < q->FieldCount(); ++i)
            shape << QStringLiteral("%1 %2 %3")
                         .arg(q->Fields(i)->FieldName())
                         .arg(int(q->Fields(i)->DataType()))
                         .arg(q->Fields(i)->Size());
        QCOMPARE(shape, (QStringList{QStringLiteral("CustNo %1 0").arg(int(ftInteger)),
                                     QStringLiteral("Company %1 30").arg(int(ftString)),
                                     QStringLiteral("State %1 20").arg(int(ftString)),
                                     QStringLiteral("City %1 15").arg(int(ftString))}));
        const std::unique_ptr<detail::Cursor> cursor =
            s.database->Connection()->OpenCursor(CustomerSql, false);
        QList<bool> required;
        for (const detail::ColumnInfo& c : cursor->Columns()) required << c.Required;
        QCOMPARE(required, (QList<bool>{true, true, false, false}));
        QVERIFY(q->CanModify());
        QVERIFY(q->ReadOnlyReason().isEmpty());
        QVERIFY(q->Bof() && !q->Eof());
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(KeyShown(q), QStringLiteral("3001"));
        QCOMPARE(q->RecordCount(), 60);
    }

    // A whole table is opened without counting it: the estimate stands in, and the count, once
    // asked, is exact. A select with WHERE or ORDER BY counts as its result; an empty one is
    // empty at once.
    void countsAndEstimates_data() {
        AddEngineColumn();
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("estimate");  // at the open, -1: not looked at
        for (const char* e : Engines) {
            QTest::addRow("%s: a whole table", e)
                << QString(e) << "select n, label from big" << 10000 << 10000;
            QTest::addRow("%s: where", e)
                << QString(e) << "select n, label from big where n % 2 = 0" << 5000 << -1;
            QTest::addRow("%s: order by", e)
                << QString(e) << "select n, label from big order by label" << 10000 << -1;
            QTest::addRow("%s: empty", e)
                << QString(e) << "select n, label from big where n < 0" << 0 << -1;
        }
    }
    void countsAndEstimates() {
        ON_ENGINE();
        QFETCH(QString, sql);
        QFETCH(int, count);
        QFETCH(int, estimate);
        CustomerSession s;
        s.Open(sql);
        TQuery* q = s.query;
        if (estimate >= 0) {
            QVERIFY(!q->RecordCountKnown());
            QCOMPARE(q->EstimatedRecordCount(), estimate);
        }
        QCOMPARE(q->IsEmpty(), count == 0);
        QCOMPARE(q->Bof(), true);
        QCOMPARE(q->Eof(), count == 0);
        QCOMPARE(q->RecNo(), count == 0 ? 0 : 1);
        QCOMPARE(q->RecordCount(), count);
        QVERIFY(q->RecordCountKnown());
        QCOMPARE(q->EstimatedRecordCount(), count);
        QCOMPARE(Outside(QStringLiteral("select count(*) from (%1) t").arg(sql)),
                 QStringList{QString::number(count)});
    }

    // Moves by distance, to the ends and to a record number set Bof and Eof as they should and
    // land on the record that stands at the number, in the select's order.
    void movesLandOnTheirRecord_data() {
        AddEngineColumn();
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("step");  // n of record k is first + (k - 1) * step
        QTest::addColumn<int>("first");
        for (const char* e : Engines) {
            QTest::addRow("%s: table order", e)
                << QString(e) << "select n, label from big" << 1 << 1;
            QTest::addRow("%s: order by label", e)
                << QString(e) << "select n, label from big order by label" << -1 << 10000;
            QTest::addRow("%s: order by position", e)
                << QString(e) << "select n, label from big order by 1 desc" << -1 << 10000;
            QTest::addRow("%s: alias in order", e)
                << QString(e) << "select n as k, label from big b order by k" << 1 << 1;
        }
    }
    void movesLandOnTheirRecord() {
        ON_ENGINE();
        QFETCH(QString, sql);
        QFETCH(int, step);
        QFETCH(int, first);
        CustomerSession s;
        s.Open(sql);
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        auto at = [&](int RecNo) { return first + (RecNo - 1) * step; };
        QCOMPARE(q->RecordCount(), 10000);
        QVERIFY(q->CanModify());
        QVERIFY(q->Bof());
        QVERIFY(!q->Eof());
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(n->AsInteger(), at(1));
        QCOMPARE(q->MoveBy(-1), 0);
        QVERIFY(q->Bof());
        QCOMPARE(q->MoveBy(10), 10);
        QVERIFY(!q->Bof());
        QCOMPARE(q->RecNo(), 11);
        QCOMPARE(n->AsInteger(), at(11));
        q->Last();
        QVERIFY(q->Eof());
        QCOMPARE(q->RecNo(), 10000);
        QCOMPARE(n->AsInteger(), at(10000));
        q->Next();
        QVERIFY(q->Eof());
        QCOMPARE(q->RecNo(), 10000);
        q->Prior();
        QVERIFY(!q->Eof());
        QCOMPARE(q->RecNo(), 9999);
        QCOMPARE(n->AsInteger(), at(9999));
        QCOMPARE(q->MoveBy(5), 1);
        QVERIFY(q->Eof());
        QCOMPARE(q->MoveBy(-20000), -9999);
        QVERIFY(q->Bof());
        QCOMPARE(n->AsInteger(), at(1));
        q->SetRecNo(5000);
        QVERIFY(Settled(q));
        QCOMPARE(q->RecNo(), 5000);
        QCOMPARE(n->AsInteger(), at(5000));
        QCOMPARE(q->Fields(1)->AsString(), QStringLiteral("row %1").arg(20001 - at(5000)));
        QCOMPARE(q->RecordCount(), 10000);
        q->First();
        QVERIFY(q->Bof());
        QCOMPARE(q->RecNo(), 1);
    }

    // A jump far into a whole table seeks (by the fraction of the estimate, by key on a server):
    // wherever it lands, with its number settled between events, asked for or not at all,
    // scrolling down from there and back up shows every record once, in the engine's order.
    void everyRecordOnceFromAnyLandingPoint_data() {
        AddEngineColumn();
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("fraction");  // of the estimated count; negative: Last
        QTest::addColumn<QString>("settle");   // "", "between events", "asked"
        for (const char* e : Engines) {
            for (const char* table : {"holes", "words"}) {
                const QString key = table == QLatin1String("holes") ? "n" : "w";
                QTest::addRow("%s: %s, a tenth, asked", e, table)
                    << QString(e) << table << key << 0.1 << "asked";
                QTest::addRow("%s: %s, the middle, between events", e, table)
                    << QString(e) << table << key << 0.5 << "between events";
                QTest::addRow("%s: %s, near the end", e, table)
                    << QString(e) << table << key << 0.999 << "";
                QTest::addRow("%s: %s, the end", e, table)
                    << QString(e) << table << key << -1.0 << "";
            }
        }
    }
    void everyRecordOnceFromAnyLandingPoint() {
        ON_ENGINE();
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(double, fraction);
        QFETCH(QString, settle);
        const QStringList expected = Outside(
            QStringLiteral("select %1 from %2 order by %3").arg(key, table, IdentityOrder(key)));
        QVERIFY(expected.size() > 1000);
        CustomerSession s;
        s.Open(QStringLiteral("select * from %1").arg(table));
        TQuery* q = s.query;
        QVERIFY(!q->RecordCountKnown());
        if (fraction < 0)
            q->Last();
        else
            q->SetRecNo(int(fraction * q->EstimatedRecordCount()));
        const int landed = int(expected.indexOf(KeyShown(q)));
        QVERIFY2(landed >= 0, qPrintable(KeyShown(q)));
        if (fraction < 0) QCOMPARE(landed, expected.size() - 1);
        if (settle == "asked") {
            QCOMPARE(q->RecordCount(), int(expected.size()));
            QVERIFY(q->RecNoKnown());
        }
        if (!settle.isEmpty()) {
            QVERIFY(Settled(q));
            QCOMPARE(q->RecNo(), landed + 1);
            QCOMPARE(KeyShown(q), expected[landed]);
        }
        QStringList down;
        do down << KeyShown(q);
        while (q->Next(), !q->Eof());
        QCOMPARE(down, expected.mid(landed));
        QStringList up;
        do up.prepend(KeyShown(q));
        while (q->Prior(), !q->Bof());
        QCOMPARE(up, expected);
        QVERIFY(Settled(q));
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(q->RecordCount(), int(expected.size()));
    }

    // The seam itself: a cursor locates a row far from what it has read, says whether the
    // indexes it gives are exact, and its count in slices makes them so; the row at each index is
    // the one the table holds there. Beyond the end it stands on the last row.
    void aCursorLocatesAndSettles_data() { OneRowPerEngine(); }
    void aCursorLocatesAndSettles() {
        ON_ENGINE();
        const QStringList expected =
            Outside(QStringLiteral("select n from holes order by %1").arg(IdentityOrder("n")));
        CustomerSession s;
        s.Open(QStringLiteral("select n from holes"));
        const std::unique_ptr<detail::Cursor> cursor = s.database->Connection()->OpenCursor(
            QStringLiteral("select n, label from holes"), true);
        QVERIFY(cursor->CanModify());
        const int estimate = cursor->EstimatedCount();
        QVERIFY(estimate >= expected.size());
        QVERIFY(!cursor->CountKnown());
        for (const double fraction : {0.5, 0.9, 0.2, 2.0}) {
            int index = cursor->Locate(int(qMin<double>(fraction * estimate, INT_MAX)));
            QVERIFY(index >= 0);
            const QString before = cursor->RowAt(index).value(0).toString();
            QVERIFY2(expected.contains(before), qPrintable(before));
            while (cursor->CountSlice(index)) {
            }
            QVERIFY(cursor->Settled());
            QVERIFY(cursor->CountKnown());
            QCOMPARE(cursor->Count(), int(expected.size()));
            // The row stayed at the index that followed it, now exact.
            QCOMPARE(cursor->RowAt(index).value(0).toString(), before);
            QCOMPARE(before, expected[index]);
            if (fraction > 1) QCOMPARE(index, int(expected.size()) - 1);
        }
        QCOMPARE(cursor->Locate(0), 0);
        QCOMPARE(cursor->RowAt(0).value(0).toString(), expected.first());
    }

    // Rows read ahead of a paint are there while it paints, on every engine, far from where the
    // reading began.
    void rowsReadAheadAreThereWhilePainting_data() { OneRowPerEngine(); }
    void rowsReadAheadAreThereWhilePainting() {
        ON_ENGINE();
        CustomerSession s;
        s.Open(QStringLiteral("select n, label from big"));
        TQuery* q = s.query;
        q->SetRecNo(7000);
        QVERIFY(Settled(q));
        // Beyond the rows read around the record sought.
        const int first = q->CurrentIndex() + 200;
        q->ReadAhead(first, 25);
        QStringList painted, expected;
        {
            const detail::PaintingScope painting;
            for (int i = first; i < first + 25; ++i) {
                q->SetReadIndex(i);
                painted << q->Fields(1)->AsString();
                expected << QStringLiteral("row %1").arg(20001 - (i + 1));
            }
            q->SetReadIndex(-1);
        }
        QCOMPARE(painted, expected);
    }

    // Reading on through more rows than a cursor keeps lets go of those far behind; reading back
    // through them finds each again, once, in order.
    void aWalkThroughMoreThanIsKeptAndBack_data() { OneRowPerEngine(); }
    void aWalkThroughMoreThanIsKeptAndBack() {
        ON_ENGINE();
        CustomerSession s;
        s.Open(QStringLiteral("select n, label from walk"));
        TQuery* q = s.query;
        TField* n = q->Fields(0);
        int expected = 3;
        bool inOrder = true;
        for (; !q->Eof(); q->Next()) {
            inOrder = inOrder && n->AsInteger() == expected;
            expected += 3;
        }
        QVERIFY(inOrder);
        QCOMPARE(expected, 3 * 40001);
        for (; !q->Bof(); q->Prior()) {
            expected -= 3;
            inOrder = inOrder && n->AsInteger() == expected &&
                      q->Fields(1)->AsString() == QStringLiteral("w %1").arg(expected / 3);
        }
        QVERIFY2(inOrder,
                 qPrintable(QStringLiteral("at %1: %2").arg(expected).arg(n->AsInteger())));
        QCOMPARE(expected, 3);
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(q->RecordCount(), 40000);
    }

    // Posts of every kind inside the run's transaction: the run sees them at once, nobody else
    // does, and after the rollback the dataset reads the table as it is stored.
    void postsOfEveryKind_data() {
        AddEngineColumn();
        QTest::addColumn<QString>("post");
        QTest::addColumn<QStringList>("inside");  // what the run then reads of 3002, 9001, 9002
        QTest::addColumn<int>("recNo");           // the current record after the post
        QTest::addColumn<QString>("current");     // its key
        QTest::addColumn<int>("count");
        const QString before = "3002|黒部渓谷観光|富山県|黒部市";
        const QString added = "9001|新商会|<null>|<null>";
        for (const char* e : Engines) {
            QTest::addRow("%s: update", e)
                << QString(e) << "update" << QStringList{"3002|黒部渓谷観光|静岡県|新市"} << 2
                << "3002" << 60;
            QTest::addRow("%s: a new key, then another post", e)
                << QString(e) << "new key" << QStringList{"9002|黒部渓谷観光|静岡県|黒部市"} << 2
                << "9002" << 60;
            QTest::addRow("%s: insert", e)
                << QString(e) << "insert" << QStringList{before, added} << 2 << "9001" << 61;
            QTest::addRow("%s: append", e)
                << QString(e) << "append" << QStringList{before, added} << 61 << "9001" << 61;
            QTest::addRow("%s: delete", e)
                << QString(e) << "delete" << QStringList{} << 2 << "3003" << 59;
        }
    }
    void postsOfEveryKind() {
        ON_ENGINE();
        QFETCH(QString, post);
        QFETCH(QStringList, inside);
        QFETCH(int, recNo);
        QFETCH(QString, current);
        QFETCH(int, count);
        const QStringList stored = Outside(StoredCustomers);
        CustomerSession s;
        s.Open();
        s.database->StartTransaction();
        TQuery* q = s.query;
        q->SetRecNo(2);
        if (post == "update" || post == "new key") {
            q->Edit();
            if (post == "new key") q->FieldByName("CustNo")->SetAsInteger(9002);
            if (post == "update") q->FieldByName("City")->SetAsString("新市");
            q->Post();
            q->Edit();
            q->FieldByName("State")->SetAsString("静岡県");
            q->Post();
        } else if (post == "insert" || post == "append") {
            if (post == "insert")
                q->Insert();
            else
                q->Append();
            q->FieldByName("CustNo")->SetAsInteger(9001);
            q->FieldByName("Company")->SetAsString("新商会");
            q->Post();
        } else {
            q->Delete();
        }
        QCOMPARE(q->State(), dsBrowse);
        QCOMPARE(q->RecNo(), recNo);
        QCOMPARE(KeyShown(q), current);
        QCOMPARE(q->RecordCount(), count);
        QCOMPARE(Inside(s.database,
                        "select CustNo, Company, coalesce(State, '<null>'), "
                        "coalesce(City, '<null>') from customer where CustNo in (3002, 9001, "
                        "9002) order by CustNo"),
                 inside);
        QCOMPARE(Rows(*q).size(), count);
        QCOMPARE(Outside(StoredCustomers), stored);  // nobody else sees the run's posts
        s.database->Rollback();
        QCOMPARE(q->RecordCount(), 60);
        QCOMPARE(Rows(*q), stored);
        QCOMPARE(Outside(StoredCustomers), stored);
    }

    // What the engine refuses leaves the record as it was being edited, every value typed kept,
    // says why (naming what it concerns), and stores nothing; mended, the record posts.
    void refusalsKeepTheEdit_data() {
        AddEngineColumn();
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("says");  // in the message, letter case aside
        QTest::addColumn<detail::FaultKind>("kind");
        auto both = [](const char* Name, const char* Says, detail::FaultKind Kind) {
            for (const char* e : Engines)
                QTest::addRow("%s: %s", e, Name) << QString(e) << Name << Says << Kind;
        };
        using K = detail::FaultKind;
        both("duplicate key, inserted", "Another record already has the key CustNo = 3001",
             K::DuplicateKey);
        both("duplicate key, changed", "Another record already has the key CustNo = 3001",
             K::DuplicateKey);
        both("required field", "Field Company must have a value", K::Required);
        both("required key of text", "Field code must have a value", K::Required);
        // A file's engine keeps a value of any length in a column declared VARCHAR(5): only the
        // grid's editor keeps to the declared size there. The server refuses it.
        QTest::addRow("server: value too long")
            << "server"
            << "value too long"
            << "The value of field label is longer than its 5" << K::ValueTooLong;
        // No test can send a server a value beyond its gigabyte; a file's engine has a limit that
        // its connection can lower.
        QTest::addRow("sqlite: value too big")
            << "sqlite"
            << "value too big"
            << "A value is larger than the database engine takes" << K::TooBig;
        QTest::addRow("sqlite: record held by another run")
            << "sqlite"
            << "held"
            << "The database is in use by another program" << K::Busy;
        QTest::addRow("server: record held by another run")
            << "server"
            << "held"
            << "Another user is editing the record" << K::RecordLocked;
        both("record gone from the table", "is no longer in the table", K::Other);
    }
    void refusalsKeepTheEdit() {
        ON_ENGINE();
        QFETCH(QString, refusal);
        QFETCH(QString, says);
        QFETCH(detail::FaultKind, kind);
        const bool tags = refusal.startsWith("required key") || refusal.startsWith("value too");
        const QString table = tags ? "tags" : "customer";
        const QString stored = "select * from " + table + " order by 1";
        const QStringList before = Outside(stored);
        CustomerSession s;
        s.Open(tags ? "select code, label from tags" : CustomerSql);
        TQuery* q = s.query;
        // A post of a record another connection has deleted is a change of its own: outside the
        // run, so that the other connection may delete it.
        const bool gone = refusal == "record gone from the table";
        if (!gone) s.database->StartTransaction();
        std::unique_ptr<CustomerSession> holder;
        TField* field = nullptr;
        QString typed;
        auto set = [&](const char* Field, const QString& Value) {
            field = q->FieldByName(Field);
            typed = Value;
            if (Value.isNull())
                field->Clear();
            else
                field->SetAsString(Value);
        };
        const TDataSetState editing = refusal == "duplicate key, inserted" ? dsInsert : dsEdit;
        if (editing == dsInsert) {
            q->Append();
            q->FieldByName("Company")->SetAsString("重複");
            set("CustNo", "3001");
        } else {
            q->SetRecNo(2);
            q->Edit();
            set(tags ? "label" : "City", tags ? "ok" : "どこか");
            if (refusal == "duplicate key, changed") set("CustNo", "3001");
            if (refusal == "required field") set("Company", QString());
            if (refusal == "required key of text") set("code", QString());
            if (refusal == "value too long") set("label", "abcdefgh");
            if (refusal == "value too big") {
                sqlite3_limit(SqliteOf(s.database->Connection())->Handle(), SQLITE_LIMIT_LENGTH,
                              1000);
                set("label", QString(2000, QChar(u'長')));
            }
            if (refusal == "held") {
                // Another run of the same alias has posted the record and holds it.
                q->Cancel();
                holder = std::make_unique<CustomerSession>();
                holder->database->SetSessionName("Holder");
                holder->query->SetSessionName("Holder");
                holder->Open();
                holder->database->StartTransaction();
                holder->query->SetRecNo(2);
                holder->query->Edit();
                holder->query->FieldByName("State")->SetAsString("北海道");
                holder->query->Post();
                q->Edit();
                set("City", "どこか");
            }
            if (gone)
                QCOMPARE(Outside("delete from customer where CustNo = 3002").join(""), QString());
        }
        detail::FaultKind said = detail::FaultKind::Other;
        const QString msg = Refusal([&] { q->Post(); }, &said);
        QVERIFY2(msg.contains(says, Qt::CaseInsensitive), qPrintable(msg));
        QVERIFY2(said == kind, qPrintable(QStringLiteral("kind %1: %2").arg(int(said)).arg(msg)));
        QCOMPARE(q->State(), editing);
        QCOMPARE(field->AsString(), typed);
        QCOMPARE(field->IsNull(), typed.isNull());
        if (!gone) {
            QCOMPARE(q->FieldByName(tags ? "label" : "Company")->AsString().isEmpty(),
                     refusal == "required field");
            QVERIFY(s.database->InTransaction());
        }
        if (holder) {
            holder->database->Rollback();
            holder.reset();
        }
        if (gone) {
            q->Cancel();
            QCOMPARE(Outside(stored).size(), before.size() - 1);
            return;
        }
        QCOMPARE(Outside(stored), before);
        // Mended (or let go by the other run), it posts inside the run.
        if (refusal.startsWith("duplicate")) set("CustNo", "9001");
        if (refusal == "required field") set("Company", "直した");
        if (refusal == "required key of text") set("code", "c");
        if (refusal.startsWith("value too")) set("label", "short");
        q->Post();
        QCOMPARE(q->State(), dsBrowse);
        QCOMPARE(field->AsString(), typed);
        s.database->Rollback();
        QCOMPARE(Outside(stored), before);
    }

    // The engine ends the run's transaction by itself in the middle of a post: the post says that
    // the run's changes were undone, a new transaction has begun, the dataset reads the table
    // as stored, and the next post goes into the new run, not into the table.
    void aTransactionLostIsBegunAgain_data() {
        AddEngineColumn();
        QTest::addColumn<QString>("says");
        QTest::newRow("sqlite") << "sqlite"
                                << "every change made in it was undone";
        QTest::newRow("server") << "server"
                                << "connection to the database server was lost";
    }
    void aTransactionLostIsBegunAgain() {
        ON_ENGINE();
        QFETCH(QString, says);
        const QStringList stored = Outside(StoredCustomers);
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        s.database->StartTransaction();
        const QString first = q->FieldByName("Company")->AsString();
        q->Edit();
        q->FieldByName("Company")->SetAsString("One");
        q->Post();
        q->Last();
        q->Edit();
        q->FieldByName("Company")->SetAsString(LoseTheTransaction(s.database));
        const QString msg = Refusal([&] { q->Post(); });
        QVERIFY2(msg.contains(says), qPrintable(msg));
        QVERIFY(s.database->InTransaction());
        QCOMPARE(q->State(), dsBrowse);
        q->First();
        QCOMPARE(q->FieldByName("Company")->AsString(), first);
        AllowGrowth(s.database);
        q->Next();
        q->Edit();
        q->FieldByName("Company")->SetAsString("Three");
        q->Post();
        QCOMPARE(Inside(s.database, "select Company from customer where CustNo = 3002"),
                 QStringList{"Three"});
        QCOMPARE(Outside(StoredCustomers), stored);
        s.database->Rollback();
        QCOMPARE(Outside(StoredCustomers), stored);
        QCOMPARE(Inside(s.database, "select Company from customer where CustNo = 3002"),
                 QStringList{stored[1].section('|', 1, 1)});
    }

    // What another connection committed shows once the dataset reads again: a refresh keeps the
    // record number, and an edit begins from what the table holds now.
    void anotherConnectionsCommitIsRead_data() {
        AddEngineColumn();
        QTest::addColumn<bool>("byEdit");
        for (const char* e : Engines) {
            QTest::addRow("%s: refresh", e) << QString(e) << false;
            QTest::addRow("%s: edit", e) << QString(e) << true;
        }
    }
    void anotherConnectionsCommitIsRead() {
        ON_ENGINE();
        QFETCH(bool, byEdit);
        CustomerSession s;
        s.Open();
        TQuery* q = s.query;
        q->SetRecNo(2);
        QCOMPARE(q->FieldByName("City")->AsString(), QStringLiteral("黒部市"));
        QCOMPARE(Outside("update customer set City = 'Outside' where CustNo = 3002").join(""),
                 QString());
        if (byEdit)
            q->Edit();
        else
            q->Refresh();
        QCOMPARE(q->RecNo(), 2);
        QCOMPARE(q->FieldByName("City")->AsString(), QStringLiteral("Outside"));
        if (byEdit) q->Cancel();
    }

    // Results that cannot be written say so: before an edit (CanModify), and at the first edit,
    // with the reason when the query asked to be live.
    void readOnlyResults_data() {
        AddEngineColumn();
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("because");  // in the reason and the refusal; empty: none
        for (const char* e : Engines) {
            QTest::addRow("%s: not asked to be live", e)
                << QString(e) << "select CustNo, State from customer" << false << "";
            QTest::addRow("%s: grouped", e)
                << QString(e) << "select State, count(*) from customer group by State" << true
                << "";
            QTest::addRow("%s: a view", e)
                << QString(e) << "select CustNo, Company from names" << true
                << (e == QLatin1String("server") ? "no primary key" : "is a view");
        }
        // A file's table without a key is written by its rowid; a server's is read-only.
        QTest::addRow("server: a table without a key")
            << "server"
            << "select t from notes" << true << "no primary key";
    }
    void readOnlyResults() {
        ON_ENGINE();
        QFETCH(QString, sql);
        QFETCH(bool, live);
        QFETCH(QString, because);
        TQuery query(nullptr);
        TQuery* q = &query;
        q->SetDatabaseName("DBDEMOS");
        q->SetRequestLive(live);
        q->SQL()->Add(sql);
        q->Open();
        QVERIFY(q->RecordCount() > 0);
        QVERIFY(!q->CanModify());
        QCOMPARE(q->ReadOnlyReason().contains(because), true);
        QCOMPARE(q->ReadOnlyReason().isEmpty(), because.isEmpty());
        const QString msg = Refusal([&] { q->Edit(); });
        QVERIFY2(msg.startsWith("Cannot modify a read-only dataset.") && msg.contains(because),
                 qPrintable(msg));
        QVERIFY(Refusal([&] { q->Append(); }) != QLatin1String("<no error>"));
        QVERIFY(Refusal([&] { q->Delete(); }) != QLatin1String("<no error>"));
        QCOMPARE(q->State(), dsBrowse);
        q->Last();
        QCOMPARE(q->RecNo(), q->RecordCount());
    }
};

QTEST_MAIN(TestDbContract)
#include "test_db_contract.moc"
