// Local SQL: table names given as file names, and which selects can be read by row identity.
#include <QtTest>

#include "db/detail/LocalSql.h"
#include "db/sqlite/Sqlite.h"

// Tests two helpers on SQL text alone, with no database: RewriteLocalTableNames, which turns file
// names into quoted table names, and AnalyseSimpleSelect, which accepts a select on one table or
// returns nothing.
class TestDbLocalSql : public QObject {
    Q_OBJECT
private slots:
    // The rows pair a statement with its exact result. Where both are the same, the text must come
    // through untouched, spaces and case included.
    void fileNamedTables_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "select CustNo from customer.db"
                               << "select CustNo from \"customer\"";
        // The suffix matches in either case while the name keeps its own spelling. The alias
        // stays, and 'x.db' in the condition is a value, not a table.
        QTest::newRow("case and alias") << "SELECT * FROM Customer.DB c WHERE c.City = 'x.db'"
                                        << "SELECT * FROM \"Customer\" c WHERE c.City = 'x.db'";
        QTest::newRow("quoted") << "select * from \"customer.db\""
                                << "select * from \"customer\"";
        // After FROM, single quotes enclose a table name too, and the result has the double quotes
        // of an identifier.
        QTest::newRow("single-quoted") << "select * from 'customer.db'"
                                       << "select * from \"customer\"";
        // A table after a comma in the FROM list is rewritten as well, with or without AS before
        // its alias.
        QTest::newRow("list") << "select * from a.db x, b.DB as y where x.k = y.k"
                              << "select * from \"a\" x, \"b\" as y where x.k = y.k";
        QTest::newRow("join") << "select * from a.db join b.db on a.k = b.k"
                              << "select * from \"a\" join \"b\" on a.k = b.k";
        QTest::newRow("subquery") << "select * from (select * from customer.db) t"
                                  << "select * from (select * from \"customer\") t";
        QTest::newRow("update") << "update customer.db set a = 1"
                                << "update \"customer\" set a = 1";
        QTest::newRow("in a string") << "select 'from customer.db' from customer"
                                     << "select 'from customer.db' from customer";
        // Comments in both styles are skipped, even where they contain FROM and a file name.
        QTest::newRow("in a comment") << "-- from x.db\nselect 1 /* from y.db */"
                                      << "-- from x.db\nselect 1 /* from y.db */";
        // A dot alone does not make a file name: main is a schema here and customer its table.
        QTest::newRow("schema") << "select * from main.customer"
                                << "select * from main.customer";
        // The place decides: in the select list x.db is column db of alias x, though it looks like
        // a file name.
        QTest::newRow("column named db") << "select x.db from t x"
                                         << "select x.db from t x";
        QTest::newRow("other suffix") << "select * from notes.txt"
                                      << "select * from notes.txt";
    }
    void fileNamedTables() {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // The quoting is passed in as a function, so the rewriting itself does not fix the
        // engine's quote style.
        QCOMPARE(detail::RewriteLocalTableNames(sql, &detail::QuoteIdent), expected);
    }

    void simpleSelects_data() {
        QTest::addColumn<QString>("sql");
        // The empty text also stands for the expected refusal, so a refused row leaves its
        // qualifier empty too.
        QTest::addColumn<QString>("table");  // empty: not a simple select
        QTest::addColumn<QString>("qualifier");
        // Without an alias the table's own name is the qualifier.
        QTest::newRow("columns") << "select CustNo, Company from customer"
                                 << "customer"
                                 << "customer";
        // The inner select has its own FROM, which does not count as a second table, and a
        // semicolon at the end is allowed.
        QTest::newRow("alias, where, order")
            << "select c.* from customer c where c.State in (select s from t) order by c.City, 2;"
            << "customer"
            << "c";
        // The schema and the quotes are left out of the table name, while the alias becomes the
        // qualifier.
        QTest::newRow("quoted, schema") << "SELECT * FROM main.\"customer\" AS k"
                                        << "customer"
                                        << "k";
        // A distinct or grouped row can stand for several table rows, so it has no single row
        // identity.
        QTest::newRow("distinct") << "select distinct State from customer"
                                  << ""
                                  << "";
        QTest::newRow("grouped") << "select State, count(*) from customer group by State"
                                 << ""
                                 << "";
        QTest::newRow("two tables") << "select * from a, b"
                                    << ""
                                    << "";
        QTest::newRow("join") << "select * from a join b on a.k = b.k"
                              << ""
                              << "";
        QTest::newRow("compound") << "select * from a union select * from b"
                                  << ""
                                  << "";
        QTest::newRow("with") << "with t as (select 1) select * from t"
                              << ""
                              << "";
        // A table-valued function looks like a table until its parenthesis; it must not be taken
        // for one.
        QTest::newRow("function") << "select * from pragma_table_info('customer')"
                                  << ""
                                  << "";
        QTest::newRow("no table") << "select 1"
                                  << ""
                                  << "";
        // Text after the semicolon makes this a refusal, unlike the lone closing semicolon
        // accepted above.
        QTest::newRow("two statements") << "select * from a; select * from b"
                                        << ""
                                        << "";
    }
    void simpleSelects() {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QFETCH(QString, qualifier);
        const std::optional<detail::SimpleSelect> s = detail::AnalyseSimpleSelect(sql);
        QCOMPARE(s.has_value(), !table.isEmpty());
        // A refused select has no fields to compare; the check before this has already confirmed
        // that the refusal was expected.
        if (!s) return;
        QCOMPARE(s->Table, table);
        QCOMPARE(s->Qualifier, qualifier);
    }

    void clausesThatReferToTheList() {
        using detail::AnalyseSimpleSelect;
        // A plain column is not an alias, even when ORDER BY names it.
        QVERIFY(!AnalyseSimpleSelect("select a, b from t order by a")->ListHasAliases);
        // Neither a qualified column nor a function call without a name of its own counts as an
        // alias.
        QVERIFY(!AnalyseSimpleSelect("select t.a, f(b) from t order by a")->ListHasAliases);
        QVERIFY(AnalyseSimpleSelect("select a as k from t order by k")->ListHasAliases);
        // An alias counts without AS too, and without any clause that uses it.
        QVERIFY(AnalyseSimpleSelect("select f(a) k from t")->ListHasAliases);
        QVERIFY(AnalyseSimpleSelect("select a from t order by 1")->OrderByPosition);
        // The 10 belongs to LIMIT; only a number among the ORDER BY terms is a position.
        QVERIFY(!AnalyseSimpleSelect("select a from t order by a limit 10")->OrderByPosition);
    }
};

QTEST_GUILESS_MAIN(TestDbLocalSql)
#include "test_db_localsql.moc"
