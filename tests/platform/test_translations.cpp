// Every message of the layer has its Japanese translation in the catalog of its folder.
#include <QDir>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

#include "Classes.h"
#include "LayerText.h"

namespace {
// The LAYER_TEXT("...") sources of the C++ files in Folder, joined literals unescaped.
QStringList layerTexts(const QString& Folder) {
    static const QRegularExpression call(
        QStringLiteral(R"re(LAYER_TEXT\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList texts;
    QDir dir(Folder);
    for (const QString& name : dir.entryList({"*.cpp", "*.h"}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(source); m.hasNext();) {
            QString text;
            for (auto l = literal.globalMatch(m.next().captured(1)); l.hasNext();)
                text += l.next().captured(1);
            text.replace("\\\"", "\"").replace("\\n", "\n").replace("\\\\", "\\");
            if (!texts.contains(text)) texts.append(text);
        }
    }
    return texts;
}
}  // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void everyMessageIsTranslated_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("catalog");
        QTest::newRow("classes") << "classes"
                                 << ":/i18n/classes_ja.qm";
        QTest::newRow("db") << "db"
                            << ":/i18n/db_ja.qm";
        QTest::newRow("db/detail") << "db/detail"
                                   << ":/i18n/db_ja.qm";
        QTest::newRow("grids") << "grids"
                               << ":/i18n/grids_ja.qm";
        QTest::newRow("grids/detail") << "grids/detail"
                                      << ":/i18n/grids_ja.qm";
    }
    void everyMessageIsTranslated() {
        QFETCH(QString, folder);
        QFETCH(QString, catalog);
        const QStringList texts =
            layerTexts(QStringLiteral(TEST_SOURCE_DIR "/../platform/") + folder);
        QVERIFY2(!texts.isEmpty(), "no messages found");
        QTranslator translator;
        QVERIFY2(translator.load(catalog), qPrintable(catalog));
        QCoreApplication::installTranslator(&translator);
        // The layer raises its messages in Japanese (this also loads the layer's library, which
        // carries the catalogs).
        if (folder == "classes") {
            try {
                FindClass("TNowhere");
                QFAIL("an unknown class was found");
            } catch (const EClassNotFound& e) {
                QCOMPARE(e.Message(), QString::fromUtf8("クラス TNowhere が見つかりません。"));
            }
        }
        QStringList untranslated;
        for (const QString& text : texts)
            if (LAYER_TEXT(text.toUtf8().constData()) == text) untranslated.append(text);
        QCoreApplication::removeTranslator(&translator);
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join("\n")));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "test_translations.moc"
