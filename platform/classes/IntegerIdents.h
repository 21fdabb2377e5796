#pragma once
// Names for integer values in the form text: a property whose declared type has a registered
// table (colours: `Color = clBtnFace`) is written with the value's name when it has one, and
// read from a name or a number. The unit that declares the type registers its table:
//     RegisterIntegerIdents("TColor", {{clBlack, "clBlack"}, {clBtnFace, "clBtnFace"}});

#include <QByteArray>
#include <QList>
#include <QString>

struct TIdentMapEntry {
    int Value;
    QString Name;
};

// Replaces the table of TypeName (the type as written in the Q_PROPERTY declaration).
void RegisterIntegerIdents(const QByteArray& TypeName, const QList<TIdentMapEntry>& Map);
bool HasIntegerIdents(const QByteArray& TypeName);
// Looks a name up without regard to letter case; false when the type or the name is unknown.
bool IdentToInt(const QByteArray& TypeName, const QString& Ident, int& Value);
bool IntToIdent(const QByteArray& TypeName, int Value, QString& Ident);
