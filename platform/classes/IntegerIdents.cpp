/*
 * Keeps one process-wide set of tables, keyed by type name, and searches them in both directions
 * with a linear scan. On failure the output argument is left unchanged.
 */
#include "IntegerIdents.h"

#include <QHash>

namespace {
// Created on first use, so tables can be registered during static initialisation of other units.
QHash<QByteArray, QList<TIdentMapEntry>>& identTables() {
    static QHash<QByteArray, QList<TIdentMapEntry>> tables;
    return tables;
}
}  // namespace

void RegisterIntegerIdents(const QByteArray& TypeName, const QList<TIdentMapEntry>& Map) {
    identTables().insert(TypeName, Map);
}

bool HasIntegerIdents(const QByteArray& TypeName) { return identTables().contains(TypeName); }

bool IdentToInt(const QByteArray& TypeName, const QString& Ident, int& Value) {
    const auto it = identTables().constFind(TypeName);
    if (it == identTables().constEnd()) return false;
    for (const TIdentMapEntry& e : *it)
        if (e.Name.compare(Ident, Qt::CaseInsensitive) == 0) {
            Value = e.Value;
            return true;
        }
    return false;
}

bool IntToIdent(const QByteArray& TypeName, int Value, QString& Ident) {
    const auto it = identTables().constFind(TypeName);
    if (it == identTables().constEnd()) return false;
    // The first match wins: when two names share a value, the one listed earlier is written.
    for (const TIdentMapEntry& e : *it)
        if (e.Value == Value) {
            Ident = e.Name;
            return true;
        }
    return false;
}
