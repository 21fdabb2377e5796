#include "Aliases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <utility>

#include "AliasesWritten.h"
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

// No password is kept in the alias file: one in any section, in any letter case, refuses the
// file, whichever alias is asked for.
void RefusePassword(const QSettings& Ini, const QString& File) {
    for (const QString& key : Ini.allKeys()) {
        if (key.section(QLatin1Char('/'), -1)
                .compare(QLatin1String("Password"), Qt::CaseInsensitive) != 0)
            continue;
        const QString group = key.contains(QLatin1Char('/')) ? key.section(QLatin1Char('/'), 0, -2)
                                                             : QStringLiteral("General");
        throw EDatabaseError(LAYER_TEXT("The alias %1 in %2 holds a password. A password is "
                                        "never kept in the alias file: put it in the "
                                        "password file of the database client "
                                        "(~/.pgpass) or type it when asked.")
                                 .arg(group, File));
    }
}

// Sections are read without regard to letter case, and the reader merges a section written twice:
// an alias written more than once is refused, since which of them is meant is not known.
void RefuseRepeated(const WrittenAliases& Written, const QString& AliasName, const QString& File) {
    QStringList spelled;
    for (const QString& section : Written.Sections)
        if (section.compare(AliasName, Qt::CaseInsensitive) == 0)
            spelled << QLatin1Char('[') + section + QLatin1Char(']');
    if (spelled.size() > 1)
        throw EDatabaseError(
            LAYER_TEXT("The alias file %1 defines the alias %2 more than once (%3), and alias "
                       "names are read without regard to letter case: which one is meant is "
                       "not known. Keep one of them.")
                .arg(File, AliasName, spelled.join(QLatin1String(", "))));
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
    const WrittenAliases written = ReadWritten(file);
    if (written.BadLine != 0) RefuseNotUtf8(written, AliasName, file);
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EDatabaseError(LAYER_TEXT("The alias file %1 cannot be read.").arg(file));
    // The alias's own Path, and any whose open double quote takes the lines after it.
    for (const auto& [group, path] : written.Paths)
        if (group.compare(AliasName, Qt::CaseInsensitive) == 0 ||
            (!path.startsWith(QLatin1Char('"')) && path.contains(QLatin1Char('"'))))
            CheckWrittenPath(path, group, file);
    RefusePassword(ini, file);
    RefuseRepeated(written, AliasName, file);
    const QStringList groups = ini.childGroups();
    for (const QString& group : groups) {
        if (group.compare(AliasName, Qt::CaseInsensitive) != 0) continue;
        const AliasSection section(ini, group);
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
            CheckPathValue(target.Path, group, file);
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
