// Tables whose rows the live query cannot know by "rowid": each shows its own records, writes to
// the record edited and no other, or is read-only and says why at the first edit.
#include "test_db_support.h"

// Runs one scenario over a list of table definitions, each row giving the SQL that makes the
// table, the name to open and the reason expected for refusing edits. The live query selects just
// the name column, so the layer has to find each row's identity by itself. The database is read
// separately through the fixture before and after, which shows which stored rows a post or delete
// really touched.
class TestDbOddTables : public QObject {
    Q_OBJECT
private slots:
    // A new row must keep to what the test assumes: names x, y, z in reading order, and name as
    // the last column, because the expected text is made by replacing a y at the end of the line.
    void eachRecordItsOwn_data() {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("readOnlyBecause");  // empty: editable
        QTest::newRow("view") << "create table t (a integer primary key, name text);"
                                 "insert into t (name) values ('x'), ('y'), ('z');"
                                 "create view odd as select a, name from t;"
                              << "odd"
                              << "is a view";
        QTest::newRow("WITHOUT ROWID, an integer key")
            << "create table odd (k integer primary key, name text) without rowid;"
               "insert into odd values (1, 'x'), (2, 'y'), (3, 'z');"
            << "odd"
            << "";
        QTest::newRow("WITHOUT ROWID, a text key")
            << "create table odd (k text primary key, name text) without rowid;"
               "insert into odd values ('a', 'x'), ('b', 'y'), ('c', 'z');"
            << "odd"
            << "WITHOUT ROWID";
        // SQLite keeps 'three' as text in this integer column, so the declared type alone cannot
        // make a table editable: the same definition with keys 1, 2, 3 is expected to be.
        QTest::newRow("WITHOUT ROWID, an integer key holding text")
            << "create table odd (k integer primary key, name text) without rowid;"
               "insert into odd values (1, 'x'), (2, 'y'), ('three', 'z');"
            << "odd"
            << "WITHOUT ROWID";
        QTest::newRow("WITHOUT ROWID, a key of two columns")
            << "create table odd (k integer, j integer, name text, primary key (k, j))"
               " without rowid;"
               "insert into odd values (1, 1, 'x'), (1, 2, 'y'), (2, 1, 'z');"
            << "odd"
            << "WITHOUT ROWID";
        // The column hides SQLite's own rowid, and 'r1' stands in two rows: a write by that column
        // would change x as well as y.
        QTest::newRow("a column named rowid")
            << "create table odd (rowid text, name text);"
               "insert into odd values ('r1', 'x'), ('r1', 'y'), ('r2', 'z');"
            << "odd"
            << "";
        // With two of SQLite's three names for the row identity taken, oid still reaches it.
        QTest::newRow("columns named rowid and _rowid_")
            << "create table odd (rowid integer, _rowid_ integer, name text);"
               "insert into odd values (7, 7, 'x'), (7, 7, 'y'), (8, 8, 'z');"
            << "odd"
            << "";
        QTest::newRow("rowid, _rowid_ and oid all columns")
            << "create table odd (rowid text, _rowid_ text, oid text, name text);"
               "insert into odd values ('a', 'a', 'a', 'x'), ('a', 'a', 'a', 'y'),"
               "('b', 'b', 'b', 'z');"
            << "odd"
            << "hide the row identity";
        // Here the column is the row identity itself, so its values 10, 20, 30 identify the rows.
        QTest::newRow("rowid the INTEGER PRIMARY KEY")
            << "create table odd (rowid integer primary key, name text);"
               "insert into odd values (10, 'x'), (20, 'y'), (30, 'z');"
            << "odd"
            << "";
        // In a key of two columns an INTEGER column is no alias of the row identity: rowid 1
        // belongs to both x and y.
        QTest::newRow("an INTEGER rowid in a key of two columns")
            << "create table odd (rowid integer, part integer, name text,"
               " primary key (rowid, part));"
               "insert into odd values (1, 1, 'x'), (1, 2, 'y'), (2, 1, 'z');"
            << "odd"
            << "";
    }
    void eachRecordItsOwn() {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QString, readOnlyBecause);
        DbFixture fx;
        QCOMPARE(fx.Sql(schema), QStringList());
        CustomerSession s;
        s.Open("select name from " + table);
        TQuery* q = s.query;
        QStringList shown;
        for (q->First(); !q->Eof(); q->Next()) shown << q->Fields(0)->AsString();
        QCOMPARE(shown, (QStringList{"x", "y", "z"}));
        // Taken before any edit, whole rows with columns apart by |, as the baseline for both
        // branches below.
        const QStringList stored = fx.Sql("select * from " + table);
        q->First();
        // The second record is the one to edit: where a table repeats values, it shares them with
        // the first, so a write by the wrong identity shows up in x.
        q->Next();
        if (!readOnlyBecause.isEmpty()) {
            QVERIFY(!q->CanModify());
            QString msg;
            DB_ERROR_MESSAGE(q->Edit(), msg);
            QVERIFY2(msg.contains(readOnlyBecause), qPrintable(msg));
            QVERIFY(q->ReadOnlyReason().contains(readOnlyBecause));
            // The refused edit has left the table as it was.
            QCOMPARE(fx.Sql("select * from " + table), stored);
            return;
        }
        QVERIFY(q->CanModify());
        QVERIFY(q->ReadOnlyReason().isEmpty());
        q->Edit();
        q->Fields(0)->SetAsString("edited");
        q->Post();
        QStringList expected = stored;
        // Only the end of the second line changes: "r1|y" becomes "r1|edited", the key part
        // staying as it was.
        expected[1].replace(QRegularExpression("y$"), "edited");
        QCOMPARE(fx.Sql("select * from " + table), expected);
        q->First();
        QCOMPARE(q->Fields(0)->AsString(), QStringLiteral("x"));
        q->Next();
        QCOMPARE(q->Fields(0)->AsString(), QStringLiteral("edited"));
        // Still on the second record, so "r1|x" and "r2|z" must remain although the deleted row
        // shared r1.
        q->Delete();
        expected.removeAt(1);
        QCOMPARE(fx.Sql("select * from " + table), expected);
    }
};

QTEST_GUILESS_MAIN(TestDbOddTables)
#include "test_db_odd_tables.moc"
