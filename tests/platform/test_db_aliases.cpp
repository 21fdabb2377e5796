// Alias files as written: a Path that holds what the INI reader takes otherwise (a comma, a
// semicolon, a double quote, a backslash) means that path when quoted, and is refused with the
// line to write when not; DATABASE_ALIASES naming something that is not a file says so.
#include <sys/stat.h>

#include "db/detail/Aliases.h"
#include "test_db_support.h"

namespace {

// Writes an alias file in Dir whose DBDEMOS section holds Lines between two sections of other
// aliases, and makes it the one the engine reads; its path, empty when it cannot be written.
QString UseAliasFile(const QTemporaryDir& Dir, const QByteArray& Lines) {
    const QString ini = Dir.filePath("aliases.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write("[Other]\nPath=other.sqlite\n[DBDEMOS]\n" + Lines + "[Later]\nPath=x.sqlite\n");
    f.close();
    qputenv("DATABASE_ALIASES", QFile::encodeName(ini));
    return ini;
}

}  // namespace

class TestDbAliases : public QObject {
    Q_OBJECT
private slots:
    void pathsAsWritten_data() {
        QTest::addColumn<QByteArray>("line");      // the Path line of the alias file
        QTest::addColumn<QString>("path");         // the file it leads to, relative to the INI
        QTest::addColumn<QString>("refusedWith");  // the message's line to write, when refused
        QTest::newRow("plain") << QByteArray("Path=plain.sqlite") << "plain.sqlite"
                               << "";
        QTest::newRow("spaces and Japanese")
            << QByteArray("Path=顧客 データ.sqlite") << "顧客 データ.sqlite"
            << "";
        QTest::newRow("quoted comma and semicolon")
            << QByteArray("Path=\"a,b;c.sqlite\"") << "a,b;c.sqlite"
            << "";
        QTest::newRow("quoted backslash and double quote")
            << QByteArray("Path=\"back\\\\slash \\\"q\\\".sqlite\"") << "back\\slash \"q\".sqlite"
            << "";
        QTest::newRow("comma") << QByteArray("Path=a,b.sqlite") << ""
                               << "Path=\"a,b.sqlite\"";
        QTest::newRow("semicolon") << QByteArray("Path=a;b.sqlite") << ""
                                   << "Path=\"a;b.sqlite\"";
        QTest::newRow("backslash") << QByteArray("Path=back\\slash.sqlite") << ""
                                   << "Path=\"back\\\\slash.sqlite\"";
        QTest::newRow("double quote inside") << QByteArray("Path=q\"x.sqlite") << ""
                                             << "Path=\"q\\\"x.sqlite\"";
    }
    void pathsAsWritten() {
        QFETCH(QByteArray, line);
        QFETCH(QString, path);
        QFETCH(QString, refusedWith);
        QTemporaryDir dir;
        const QString ini = UseAliasFile(dir, line + "\n");
        QVERIFY(!ini.isEmpty());
        if (refusedWith.isEmpty()) {
            QCOMPARE(detail::ResolveAlias("DBDEMOS"), dir.filePath(path));
        } else {
            QString msg;
            DB_ERROR_MESSAGE(detail::ResolveAlias("DBDEMOS"), msg);
            QVERIFY2(msg.endsWith("\n" + refusedWith), qPrintable(msg));
            QVERIFY2(msg.contains(ini), qPrintable(msg));
        }
        // The other aliases read as before, unless an open double quote takes their lines.
        if (refusedWith.isEmpty() || !line.contains("=q\"")) {
            QCOMPARE(detail::ResolveAlias("Later"), dir.filePath("x.sqlite"));
        } else {
            QString msg;
            DB_ERROR_MESSAGE(detail::ResolveAlias("Later"), msg);
            QVERIFY2(msg.endsWith("\n" + refusedWith), qPrintable(msg));
        }
        qunsetenv("DATABASE_ALIASES");
    }

    // A section's keys in any letter case: a password is refused in every spelling, in a
    // file alias too; a section without Path says so, even one with no keys at all.
    void sectionsAsWritten_data() {
        QTest::addColumn<QByteArray>("section");  // what follows [DBDEMOS]
        QTest::addColumn<QString>("outcome");     // the file it leads to, or the message's end
        const QString password = "or type it when asked.";
        const QString noPath = "gives no Path.";
        QTest::newRow("Password") << QByteArray("Driver=PostgreSQL\nPassword=x\n") << password;
        QTest::newRow("password") << QByteArray("Driver=PostgreSQL\npassword=x\n") << password;
        QTest::newRow("PASSWORD, lower-case driver")
            << QByteArray("driver=postgresql\nPASSWORD=x\n") << password;
        QTest::newRow("password in a file alias")
            << QByteArray("Path=a.sqlite\npassWord=x\n") << password;
        QTest::newRow("path") << QByteArray("path=a.sqlite\n") << "a.sqlite";
        QTest::newRow("the exact spelling first")
            << QByteArray("path=b.sqlite\nPath=a.sqlite\n") << "a.sqlite";
        QTest::newRow("no Path") << QByteArray("Host=x\n") << noPath;
        QTest::newRow("no keys") << QByteArray("; nothing yet\n") << noPath;
        QTest::newRow("nothing") << QByteArray() << noPath;
    }
    void sectionsAsWritten() {
        QFETCH(QByteArray, section);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString ini = UseAliasFile(dir, section);
        QVERIFY(!ini.isEmpty());
        if (outcome.endsWith(".sqlite")) {
            QCOMPARE(detail::FindAlias("dbdemos").Path, dir.filePath(outcome));
        } else {
            QString msg;
            DB_ERROR_MESSAGE(detail::FindAlias("dbdemos"), msg);
            QVERIFY2(msg.startsWith("The alias DBDEMOS in " + ini), qPrintable(msg));
            QVERIFY2(msg.endsWith(outcome), qPrintable(msg));
        }
        QCOMPARE(detail::ResolveAlias("Later"), dir.filePath("x.sqlite"));
        qunsetenv("DATABASE_ALIASES");
    }

    void aliasFileThatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("missing") << "missing";
    }
    void aliasFileThatIsNoFile() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString name = dir.filePath("aliases.ini");
        if (kind == "folder") QVERIFY(QDir().mkpath(name));
        if (kind == "FIFO") QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        qputenv("DATABASE_ALIASES", QFile::encodeName(name));
        QString msg;
        DB_ERROR_MESSAGE(detail::ResolveAlias("DBDEMOS"), msg);  // a FIFO would hang if opened
        qunsetenv("DATABASE_ALIASES");
        QVERIFY2(msg.contains(name), qPrintable(msg));
        QVERIFY2(msg.endsWith(kind == "missing" ? "does not exist." : "is not a file."),
                 qPrintable(msg));
    }
};

QTEST_GUILESS_MAIN(TestDbAliases)
#include "test_db_aliases.moc"
