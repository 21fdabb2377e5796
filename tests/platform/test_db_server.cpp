// The alias on a database server: the layer on a PostgreSQL cluster of the test's own. The
// same session as on a local table (posts inside the transaction, rolled back), a large table
// read by key in pages, two users on one record, the login dialog, and the faults a server
// brings: each a clear message, nothing written.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <clocale>
#include <functional>

#include "controls/detail/DatabaseDialogs.h"
#include "db/detail/Cursor.h"
#include "db/detail/Engine.h"
#include "db/detail/Waiting.h"
#include "event_delivery.h"
#include "pg_support.h"
#include "test_db_support.h"

namespace {

const char* const CustomerSql = "select CustNo, Company, State, City from customer.db";

// Answers the login dialog once it shows: types Password and presses OK, or presses Cancel
// when Password is empty.
void AnswerLogin(const QString& Password, bool* Seen) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("LoginDialog")) return;
        *Seen = true;
        timer->stop();
        timer->deleteLater();
        if (Password.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>("Password")->setText(Password);
        dialog->accept();
    });
    timer->start(20);
}

// Hears how often the dataset says that its records changed.
class WindowLink : public TDataLink {
public:
    int changes = 0;

protected:
    void DataSetChanged() override { ++changes; }
};

}  // namespace

class TestDbServer : public QObject {
    Q_OBJECT
    PgCluster cluster;
    QTemporaryDir dir;
    QString iniPath;

    void WriteAliases(const QString& Text) {
        QFile ini(iniPath);
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(Text.toUtf8());
    }
    QStringList Stored(const QString& Sql) const { return cluster.Sql("customers", Sql); }
    // The language of the server's messages (its own setting); true once new connections use it.
    bool ServerMessagesIn(const QString& Locale) const {
        if (cluster.Sql("postgres", "show lc_messages") == QStringList{Locale}) return true;
        cluster.Sql("postgres", QStringLiteral("alter system set lc_messages = '%1'").arg(Locale));
        cluster.Sql("postgres", "select pg_reload_conf()");
        QDeadlineTimer bound(10000);
        while (!bound.hasExpired())
            if (cluster.Sql("postgres", "show lc_messages") == QStringList{Locale}) return true;
        return false;
    }

    // Table k with the keys a seek has to find its way among, then v; returns how many columns
    // its key has (0: it could not be made).
    int MakeKeyTable(const QString& Kind) const {
        const QHash<QString, QString> setups{
            {"holes",
             "create table k (id int primary key, v text);"
             "insert into k select i * 5 + i % 3, 'v' || i from generate_series(1, 20000) i;"
             "delete from k where id between 30000 and 40000; analyze k"},
            {"negative and huge",
             "create table k (id bigint primary key, v text);"
             "insert into k select (i - 3000) * 3074457345618258, 'v' || i "
             "from generate_series(1, 6000) i;"
             "insert into k values (-9223372036854775808, 'min'), (9223372036854775807, 'max');"
             "analyze k"},
            {"text",
             "create table k (id text primary key, v text);"
             "insert into k select md5(i::text), 'v' || i from generate_series(1, 6000) i;"
             "analyze k"},
            {"text never looked over",
             "create table k (id text primary key, v text) with (autovacuum_enabled = false);"
             "insert into k select md5(i::text), 'v' || i from generate_series(1, 6000) i"},
            {"two columns",
             "create table k (a int, b text, v text, primary key (a, b));"
             "insert into k select i / 7, md5(i::text), 'v' || i "
             "from generate_series(1, 6000) i; analyze k"},
            {"two columns never looked over",
             "create table k (a int, b text, v text, primary key (a, b)) "
             "with (autovacuum_enabled = false);"
             "insert into k select i / 7, md5(i::text), 'v' || i from generate_series(1, 6000) i"},
        };
        if (!setups.contains(Kind)) return 0;
        if (Stored("drop table if exists k; " + setups[Kind]).join("").contains("<error")) return 0;
        return Kind.startsWith("two columns") ? 2 : 1;
    }
    // DBDEMOS leads to the cluster through Relay.
    void ThroughRelay(PgRelay& Relay) {
        QString why;
        QVERIFY2(Relay.Start(cluster.dir + "/.s.PGSQL." + cluster.Port(), &why), qPrintable(why));
        WriteAliases(Relay.Alias("customers"));
    }
    static QString KeyList(int Columns) { return Columns == 1 ? "id" : "a, b"; }
    static QString KeysInOrder(int Columns) {
        return "select " + KeyList(Columns) + " from k order by " + KeyList(Columns);
    }
    static QString WithValue(int Columns, const QString& Value) {
        return "select " + KeyList(Columns) + " from k where v = '" + Value + "'";
    }
    // The key of the current record as the server's rows show it (columns apart by |).
    static QString KeyShown(TQuery& Query, int Columns) {
        QStringList parts;
        for (int c = 0; c < Columns; ++c) parts << Query.Fields(c)->AsString();
        return parts.join('|');
    }

private slots:
    void initTestCase() {
        QString why;
        if (!cluster.Start(&why)) QSKIP(qPrintable("no PostgreSQL server for the test: " + why));
        detail::InstallLoginDialog();
        detail::InstallServerWaitBox();
        QVERIFY(cluster.LoadSample("customers"));
        QCOMPARE(Stored("select count(*) from customer"), QStringList{"60"});
        Stored(
            "create table big (id integer primary key, v text);"
            "insert into big select i * 7, 'row ' || i from generate_series(1, 3000) i;"
            "create table notes (t text); insert into notes values ('a'), ('b');"
            "alter table big owner to custlist_pw; alter table notes owner to custlist_pw;"
            "analyze big");
        iniPath = dir.filePath("aliases.ini");
        qputenv("DATABASE_ALIASES", QFile::encodeName(iniPath));
    }
    void init() { WriteAliases(cluster.Alias("DBDEMOS", "customers", "custlist")); }

    void sessionOnTheServer() {
        const QStringList before = Stored("select custno, state from customer order by custno");
        {
            ServerSession s("Run");
            s.Open();
            QStringList names;
            for (int i = 0; i < s.query.FieldCount(); ++i) names << s.query.Fields(i)->FieldName();
            QCOMPARE(names, (QStringList{"CustNo", "Company", "State", "City"}));
            QCOMPARE(s.query.FieldByName("CustNo")->DataType(), ftInteger);
            QVERIFY(s.query.CanModify());
            s.database.StartTransaction();
            QVERIFY(s.database.InTransaction());
            s.SetState(3001, "東京都");
            s.SetState(3060, "沖縄県");
            // Posted inside the transaction: the layer sees them, another connection does not.
            QCOMPARE(s.query.FieldByName("State")->AsString(), QStringLiteral("沖縄県"));
            QCOMPARE(Stored("select state from customer where custno in (3001, 3060) order by 1"),
                     Stored("select state from customer where custno in (3001, 3060) order by 1"));
            QCOMPARE(Stored("select custno, state from customer order by custno"), before);
            {
                TQuery iso(nullptr);
                iso.SetSessionName("Run");
                iso.SetDatabaseName("Run_db");
                iso.SQL()->Add("select current_setting('transaction_isolation') as level");
                iso.Open();
                QCOMPARE(iso.Fields(0)->AsString(), QStringLiteral("read committed"));
            }
            {
                // A query that cannot open, inside the transaction, leaves it and its posts be.
                TQuery bad(nullptr);
                bad.SetSessionName("Run");
                bad.SetDatabaseName("Run_db");
                bad.SQL()->Add("select Nope from customer");
                QString msg;
                DB_ERROR_MESSAGE(bad.Open(), msg);
                QVERIFY2(msg.contains("nope"), qPrintable(msg));
            }
            QVERIFY(s.database.InTransaction());
            s.SetState(3002, "京都府");
            s.query.First();
            QCOMPARE(s.query.FieldByName("State")->AsString(), QStringLiteral("東京都"));
            s.database.Rollback();
            s.query.First();
            QCOMPARE(s.query.FieldByName("State")->AsString(), QStringLiteral("富山県"));
            s.database.Close();
        }
        QCOMPARE(Stored("select custno, state from customer order by custno"), before);
        // A repeatable read transaction is one on the server.
        ServerSession r("Repeatable", "select current_setting('transaction_isolation')");
        r.database.SetTransIsolation(tiRepeatableRead);
        r.database.Open();
        r.database.StartTransaction();
        r.query.Open();
        QCOMPARE(r.query.Fields(0)->AsString(), QStringLiteral("repeatable read"));
    }

    // An edit starts from what the table holds now: another user's commit after the record was
    // read is what the edit begins with, also once the run has written.
    void anEditSeesAnotherUsersCommit() {
        const QStringList city = Stored("select city from customer where custno = 3002");
        QCOMPARE(city.size(), 1);
        ServerSession s("Fresh");
        s.Open();
        s.database.StartTransaction();
        s.SetState(3001, "東京都");
        s.query.Next();
        QCOMPARE(s.query.FieldByName("City")->AsString(), city.value(0));
        QCOMPARE(Stored("update customer set city = 'Outside' where custno = 3002"), QStringList());
        s.query.Edit();
        QCOMPARE(s.query.FieldByName("City")->AsString(), QStringLiteral("Outside"));
        s.query.Cancel();
        s.database.Rollback();
        Stored(QStringLiteral("update customer set city = '%1' where custno = 3002")
                   .arg(city.value(0)));
    }

    void serviceFileAlias() {
        QFile service(qEnvironmentVariable("PGSERVICEFILE"));
        QVERIFY(service.open(QIODevice::WriteOnly | QIODevice::Truncate));
        service.write(
            QStringLiteral("[custsvc]\nhost=%1\nport=%2\ndbname=customers\nuser=custlist\n")
                .arg(cluster.dir, cluster.Port())
                .toUtf8());
        service.close();
        WriteAliases("[DBDEMOS]\nDriver=PostgreSQL\nService=custsvc\n");
        ServerSession s("Service");
        s.Open();
        QCOMPARE(s.query.FieldByName("CustNo")->AsInteger(), 3001);
        service.remove();
    }

    // The count and the exact places of sought records come from another connection of the
    // layer's, folded in between events: the window's connection never counts, and the record
    // numbers, the estimate's meanwhile, become the true ones with the record staying current.
    void theCountComesFromAnotherConnection_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("the alias's user") << "custlist";
        // The second connection is made with what was typed, and asks nobody.
        QTest::newRow("a password typed at the login") << "custlist_pw";
    }
    void theCountComesFromAnotherConnection() {
        QFETCH(QString, user);
        WriteAliases(cluster.Alias("DBDEMOS", "customers", user));
        Stored(
            "create table counted (id integer primary key, v text);"
            "insert into counted select i * 7, 'row ' || i from generate_series(1, 50000) i;"
            "alter table counted owner to custlist_pw;"
            "analyze counted; update pg_class set reltuples = 40000 where relname = 'counted'");
        const qsizetype logStart = cluster.Log().size();
        for (const bool end : {true, false}) {
            ServerSession s("Counted", "select * from counted");
            bool asked = false;
            if (user == "custlist_pw") AnswerLogin(PgCluster::Password(), &asked);
            s.Open();
            QCOMPARE(asked, user == "custlist_pw");
            if (end)
                s.query.Last();
            else
                s.query.SetRecNo(20001);  // as a thumb dropped at that place
            QVERIFY(!s.query.RecordCountKnown());
            QCOMPARE(s.query.RecNo(), end ? 40000 : 20001);
            const int id = s.query.FieldByName("id")->AsInteger();
            // The estimate placed it: the last record, or one past the record numbered so.
            QVERIFY2(end ? id == 350000 : id > 7 * 20001, qPrintable(QString::number(id)));
            QTRY_VERIFY_WITH_TIMEOUT(s.query.RecordCountKnown() && s.query.RecNoKnown(), 10000);
            QCOMPARE(s.query.RecordCount(), 50000);
            QCOMPARE(s.query.FieldByName("id")->AsInteger(), id);
            QCOMPARE(s.query.RecNo(), id / 7);
            s.query.MoveBy(-1);
            QCOMPARE(s.query.FieldByName("id")->AsInteger(), id - 7);
        }
        const QStringList lines = cluster.Log().mid(logStart).split('\n');
        QVERIFY(!lines.filter(QRegularExpression("^custlist count .*count\\(\\*\\)")).isEmpty());
        QVERIFY2(lines.filter(QRegularExpression("^custlist .*count\\("))
                         .filter(QRegularExpression("^custlist count "))
                         .size() == lines.filter(QRegularExpression("^custlist .*count\\(")).size(),
                 "the window's connection counted");
        Stored("drop table counted");
    }

    // Round trips of the window's connection for each action, counted at a relay of the
    // test's own (the counting connection apart): the open (connect, metadata, the first page
    // of keys and rows), Ctrl+End, a thumb drop, a page move, an edit and its post, the close.
    void oneRoundTripPerAction() {
        PgRelay relay;
        ThroughRelay(relay);
        if (QTest::currentTestFailed()) return;
        auto trips = [&] { return relay.WindowTrips(); };
        ServerSession s("Trips", "select * from big.db");
        s.database.Open();
        s.query.Open();
        s.database.StartTransaction();
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 7);
        QCOMPARE(s.query.FieldByName("v")->AsString(), QStringLiteral("row 1"));
        // The start-up packet's SSL request and the start-up itself, the query's shape and the
        // table's key, the key's span with the first keys and rows; the BEGIN waits for the next.
        QCOMPARE(trips(), 4);
        const struct {
            const char* What;
            std::function<void()> Action;
            int Trips;
        } actions[] = {
            {"Ctrl+End", [&] { s.query.Last(); }, 1},
            {"thumb drop", [&] { s.query.SetRecNo(1500); }, 1},
            {"page move", [&] { s.query.MoveBy(-40); }, 0},
            {"page move past what is read", [&] { s.query.MoveBy(400); }, 1},
            {"edit and post",
             [&] {
                 s.query.Edit();
                 s.query.FieldByName("v")->SetAsString("changed");
                 s.query.Post();
             },
             2},
            {"close",
             [&] {
                 s.database.Rollback();
                 s.query.Close();
             },
             1},
        };
        for (const auto& a : actions) {
            a.Action();
            const int took = trips();
            QVERIFY2(took == a.Trips,
                     qPrintable(QStringLiteral("%1: %2 round trips").arg(a.What).arg(took)));
            if (s.query.Active()) {
                // The record shown is one of the table's, whole, read with no more trips.
                const int id = s.query.FieldByName("id")->AsInteger();
                const QString v = s.query.FieldByName("v")->AsString();
                QVERIFY2(id % 7 == 0 && (v == QStringLiteral("row %1").arg(id / 7) ||
                                         v == QStringLiteral("changed")),
                         a.What);
            }
        }
        s.database.Close();  // its goodbye waits for no answer
        QCOMPARE(Stored("select count(*) from big where v = 'changed'"), QStringList{"0"});
    }

    // A thumb drop on a table whose key is not one integer column finds the key to read from
    // on the server (the statistics' bound, or the key that many rows on where there are none)
    // within the reads' own round trip, and lands on a record of the table.
    void oneRoundTripPerThumbDrop_data() {
        QTest::addColumn<QString>("table");
        for (const char* table :
             {"text", "text never looked over", "two columns", "two columns never looked over"})
            QTest::newRow(table) << table;
    }
    void oneRoundTripPerThumbDrop() {
        QFETCH(QString, table);
        const int keyColumns = MakeKeyTable(table);
        QVERIFY(keyColumns > 0);
        const QStringList expected = Stored(KeysInOrder(keyColumns));
        PgRelay relay;
        ThroughRelay(relay);
        if (QTest::currentTestFailed()) return;
        ServerSession s("Drop", "select * from k");
        s.Open();
        relay.WindowTrips();
        for (const double fraction : {0.5, 0.25, 0.75}) {
            const int index = int(fraction * s.query.EstimatedRecordCount());
            const qsizetype logStart = cluster.Log().size();
            s.query.SetRecNo(index);
            const int took = relay.WindowTrips();
            const QString shown = KeyShown(s.query, keyColumns);
            QVERIFY2(took == 1,
                     qPrintable(QStringLiteral("to %1: %2 round trips").arg(index).arg(took)));
            // The key is found by one statement, which reads both ways from it in one snapshot:
            // statements of their own would each find it again, and could find different keys.
            // The first drop, far from every run, is sought; a later one may read through the
            // rows between instead, finding no key.
            const QStringList finding = cluster.Log().mid(logStart).split('\n').filter(
                QRegularExpression("^custlist .*pg_stats"));
            QVERIFY2(fraction == 0.5 ? finding.size() == 1 : finding.size() <= 1,
                     qPrintable(QStringLiteral("to %1: the key found by %2 statements:\n%3")
                                    .arg(index)
                                    .arg(finding.size())
                                    .arg(finding.join(u'\n'))));
            QVERIFY2(expected.contains(shown),
                     qPrintable(QStringLiteral("to %1: %2").arg(index).arg(shown)));
        }
    }

    // The rows a window shows are read when it moves, never while it paints: a paint that meets
    // a row not read yet waits for nothing, and the row is read right after it.
    void paintingWaitsForNothing() {
        PgRelay relay;
        ThroughRelay(relay);
        if (QTest::currentTestFailed()) return;
        auto trips = [&] { return relay.WindowTrips(); };
        ServerSession s("Paint", "select * from big.db");
        TDataSource source(nullptr);
        source.SetDataSet(&s.query);
        WindowLink window;
        window.SetBufferCount(25);
        window.SetDataSource(&source);
        s.Open();
        TField* v = s.query.FieldByName("v");
        // What painting row Index shows; nothing when the read throws.
        auto painted = [&](int Index, QString* Error = nullptr) {
            const detail::PaintingScope painting;
            s.query.SetReadIndex(Index);
            QString text;
            try {
                text = v->AsString();
            } catch (const EDatabaseError& e) {
                if (Error) *Error = e.Message();
            }
            s.query.SetReadIndex(-1);
            return text;
        };
        struct Move {
            const char* What;
            std::function<void()> Action;
        };
        std::vector<Move> moves{
            {"the open", [] {}},
            {"Ctrl+End", [&] { s.query.Last(); }},
            {"thumb drop", [&] { s.query.SetRecNo(1500); }},
            {"page up", [&] { s.query.MoveBy(-24); }},
            {"page down past what is read", [&] { s.query.MoveBy(400); }},
        };
        // Page after page, past the rows that came with the keys.
        for (int i = 0; i < 12; ++i) moves.push_back({"page down", [&] { s.query.MoveBy(24); }});
        trips();
        for (const auto& m : moves) {
            m.Action();
            // The move and the window's rows together: one round trip at most.
            const int took = trips();
            QVERIFY2(took <= 1,
                     qPrintable(QStringLiteral("%1: %2 round trips").arg(m.What).arg(took)));
            const int first = window.FirstIndex();
            const int rows = window.RecordCount();
            QStringList shown;
            for (int i = 0; i < rows; ++i) shown << painted(first + i);
            QVERIFY2(trips() == 0, m.What);
            QCOMPARE(rows, 25);
            // The window's rows, whole and in order.
            const int n = shown.first().section(' ', 1).toInt();
            for (int i = 0; i < rows; ++i)
                QVERIFY2(shown[i] == QStringLiteral("row %1").arg(n + i),
                         qPrintable(QStringLiteral("%1: %2").arg(m.What, shown.join(", "))));
        }

        // A row away from the window: empty while painting, read right after; the window hears
        // of it and then shows it with no more reading.
        const int far = 200;
        const int changes = window.changes;
        QCOMPARE(painted(far), QString());
        QCOMPARE(trips(), 0);
        QVERIFY(EventsDelivered());
        QCOMPARE(trips(), 1);
        QVERIFY(window.changes > changes);
        QVERIFY2(painted(far).startsWith("row "), qPrintable(painted(far)));
        QCOMPARE(trips(), 0);

        // After a rollback the rows are read again, and not by a paint that comes first: it
        // shows nothing until they have been. They are counted again too, with no move to
        // start the count: the count of the rows before is in first.
        QTRY_VERIFY_WITH_TIMEOUT(s.query.RecordCountKnown(), 20000);
        s.database.StartTransaction();
        s.database.Rollback();
        trips();
        const int before = window.changes;
        QCOMPARE(painted(window.FirstIndex()), QString());
        QCOMPARE(trips(), 0);
        QVERIFY(EventsDelivered());
        QVERIFY(trips() > 0);
        QVERIFY(window.changes > before);
        QVERIFY2(painted(window.FirstIndex()).startsWith("row "),
                 qPrintable(painted(window.FirstIndex())));
        QCOMPARE(trips(), 0);

        // A read put off that fails is said at the next painting, once; then the rows stay
        // empty, not asked for again and again. The count, which runs between events on its own
        // connection and tells the window when it comes in, is in first (a loaded machine may
        // not have finished it yet).
        QTRY_VERIFY_WITH_TIMEOUT(s.query.RecordCountKnown(), 20000);
        QVERIFY(EventsDelivered());
        QCOMPARE(Stored("select count(pg_terminate_backend(pid)) > 0 from pg_stat_activity "
                        "where application_name = 'custlist'"),
                 QStringList{"t"});
        QCOMPARE(painted(far + 500), QString());
        QVERIFY(EventsDelivered());
        QString error;
        QCOMPARE(painted(far + 500, &error), QString());
        QVERIFY2(error.contains("connection to the database server was lost"), qPrintable(error));
        error.clear();
        const int afterError = window.changes;
        QCOMPARE(painted(far + 1000, &error), QString());
        QCOMPARE(error, QString());
        QVERIFY(EventsDelivered());
        QCOMPARE(window.changes, afterError);
    }

    void largeTableIsReadByKeyInPages() {
        const qsizetype logStart = cluster.Log().size();
        ServerSession s("Big", "select * from big.db");
        s.Open();
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 7);
        QVERIFY(!s.query.RecordCountKnown());            // opening did not count the table
        QCOMPARE(s.query.EstimatedRecordCount(), 3000);  // the server's estimate stood in
        s.query.MoveBy(1499);
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 1500 * 7);
        s.query.Last();
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 3000 * 7);
        QCOMPARE(s.query.RecordCount(), 3000);
        // From the end back into the unread middle, then forward through it.
        s.query.MoveBy(-1000);
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 2000 * 7);
        QCOMPARE(s.query.FieldByName("v")->AsString(), QStringLiteral("row 2000"));
        s.query.First();
        int rows = 0;
        bool inOrder = true;
        for (; !s.query.Eof(); s.query.Next())
            inOrder = inOrder && s.query.FieldByName("id")->AsInteger() == ++rows * 7;
        QVERIFY(inOrder);
        QCOMPARE(rows, 3000);

        // Posts by key, an appended record, a deleted one; all rolled back.
        s.database.StartTransaction();
        s.query.First();
        s.query.MoveBy(1999);
        s.query.Edit();
        s.query.FieldByName("v")->SetAsString("changed");
        s.query.Post();
        QCOMPARE(cluster.Sql("customers", "select v from big where id = 14000"),
                 QStringList{"row 2000"});
        s.query.Append();
        s.query.FieldByName("id")->SetAsInteger(3);
        s.query.FieldByName("v")->SetAsString("new");
        s.query.Post();
        QCOMPARE(s.query.RecordCount(), 3001);
        s.query.Last();
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 3);
        s.query.First();
        s.query.Delete();
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 14);
        QCOMPARE(s.query.RecordCount(), 3000);
        s.database.Rollback();
        s.query.First();
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 7);
        s.database.Close();
        QCOMPARE(cluster.Sql("customers", "select count(*), sum(id) from big where v like 'row %'"),
                 QStringList{QStringLiteral("3000|%1").arg(7LL * 3000 * 3001 / 2)});

        // The cursor's statements as the server got them: by key, never by OFFSET, values
        // bound.
        const QString log = cluster.Log().mid(logStart);
        QVERIFY(log.contains("LIMIT $"));
        QVERIFY2(!log.contains("OFFSET", Qt::CaseInsensitive), "a statement used OFFSET");
        const QStringList lines = log.split('\n');
        QVERIFY2(lines.filter("LOG:").filter("changed").isEmpty(),
                 "a value was written into a statement's text");
        QVERIFY(!lines.filter("DETAIL:  parameters:").filter("= 'changed'").isEmpty());

        // With WHERE and ORDER BY the keys come in the query's order.
        ServerSession w("Where", "select id, v from big where id % 2 = 0 order by id desc");
        w.Open();
        QCOMPARE(w.query.FieldByName("id")->AsInteger(), 3000 * 7);
        QCOMPARE(w.query.RecordCount(), 1500);
        QVERIFY(w.query.CanModify());
    }

    void everyRowIsReachedWhateverTheEstimate_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("never looked over") << "create table w (id int primary key);"
                                              "insert into w select generate_series(1, 900)";
        QTest::newRow("estimate too low")
            << "create table w (id int primary key);"
               "insert into w select generate_series(1, 300);"
               "analyze w; insert into w select generate_series(301, 900)";
        QTest::newRow("estimate too high") << "create table w (id int primary key);"
                                              "insert into w select generate_series(1, 5000);"
                                              "analyze w; delete from w where id > 900";
    }
    void everyRowIsReachedWhateverTheEstimate() {
        QFETCH(QString, setup);
        QVERIFY(!Stored("drop table if exists w; " + setup).join("").contains("<error"));
        ServerSession s("Walk", "select * from w");
        s.Open();
        int rows = 0;
        bool inOrder = true;
        for (; !s.query.Eof(); s.query.Next())
            inOrder = inOrder && s.query.FieldByName("id")->AsInteger() == ++rows;
        QVERIFY(inOrder);
        QCOMPARE(rows, 900);
        s.query.First();
        s.query.Last();
        QCOMPARE(s.query.FieldByName("id")->AsInteger(), 900);
        QCOMPARE(s.query.RecordCount(), 900);
    }

    // Wherever a jump lands (sought by key far from what is read, or read from the end), with
    // its record number settled or not: scrolling down from there and back up shows every record
    // once, in order; the record number, once exact, is the landed record's place.
    void everyRecordOnceFromAnyLandingPoint_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<double>("fraction");  // of the estimated count; negative: Last
        QTest::addColumn<QString>("settle");   // "", "between events", "asked"
        for (const char* settle : {"", "between events", "asked"})
            QTest::addRow("holes, a tenth %s", settle) << "holes" << 0.1 << settle;
        QTest::addRow("holes, the end") << "holes" << -1.0 << "";
        for (const char* table : {"negative and huge", "text", "text never looked over",
                                  "two columns", "two columns never looked over"}) {
            QTest::addRow("%s, the middle", table) << table << 0.5 << "between events";
            QTest::addRow("%s, near the end", table) << table << 0.999 << "asked";
        }
        QTest::addRow("two columns, the end") << "two columns" << -1.0 << "";
    }
    void everyRecordOnceFromAnyLandingPoint() {
        QFETCH(QString, table);
        QFETCH(double, fraction);
        QFETCH(QString, settle);
        const int keyColumns = MakeKeyTable(table);
        QVERIFY(keyColumns > 0);
        const QStringList expected = Stored(KeysInOrder(keyColumns));
        const qsizetype logStart = cluster.Log().size();
        ServerSession s("Land", "select * from k");
        s.Open();
        TQuery& q = s.query;
        if (fraction < 0)
            q.Last();
        else
            q.SetRecNo(int(fraction * q.EstimatedRecordCount()));
        const int landed = int(expected.indexOf(KeyShown(q, keyColumns)));
        QVERIFY2(landed >= 0, qPrintable(KeyShown(q, keyColumns)));
        if (fraction < 0) QCOMPARE(landed, expected.size() - 1);
        if (settle == "asked") {
            QCOMPARE(q.RecordCount(), int(expected.size()));
            QVERIFY(q.RecNoKnown());
        }
        if (!settle.isEmpty()) {
            QVERIFY(QTest::qWaitFor([&] { return q.RecNoKnown(); }, 10000));
            QCOMPARE(q.RecNo(), landed + 1);
            QCOMPARE(KeyShown(q, keyColumns), expected[landed]);
        }
        QStringList down;
        do down << KeyShown(q, keyColumns);
        while (q.Next(), !q.Eof());
        QCOMPARE(down, expected.mid(landed));
        QStringList up;
        do up.prepend(KeyShown(q, keyColumns));
        while (q.Prior(), !q.Bof());
        QCOMPARE(up, expected);
        QVERIFY(QTest::qWaitFor([&] { return q.RecNoKnown(); }, 10000));
        QCOMPARE(q.RecNo(), 1);
        QCOMPARE(q.RecordCount(), int(expected.size()));
        QVERIFY2(!cluster.Log().mid(logStart).contains("OFFSET", Qt::CaseInsensitive),
                 "a statement used OFFSET");
    }

    // Posting, inserting, deleting and moving a record to another key at a place found by
    // seeking write the record shown, and the record shown is the one the table then holds
    // there; a key of two columns is written as one.
    void changesAtASoughtPlace_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("inserted");  // the new record's key, column by column
        QTest::addColumn<QString>("moved");         // a new value of the key's first column
        QTest::newRow("holes") << "holes" << QStringList{"7"} << "100001";
        QTest::newRow("text") << "text" << QStringList{"0-new"} << "zz-moved";
        QTest::newRow("two columns") << "two columns" << QStringList{"99999", "new"} << "-5";
    }
    void changesAtASoughtPlace() {
        QFETCH(QString, table);
        QFETCH(QStringList, inserted);
        QFETCH(QString, moved);
        const int keyColumns = MakeKeyTable(table);
        QStringList expected = Stored(KeysInOrder(keyColumns));
        ServerSession s("Change", "select * from k");
        s.Open();
        TQuery& q = s.query;
        QVERIFY(q.CanModify());
        q.SetRecNo(q.EstimatedRecordCount() / 2);
        const QString shown = KeyShown(q, keyColumns);
        const int at = int(expected.indexOf(shown));
        QVERIFY(at > 0 && at + 3 < expected.size());
        q.Edit();
        q.FieldByName("v")->SetAsString("posted");
        q.Post();
        QCOMPARE(Stored(WithValue(keyColumns, "posted")), QStringList{shown});
        QCOMPARE(KeyShown(q, keyColumns), shown);
        // A new record before it, with a key far from there: it stands where it was put.
        q.Insert();
        for (int c = 0; c < keyColumns; ++c) q.Fields(c)->SetAsString(inserted[c]);
        q.FieldByName("v")->SetAsString("inserted");
        q.Post();
        expected.insert(at, inserted.join('|'));
        QCOMPARE(KeyShown(q, keyColumns), expected[at]);
        QCOMPARE(Stored(WithValue(keyColumns, "inserted")), QStringList{expected[at]});
        q.Next();
        QCOMPARE(KeyShown(q, keyColumns), shown);
        // The record after it deleted: the one after that shows; and that one moved to a key
        // far away, where it stays.
        q.Next();
        const QString gone = KeyShown(q, keyColumns);
        QCOMPARE(gone, expected[at + 2]);
        q.Delete();
        expected.removeAt(at + 2);
        QCOMPARE(KeyShown(q, keyColumns), expected[at + 2]);
        q.Edit();
        q.Fields(0)->SetAsString(moved);
        q.FieldByName("v")->SetAsString("moved");
        q.Post();
        QStringList key = expected[at + 2].split('|');
        key[0] = moved;
        expected[at + 2] = key.join('|');
        QCOMPARE(KeyShown(q, keyColumns), expected[at + 2]);
        QCOMPARE(Stored(WithValue(keyColumns, "moved")), QStringList{expected[at + 2]});
        QCOMPARE(Stored(KeysInOrder(keyColumns)).size(), expected.size());
        QVERIFY(Stored(KeysInOrder(keyColumns)).indexOf(gone) < 0);
        QVERIFY(QTest::qWaitFor([&] { return q.RecNoKnown(); }, 10000));
        QCOMPARE(KeyShown(q, keyColumns), expected[q.RecNo() - 1]);
        QCOMPARE(q.RecordCount(), int(expected.size()));
        QStringList walk;
        for (q.First(); !q.Eof(); q.Next()) walk << KeyShown(q, keyColumns);
        QCOMPARE(walk, expected);

        // A select with WHERE and ORDER BY reads its keys at once, and writes by them as well.
        ServerSession w("ChangeWhere", "select * from k where v like 'v%' order by v desc");
        w.Open();
        QVERIFY(w.query.CanModify());
        const QString first = KeyShown(w.query, keyColumns);
        w.query.Edit();
        w.query.FieldByName("v")->SetAsString("by where");
        w.query.Post();
        QCOMPARE(Stored(WithValue(keyColumns, "by where")), QStringList{first});
    }

    // Each column's field type from its type, a string's size from the type's modifier, and
    // whether it must hold a value (NOT NULL, the key), as the server describes the result.
    void fieldTypesAndSizesFromTheServersTypes() {
        const QStringList made = Stored(
            "drop table if exists typed; drop domain if exists shortname;"
            "create domain shortname as varchar(12);"
            "create table typed (id int primary key, v varchar(30) not null, "
            "c char(5), vn varchar, t text, s shortname, b bytea, i2 smallint, "
            "i8 bigint, n numeric(10, 2), f float8, r real, ok boolean, d date, "
            "tm time, ts timestamp, tz timestamptz, m money, iv interval);"
            "alter table typed owner to custlist_pw");
        QVERIFY2(!made.join("").contains("<error"), qPrintable(made.join("\n")));
        ServerSession s("Typed",
                        "select id, v, c, vn, t, s, b, i2, i8, n, f, r, ok, d, tm, ts, tz, m, iv, "
                        "v || 'x' as vx, id + 1 as next from typed");
        s.Open();
        const QList<std::tuple<const char*, TFieldType, int, bool>> expected{
            {"id", ftInteger, 0, true},    {"v", ftString, 30, true},
            {"c", ftString, 5, false},     {"vn", ftString, 0, false},
            {"t", ftString, 0, false},     {"s", ftString, 12, false},
            {"b", ftBlob, 0, false},       {"i2", ftInteger, 0, false},
            {"i8", ftLargeint, 0, false},  {"n", ftFloat, 0, false},
            {"f", ftFloat, 0, false},      {"r", ftFloat, 0, false},
            {"ok", ftBoolean, 0, false},   {"d", ftDate, 0, false},
            {"tm", ftTime, 0, false},      {"ts", ftDateTime, 0, false},
            {"tz", ftDateTime, 0, false},  {"m", ftCurrency, 0, false},
            {"iv", ftString, 0, false},    {"vx", ftString, 0, false},
            {"next", ftInteger, 0, false},
        };
        QCOMPARE(s.query.FieldCount(), int(expected.size()));
        const std::unique_ptr<detail::Cursor> cursor =
            s.database.Connection()->OpenCursor(s.query.SQL()->Text(), false);
        for (int i = 0; i < expected.size(); ++i) {
            const auto& [name, type, size, required] = expected[i];
            const TField* field = s.query.Fields(i);
            QVERIFY2(field->FieldName() == name && field->DataType() == type &&
                         field->Size() == size && cursor->Columns()[i].Required == required,
                     qPrintable(QStringLiteral("%1: type %2, size %3, required %4")
                                    .arg(field->FieldName())
                                    .arg(field->DataType())
                                    .arg(field->Size())
                                    .arg(cursor->Columns()[i].Required)));
        }
        ServerSession customer("TypedCustomer");
        customer.Open();
        QCOMPARE(customer.query.FieldByName("Company")->Size(), 30);
    }

    void tableWithoutKeyIsReadOnly() {
        ServerSession s("Notes", "select * from notes");
        s.Open();
        QCOMPARE(s.query.RecordCount(), 2);
        QVERIFY(!s.query.CanModify());
        QVERIFY(s.query.ReadOnlyReason().contains("no primary key"));  // what the grid says
        QString msg;
        DB_ERROR_MESSAGE(s.query.Edit(), msg);
        QVERIFY2(
            msg.contains("notes") && msg.contains("no primary key") && msg.contains("read-only"),
            qPrintable(msg));
        QCOMPARE(s.query.State(), dsBrowse);
        DB_ERROR_MESSAGE(s.query.Append(), msg);
        QVERIFY(msg.contains("no primary key"));
        // A query that did not ask to be live is read-only without more ado.
        ServerSession r("NotesRead", "select * from notes");
        r.query.SetRequestLive(false);
        r.Open();
        QVERIFY(!r.query.CanModify());
        QVERIFY(r.query.ReadOnlyReason().isEmpty());
    }

    void secondWriterWaitsThenHearsOfTheOtherUser() {
        QTranslator japanese;
        QVERIFY(japanese.load(":/i18n/db_ja.qm"));
        QCoreApplication::installTranslator(&japanese);
        const QStringList before = Stored("select custno, state from customer order by custno");
        auto a = std::make_unique<ServerSession>("UserA");
        ServerSession b("UserB");
        a->Open();
        b.Open();
        a->database.StartTransaction();
        b.database.StartTransaction();
        a->SetState(3001, "北海道");
        b.SetState(3002, "青森県");  // another record: no wait
        // The record A holds: B's post waits for the lock timeout, then is refused.
        b.query.First();
        b.query.Edit();
        b.query.FieldByName("State")->SetAsString("秋田県");
        QString msg;
        DB_ERROR_MESSAGE(b.query.Post(), msg);
        QVERIFY2(msg.contains(QString::fromUtf8("別のユーザーがこのレコードを編集しています")),
                 qPrintable(msg));
        QCOMPARE(b.query.State(), dsEdit);  // the edit is kept
        QCOMPARE(b.query.FieldByName("State")->AsString(), QStringLiteral("秋田県"));
        // Neither sees the other's uncommitted post; B's own earlier post still stands.
        a->query.First();
        a->query.Next();
        QCOMPARE(a->query.FieldByName("State")->AsString(), QStringLiteral("富山県"));
        // A closes its window: its transaction is rolled back, and B's post goes through.
        a->database.Rollback();
        a.reset();
        b.query.Post();
        QCOMPARE(b.query.State(), dsBrowse);
        b.query.Next();
        QCOMPARE(b.query.FieldByName("State")->AsString(), QStringLiteral("青森県"));
        QCOMPARE(Stored("select custno, state from customer order by custno"), before);
        b.database.Rollback();
        QCoreApplication::removeTranslator(&japanese);
        QCOMPARE(Stored("select custno, state from customer order by custno"), before);
    }

    // Connect faults: the same sentence whatever language the client library, the system and
    // the server speak.
    static void AddConnectFaultRows() {
        QTest::addColumn<QString>("section");  // "@" stands for the cluster's folder
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("password");  // PGPASSWORD, or none
        QTest::addColumn<QStringList>("mentions");
        const QString ok = "[DBDEMOS]\nDriver=PostgreSQL\nHost=@\nPort=#\nDatabase=customers\n";
        QTest::newRow("server not running")
            << "[DBDEMOS]\nDriver=PostgreSQL\nHost=@/gone\nUser=custlist\n"
            << CustomerSql << QByteArray()
            << QStringList{"No database server is running at @/gone", "DBDEMOS"};
        QTest::newRow("wrong port")
            << "[DBDEMOS]\nDriver=PostgreSQL\nHost=127.0.0.1\nPort=1\nUser=custlist\n"
            << CustomerSql << QByteArray()
            << QStringList{"No database server is running at 127.0.0.1:1"};
        QTest::newRow("unknown host")
            << "[DBDEMOS]\nDriver=PostgreSQL\nHost=no-such-host.invalid\nUser=custlist\n"
            << CustomerSql << QByteArray()
            << QStringList{"The server name no-such-host.invalid is not known"};
        QTest::newRow("database missing")
            << "[DBDEMOS]\nDriver=PostgreSQL\nHost=@\nPort=#\nDatabase=nosuch\nUser=custlist\n"
            << CustomerSql << QByteArray()
            << QStringList{"The database nosuch does not exist on the server"};
        QTest::newRow("password refused") << ok + "User=custlist_pw\n"
                                          << CustomerSql << QByteArray("wrong")
                                          << QStringList{"refused the user name or the password"};
        QTest::newRow("password wanted, none given")
            << ok + "User=custlist_pw\n"
            << CustomerSql << QByteArray() << QStringList{"asks for a password"};
    }
    // Opens the query of Section's alias, which must fail; the message must mention Mentions,
    // and nothing is left open or written.
    void OpenFails(const QString& Section, const QString& Sql, const QByteArray& Password,
                   const QStringList& Mentions) {
        WriteAliases(QString(Section).replace("@", cluster.dir).replace("#", cluster.Port()));
        if (!Password.isEmpty()) qputenv("PGPASSWORD", Password);
        const detail::LoginPrompt prompt = detail::CurrentLoginPrompt();
        detail::SetLoginPrompt(nullptr);  // nobody to ask
        QString msg = QStringLiteral("<no error>");
        {
            TQuery q(nullptr);
            q.SetDatabaseName("DBDEMOS");
            q.SQL()->Add(Sql);
            try {
                q.Open();
            } catch (const EDatabaseError& e) {
                msg = e.Message();
            }
            QVERIFY(!q.Active());
        }
        detail::SetLoginPrompt(prompt);
        qunsetenv("PGPASSWORD");
        for (QString m : Mentions) {
            m.replace("@", cluster.dir);
            QVERIFY2(msg.contains(m), qPrintable(msg + "\n does not mention " + m));
        }
        // The server's words are shown as it said them, without the codes the layer reads.
        QVERIFY2(
            !msg.contains("LOCATION:") && !msg.contains(QRegularExpression(":  [0-9A-Z]{5}: ")),
            qPrintable(msg));
        QCOMPARE(Session()->DatabaseCount(), 0);
        QCOMPARE(Stored("select count(*) from customer"), QStringList{"60"});
    }

    void badServerAliases_data() {
        AddConnectFaultRows();
        const QString ok = "[DBDEMOS]\nDriver=PostgreSQL\nHost=@\nPort=#\nDatabase=customers\n";
        QTest::newRow("password in the alias")
            << ok + "User=custlist_pw\nPassword=pw-secret\n"
            << CustomerSql << QByteArray()
            << QStringList{"holds a password", "never kept in the alias file"};
        QTest::newRow("unknown driver")
            << "[DBDEMOS]\nDriver=Nonesuch\nHost=@\nPort=#\n"
            << CustomerSql << QByteArray() << QStringList{"Nonesuch", "does not know"};
        QTest::newRow("table missing")
            << ok + "User=custlist\n"
            << "select * from nosuch.db" << QByteArray()
            << QStringList{"Table nosuch does not exist", "relation \"nosuch\" does not exist"};
        QTest::newRow("column missing") << ok + "User=custlist\n"
                                        << "select Nope from customer" << QByteArray()
                                        << QStringList{"column \"nope\" does not exist"};
        QTest::newRow("not a select") << ok + "User=custlist\n"
                                      << "delete from customer returning *" << QByteArray()
                                      << QStringList{"does not return a result set"};
    }
    void badServerAliases() {
        QFETCH(QString, section);
        QFETCH(QString, sql);
        QFETCH(QByteArray, password);
        QFETCH(QStringList, mentions);
        OpenFails(section, sql, password, mentions);
    }

    // A post that repeats another record's key names the key, in whichever language the
    // server speaks.
    void duplicateKeyIsNamed_data() {
        QTest::addColumn<QString>("serverLanguage");
        QTest::newRow("English") << "C";
        QTest::newRow("Japanese") << "ja_JP.UTF-8";
    }
    void duplicateKeyIsNamed() {
        QFETCH(QString, serverLanguage);
        auto restore = qScopeGuard([&] { ServerMessagesIn("C"); });
        if (!ServerMessagesIn(serverLanguage))
            QSKIP("the server cannot speak this language (tools/setup makes ja_JP.UTF-8)");
        const QStringList before = Stored("select custno, company from customer order by 1");
        {
            ServerSession s("Dup");
            s.Open();
            s.database.StartTransaction();
            s.query.First();
            QCOMPARE(s.query.FieldByName("CustNo")->AsInteger(), 3001);
            s.query.Edit();
            s.query.FieldByName("CustNo")->SetAsInteger(3002);
            QString msg;
            DB_ERROR_MESSAGE(s.query.Post(), msg);
            QVERIFY2(msg.contains("Another record already has the key custno = 3002"),
                     qPrintable(msg));
            QCOMPARE(s.query.State(), dsEdit);  // the edit is kept
            s.query.Cancel();
            QVERIFY(s.database.InTransaction());
            s.database.Rollback();
        }
        QCOMPARE(Stored("select custno, company from customer order by 1"), before);
    }

    // A peer that takes the connection and never answers: the connect gives up in time.
    void serverThatNeverAnswers() {
        // Listening is enough: the system takes the connection, nobody reads from it.
        const int silent = socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(silent >= 0);
        auto close = qScopeGuard([&] { ::close(silent); });
        const int port = BindTestPort(silent);
        QVERIFY2(port > 0, "no port of E2E_PORTS free");
        QVERIFY(listen(silent, 4) == 0);
        OpenFails(QStringLiteral("[DBDEMOS]\nDriver=PostgreSQL\nHost=127.0.0.1\nPort=%1\n"
                                 "User=custlist\n")
                      .arg(port),
                  CustomerSql, QByteArray(),
                  {QStringLiteral("The server at 127.0.0.1:%1 did not answer in time").arg(port),
                   "timeout expired"});
    }

    // A Japanese user: the client library and the system speak Japanese, and so does a server
    // set up by a Japanese administrator.
    void connectFaultsInJapanese_data() { AddConnectFaultRows(); }
    void connectFaultsInJapanese() {
        QFETCH(QString, section);
        QFETCH(QString, sql);
        QFETCH(QByteArray, password);
        QFETCH(QStringList, mentions);
        const QByteArray before = setlocale(LC_ALL, nullptr);
        if (!setlocale(LC_ALL, "ja_JP.UTF-8"))
            QSKIP("the locale ja_JP.UTF-8 is not installed (tools/setup makes it)");
        auto restore = qScopeGuard([&] {
            setlocale(LC_ALL, before.constData());
            ServerMessagesIn("C");
        });
        QVERIFY(ServerMessagesIn("ja_JP.UTF-8"));
        OpenFails(section, sql, password, mentions);
    }
    void loginDialogAsksForThePassword_data() {
        QTest::addColumn<QString>("typed");  // empty: Cancel
        QTest::addColumn<QString>("error");  // empty: connected
        QTest::newRow("right password") << PgCluster::Password() << QString();
        QTest::newRow("cancelled") << QString() << "asks for a password";
        QTest::newRow("wrong password") << "nope"
                                        << "refused the user name or the password";
    }
    void loginDialogAsksForThePassword() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        WriteAliases(cluster.Alias("DBDEMOS", "customers", "custlist_pw"));
        bool seen = false;
        AnswerLogin(typed, &seen);
        ServerSession s("Login");
        QString msg;
        try {
            s.Open();
        } catch (const EDatabaseError& e) {
            msg = e.Message();
        }
        QVERIFY(seen);
        if (error.isEmpty()) {
            QVERIFY2(msg.isEmpty(), qPrintable(msg));
            QCOMPARE(s.query.FieldByName("CustNo")->AsInteger(), 3001);
        } else {
            QVERIFY2(msg.contains(error), qPrintable(msg));
            QVERIFY(!s.database.Connected());
        }
    }

    void connectionCutDuringARun_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("connection ended by the server") << false;
        QTest::newRow("server restarted") << true;
    }
    void connectionCutDuringARun() {
        QFETCH(bool, restart);
        const QStringList before = Stored("select custno, state from customer order by custno");
        ServerSession s("Cut");
        s.Open();
        s.database.StartTransaction();
        s.SetState(3001, "京都府");
        s.query.Next();
        s.query.Edit();
        s.query.FieldByName("State")->SetAsString("大阪府");
        if (restart)
            QVERIFY(cluster.Restart());
        else
            QCOMPARE(Stored("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                            "where application_name = 'custlist'"),
                     QStringList{"1"});
        // The edit under way cannot be posted; the server rolled the run back. The connection
        // is made again, a new run begins and the records are read again (the edit, made on
        // what is gone, with them): the next edit goes on.
        QString msg;
        DB_ERROR_MESSAGE(s.query.Post(), msg);
        QVERIFY2(msg.contains("connection to the database server was lost"), qPrintable(msg));
        QCOMPARE(s.query.State(), dsBrowse);
        QVERIFY(s.database.InTransaction());
        s.SetState(3002, "奈良県");
        QCOMPARE(s.query.FieldByName("State")->AsString(), QStringLiteral("奈良県"));
        s.query.First();
        QCOMPARE(s.query.FieldByName("State")->AsString(), before.value(0).section('|', 1));
        QCOMPARE(Stored("select custno, state from customer order by custno"), before);
        // What the program does at close: the new run is rolled back.
        s.database.Rollback();
        s.query.Close();
        s.database.Close();
        QCOMPARE(Stored("select custno, state from customer order by custno"), before);
    }

    // The alias names a primary and its streaming standby. The primary dies mid-run and the
    // standby is promoted: the next edit connects to it, begins a new run, reads the records
    // again and says that the run's earlier changes were undone. Neither server keeps a change.
    // Last: the primary is down in between.
    void aStandbyTakesOver() {
        PgCluster standby;
        QString why;
        QVERIFY2(standby.StartStandbyOf(cluster, &why), qPrintable(why));
        const QString table = QStringLiteral("select custno, state from customer order by custno");
        const QStringList before = Stored(table);
        QCOMPARE(standby.Sql("customers", table), before);
        WriteAliases(QStringLiteral("[DBDEMOS]\nDriver=PostgreSQL\nHost=%1,%2\nPort=%3,%4\n"
                                    "Database=customers\nUser=custlist\n")
                         .arg(cluster.dir, standby.dir, cluster.Port(), standby.Port()));
        ServerSession s("Failover");
        s.Open();
        s.database.StartTransaction();
        s.SetState(3001, "京都府");
        QCOMPARE(s.query.FieldByName("State")->AsString(), QStringLiteral("京都府"));
        QVERIFY(cluster.Kill());
        QVERIFY(standby.Promote());
        s.query.Next();
        QString msg;
        DB_ERROR_MESSAGE(s.query.Edit(), msg);
        QVERIFY2(msg.contains("undid the changes"), qPrintable(msg));
        QVERIFY(s.database.InTransaction());
        s.query.First();
        QCOMPARE(s.query.FieldByName("State")->AsString(), before.value(0).section('|', 1));
        // The run goes on on the new primary: a post there, inside its transaction.
        s.SetState(3002, "奈良県");
        QCOMPARE(standby.Sql("customers",
                             "select count(*) from pg_stat_activity where "
                             "application_name = 'custlist' and backend_xid is not null"),
                 QStringList{"1"});
        QCOMPARE(standby.Sql("customers", table), before);
        s.database.Rollback();
        s.query.Close();
        s.database.Close();
        QCOMPARE(standby.Sql("customers", table), before);
        QVERIFY(cluster.Restart());
        QCOMPARE(Stored(table), before);
    }
};

QTEST_MAIN(TestDbServer)
#include "test_db_server.moc"
