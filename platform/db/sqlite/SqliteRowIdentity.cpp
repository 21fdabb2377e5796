/*
 * Works out which SQL expression singles out one row of a SQLite table, so that a record can be
 * read again and written back. FindRowIdentity first rules out views, then loads the column list
 * once and tries the three rowid names against it. IntegerKey is the fallback for a table without
 * a rowid and scans its data, so it runs only after the cheaper checks. The helpers finalize their
 * own statements, and a query that fails leads towards the read-only answer, not to an exception.
 */
#include "SqliteRowIdentity.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QStringList>

#include "LayerText.h"
#include "Sqlite.h"

namespace detail {

namespace {

struct TableColumn {
    QString Name;
    QString Type;
    int KeyPart = 0;  // its place in the primary key, 0 when none
};

// Uses table_xinfo, which unlike table_info also lists hidden and generated columns, since those
// can take the name rowid too. The list is empty when the statement cannot be prepared.
QList<TableColumn> ColumnsOf(sqlite3* Db, const QString& Schema, const QString& Table) {
    QList<TableColumn> columns;
    const QString sql = QLatin1String("SELECT name, type, pk FROM pragma_table_xinfo(?1") +
                        (Schema.isEmpty() ? QString() : QStringLiteral(", ?2")) + QLatin1Char(')');
    sqlite3_stmt* s = nullptr;
    // The length is in bytes, two for each UTF-16 unit.
    if (sqlite3_prepare16_v2(Db, sql.utf16(), int(sql.size() * 2), &s, nullptr) == SQLITE_OK) {
        const QByteArray table = Table.toUtf8(), schema = Schema.toUtf8();
        sqlite3_bind_text(s, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        if (!Schema.isEmpty())
            sqlite3_bind_text(s, 2, schema.constData(), int(schema.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            columns.append(
                {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))),
                 sqlite3_column_int(s, 2)});
    }
    // Also reached after a failed prepare, when s is null and finalizing does nothing.
    sqlite3_finalize(s);
    return columns;
}

// The primary key of a table WITHOUT ROWID when it is one column that holds integers only, as a
// rowid does; nullptr otherwise. Looking costs a pass over the table.
const TableColumn* IntegerKey(sqlite3* Db, const QString& Schema, const QString& Table,
                              const QList<TableColumn>& Columns, int KeyParts) {
    // In a key of several columns the part numbered 1 may repeat, so it cannot identify a row
    // alone. The pointer returned points into Columns, which must outlive it.
    if (KeyParts != 1) return nullptr;
    const TableColumn* key = nullptr;
    for (const TableColumn& c : Columns)
        if (c.KeyPart == 1) key = &c;
    if (!key || !key->Type.contains(QLatin1String("INT"), Qt::CaseInsensitive)) return nullptr;
    // A declared type such as BIGINT gives only an affinity, and the column may still hold text,
    // so the stored values are counted. An empty table counts 0 and passes.
    const QString sql = QLatin1String("SELECT count(*) FROM ") +
                        (Schema.isEmpty() ? QString() : QuoteIdent(Schema) + QLatin1Char('.')) +
                        QuoteIdent(Table) + QLatin1String(" WHERE typeof(") +
                        QuoteIdent(key->Name) + QLatin1String(") != 'integer'");
    sqlite3_stmt* s = nullptr;
    bool integers = false;
    if (sqlite3_prepare16_v2(Db, sql.utf16(), int(sql.size() * 2), &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        integers = sqlite3_column_int64(s, 0) == 0;
    sqlite3_finalize(s);
    return integers ? key : nullptr;
}

}  // namespace

RowIdentity FindRowIdentity(sqlite3* Db, const QString& Schema, const QString& Table) {
    const QByteArray schema = Schema.toUtf8(), table = Table.toUtf8();
    // A null schema makes SQLite search the attached databases; an empty string would be taken as
    // a database name.
    const char* schemaArg = Schema.isEmpty() ? nullptr : schema.constData();
    RowIdentity identity;
    // Without a column name the engine only says whether this is a table (not a view).
    if (sqlite3_table_column_metadata(Db, schemaArg, table.constData(), nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr) != SQLITE_OK) {
        identity.Missing =
            LAYER_TEXT(
                "%1 is a view: its records cannot be told apart for writing, so they are "
                "shown read-only.")
                .arg(Table);
        return identity;
    }
    const QList<TableColumn> columns = ColumnsOf(Db, Schema, Table);
    int keyParts = 0;
    // PRIMARY KEY (a, b) numbers its columns 1 and 2, which gives keyParts 2.
    for (const TableColumn& c : columns) keyParts += c.KeyPart > 0 ? 1 : 0;
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const QString candidate = QLatin1String(name);
        const TableColumn* own = nullptr;
        for (const TableColumn& c : columns)
            if (c.Name.compare(candidate, Qt::CaseInsensitive) == 0) own = &c;
        if (own) {
            // A column of that name is the rowid only as the table's INTEGER PRIMARY KEY.
            if (own->KeyPart == 1 && keyParts == 1 &&
                own->Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
                identity.Name = candidate;
                return identity;
            }
            // The name means an ordinary column here, so the next one is tried: with a TEXT column
            // rowid, _rowid_ is asked for.
            continue;
        }
        // This call would also succeed for a declared column of that name, so the table's own
        // columns must be ruled out first.
        if (sqlite3_table_column_metadata(Db, schemaArg, table.constData(), name, nullptr, nullptr,
                                          nullptr, nullptr, nullptr) == SQLITE_OK) {
            identity.Name = candidate;
        } else if (const TableColumn* key = IntegerKey(Db, Schema, Table, columns, keyParts)) {
            identity.Name = QuoteIdent(key->Name);  // a WITHOUT ROWID table's own key
        } else {
            identity.Missing =
                LAYER_TEXT(
                    "Table %1 is a WITHOUT ROWID table whose primary key is not one column of "
                    "integers: its records are shown read-only.")
                    .arg(Table);
        }
        // The first name not hidden by a column settles the matter, since all three reach the same
        // rowid or none does.
        return identity;
    }
    identity.Missing =
        LAYER_TEXT(
            "Table %1 has columns of its own named rowid, _rowid_ and oid, which hide the "
            "row identity: its records are shown read-only.")
            .arg(Table);
    return identity;
}

}  // namespace detail
