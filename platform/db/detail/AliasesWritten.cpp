/*
 * Scans an alias file's raw bytes line by line, so that what the INI reader would silently change
 * can be refused with an EDatabaseError. ReadWritten gathers the sections, the Path values and the
 * first line that is not UTF-8, and RefuseNotUtf8 words the error for that line. CheckWrittenPath
 * takes a Path as ReadWritten stored it, quotes included, while CheckPathValue takes the value the
 * INI reader made of it.
 */
#include "AliasesWritten.h"

#include <limits.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

#include "DB.h"
#include "LayerText.h"

namespace detail {

namespace {

// The encoding whose byte order mark the file begins with; empty when none.
QString ByteOrderMark(const QByteArray& Bytes) {
    // UTF-32 is tested first because its little-endian mark, ff fe 00 00, begins with UTF-16's ff
    // fe. QByteArrayLiteral keeps the zero bytes, at which a plain C string would end.
    if (Bytes.startsWith(QByteArrayLiteral("\xff\xfe\x00\x00")) ||
        Bytes.startsWith(QByteArrayLiteral("\x00\x00\xfe\xff")))
        return QStringLiteral("UTF-32");
    if (Bytes.startsWith("\xff\xfe") || Bytes.startsWith("\xfe\xff"))
        return QStringLiteral("UTF-16");
    return QString();
}

// The offset of the first byte of Line that is not part of well-formed UTF-8, or -1: what reads
// as UTF-8 comes back byte for byte when written again, the rest as a replacement character.
qsizetype FirstNotUtf8(const QByteArray& Line) {
    // Without ConvertInitialBom the decoder would drop a byte order mark at the start of the line,
    // and a well-formed line would differ from its round trip.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QByteArray again = QString(decode(Line)).toUtf8();
    if (again == Line) return -1;
    // The bytes 61 62 ff come back as 61 62 ef bf bd, so the result is 2. Both ends are passed
    // because the two arrays can differ in length.
    return std::mismatch(Line.begin(), Line.end(), again.begin(), again.end()).first - Line.begin();
}

bool IsPathKey(const QString& Line) {
    return Line.section(QLatin1Char('='), 0, 0)
               .trimmed()
               .compare(QLatin1String("Path"), Qt::CaseInsensitive) == 0;
}

// A written value without its double quotes and their escapes (\\ and \").
QByteArray Unquoted(QByteArray Value) {
    if (Value.size() < 2 || !Value.startsWith('"') || !Value.endsWith('"')) return Value;
    Value = Value.mid(1, Value.size() - 2);
    QByteArray plain;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        // A backslash gives way to the character after it, so a\"b yields a"b; one at the very end
        // has nothing to escape and stays.
        if (Value[i] == '\\' && i + 1 < Value.size()) ++i;
        plain += Value[i];
    }
    return plain;
}

// Whether a file stands at the path written as bytes, relative to the alias file's folder.
bool FileAt(const QByteArray& Path, const QString& File) {
    // The path stays in bytes down to stat, since a name that is not UTF-8 would not survive a
    // conversion to QString.
    const QByteArray path = Path.startsWith('/')
                                ? Path
                                : QFile::encodeName(QFileInfo(File).absolutePath()) + '/' + Path;
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0;
}

// The path with each control character as its code point, so that the message shows it whole.
QString Visible(const QString& Path) {
    QString shown;
    for (const QChar c : Path)
        shown += c.category() == QChar::Other_Control
                     ? QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper()
                     : QString(c);
    return shown;
}

// PATH_MAX counts the terminating null, so the longest path is one byte less; NAME_MAX does not
// count it.
[[noreturn]] void TooLong(const QString& AliasName, const QString& File) {
    throw EDatabaseError(LAYER_TEXT("The Path of alias %1 in %2 is longer than the system takes "
                                    "(a path of at most %3 bytes, each name in it at most %4).")
                             .arg(AliasName, File)
                             .arg(PATH_MAX - 1)
                             .arg(NAME_MAX));
}

}  // namespace

// A file that cannot be opened gives an empty result, not an error.
WrittenAliases ReadWritten(const QString& File) {
    WrittenAliases written;
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly)) return written;
    QByteArray bytes = f.readAll();
    // The reader skips UTF-8's own byte order mark.
    if (bytes.startsWith("\xef\xbb\xbf")) bytes.remove(0, 3);
    if (const QString encoding = ByteOrderMark(bytes); !encoding.isEmpty())
        throw EDatabaseError(LAYER_TEXT("The alias file %1 is written in %2 (it begins with the "
                                        "byte order mark of %2), and an alias file is read as "
                                        "UTF-8. Save it as UTF-8.")
                                 .arg(File, encoding));
    QString group;
    int number = 0;
    for (QByteArray raw : bytes.split('\n')) {
        ++number;
        if (raw.endsWith('\r')) raw.chop(1);
        const QString line = QString::fromUtf8(raw).trimmed();
        const bool isPath = IsPathKey(line);
        // Only the first bad line is kept, but the scan goes on so that Sections and Paths cover
        // the whole file. A bad section line is recorded under the section before it, as group
        // changes further down.
        if (const qsizetype bad = FirstNotUtf8(raw); bad >= 0 && written.BadLine == 0) {
            written.BadLine = number;
            written.BadByte = uchar(raw[bad]);
            written.BadSection = group;
            // Taken from raw, because line already holds replacement characters for the bad bytes.
            if (isPath) written.BadPath = Unquoted(raw.mid(raw.indexOf('=') + 1).trimmed());
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed();
            written.Sections << group;
        } else if (isPath) {
            written.Paths.append({group, line.section(QLatin1Char('='), 1).trimmed()});
        }
    }
    return written;
}

void RefuseNotUtf8(const WrittenAliases& Written, const QString& AliasName, const QString& File) {
    const QString byte = QStringLiteral("0x%1").arg(Written.BadByte, 2, 16, QLatin1Char('0'));
    // When the bytes as written lead to an existing file, saving the alias file as UTF-8 would
    // only break that match, so the message asks for the file to be renamed as well.
    if (!Written.BadPath.isEmpty() &&
        Written.BadSection.compare(AliasName, Qt::CaseInsensitive) == 0 &&
        FileAt(Written.BadPath, File))
        throw EDatabaseError(
            LAYER_TEXT("The Path of alias %1 in %2 names the file %3, whose name is not UTF-8 "
                       "(it holds the byte %4). File names are read as UTF-8, the system's "
                       "encoding, so this file cannot be opened: give it a name in UTF-8 and "
                       "write that name in the alias file.")
                .arg(Written.BadSection, File, QString::fromUtf8(Written.BadPath), byte));
    throw EDatabaseError(LAYER_TEXT("The alias file %1 is not UTF-8: line %2 holds the byte %3, "
                                    "which is not UTF-8 there. Save the alias file as UTF-8.")
                             .arg(File)
                             .arg(Written.BadLine)
                             .arg(byte));
}

void CheckWrittenPath(const QString& Written, const QString& AliasName, const QString& File) {
    if (Written.toUtf8().size() >= PATH_MAX) TooLong(AliasName, File);
    // A value that opens with a double quote is left to the INI reader; CheckPathValue judges what
    // comes out.
    if (Written.startsWith(QLatin1Char('"'))) return;
    static const QRegularExpression special(QStringLiteral("[,;\"\\\\]"));
    if (!Written.contains(special)) return;
    QString quoted = Written;
    // Backslashes are doubled first; in the other order the one added before a quote would be
    // doubled too, turning a"b into a\\"b instead of a\"b.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    throw EDatabaseError(
        LAYER_TEXT("The Path of alias %1 in %2 holds a comma, a semicolon, a double quote or a "
                   "backslash, which an alias file does not read as written. Write the path in "
                   "double quotes, with \\\\ for a backslash and \\\" for a double quote:\n"
                   "Path=\"%3\"")
            .arg(AliasName, File, quoted));
}

void CheckPathValue(const QString& Path, const QString& AliasName, const QString& File) {
    // The limits apply to encoded bytes, not characters: an é takes two in UTF-8.
    const QByteArray bytes = QFile::encodeName(Path);
    if (bytes.size() >= PATH_MAX) TooLong(AliasName, File);
    for (const QByteArray& name : bytes.split('/'))
        if (name.size() > NAME_MAX) TooLong(AliasName, File);
    // Other_Control covers U+0000 to U+001F and U+007F to U+009F, so tabs and line breaks are
    // refused too.
    const auto control = std::find_if(Path.begin(), Path.end(),
                                      [](QChar c) { return c.category() == QChar::Other_Control; });
    if (control != Path.end())
        throw EDatabaseError(
            LAYER_TEXT("The Path of alias %1 in %2 holds the control character %3, which a file "
                       "name here may not hold: %4")
                .arg(AliasName, File, Visible(QString(*control)), Visible(Path)));
}

}  // namespace detail
