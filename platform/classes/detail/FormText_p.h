#pragma once
// The form text format, as the component writer and reader use it:
//
//   object Form1: TForm1           an object block: name (optional) and class,
//     Caption = 'Form1'            then its properties: numbers, strings, identifiers,
//     BorderIcons = [biSystemMenu]   sets, string lists ( 'a' 'b' ),
//     Font.Name = 'Tahoma'         dotted names for the properties of owned objects,
//     object Panel1: TPanel        then the blocks of its children,
//     end
//   end
//
// Strings are UTF-8 between single quotes ('' is a quote) joined with #nnn character codes (a
// UTF-16 code unit, or a code point above FFFF) and '+' across lines.
// Parsing makes a tree first, so that malformed text is refused before anything is created.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace detail {

// Limits that keep hostile text from exhausting the stack or the memory.
inline constexpr int MaxFormDepth = 64;  // nesting of object blocks
// Object blocks in one stream: each named component is checked against the names its owner
// already has, so reading n of them takes n*n/2 comparisons (4096: about a tenth of a second).
inline constexpr int MaxFormObjects = 4096;
// Property assignments in one stream: a setter may cost as much as a name check.
inline constexpr int MaxFormProperties = 16384;
inline constexpr int MaxFormIdentLength = 255;  // a name, dotted names included
inline constexpr qint64 MaxFormTextSize = 16 << 20;

struct FormValue {
    enum Kind { Integer, Float, String, Ident, Set, List };
    Kind kind = Integer;
    int line = 0;
    qint64 integer = 0;
    double real = 0;
    QString text;                  // String, Ident
    QStringList names;             // Set
    std::vector<FormValue> items;  // List
};

struct FormProperty {
    QByteArray name;  // dotted: Font.Name
    FormValue value;
    int line = 0;
};

struct FormObject {
    QString name;
    QByteArray className;
    int line = 0;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
};

// Parses the object block of Text that starts at Pos (after white space); Pos is left after its
// `end` and the white space that follows. Raises EReadError with the line on malformed text.
FormObject ParseFormObject(const QByteArray& Text, qsizetype& Pos);

// The message of a read error at Line.
QString FormError(int Line, const QString& What);

// Value as a string literal of the format, in UTF-8.
QByteArray FormString(const QString& Value);

}  // namespace detail
