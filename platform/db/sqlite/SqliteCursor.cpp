/*
 * Serves the rows of a query from a SQLite connection and writes posts back, through two cursors.
 * The keyed cursor turns a position into a rowid through its keyset, reads the row by that rowid
 * and caches it under the same number, so posts must keep keyset and cache in step. Its cached
 * rows are trusted while the connection's stamp stands still; a refresh after the stamp has moved
 * drops them. The paged cursor counts the query once when built, then fetches blocks by LIMIT and
 * OFFSET. Statements are reset at scope end, even when a step raises, so each can be bound again
 * and leaves no read open.
 */
#include "SqliteCursor.h"

#include <sqlite3.h>

#include "DB.h"
#include "LayerText.h"
#include "db/detail/EngineFaults.h"
#include "db/detail/LocalSql.h"

namespace detail {

namespace {

// How many rows a cursor keeps before it forgets the ones read.
constexpr int RowCacheLimit = 512;
// Prepared posts a cursor keeps, one for each set of columns written.
constexpr int StatementCacheLimit = 16;
// Rows read at once by a cursor that reads by position.
constexpr int PageSize = 64;

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

// Works out from the table's definition whether writing the column can move the row's rowid and
// whether it belongs to the key. Update uses the first answer to decide on RETURNING,
// CheckKeyGiven uses both.
ColumnRules RulesOf(sqlite3* Db, const QString& Schema, const QString& Table,
                    const QString& Column) {
    ColumnRules rules;
    for (const char* name : {"rowid", "oid", "_rowid_"})
        if (Column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            rules.Rowid = rules.Key = true;
            return rules;
        }
    const char* type = nullptr;
    int primaryKey = 0;
    // When the lookup fails only Rowid is set. Update then asks for the identity back, which is
    // right whether or not it moved, and CheckKeyGiven leaves an empty value in this column to the
    // engine.
    if (sqlite3_table_column_metadata(Db, Schema.toUtf8().constData(), Table.toUtf8().constData(),
                                      Column.toUtf8().constData(), &type, nullptr, nullptr,
                                      &primaryKey, nullptr) != SQLITE_OK) {
        rules.Rowid = true;  // unknown: the engine will say where the row went
        return rules;
    }
    // SQLite makes a key column another name for the rowid only when its type is exactly INTEGER,
    // so a column declared INT PRIMARY KEY gets Key without Rowid. The type is null for a column
    // declared without one.
    rules.Rowid =
        primaryKey && type && QByteArray(type).compare("INTEGER", Qt::CaseInsensitive) == 0;
    rules.Key = primaryKey;
    return rules;
}

// Whether a post to the table changes no other row than its own without the connection counting
// it: no conflict clause that replaces (and so deletes) other rows, no foreign key whose action
// may change rows. Triggers are counted (sqlite3_total_changes).
bool PostsChangeOnlyTheirRow(const SqliteConnection& Db, const QString& Schema,
                             const QString& Table) {
    try {
        SqliteStatement s = Db.Prepare(QLatin1String("SELECT sql FROM ") + QuoteIdent(Schema) +
                                           QLatin1String(".sqlite_schema WHERE type = 'table' AND "
                                                         "name = ? COLLATE NOCASE"),
                                       QString());
        s.Bind(1, Table);
        ResetOnExit done(s);
        if (!s.Step()) return false;
        // Errs towards false: a plain REFERENCES without any action also counts. A wrong false
        // only costs rows read again, while a wrong true would leave stale rows in the cache.
        for (const SqlToken& t : Tokenize(s.Column(0).toString()))
            if (t.IsWord("REPLACE") || t.IsWord("REFERENCES")) return false;
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

}  // namespace

// ---- SqliteKeyedCursor --------------------------------------------------------------------------

SqliteKeyedCursor::SqliteKeyedCursor(SqliteConnection& Db, QVector<ColumnInfo> Columns,
                                     std::unique_ptr<SqliteKeyset> Keys, SqliteStatement RowStmt,
                                     const QString& Schema, const QString& Table,
                                     const QString& Identity, bool Live)
    : KeysetOrder(std::move(Keys)),
      FDb(Db),
      FRowStmt(std::move(RowStmt)),
      FSchema(Schema),
      FTable(Table),
      FIdentity(Identity),
      FWriteTable(QuoteIdent(Schema) + QLatin1Char('.') + QuoteIdent(Table)),
      FLive(Live) {
    FColumns = std::move(Columns);
    // FRules runs parallel to FColumns, so a cursor that cannot write still gets one default entry
    // for each column.
    if (Live)
        for (const ColumnInfo& c : FColumns)
            FRules.push_back(RulesOf(Db.Handle(), Schema, Table, c.Origin));
    else
        FRules.resize(FColumns.size());
    FOwnPostsCounted = Live && PostsChangeOnlyTheirRow(Db, Schema, Table);
}

// The reference points into the cache, so it holds only until a later call changes the cache.
// FRowStmt must take the rowid as its one parameter and give its columns in the order of FColumns.
const Row& SqliteKeyedCursor::RowAt(int Index) {
    qint64 id = 0;
    if (!FKeys->Find(Index, &id)) return FEmpty;
    auto it = FCache.constFind(id);
    if (it != FCache.constEnd()) return *it;
    if (FCache.size() >= RowCacheLimit) FCache.clear();
    Row row(FColumns.size());
    FRowStmt.Bind(1, id);
    bool found = false;
    {
        ResetOnExit done(FRowStmt);
        found = FRowStmt.Step();
        if (found)
            for (int c = 0; c < row.size(); ++c) row[c] = FRowStmt.Column(c);
    }
    // If the table proves undamaged, the row was deleted elsewhere: a row of invalid values is
    // cached under its id and returned. If it is damaged this raises, and nothing is cached.
    if (!found) CheckNotDamaged(ReadContext());
    return *FCache.insert(id, row);
}

// The stamp covers the whole connection and cannot tell which row changed, so a difference drops
// every cached row, not just the one at Index.
void SqliteKeyedCursor::RefreshRow(int Index) {
    Q_UNUSED(Index);
    const SqliteConnection::DataStamp now = FDb.Stamp();
    // FStamp starts at version -1, so the first call drops whatever was read before a stamp was
    // taken. A negative version never counts as a match.
    if (now == FStamp && now.Version >= 0) return;
    FCache.clear();
    FStamp = now;
}

void SqliteKeyedCursor::Update(int Index, const Row& Values, const QVector<bool>& Changed) {
    if (!FLive) Cursor::Update(Index, Values, Changed);
    // The columns written, as the key of the prepared statement that writes them.
    QByteArray written(FColumns.size(), '\0');
    bool movesIdentity = false;
    for (int c = 0; c < FColumns.size(); ++c) {
        if (!Changed.value(c)) continue;
        written[c] = 1;
        movesIdentity = movesIdentity || FRules.at(c).Rowid;
    }
    if (!written.contains('\1')) return;
    CheckKeyGiven(Values, Changed, false);
    // With columns A, B, C and changes to A and C, the key is the bytes 1, 0, 1 and the statement
    // sets A and C. The values then bind to parameters 1 and 2, and the rowid to 3.
    auto it = FUpdates.find(written);
    if (it == FUpdates.end()) {
        QString sql = QLatin1String("UPDATE ") + FWriteTable;
        const char* separator = " SET ";
        for (int c = 0; c < FColumns.size(); ++c) {
            if (!written[c]) continue;
            sql +=
                QLatin1String(separator) + QuoteIdent(FColumns[c].Origin) + QLatin1String(" = ?");
            separator = ", ";
        }
        sql += QLatin1String(" WHERE ") + FIdentity + QLatin1String(" = ?");
        // Changing the key column moves the row's identity: the engine says where it went.
        if (movesIdentity) sql += QLatin1String(" RETURNING ") + FIdentity;
        if (FUpdates.size() >= StatementCacheLimit) FUpdates.clear();
        it = FUpdates.emplace(written, FDb.Prepare(sql, PostContext())).first;
    }
    SqliteStatement& s = it->second;
    qint64 id = 0;
    if (!FKeys->Find(Index, &id))
        throw EDatabaseError(PostContext() + QLatin1Char('\n') +
                             LAYER_TEXT("The record is no longer in the table."));
    int p = 1;
    for (int c = 0; c < FColumns.size(); ++c)
        if (written[c]) s.Bind(p++, Values.value(c));
    s.Bind(p, id);
    ResetOnExit done(s);
    // Must be taken before the step, as the comparison below needs the total without this post.
    const qint64 changesBefore = sqlite3_total_changes64(FDb.Handle());
    const bool returned = StepPost(s, Values);
    // With RETURNING, a row comes back only if one was updated; without it, the change count
    // tells. Either way, no row means that the id is gone from the table or a trigger skipped the
    // update.
    if (movesIdentity ? !returned : sqlite3_changes(FDb.Handle()) == 0) {
        CheckNotDamaged(PostContext());
        throw EDatabaseError(PostContext() + QLatin1Char('\n') +
                             LAYER_TEXT("The record is no longer in the table."));
    }
    // The post changed its own row and nothing else: the rows kept stay what the table
    // holds, the posted one aside, which is read again (below).
    const qint64 changesAfter = sqlite3_total_changes64(FDb.Handle());
    // Moves the stamp past this post so that the next refresh keeps the other rows. If the total
    // goes from 40 to 41 and the statement changed 1 row, the stamp becomes 41. If a trigger wrote
    // a row too, the total is 42, the difference 2 is not 1, and the stamp stays behind. A stamp
    // already behind before the post is left alone, or it would hide those earlier changes.
    if (FOwnPostsCounted && !movesIdentity && FStamp.Changes == changesBefore &&
        changesAfter - changesBefore == sqlite3_changes64(FDb.Handle()))
        FStamp.Changes = changesAfter;
    // Read while the returned row is still current, before the reset at scope end. If key 7 became
    // 12, position Index now holds 12, and both ids leave the cache, since a row kept earlier
    // under 12 would be stale.
    const qint64 newId = movesIdentity ? s.ColumnInt64(0) : id;
    FCache.remove(id);
    if (newId != id) FKeys->Set(Index, newId);
    FCache.remove(newId);
}

void SqliteKeyedCursor::Insert(int Position, const Row& Values, const QVector<bool>& Changed) {
    if (!FLive) Cursor::Insert(Position, Values, Changed);
    CheckKeyGiven(Values, Changed, true);
    QStringList cols, marks;
    QList<QVariant> binds;
    for (int c = 0; c < FColumns.size(); ++c) {
        if (!Changed.value(c)) continue;
        cols << QuoteIdent(FColumns[c].Origin);
        marks << QStringLiteral("?");
        binds << Values.value(c);
    }
    QString sql = QLatin1String("INSERT INTO ") + FWriteTable;
    // SQL does not accept an empty column list, so a record with nothing filled in is inserted
    // through DEFAULT VALUES.
    sql += cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                          : QLatin1String(" (") + cols.join(QLatin1String(", ")) +
                                QLatin1String(") VALUES (") + marks.join(QLatin1String(", ")) +
                                QLatin1Char(')');
    sql += QLatin1String(" RETURNING ") + FIdentity;
    SqliteStatement s =
        FDb.Prepare(sql, LAYER_TEXT("Cannot post the record to table %1.").arg(FTable));
    // Done before the insert runs, so that what the keyset reads here cannot yet contain the new
    // row.
    FKeys->ReadBefore(Position);
    int p = 1;
    for (const QVariant& v : binds) s.Bind(p++, v);
    ResetOnExit done(s);
    if (!StepPost(s, Values)) return;  // nothing was inserted (a trigger may have said so)
    const qint64 id = s.ColumnInt64(0);
    FKeys->Insert(Position, id);
    FCache.remove(id);
}

// A position without an id is ignored. If the step raises, the keyset and cache keep the row; a
// row already deleted elsewhere simply leaves the cursor.
void SqliteKeyedCursor::Delete(int Index) {
    if (!FLive) Cursor::Delete(Index);
    qint64 id = 0;
    if (!FKeys->Find(Index, &id)) return;
    SqliteStatement s =
        FDb.Prepare(QLatin1String("DELETE FROM ") + FWriteTable + QLatin1String(" WHERE ") +
                        FIdentity + QLatin1String(" = ?"),
                    LAYER_TEXT("Cannot delete the record from table %1.").arg(FTable));
    s.Bind(1, id);
    {
        ResetOnExit done(s);
        s.Step();
    }
    FKeys->Erase(Index);
    FCache.remove(id);
}

// Only a duplicate key is raised again with values, found by matching the engine's column names to
// FColumns without regard to case. Any other fault passes through unchanged.
bool SqliteKeyedCursor::StepPost(SqliteStatement& S, const Row& Values) {
    try {
        return S.Step();
    } catch (const EEngineFault& e) {
        if (e.Fault().Kind != FaultKind::DuplicateKey) throw;
        e.RaiseWithValues([&](const QString& Column) {
            for (int c = 0; c < FColumns.size(); ++c)
                if (FColumns[c].Origin.compare(Column, Qt::CaseInsensitive) == 0)
                    return Values.value(c);
            return QVariant();
        });
    }
}

void SqliteKeyedCursor::CheckKeyGiven(const Row& Values, const QVector<bool>& Changed,
                                      bool Inserting) const {
    for (int c = 0; c < FColumns.size(); ++c) {
        const ColumnRules& rules = FRules.at(c);
        // Only columns being written are tested, so a key column left out of an insert goes to the
        // engine. Emptying one part of a two-column key in an update is refused here.
        if (!Changed.value(c) || !rules.Key || !Values.value(c).isNull()) continue;
        if (Inserting && rules.Rowid) continue;
        throw EEngineFault(PostContext(),
                           EngineFault{FaultKind::Required, {}, {FColumns[c].Origin}, {}, {}},
                           QString(), SQLITE_CONSTRAINT_NOTNULL);
    }
}

void SqliteKeyedCursor::CheckNotDamaged(const QString& Context) {
    if (FDamaged < 0) {
        try {
            SqliteStatement check = FDb.Prepare(QLatin1String("PRAGMA ") + QuoteIdent(FSchema) +
                                                    QLatin1String(".quick_check(") +
                                                    QuoteIdent(FTable) + QLatin1Char(')'),
                                                Context);
            ResetOnExit done(check);
            // The check gives a single row "ok" for a sound table, otherwise its first row
            // describes a problem. The answer stays in FDamaged, so later missing rows do not
            // repeat the scan.
            FDamaged = check.Step() && check.Column(0).toString() != QLatin1String("ok");
        } catch (const EEngineFault& e) {
            const FaultKind kind = e.Fault().Kind;
            // A fault that itself means damage answers the question. Any other leaves FDamaged at
            // -1, which is why the next call tries again.
            if (kind != FaultKind::Damaged && kind != FaultKind::NotADatabase) throw;
            FDamaged = 1;
        }
    }
    if (FDamaged)
        throw EEngineFault(Context, EngineFault{FaultKind::Damaged, FTable, {}, {}, {}}, QString(),
                           SQLITE_CORRUPT);
}

QString SqliteKeyedCursor::PostContext() const {
    return LAYER_TEXT("Cannot post the record to table %1.").arg(FTable);
}

// ---- SqlitePagedCursor --------------------------------------------------------------------------

SqlitePagedCursor::SqlitePagedCursor(SqliteConnection& Db, QVector<ColumnInfo> Columns,
                                     const QString& Sql) {
    FColumns = std::move(Columns);
    // The line breaks keep a query ending in a "--" comment from swallowing the closing
    // parenthesis.
    const QString inner = QLatin1String("(\n") + Sql + QLatin1String("\n)");
    SqliteStatement count =
        Db.Prepare(QLatin1String("SELECT count(*) FROM ") + inner, ReadContext());
    {
        ResetOnExit done(count);
        count.Step();
        FCount = int(count.ColumnInt64(0));
    }
    FPageStmt =
        Db.Prepare(QLatin1String("SELECT * FROM ") + inner + QLatin1String(" LIMIT ? OFFSET ?"),
                   ReadContext());
}

// Index 130 is on page 2, read from offset 128, at place 2 within it. Eight pages of 64 reach the
// limit of 512 rows, so fetching a ninth drops them all first.
const Row& SqlitePagedCursor::RowAt(int Index) {
    const int page = Index / PageSize;
    auto it = FPages.constFind(page);
    if (it == FPages.constEnd()) {
        if (FPages.size() * PageSize >= RowCacheLimit) FPages.clear();
        QVector<Row> rows;
        FPageStmt.Bind(1, PageSize);
        FPageStmt.Bind(2, page * PageSize);
        ResetOnExit done(FPageStmt);
        while (FPageStmt.Step()) {
            Row row(FColumns.size());
            for (int c = 0; c < row.size(); ++c) row[c] = FPageStmt.Column(c);
            rows.append(row);
        }
        it = FPages.insert(page, rows);
    }
    const int at = Index % PageSize;
    if (at >= it->size()) return FEmpty;  // the result shrank since it was counted
    return (*it)[at];
}

// Drops the whole page that holds the row, so its neighbours are read again too; the count taken
// at opening stays.
void SqlitePagedCursor::RefreshRow(int Index) { FPages.remove(Index / PageSize); }

}  // namespace detail
