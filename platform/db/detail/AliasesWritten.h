#pragma once
// The alias file as written, before the INI reader reads it (Aliases.h): its encoding, the
// sections it names and each Path as the line spells it, and the checks of a Path that the
// reader would take otherwise or that no file name can be.
//
// The INI reader takes the file as UTF-8 and puts a replacement character for a byte that is not,
// reads nothing in UTF-16, and takes an unquoted value its own way: a comma makes a list, a
// semicolon starts a comment, a backslash escapes the next character and a double quote opens a
// quoted part (which takes the lines after it when it is not closed), so a path holding any of
// them only means itself in double quotes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace detail {

struct WrittenAliases {
    QStringList Sections;  // every section line, as written, in order (the reader merges repeats)
    QList<std::pair<QString, QString>> Paths;  // section, the Path as written
    // The first line that is not UTF-8 (0: none): its first byte that is not, the section it is
    // in and, for a Path line, the value's bytes as written.
    int BadLine = 0;
    uchar BadByte = 0;
    QString BadSection;
    QByteArray BadPath;
};

// Raises when the file is written in UTF-16 or UTF-32 (as its byte order mark says).
WrittenAliases ReadWritten(const QString& File);

// Raises for a file that is not UTF-8 (BadLine), with what it can tell: a Path of AliasName that
// names an existing file whose name is not UTF-8 is told as such.
[[noreturn]] void RefuseNotUtf8(const WrittenAliases& Written, const QString& AliasName,
                                const QString& File);

// Raises when the written path holds what the INI reader would not read as itself (the message
// shows the line to write instead), or is longer than any path the system takes.
void CheckWrittenPath(const QString& Written, const QString& AliasName, const QString& File);

// Raises when the path the reader read holds a control character, or it (absolute) or a name in
// it is longer than the system takes.
void CheckPathValue(const QString& Path, const QString& AliasName, const QString& File);

}  // namespace detail
