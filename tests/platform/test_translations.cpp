// Every user-facing text of the layer and of the units has its Japanese translation in a catalog
// of its tree (platform/translations, components/translations), and the catalogs compiled into
// the libraries say the same. Catalogs and source folders are found by listing them, so a new one
// is checked as it comes.
#include <QDirIterator>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>
#include <map>
#include <memory>
#include <set>

#include "Classes.h"
#include "qvChgCompo.h"

namespace {

// TEST_SOURCE_DIR comes from the build as a string literal, so it joins with the rest at compile
// time. All paths into the trees start here, and the row names are relative to it.
const QString Top = QStringLiteral(TEST_SOURCE_DIR "/..");
const QStringList Trees = {QStringLiteral("platform"), QStringLiteral("components")};

// A text handed to the catalogs: its context and its source.
using Text = std::pair<QString, QString>;

// Finished starts false, so a message without a translation element counts as untranslated.
struct Message {
    Text Key;
    QString Translation;
    bool Finished = false;
};

// ---- the catalogs

QList<Message> ReadCatalog(const QString& Path, QString* Error) {
    QList<Message> messages;
    QFile f(Path);
    // Error is written only on failure, so the caller must pass in an empty string to be able to
    // tell success by it.
    if (!f.open(QIODevice::ReadOnly)) {
        *Error = f.errorString();
        return messages;
    }
    QXmlStreamReader xml(&f);
    QString context;
    while (!xml.atEnd()) {
        // A parse error also makes atEnd() true, so a broken catalog ends the loop and is reported
        // after it.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("name")) {
            // The name element comes before the messages of its context, so the value is kept and
            // used for each message until the next name.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            Message m;
            m.Key.first = context;
            // Each child must be read to its end, by readElementText or skipCurrentElement.
            // Otherwise the child's own end tag would make readNextStartElement return false and
            // cut the message short.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("source")) {
                    m.Key.second = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    // Qt Linguist writes a type attribute only on entries that are not in normal
                    // use, such as unfinished or vanished ones. No attribute means finished.
                    m.Finished = xml.attributes().value(QLatin1String("type")).isEmpty();
                    m.Translation = xml.readElementText();
                } else {
                    xml.skipCurrentElement();
                }
            }
            messages.append(m);
        }
    }
    // The messages read before the fault are still returned, so a caller that needs the whole
    // catalog has to look at Error.
    if (xml.hasError()) *Error = xml.errorString();
    return messages;
}

QStringList CatalogsOf(const QString& Tree) {
    QStringList paths;
    const QDir dir(Top + QLatin1Char('/') + Tree + QLatin1String("/translations"));
    for (const QString& name : dir.entryList({QStringLiteral("*.ts")}, QDir::Files))
        paths.append(dir.filePath(name));
    return paths;
}

// Merges the finished messages of the tree's catalogs. If two catalogs hold the same context and
// source, the one listed later wins.
std::map<Text, QString> TranslationsOf(const QString& Tree) {
    std::map<Text, QString> all;
    for (const QString& path : CatalogsOf(Tree)) {
        // The error is not looked at here, since everyCatalogIsComplete reads the same catalogs
        // and fails on it.
        QString error;
        for (const Message& m : ReadCatalog(path, &error))
            if (m.Finished) all[m.Key] = m.Translation;
    }
    return all;
}

// ---- the sources

// The literals of a call, one after another as the compiler joins them.
const QString Literals = QStringLiteral("((?:\\s*\"(?:[^\"\\\\]|\\\\.)*\")+)");

// Takes the inside of each literal, appends them and undoes the escapes for quote, newline and
// backslash. Written as "One " "two", the text becomes One two, which is the form the catalog
// holds. Other escapes stay as written.
QString JoinLiterals(const QString& Written) {
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QString text;
    for (auto l = literal.globalMatch(Written); l.hasNext();) text += l.next().captured(1);
    return text.replace("\\\"", "\"").replace("\\n", "\n").replace("\\\\", "\\");
}

QString ReadSource(const QString& Path) {
    QFile f(Path);
    // A file that cannot be opened reads as empty and so yields no texts.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList SourcesUnder(const QString& Folder, bool Deep) {
    QStringList files;
    QDirIterator it(Folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    Deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) files.append(it.next());
    return files;
}

// Names that stand for QCoreApplication::translate with a context of their own, by name:
// a macro (LAYER_TEXT) or, in Source only, a function of one argument.
std::map<QString, QString> Wrappers(const QString& Source, bool Macros) {
    // Group 1 is the macro's name and group 3 the context. The \2 demands that the macro's own
    // parameter is what gets translated. A definition continued with a backslash before the call
    // does not match.
    static const QRegularExpression macro(
        QStringLiteral("#define\\s+(\\w+)\\(\\s*(\\w+)\\s*\\)\\s+QCoreApplication::translate\\(\\s*"
                       "\"([^\"]*)\"\\s*,\\s*\\2\\s*\\)"));
    static const QRegularExpression function(QStringLiteral(
        "QString\\s+(\\w+)\\(\\s*const\\s+char\\s*\\*\\s*(\\w+)\\s*\\)\\s*\\{\\s*return\\s+"
        "QCoreApplication::translate\\(\\s*\"([^\"]*)\"\\s*,\\s*\\2\\s*\\)"));
    std::map<QString, QString> found;
    for (auto m = (Macros ? macro : function).globalMatch(Source); m.hasNext();) {
        const auto match = m.next();
        found[match.captured(1)] = match.captured(3);
    }
    return found;
}

// The layer's macros, which every tree uses.
const std::map<QString, QString>& SharedWrappers() {
    // Built on the first call and kept, because it reads every source of both trees while TextsOf
    // needs it for each file. merge keeps the entry already there, so the first definition found
    // of a name wins.
    static const std::map<QString, QString> shared = [] {
        std::map<QString, QString> all;
        for (const QString& tree : Trees)
            for (const QString& path : SourcesUnder(Top + QLatin1Char('/') + tree, true))
                all.merge(Wrappers(ReadSource(path), true));
        return all;
    }();
    return shared;
}

// The texts of one source file: literal calls of translate and QT_TRANSLATE_NOOP, and of the
// wrappers.
std::set<Text> TextsOf(const QString& Path) {
    const QString source = ReadSource(Path);
    std::set<Text> texts;
    // The closing comma or bracket lets calls with further arguments match too. A call whose text
    // is a variable does not match, so the definitions of the wrappers themselves add nothing.
    static const QRegularExpression direct(
        QStringLiteral(
            "(?:QCoreApplication::translate|QT_TRANSLATE_NOOP)\\(\\s*\"([^\"]*)\"\\s*,") +
        Literals + QStringLiteral("\\s*[,)]"));
    for (auto m = direct.globalMatch(source); m.hasNext();) {
        const auto match = m.next();
        texts.insert({match.captured(1), JoinLiterals(match.captured(2))});
    }
    // A copy, so that the functions found in this file are not applied to other files. On an equal
    // name the shared macro stays.
    std::map<QString, QString> wrappers = SharedWrappers();
    wrappers.merge(Wrappers(source, false));
    for (const auto& [name, context] : wrappers) {
        // The lookbehind refuses a longer name that merely ends in this one, and members or
        // qualified names reached by a dot, an arrow or a double colon.
        const QRegularExpression call(QStringLiteral("(?<![\\w.:>])") +
                                      QRegularExpression::escape(name) + QStringLiteral("\\(") +
                                      Literals + QStringLiteral("\\s*\\)"));
        for (auto m = call.globalMatch(source); m.hasNext();)
            texts.insert({context, JoinLiterals(m.next().captured(1))});
    }
    return texts;
}

std::set<Text> TextsUnder(const QString& Folder, bool Deep) {
    std::set<Text> texts;
    for (const QString& path : SourcesUnder(Folder, Deep)) texts.merge(TextsOf(path));
    return texts;
}

QString Describe(const Text& T) { return T.first + QLatin1String(": ") + T.second; }

// Sorted and without repeats, so a translation may reorder or repeat its placeholders: "%2 of %1"
// and "%1, %2, %1" both give %1 and %2.
QStringList Placeholders(const QString& Text) {
    static const QRegularExpression placeholder(QStringLiteral("%[0-9]+"));
    QStringList found;
    for (auto m = placeholder.globalMatch(Text); m.hasNext();) found.append(m.next().captured());
    found.sort();
    found.removeDuplicates();
    return found;
}

}  // namespace

// Checks both directions: from the catalogs to the sources and the compiled files, and from the
// sources to the catalogs. Qt Test runs each _data method first and then calls the test of the
// same name once per row.
class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    // Each catalog: every message translated, with the source's placeholders, still used by the
    // sources of its tree, and compiled into the libraries as written.
    void everyCatalogIsComplete_data() {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("catalog");
        for (const QString& tree : Trees)
            for (const QString& path : CatalogsOf(tree))
                QTest::newRow(qPrintable(QDir(Top).relativeFilePath(path))) << tree << path;
    }
    void everyCatalogIsComplete() {
        QFETCH(QString, tree);
        QFETCH(QString, catalog);
        QString error;
        const QList<Message> messages = ReadCatalog(catalog, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Without this an empty catalog would pass, as the loop below would have nothing to check.
        QVERIFY2(!messages.isEmpty(), "no messages");
        const std::set<Text> used = TextsUnder(Top + QLatin1Char('/') + tree, true);
        QTranslator compiled;
        // The compiled file bears the catalog's name: a catalog units_ja.ts is looked up as
        // :/i18n/units_ja.qm.
        const QString qm =
            QStringLiteral(":/i18n/") + QFileInfo(catalog).completeBaseName() + ".qm";
        QVERIFY2(compiled.load(qm), qPrintable(qm + " is not in the libraries"));
        // Faults are gathered and shown together, since a QVERIFY2 inside the loop would stop at
        // the first.
        QStringList faults;
        for (const Message& m : messages) {
            const QString what = Describe(m.Key);
            if (!m.Finished || m.Translation.isEmpty())
                faults << QStringLiteral("not translated: ") + what;
            else if (Placeholders(m.Translation) != Placeholders(m.Key.second))
                faults << QStringLiteral("placeholders differ: ") + what;
            else if (compiled.translate(qPrintable(m.Key.first), qPrintable(m.Key.second)) !=
                     m.Translation)
                faults << QStringLiteral("compiled otherwise: ") + what;
            // Apart from the chain above, so one message can be listed both for its translation
            // and for being unused.
            if (!used.count(m.Key)) faults << QStringLiteral("no longer in the sources: ") + what;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Each source folder: every text it hands to the catalogs is translated in its tree's.
    void everyTextIsTranslated_data() {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("folder");
        for (const QString& tree : Trees) {
            const QString root = Top + QLatin1Char('/') + tree;
            // The iterator gives only what lies below the root, so the root itself is put in
            // first.
            QStringList folders{root};
            QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) folders.append(it.next());
            // Folders are searched without their subfolders, so a text is reported under the
            // folder that holds it. Folders without texts get no row.
            for (const QString& folder : folders)
                if (!TextsUnder(folder, false).empty())
                    QTest::newRow(qPrintable(QDir(Top).relativeFilePath(folder))) << tree << folder;
        }
    }
    void everyTextIsTranslated() {
        QFETCH(QString, tree);
        QFETCH(QString, folder);
        // Only finished translations are in the map, so a text whose entry is unfinished is listed
        // as missing.
        const std::map<Text, QString> translations = TranslationsOf(tree);
        QStringList missing;
        for (const Text& t : TextsUnder(folder, false))
            if (!translations.count(t)) missing << Describe(t);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    // With the libraries' catalogs installed, as the application installs them, the layer and
    // the units raise their messages in Japanese.
    void messagesComeInJapanese() {
        // installTranslator does not take ownership, so the translators must live here until they
        // are removed.
        std::vector<std::unique_ptr<QTranslator>> installed;
        for (const QString& name : QDir(QStringLiteral(":/i18n")).entryList({"*.qm"})) {
            auto t = std::make_unique<QTranslator>();
            QVERIFY(t->load(QStringLiteral(":/i18n/") + name));
            QCoreApplication::installTranslator(t.get());
            installed.push_back(std::move(t));
        }
        // Both stay empty if nothing is thrown, and then the comparisons below fail.
        QString layer, unit;
        try {
            FindClass("TNowhere");
        } catch (const EClassNotFound& e) {
            layer = e.Message();
        }
        try {
            ChangeComponentClass(nullptr, &TComponent::staticMetaObject);
        } catch (const EComponentError& e) {
            unit = e.Message();
        }
        // Removed before the comparisons, because a failing QCOMPARE returns at once.
        for (const auto& t : installed) QCoreApplication::removeTranslator(t.get());
        QCOMPARE(layer, QString::fromUtf8("クラス TNowhere が見つかりません。"));
        QCOMPARE(unit, QString::fromUtf8("置き換えるコンポーネントが指定されていません。"));
    }
};

// Installing translators needs a QCoreApplication, which this main creates without a GUI.
QTEST_GUILESS_MAIN(TestTranslations)
#include "test_translations.moc"
