// Alias files as written: a Path that holds what the INI reader takes otherwise (a comma, a
// semicolon, a double quote, a backslash) means that path when quoted, and is refused with the
// line to write when not; a file that is not UTF-8, a password in any section, a Path that can be
// no file's name and an alias written twice are refused, saying which; DATABASE_ALIASES naming
// something that is not a file says so.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const QString password = "or type it when asked.";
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
        // A password refuses the file, whichever alias is asked for.
        if (outcome == password) {
            QString msg;
            DB_ERROR_MESSAGE(detail::ResolveAlias("Later"), msg);
            QVERIFY2(msg.startsWith("The alias DBDEMOS in " + ini), qPrintable(msg));
        } else {
            QCOMPARE(detail::ResolveAlias("Later"), dir.filePath("x.sqlite"));
        }
        qunsetenv("DATABASE_ALIASES");
    }

    // The file as a whole: a password in any section; the encoding, named when it is not UTF-8;
    // a Path that is no file name (a control character, longer than the system takes); an alias
    // written twice. Each refusal is a message shown whole: no control character, not the 1 MB.
    void filesAsWritten_data() {
        QTest::addColumn<QByteArray>("content");   // the alias file, byte for byte
        QTest::addColumn<QByteArray>("existing");  // a file made beside it first (its name's bytes)
        // The file DBDEMOS leads to, or what the message holds ("@": the alias file, "#": its
        // folder).
        QTest::addColumn<QString>("outcome");
        const QByteArray dbdemos = "[DBDEMOS]\nPath=a.sqlite\n";
        const QString password = "The alias %1 in @ holds a password.";
        QTest::newRow("password in another section")
            << "[Other]\nPath=o.sqlite\nPassword=x\n" + dbdemos << QByteArray()
            << password.arg("Other");
        QTest::newRow("PASSWORD in a later section")
            << dbdemos + "[Server]\nDriver=PostgreSQL\nPASSWORD=x\n"
            << QByteArray() << password.arg("Server");
        QTest::newRow("password before any section")
            << "password=x\n" + dbdemos << QByteArray() << password.arg("General");
        QTest::newRow("a Latin-1 name of a file that exists")
            << QByteArray("[DBDEMOS]\nPath=caf\xe9.sqlite\n") << QByteArray("caf\xe9.sqlite")
            << "The Path of alias DBDEMOS in @ names the file caf\uFFFD.sqlite, whose name is not "
               "UTF-8 (it holds the byte 0xe9).";
        QTest::newRow("a Latin-1 name of no file")
            << QByteArray("[DBDEMOS]\nPath=caf\xe9.sqlite\n") << QByteArray()
            << "The alias file @ is not UTF-8: line 2 holds the byte 0xe9";
        QTest::newRow("a Latin-1 comment in another section")
            << dbdemos + QByteArray("[Other]\n; d\xe9j\xe0 vu\nPath=o.sqlite\n") << QByteArray()
            << "The alias file @ is not UTF-8: line 4 holds the byte 0xe9";
        const QString utf16 = QString::fromUtf8(dbdemos);
        QByteArray little("\xff\xfe");
        little.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
        QTest::newRow("UTF-16 with a byte order mark")
            << little << QByteArray() << "The alias file @ is written in UTF-16";
        QTest::newRow("UTF-32 with a byte order mark")
            << QByteArray("\xff\xfe\0\0[\0\0\0", 8) << QByteArray()
            << "The alias file @ is written in UTF-32";
        QTest::newRow("UTF-8 with a byte order mark: its first section is read")
            << "\xef\xbb\xbf" + dbdemos + "[dbdemos]\n"
            << QByteArray() << "defines the alias DBDEMOS more than once";
        const QString control = "The Path of alias DBDEMOS in @ holds the control character %1";
        QTest::newRow("NUL in Path")
            << QByteArray("[DBDEMOS]\nPath=a\0b.sqlite\n", 26) << QByteArray()
            << control.arg("<U+0000>, which a file name here may not hold: ") + "#/a<U+0000>b";
        QTest::newRow("a tab, escaped in quotes")
            << QByteArray("[DBDEMOS]\nPath=\"a\\tb.sqlite\"\n") << QByteArray()
            << control.arg("<U+0009>");
        const QString tooLong = "The Path of alias DBDEMOS in @ is longer than the system takes";
        QTest::newRow("a Path of 1 MB") << "[DBDEMOS]\nPath=" + QByteArray(1 << 20, 'a') + "\n"
                                        << QByteArray() << tooLong;
        QTest::newRow("a Path of 1 MB in quotes, with a comma")
            << "[DBDEMOS]\nPath=\"," + QByteArray(1 << 20, 'a') + "\"\n"
            << QByteArray() << tooLong;
        QTest::newRow("a name in the Path longer than the system takes")
            << "[DBDEMOS]\nPath=" + QByteArray(300, 'a') + ".sqlite\n"
            << QByteArray() << tooLong;
        QTest::newRow("two sections differing in letter case")
            << dbdemos + "[dbdemos]\nPath=b.sqlite\n"
            << QByteArray()
            << "The alias file @ defines the alias DBDEMOS more than once ([DBDEMOS], [dbdemos])";
        QTest::newRow("the same section twice")
            << dbdemos + "[Other]\nPath=o.sqlite\n" + dbdemos << QByteArray()
            << "defines the alias DBDEMOS more than once ([DBDEMOS], [DBDEMOS])";
        QTest::newRow("another alias twice")
            << "[Other]\nPath=o.sqlite\n[OTHER]\nPath=p.sqlite\n" + dbdemos << QByteArray()
            << "a.sqlite";
        QTest::newRow("a UTF-8 name")
            << QByteArray("[DBDEMOS]\nPath=caf\xc3\xa9.sqlite\n") << QByteArray() << "café.sqlite";
    }
    void filesAsWritten() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, existing);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString ini = dir.filePath("aliases.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // A name Qt cannot spell is made, and removed, by its bytes.
        const QByteArray made = QFile::encodeName(dir.path()) + '/' + existing;
        const auto remove = qScopeGuard([&] {
            if (!existing.isEmpty()) ::unlink(made.constData());
        });
        if (!existing.isEmpty()) {
            const int fd = ::open(made.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        qputenv("DATABASE_ALIASES", QFile::encodeName(ini));
        if (outcome.endsWith(".sqlite")) {
            QCOMPARE(detail::FindAlias("DBDEMOS").Path, dir.filePath(outcome));
        } else {
            QString msg;
            DB_ERROR_MESSAGE(detail::FindAlias("DBDEMOS"), msg);
            QVERIFY2(msg.contains(QString(outcome).replace("@", ini).replace("#", dir.path())),
                     qPrintable(msg));
            QVERIFY2(msg.size() < 1000, qPrintable(msg.left(1000)));
            for (const QChar c : msg)
                QVERIFY2(c == '\n' || c.category() != QChar::Other_Control, qPrintable(msg));
        }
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
