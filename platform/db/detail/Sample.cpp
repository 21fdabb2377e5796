#include "Sample.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "DB.h"
#include "LayerText.h"

namespace detail {

namespace {

// Copies Source to Target through a temporary file beside it, renamed into place only when
// complete and never over a file that exists: two programs starting at once both end up on the
// one copy that was made first.
void CopyOnce(const QString& Source, const QString& Target) {
    QFile source(Source);
    if (!source.open(QIODevice::ReadOnly))
        throw EDatabaseError(LAYER_TEXT("The sample database %1 cannot be read.").arg(Source));
    const QByteArray content = source.readAll();
    QTemporaryFile part(Target + QStringLiteral(".XXXXXX"));
    const auto cannotWrite = [&] {
        return EDatabaseError(
            LAYER_TEXT("The copy of the sample database cannot be written to %1.").arg(Target));
    };
    if (!part.open() || part.write(content) != content.size() || !part.flush() ||
        ::fsync(part.handle()) != 0)
        throw cannotWrite();
    part.setAutoRemove(false);
    if (part.rename(Target)) return;
    part.remove();
    if (!QFileInfo::exists(Target)) throw cannotWrite();
}

}  // namespace

QString DefaultSampleDatabase(const QString& InstalledSample, const QString& BuildSample,
                              const QString& UserFolder) {
    if (!QFileInfo(InstalledSample).isFile()) return BuildSample;
    const QString copy = QDir(UserFolder).filePath(QFileInfo(InstalledSample).fileName());
    // Whatever is there is the user's, a damaged file too: the engine says what is wrong with it.
    if (QFileInfo::exists(copy)) return copy;
    if (!QDir().mkpath(UserFolder))
        throw EDatabaseError(
            LAYER_TEXT("The folder %1 for the copy of the sample database cannot be made.")
                .arg(UserFolder));
    CopyOnce(InstalledSample, copy);
    return copy;
}

QString DefaultSampleDatabase() {
    QString installed;
    if (QCoreApplication::instance())
        installed = QDir(QCoreApplication::applicationDirPath())
                        .absoluteFilePath(QStringLiteral(CUSTLIST_INSTALLED_SAMPLE));
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/custlist");
    return DefaultSampleDatabase(QDir::cleanPath(installed),
                                 QStringLiteral(CUSTLIST_DEFAULT_DBDEMOS), userFolder);
}

}  // namespace detail
