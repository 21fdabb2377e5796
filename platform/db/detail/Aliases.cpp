#include "Aliases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <utility>

#include "DB.h"
#include "Engine.h"
#include "LayerText.h"
#include "Sample.h"

namespace detail {

namespace {

QString AliasFile() {
    const QString fromEnv = qEnvironmentVariable("DATABASE_ALIASES");
    if (!fromEnv.isEmpty()) {
        const QFileInfo info(fromEnv);
        if (!info.exists())
            throw EDatabaseError(
                LAYER_TEXT("The alias file %1 named by DATABASE_ALIASES does not exist.")
                    .arg(fromEnv));
        // A folder, a FIFO, a device: never opened (a FIFO would wait for a writer).
        if (!info.isFile())
            throw EDatabaseError(
                LAYER_TEXT("The alias file %1 named by DATABASE_ALIASES is not a file.")
                    .arg(fromEnv));
        return fromEnv;
    }
    return QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                  QStringLiteral("custlist/aliases.ini"));
}

// The alias file as written, before the INI reader reads it: the sections it names (the reader
// leaves out a section without keys) and the Path of each, by section. The reader takes an
// unquoted value its own way: a comma makes a list, a semicolon starts a comment, a backslash
// escapes the next character and a double quote opens a quoted part (which takes the lines after
// it when it is not closed), so a path holding any of them only means itself in double quotes.
struct WrittenAliases {
    QStringList Sections;
    QList<std::pair<QString, QString>> Paths;
};

WrittenAliases ReadWritten(const QString& File) {
    WrittenAliases written;
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return written;
    QString group;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed();
            written.Sections << group;
        } else if (line.section(QLatin1Char('='), 0, 0)
                       .trimmed()
                       .compare(QLatin1String("Path"), Qt::CaseInsensitive) == 0) {
            written.Paths.append({group, line.section(QLatin1Char('='), 1).trimmed()});
        }
    }
    return written;
}

// A section's keys, read without regard to letter case (Path, path and PATH are one key), so
// that no spelling of a key means something else or nothing.
class AliasSection {
public:
    AliasSection(const QSettings& Ini, const QString& Group) : FIni(Ini), FGroup(Group) {
        const QString prefix = Group + QLatin1Char('/');
        for (const QString& key : Ini.allKeys())
            if (key.startsWith(prefix)) FKeys << key.mid(prefix.size());
    }
    bool Has(const char* Name) const { return !KeyOf(Name).isEmpty(); }
    QList<QPair<QString, QString>> Keys() const {
        QList<QPair<QString, QString>> keys;
        for (const QString& key : FKeys) keys.append({key, Value(key)});
        return keys;
    }
    // A list (Host=a,b with Port=5432,5433) comes from the INI file as a list: joined again.
    QString Value(const char* Name) const {
        const QString key = KeyOf(Name);
        return key.isEmpty() ? QString() : Value(key);
    }

private:
    const QSettings& FIni;
    QString FGroup;
    QStringList FKeys;
    QString Value(const QString& Key) const {
        const QVariant written = FIni.value(FGroup + QLatin1Char('/') + Key);
        return written.typeId() == QMetaType::QStringList
                   ? written.toStringList().join(QLatin1Char(','))
                   : written.toString();
    }
    // The key as the file spells it: that very spelling first, else the first in any case.
    QString KeyOf(const char* Name) const {
        const QString name = QLatin1String(Name);
        if (FKeys.contains(name)) return name;
        for (const QString& key : FKeys)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return key;
        return QString();
    }
};

// Raises when the written path holds what the INI reader would not read as itself; the message
// shows the line to write instead.
void CheckWrittenPath(const QString& Written, const QString& AliasName, const QString& File) {
    if (Written.startsWith(QLatin1Char('"'))) return;
    static const QRegularExpression special(QStringLiteral("[,;\"\\\\]"));
    if (!Written.contains(special)) return;
    QString quoted = Written;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    throw EDatabaseError(
        LAYER_TEXT("The Path of alias %1 in %2 holds a comma, a semicolon, a double quote or a "
                   "backslash, which an alias file does not read as written. Write the path in "
                   "double quotes, with \\\\ for a backslash and \\\" for a double quote:\n"
                   "Path=\"%3\"")
            .arg(AliasName, File, quoted));
}

[[noreturn]] void NoPath(const QString& AliasName, const QString& File) {
    throw EDatabaseError(LAYER_TEXT("The alias %1 in %2 gives no Path.").arg(AliasName, File));
}

}  // namespace

QString AliasTarget::Value(const char* Key) const {
    // That very spelling first, else the first in any case, as the section reads its keys.
    for (const auto& [key, value] : Keys)
        if (key == QLatin1String(Key)) return value;
    for (const auto& [key, value] : Keys)
        if (key.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0) return value;
    return QString();
}

AliasTarget FindAlias(const QString& AliasName) {
    const QString file = AliasFile();
    if (file.isEmpty()) {
        if (AliasName.compare(QLatin1String("DBDEMOS"), Qt::CaseInsensitive) == 0)
            return AliasTarget{QStringLiteral("DBDEMOS"),
                               QString(),
                               FindEngineDriver(QString()),
                               DefaultSampleDatabase(),
                               {}};
        throw EDatabaseError(LAYER_TEXT("The alias %1 is not defined.").arg(AliasName));
    }
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EDatabaseError(LAYER_TEXT("The alias file %1 cannot be read.").arg(file));
    // The alias's own Path, and any whose open double quote takes the lines after it.
    const WrittenAliases written = ReadWritten(file);
    for (const auto& [group, path] : written.Paths)
        if (group.compare(AliasName, Qt::CaseInsensitive) == 0 ||
            (!path.startsWith(QLatin1Char('"')) && path.contains(QLatin1Char('"'))))
            CheckWrittenPath(path, group, file);
    const QStringList groups = ini.childGroups();
    for (const QString& group : groups) {
        if (group.compare(AliasName, Qt::CaseInsensitive) != 0) continue;
        const AliasSection section(ini, group);
        if (section.Has("Password"))
            throw EDatabaseError(LAYER_TEXT("The alias %1 in %2 holds a password. A password is "
                                            "never kept in the alias file: put it in the "
                                            "password file of the database client "
                                            "(~/.pgpass) or type it when asked.")
                                     .arg(group, file));
        const QString driver = section.Value("Driver").trimmed();
        AliasTarget target{group, file, FindEngineDriver(driver), QString(), section.Keys()};
        if (!target.Engine)
            throw EDatabaseError(LAYER_TEXT("The alias %1 in %2 names the driver %3, which this "
                                            "program does not know (PostgreSQL or none).")
                                     .arg(group, file, driver));
        if (target.Engine->OpensFile) {
            const QString path = section.Value("Path");
            if (path.isEmpty()) NoPath(group, file);
            target.Path = QDir::cleanPath(QFileInfo(file).absoluteDir().absoluteFilePath(path));
        }
        return target;
    }
    // A section with no keys at all is written, though the reader does not list it.
    for (const QString& section : written.Sections)
        if (section.compare(AliasName, Qt::CaseInsensitive) == 0) NoPath(section, file);
    throw EDatabaseError(
        LAYER_TEXT("The alias %1 is not defined in the alias file %2.").arg(AliasName, file));
}

QString ResolveAlias(const QString& AliasName) {
    const AliasTarget target = FindAlias(AliasName);
    if (!target.Engine->OpensFile)
        throw EDatabaseError(
            LAYER_TEXT("The alias %1 leads to a database server, not a file.").arg(AliasName));
    return target.Path;
}

}  // namespace detail
