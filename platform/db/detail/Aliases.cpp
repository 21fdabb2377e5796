#include "Aliases.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "DB.h"
#include "LayerText.h"
#include "Sample.h"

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

QString ResolveAlias(const QString& AliasName) {
    const QString file = AliasFile();
    if (file.isEmpty()) {
        if (AliasName.compare(QLatin1String("DBDEMOS"), Qt::CaseInsensitive) == 0)
            return DefaultSampleDatabase();
        throw EDatabaseError(LAYER_TEXT("The alias %1 is not defined.").arg(AliasName));
    }
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EDatabaseError(LAYER_TEXT("The alias file %1 cannot be read.").arg(file));
    const QStringList groups = ini.childGroups();
    for (const QString& group : groups) {
        if (group.compare(AliasName, Qt::CaseInsensitive) != 0) continue;
        const QString path = ini.value(group + QLatin1String("/Path")).toString();
        if (path.isEmpty())
            throw EDatabaseError(
                LAYER_TEXT("The alias %1 in %2 gives no Path.").arg(AliasName, file));
        return QDir::cleanPath(QFileInfo(file).absoluteDir().absoluteFilePath(path));
    }
    throw EDatabaseError(
        LAYER_TEXT("The alias %1 is not defined in the alias file %2.").arg(AliasName, file));
}

}  // namespace detail
