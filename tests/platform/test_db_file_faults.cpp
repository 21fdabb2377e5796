// What the messages say when the file under an open database changes: a folder where the
// journal cannot be created, the file removed or replaced while open, a record the table lists
// but cannot give (a damaged page).
#include <QDir>

#include "test_db_support.h"

namespace {

// Makes a folder unwritable even for root (immutable), undone when it goes out of scope.
struct ReadOnlyFolder {
    QString path;
    bool immutable = false;
    explicit ReadOnlyFolder(const QString& Path) : path(Path) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        if (geteuid() == 0) immutable = QProcess::execute("chattr", {"+i", path}) == 0;
    }
    bool Works() const { return geteuid() != 0 || immutable; }
    ~ReadOnlyFolder() {
        if (immutable) QProcess::execute("chattr", {"-i", path});
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

void EditCompany(TQuery* q, const QString& Value) {
    q->Edit();
    q->FieldByName("Company")->SetAsString(Value);
    q->Post();
}

}  // namespace

class TestDbFileFaults : public QObject {
    Q_OBJECT
private slots:
    void journalFolderNotWritable() {
        DbFixture fx;
        CustomerSession s;
        s.Open();
        s.database->StartTransaction();
        QString msg;
        {
            ReadOnlyFolder folder(fx.dir.path());
            if (!folder.Works())
                QSKIP("chattr +i is not possible here (not a file system that has it)");
            DB_ERROR_MESSAGE(EditCompany(s.query, "No journal"), msg);
        }
        QVERIFY2(msg.contains("The journal file cannot be created in the folder " + fx.dir.path()),
                 qPrintable(msg));
        s.query->Cancel();
        EditCompany(s.query, "Journal again");  // the folder writable again: the post goes in
    }

    // What another program does to the path of the open database, after an edit that found it
    // in place; the next edits say what became of it (none when it still leads to the file).
    void fileRemovedOrReplacedWhileOpen_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("says");
        const QString removed = "was removed while it was open";
        const QString replaced = "Another file was put in the place of the database";
        QTest::newRow("removed") << "remove" << removed;
        QTest::newRow("moved away") << "move away" << removed;
        QTest::newRow("replaced") << "remove, put another" << replaced;
        QTest::newRow("moved aside, replaced") << "move away, put another" << replaced;
        QTest::newRow("its folder moved, replaced") << "move the folder, put another" << replaced;
        QTest::newRow("moved away and back") << "move away and back" << QString();
    }
    void fileRemovedOrReplacedWhileOpen() {
        QFETCH(QString, how);
        QFETCH(QString, says);
        DbFixture fx;
        CustomerSession s;
        s.Open();
        s.database->StartTransaction();
        s.query->Edit();
        s.query->Cancel();
        const QString folder = fx.dir.path();
        const QString other = folder + "-other.sqlite";
        const QString aside = folder + "-aside";
        QVERIFY(QFile::copy(fx.dbPath, other));
        if (how.startsWith("remove")) QVERIFY(QFile::remove(fx.dbPath));
        if (how.startsWith("move away")) QVERIFY(QFile::rename(fx.dbPath, aside));
        if (how.startsWith("move the folder")) {
            QVERIFY(QDir().rename(folder, aside));
            QVERIFY(QDir().mkdir(folder));
        }
        if (how.endsWith("put another")) QVERIFY(QFile::rename(other, fx.dbPath));
        if (how.endsWith("and back")) QVERIFY(QFile::rename(aside, fx.dbPath));
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (says.isEmpty()) {
                s.query->Edit();
                QCOMPARE(s.query->State(), dsEdit);
                s.query->Cancel();
                continue;
            }
            QString msg;
            DB_ERROR_MESSAGE(s.query->Edit(), msg);
            QVERIFY2(msg.contains(says), qPrintable(msg));
            QVERIFY2(msg.contains(fx.dbPath), qPrintable(msg));
            QCOMPARE(s.query->State(), dsBrowse);
        }
        s.database->Rollback();
        QFile::remove(other);
        if (how.startsWith("move the folder")) {
            QDir(folder).removeRecursively();
            QVERIFY(QDir().rename(aside, folder));
        } else {
            QFile::remove(aside);
        }
    }

    // A leaf page whose rowids are out of order: the table lists a row its lookup does not find.
    // Reading it says that the table is damaged, not that the record went, nor shows a blank.
    void aRecordTheDamagedTableCannotGive() {
        DbFixture fx;
        const QString path = fx.dir.filePath("odd.sqlite");
        QFile create(path);
        QVERIFY(create.open(QIODevice::WriteOnly));
        create.close();
        QCOMPARE(fx.Sql("create table odd (a integer primary key, b text);"
                        "with recursive n(i) as (select 1 union all select i + 1 from n "
                        "where i < 50) insert into odd select i, 'row ' || i from n;",
                        path),
                 QStringList());
        const int root =
            fx.Sql("select rootpage from sqlite_schema where name = 'odd'", path).value(0).toInt();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 page = qint64(root - 1) * 4096;
        QVERIFY(f.seek(page));
        const QByteArray header = f.read(8 + 2 * 50);
        QCOMPARE(quint8(header[0]), quint8(0x0D));  // one leaf page holds the 50 rows
        // Cell 10 (rowid 10): its payload size, then its rowid, one byte each; rowid 100 now.
        const int cell = (quint8(header[8 + 2 * 9]) << 8) | quint8(header[8 + 2 * 9 + 1]);
        QVERIFY(f.seek(page + cell + 1));
        QCOMPARE(f.read(1), QByteArray(1, 10));
        QVERIFY(f.seek(page + cell + 1));
        f.write(QByteArray(1, 100));
        f.close();
        QCOMPARE(fx.Sql("select count(*) from odd where rowid = 100", path), QStringList{"0"});

        fx.AddAlias("ODD", "odd.sqlite");
        CustomerSession s;
        s.database->SetDatabaseName("ODD");
        s.query->SetDatabaseName("ODD");
        s.query->SQL()->SetText("select a, b from odd");
        s.query->SetRequestLive(true);
        s.query->Open();
        s.query->MoveBy(9);
        QString msg;
        DB_ERROR_MESSAGE(s.query->Fields(1)->AsString(), msg);
        QVERIFY2(msg.contains("The database file is damaged"), qPrintable(msg));
        s.query->MoveBy(30);  // what the lookup finds still reads
        QCOMPARE(s.query->Fields(1)->AsString(), QStringLiteral("row 40"));
    }
};

QTEST_GUILESS_MAIN(TestDbFileFaults)
#include "test_db_file_faults.moc"
