// The database that the built-in alias DBDEMOS leads to: the build's sample in a build tree; for
// an installed program a per-user copy of the installed sample, made once, never overwritten.
#include <QTemporaryDir>
#include <QTranslator>

#include "db/detail/Sample.h"
#include "test_db_support.h"

namespace {

// The marker keeps a missing file from passing for an empty one, which matters where the expected
// content is itself empty.
QByteArray Contents(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed check here returns from this helper only; the calling test is marked failed but runs
// on.
void Write(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(Data), Data.size());
}

}  // namespace

class TestDbSampleCopy : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // The installed and build paths name files, user names a folder; the build path is only passed
    // along, and no file is made there.
    QString installed, build, user;

private slots:
    // Runs before each test and each data row, so every one starts with just the installed sample
    // and no home folder.
    void init() {
        QVERIFY(tmp.isValid());
        QDir(tmp.path()).removeRecursively();
        QVERIFY(QDir().mkpath(tmp.filePath("prefix/share/custlist")));
        installed = tmp.filePath("prefix/share/custlist/dbdemos.sqlite");
        // The distinct text at the end makes a copy that stops early differ from its source.
        Write(installed, QByteArray(70000, 's') + "the installed sample");
        build = tmp.filePath("build/data/dbdemos/dbdemos.sqlite");
        user = tmp.filePath("home/.local/share/custlist");
    }

    // The missing installed file is what selects the build's path, and nothing may be created for
    // the user in that case.
    void buildTreeOpensTheBuildsSample() {
        QFile::remove(installed);
        QCOMPARE(detail::DefaultSampleDatabase(installed, build, user), build);
        QVERIFY(!QFileInfo::exists(tmp.filePath("home")));
    }

    void firstUseMakesTheCopy() {
        const QString copy = detail::DefaultSampleDatabase(installed, build, user);
        QCOMPARE(copy, user + "/dbdemos.sqlite");
        QCOMPARE(Contents(copy), Contents(installed));
        QVERIFY(QFileInfo(copy).isWritable());
        // Nothing else is left beside it (no temporary file).
        QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"dbdemos.sqlite"});
    }

    void theCopyIsNeverOverwritten_data() {
        QTest::addColumn<QByteArray>("users");
        QTest::newRow("changed by the user") << QByteArray("the user's customers");
        // An empty file still counts as the user's copy: existence decides, not size.
        QTest::newRow("emptied") << QByteArray();
    }
    void theCopyIsNeverOverwritten() {
        QFETCH(QByteArray, users);
        QVERIFY(QDir().mkpath(user));
        Write(user + "/dbdemos.sqlite", users);
        // The source now differs from the user's file, so a second copying would show in the
        // contents.
        Write(installed, "a newer installed sample");
        QCOMPARE(detail::DefaultSampleDatabase(installed, build, user), user + "/dbdemos.sqlite");
        QCOMPARE(Contents(user + "/dbdemos.sqlite"), users);
    }

    void aCopyThatCannotBeMadeIsAJapaneseError() {
        // The data folder's parent is a file: the folder cannot be made.
        QVERIFY(QDir().mkpath(tmp.filePath("home/.local")));
        // An ordinary file stands where a folder of the path is needed, so creating user beneath
        // it fails.
        Write(tmp.filePath("home/.local/share"), "a file");
        QTranslator japanese;
        QVERIFY(japanese.load(":/i18n/db_ja.qm"));
        // Installed before the call, so that the message is translated when the error is made.
        QCoreApplication::installTranslator(&japanese);
        QString message;
        DB_ERROR_MESSAGE(detail::DefaultSampleDatabase(installed, build, user), message);
        QCoreApplication::removeTranslator(&japanese);
        // The message names the whole folder wanted, not the parent that blocks it.
        QCOMPARE(message,
                 QString::fromUtf8("サンプルデータベースの複製を置くフォルダ %1 を作成できません。")
                     .arg(user));
        // The file in the way must survive the failed attempt.
        QCOMPARE(Contents(tmp.filePath("home/.local/share")), QByteArray("a file"));
    }
};

QTEST_GUILESS_MAIN(TestDbSampleCopy)
#include "test_db_sample_copy.moc"
