// The SQLite engine behind a file alias: a query's columns, its cursor, the connection.

#include "SqliteEngine.h"

#include <sqlite3.h>

#include <QMetaEnum>
#include <QRegularExpression>

#include "DB.h"
#include "LayerText.h"
#include "SqliteCursor.h"
#include "SqliteRowIdentity.h"
#include "db/detail/Aliases.h"
#include "db/detail/LocalSql.h"

namespace detail {

namespace {

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

// The field type of a column by its declared type, as SQLite's affinity rules read it: a type
// naming INT holds integers; else one naming CHAR, CLOB or TEXT text; else BLOB values as they
// come; else REAL, FLOA or DOUB reals; else numbers. The names of the layer's own types (MEMO,
// BOOL, MONEY, DATE and the like) tell more within these. A string's size is the first number of
// its type: VARCHAR(30) holds 30 characters. A column without a declared type (an expression) is
// ftUnknown: SQLite types its values, not the column.
TFieldType FieldTypeOf(const QString& DeclType, int* Size) {
    *Size = 0;
    const QString t = DeclType.toUpper();
    if (t.isEmpty()) return ftUnknown;
    auto has = [&](const char* Word) { return t.contains(QLatin1String(Word)); };
    if (has("INT")) return has("BIGINT") || has("INT8") ? ftLargeint : ftInteger;
    if (has("CHAR") || has("CLOB") || has("TEXT") || has("STRING")) {
        static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)"));
        const QRegularExpressionMatch m = sizeRe.match(t);
        if (m.hasMatch()) *Size = m.captured(1).toInt();
        return ftString;
    }
    if (has("MEMO")) return ftMemo;
    if (has("BLOB") || has("BINARY")) return ftBlob;
    if (has("BOOL")) return ftBoolean;
    if (has("MONEY") || has("CURRENCY")) return ftCurrency;
    if (has("DATETIME") || has("TIMESTAMP")) return ftDateTime;
    if (has("DATE")) return ftDate;
    if (has("TIME")) return ftTime;
    if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL"))
        return ftFloat;
    return ftString;
}

// Whether a table column must hold a value: NOT NULL, or a column of the primary key.
bool IsRequired(sqlite3* Db, const char* Schema, const char* Table, const char* Column) {
    int notNull = 0, primaryKey = 0;
    if (!Schema || !Table || !Column ||
        sqlite3_table_column_metadata(Db, Schema, Table, Column, nullptr, nullptr, &notNull,
                                      &primaryKey, nullptr) != SQLITE_OK)
        return false;
    return notNull || primaryKey;
}

QVector<ColumnInfo> DescribeColumns(sqlite3* Db, const SqliteStatement& s) {
    QVector<ColumnInfo> columns;
    sqlite3_stmt* h = s.Handle();
    for (int c = 0; c < s.ColumnCount(); ++c) {
        ColumnInfo info;
        info.Name = QString::fromUtf8(sqlite3_column_name(h, c));
        info.Origin = QString::fromUtf8(sqlite3_column_origin_name(h, c));
        info.Type = FieldTypeOf(QString::fromUtf8(sqlite3_column_decltype(h, c)), &info.Size);
        info.Required =
            IsRequired(Db, sqlite3_column_database_name(h, c), sqlite3_column_table_name(h, c),
                       sqlite3_column_origin_name(h, c));
        columns.append(info);
    }
    return columns;
}

// Do all columns come straight from the one table of the select?
bool ColumnsTraceTo(const SqliteStatement& s, const SimpleSelect& shape, QString* Schema) {
    sqlite3_stmt* h = s.Handle();
    const int n = s.ColumnCount();
    for (int c = 0; c < n; ++c) {
        const char* table = sqlite3_column_table_name(h, c);
        const char* origin = sqlite3_column_origin_name(h, c);
        const char* db = sqlite3_column_database_name(h, c);
        if (!table || !origin || !db) return false;
        if (QString::fromUtf8(table).compare(shape.Table, Qt::CaseInsensitive) != 0) return false;
        const QString schema = QString::fromUtf8(db);
        if (!shape.Schema.isEmpty() && schema.compare(shape.Schema, Qt::CaseInsensitive) != 0)
            return false;
        if (c > 0 && schema != *Schema) return false;
        *Schema = schema;
    }
    return n > 0;
}

std::unique_ptr<Cursor> OpenSqliteCursor(SqliteConnection& Db, const QString& Sql,
                                         bool RequestLive) {
    const QString context = LAYER_TEXT("Cannot open the query.");
    const QString sql = RewriteLocalTableNames(Sql, &QuoteIdent);
    if (IsEmptySql(sql)) throw EDatabaseError(LAYER_TEXT("The query has no SQL text."));
    SqliteStatement probe;
    QString tail;
    probe = Db.Prepare(sql, context, &tail);
    if (!IsEmptySql(tail))
        throw EDatabaseError(LAYER_TEXT("The query text holds more than one statement."));
    if (probe.ColumnCount() == 0 || !sqlite3_stmt_readonly(probe.Handle()))
        throw EDatabaseError(LAYER_TEXT("The query does not return a result set."));
    QVector<ColumnInfo> columns = DescribeColumns(Db.Handle(), probe);

    QString readOnlyReason;
    const std::optional<SimpleSelect> shape = AnalyseSimpleSelect(sql);
    const RowIdentity identity =
        shape ? FindRowIdentity(Db.Handle(), shape->Schema, shape->Table) : RowIdentity();
    if (shape && identity.Name.isEmpty()) readOnlyReason = identity.Missing;
    if (shape && !identity.Name.isEmpty()) {
        QString schema;
        const bool live = RequestLive && ColumnsTraceTo(probe, *shape, &schema);
        const QString rowid = shape->Qualifier + QLatin1Char('.') + identity.Name;
        // The rowids alone when nothing can refer to the select list; else the list and the rowid
        // after it, so that ORDER BY by alias or by position keeps its meaning.
        SqliteStatement keys;
        int rowidColumn = 0;
        if (!shape->ListHasAliases && !shape->OrderByPosition) {
            try {
                keys = Db.Prepare(
                    QLatin1String("SELECT ") + rowid + QLatin1String(" FROM ") + shape->Rest,
                    ReadContext());
            } catch (const EDatabaseError&) {
            }
        }
        if (!keys) {
            try {
                keys = Db.Prepare(QLatin1String("SELECT ") + shape->List + QLatin1String(", ") +
                                      rowid + QLatin1String(" FROM ") + shape->Rest,
                                  ReadContext());
                rowidColumn = int(columns.size());
            } catch (const EDatabaseError&) {
            }
        }
        SqliteStatement row;
        if (keys) {
            try {
                row = Db.Prepare(QLatin1String("SELECT ") + shape->List + QLatin1String(" FROM ") +
                                     shape->TableRef + QLatin1String(" WHERE ") + rowid +
                                     QLatin1String(" = ?"),
                                 ReadContext());
            } catch (const EDatabaseError&) {
            }
        }
        if (keys && row && row.ColumnCount() == columns.size()) {
            probe = SqliteStatement();
            // A whole table without ORDER BY comes in rowid order: its rowids are read as they
            // are needed. Any other select reads them all now.
            std::unique_ptr<SqliteKeyset> keyset;
            if (!shape->HasOrderBy && shape->Rest.trimmed() == shape->TableRef.trimmed()) {
                try {
                    keyset = std::make_unique<SqliteKeyset>(Db, shape->TableRef, rowid);
                } catch (const EDatabaseError&) {
                }
            }
            if (!keyset) keyset = std::make_unique<SqliteKeyset>(keys, rowidColumn);
            keys = SqliteStatement();
            return std::make_unique<SqliteKeyedCursor>(
                Db, std::move(columns), std::move(keyset), std::move(row),
                schema.isEmpty() ? QStringLiteral("main") : schema, shape->Table, identity.Name,
                live);
        }
    }
    probe = SqliteStatement();
    auto paged = std::make_unique<SqlitePagedCursor>(
        Db, std::move(columns), StripTrailingSemicolons(sql.left(sql.size() - tail.size())));
    if (RequestLive) paged->SetReadOnlyReason(readOnlyReason);
    return paged;
}

}  // namespace

SqliteEngine::~SqliteEngine() = default;

void SqliteEngine::StartTransaction(TTransIsolation Isolation, const QString& Context) {
    if (Isolation != tiDirtyRead)
        throw EDatabaseError(
            LAYER_TEXT("Local databases support only the dirty read transaction isolation "
                       "(tiDirtyRead); %1 was requested.")
                .arg(QString::fromLatin1(
                    QMetaEnum::fromType<TTransIsolation>().valueToKey(Isolation))));
    FDb.Begin(Context);
}

std::unique_ptr<Cursor> SqliteEngine::OpenCursor(const QString& Sql, bool RequestLive) {
    return OpenSqliteCursor(FDb, Sql, RequestLive);
}

namespace {
std::unique_ptr<EngineConnection> OpenFile(const AliasTarget& Alias) {
    return std::make_unique<SqliteEngine>(Alias.Path);
}
}  // namespace

extern const EngineDriver SqliteDriver{"SQLite", true, &OpenFile};

}  // namespace detail
