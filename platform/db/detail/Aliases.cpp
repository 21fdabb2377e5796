#include "Aliases.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "DB.h"
#include "LayerText.h"

namespace detail {

namespace {

QString AliasFile() {
    const QString fromEnv = qEnvironmentVariable("DATABASE_ALIASES");
    if (!fromEnv.isEmpty()) {
        if (!QFileInfo(fromEnv).isFile())
            throw EDatabaseError(
                LAYER_TEXT("The alias file %1 named by DATABASE_ALIASES does not exist.")
                    .arg(fromEnv));
        return fromEnv;
    }
    return QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                  QStringLiteral("custlist/aliases.ini"));
}

}  // namespace

namespace {

// A server section: its keys as libpq's connection keywords.
AliasTarget ServerAlias(const QSettings& Ini, const QString& Group, const QString& File) {
    AliasTarget target;
    target.Name = Group;
    target.Server = true;
    static const struct {
        const char* Key;
        const char* Keyword;
    } known[] = {{"Host", "host"},         {"Port", "port"}, {"Database", "dbname"},
                 {"User", "user"},         {"Service", "service"}};
    for (const QString& key : Ini.allKeys()) {
        if (!key.startsWith(Group + QLatin1Char('/'))) continue;
        const QString name = key.mid(Group.size() + 1);
        if (name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            throw EDatabaseError(LAYER_TEXT("The alias %1 in %2 holds a password. A password is "
                                            "never kept in the alias file: put it in the "
                                            "password file of the database client "
                                            "(~/.pgpass) or type it when asked.")
                                     .arg(Group, File));
    }
    for (const auto& k : known) {
        const QString value =
            Ini.value(Group + QLatin1Char('/') + QLatin1String(k.Key)).toString().trimmed();
        if (!value.isEmpty()) target.Params.append({QByteArray(k.Keyword), value.toUtf8()});
    }
    return target;
}

}  // namespace

AliasTarget FindAlias(const QString& AliasName) {
    const QString file = AliasFile();
    if (file.isEmpty()) {
        if (AliasName.compare(QLatin1String("DBDEMOS"), Qt::CaseInsensitive) == 0)
            return AliasTarget{QStringLiteral("DBDEMOS"),
                               QStringLiteral(CUSTLIST_DEFAULT_DBDEMOS), false, {}};
        throw EDatabaseError(LAYER_TEXT("The alias %1 is not defined.").arg(AliasName));
    }
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EDatabaseError(LAYER_TEXT("The alias file %1 cannot be read.").arg(file));
    const QStringList groups = ini.childGroups();
    for (const QString& group : groups) {
        if (group.compare(AliasName, Qt::CaseInsensitive) != 0) continue;
        const QString driver = ini.value(group + QLatin1String("/Driver")).toString().trimmed();
        if (driver.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
            return ServerAlias(ini, group, file);
        if (!driver.isEmpty() && driver.compare(QLatin1String("SQLite"), Qt::CaseInsensitive))
            throw EDatabaseError(LAYER_TEXT("The alias %1 in %2 names the driver %3, which this "
                                            "program does not know (PostgreSQL or none).")
                                     .arg(group, file, driver));
        const QString path = ini.value(group + QLatin1String("/Path")).toString();
        if (path.isEmpty())
            throw EDatabaseError(
                LAYER_TEXT("The alias %1 in %2 gives no Path.").arg(AliasName, file));
        return AliasTarget{group,
                           QDir::cleanPath(QFileInfo(file).absoluteDir().absoluteFilePath(path)),
                           false,
                           {}};
    }
    throw EDatabaseError(
        LAYER_TEXT("The alias %1 is not defined in the alias file %2.").arg(AliasName, file));
}

QString ResolveAlias(const QString& AliasName) {
    const AliasTarget target = FindAlias(AliasName);
    if (target.Server)
        throw EDatabaseError(
            LAYER_TEXT("The alias %1 leads to a database server, not a file.").arg(AliasName));
    return target.Path;
}

}  // namespace detail
