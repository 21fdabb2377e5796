#include "Cursor.h"

#include <sqlite3.h>

#include <QHash>
#include <unordered_map>
#include <vector>

#include "DB.h"
#include "EngineFaults.h"
#include "Keyset.h"
#include "LayerText.h"
#include "LocalSql.h"
#include "RowIdentity.h"

namespace detail {

void Cursor::Update(int, const Row&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}
void Cursor::Insert(int, const Row&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}
void Cursor::Delete(int) { throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset.")); }

namespace {

// How many rows a cursor keeps before it forgets the ones read.
constexpr int RowCacheLimit = 512;
// Prepared posts a cursor keeps, one for each set of columns written.
constexpr int StatementCacheLimit = 16;
// Rows read at once by a cursor that reads by position.
constexpr int PageSize = 64;

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

// What a table column's definition says about writing it.
struct ColumnRules {
    bool Rowid = false;  // the rowid, or the INTEGER PRIMARY KEY that names it: writing it moves
                         // the row's identity; the engine numbers a new row's
    bool Key = false;    // the rowid or a part of the primary key
};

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
    if (sqlite3_table_column_metadata(Db, Schema.toUtf8().constData(), Table.toUtf8().constData(),
                                      Column.toUtf8().constData(), &type, nullptr, nullptr,
                                      &primaryKey, nullptr) != SQLITE_OK) {
        rules.Rowid = true;  // unknown: the engine will say where the row went
        return rules;
    }
    rules.Rowid =
        primaryKey && type && QByteArray(type).compare("INTEGER", Qt::CaseInsensitive) == 0;
    rules.Key = primaryKey;
    return rules;
}

// Whether a post to the table changes no other row than its own without the connection counting
// it: no conflict clause that replaces (and so deletes) other rows, no foreign key whose action
// may change rows. Triggers are counted (sqlite3_total_changes).
bool PostsChangeOnlyTheirRow(const Connection& Db, const QString& Schema, const QString& Table) {
    try {
        Statement s = Db.Prepare(QLatin1String("SELECT sql FROM ") + QuoteIdent(Schema) +
                                     QLatin1String(".sqlite_schema WHERE type = 'table' AND "
                                                   "name = ? COLLATE NOCASE"),
                                 QString());
        s.Bind(1, Table);
        ResetOnExit done(s);
        if (!s.Step()) return false;
        for (const SqlToken& t : Tokenize(s.Column(0).toString()))
            if (t.IsWord("REPLACE") || t.IsWord("REFERENCES")) return false;
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// Reads rows by their rowid; writes back to the one table they come from.
class KeysetCursor : public KeysetOrder<Keyset> {
public:
    KeysetCursor(Connection& Db, QVector<ColumnInfo> Columns, std::unique_ptr<Keyset> Keys,
                 Statement RowStmt, const QString& Schema, const QString& Table,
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
        if (Live)
            for (const ColumnInfo& c : FColumns)
                FRules.push_back(RulesOf(Db.Handle(), Schema, Table, c.Origin));
        else
            FRules.resize(FColumns.size());
        FOwnPostsCounted = Live && PostsChangeOnlyTheirRow(Db, Schema, Table);
    }

    const Row& RowAt(int Index) override {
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
        if (!found) CheckNotDamaged(ReadContext());
        return *FCache.insert(id, row);
    }

    // The rows kept are what the table holds while the connection's stamp stays what it was
    // when they were read (this cursor's own posts move it on with them, see Update): then
    // there is nothing to read again. Otherwise none of them is kept.
    void RefreshRow(int Index) override {
        Q_UNUSED(Index);
        const Connection::DataStamp now = FDb.Stamp();
        if (now == FStamp && now.Version >= 0) return;
        FCache.clear();
        FStamp = now;
    }

    bool CanModify() const override { return FLive; }

    void Update(int Index, const Row& Values, const QVector<bool>& Changed) override {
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
        auto it = FUpdates.find(written);
        if (it == FUpdates.end()) {
            QString sql = QLatin1String("UPDATE ") + FWriteTable;
            const char* separator = " SET ";
            for (int c = 0; c < FColumns.size(); ++c) {
                if (!written[c]) continue;
                sql += QLatin1String(separator) + QuoteIdent(FColumns[c].Origin) +
                       QLatin1String(" = ?");
                separator = ", ";
            }
            sql += QLatin1String(" WHERE ") + FIdentity + QLatin1String(" = ?");
            // Changing the key column moves the row's identity: the engine says where it went.
            if (movesIdentity) sql += QLatin1String(" RETURNING ") + FIdentity;
            if (FUpdates.size() >= StatementCacheLimit) FUpdates.clear();
            it = FUpdates.emplace(written, FDb.Prepare(sql, PostContext())).first;
        }
        Statement& s = it->second;
        qint64 id = 0;
        if (!FKeys->Find(Index, &id))
            throw EDatabaseError(PostContext() + QLatin1Char('\n') +
                                 LAYER_TEXT("The record is no longer in the table."));
        int p = 1;
        for (int c = 0; c < FColumns.size(); ++c)
            if (written[c]) s.Bind(p++, Values.value(c));
        s.Bind(p, id);
        ResetOnExit done(s);
        const qint64 changesBefore = sqlite3_total_changes64(FDb.Handle());
        const bool returned = StepPost(s, Values);
        if (movesIdentity ? !returned : sqlite3_changes(FDb.Handle()) == 0) {
            CheckNotDamaged(PostContext());
            throw EDatabaseError(PostContext() + QLatin1Char('\n') +
                                 LAYER_TEXT("The record is no longer in the table."));
        }
        // The post changed its own row and nothing else: the rows kept stay what the table
        // holds, the posted one aside, which is read again (below).
        const qint64 changesAfter = sqlite3_total_changes64(FDb.Handle());
        if (FOwnPostsCounted && !movesIdentity && FStamp.Changes == changesBefore &&
            changesAfter - changesBefore == sqlite3_changes64(FDb.Handle()))
            FStamp.Changes = changesAfter;
        const qint64 newId = movesIdentity ? s.ColumnInt64(0) : id;
        FCache.remove(id);
        if (newId != id) FKeys->Set(Index, newId);
        FCache.remove(newId);
    }

    void Insert(int Position, const Row& Values, const QVector<bool>& Changed) override {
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
        sql += cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                              : QLatin1String(" (") + cols.join(QLatin1String(", ")) +
                                    QLatin1String(") VALUES (") + marks.join(QLatin1String(", ")) +
                                    QLatin1Char(')');
        sql += QLatin1String(" RETURNING ") + FIdentity;
        Statement s =
            FDb.Prepare(sql, LAYER_TEXT("Cannot post the record to table %1.").arg(FTable));
        FKeys->ReadBefore(Position);
        int p = 1;
        for (const QVariant& v : binds) s.Bind(p++, v);
        ResetOnExit done(s);
        if (!StepPost(s, Values)) return;  // nothing was inserted (a trigger may have said so)
        const qint64 id = s.ColumnInt64(0);
        FKeys->Insert(Position, id);
        FCache.remove(id);
    }

    void Delete(int Index) override {
        if (!FLive) Cursor::Delete(Index);
        qint64 id = 0;
        if (!FKeys->Find(Index, &id)) return;
        Statement s =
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

private:
    // Steps a post; a key the engine refuses is named with the record's values.
    bool StepPost(Statement& S, const Row& Values) {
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

    // A key column emptied is refused before the engine sees it, in the words the engine's
    // refusal of an empty NOT NULL column gets: the engine itself takes a null key of another
    // type than INTEGER, and says only "datatype mismatch" for a null rowid. A new row's rowid
    // left empty is the engine's to number.
    void CheckKeyGiven(const Row& Values, const QVector<bool>& Changed, bool Inserting) const {
        for (int c = 0; c < FColumns.size(); ++c) {
            const ColumnRules& rules = FRules.at(c);
            if (!Changed.value(c) || !rules.Key || !Values.value(c).isNull()) continue;
            if (Inserting && rules.Rowid) continue;
            throw EEngineFault(PostContext(),
                               EngineFault{FaultKind::Required, {}, {FColumns[c].Origin}, {}, {}},
                               QString(), SQLITE_CONSTRAINT_NOTNULL);
        }
    }

    // A row the keyset lists that the table does not give: another program deleted it, or the
    // table is damaged there. The engine's check of the table tells which, once per cursor. A
    // check that cannot be made (a read that fails) says why, and is made again next time.
    void CheckNotDamaged(const QString& Context) {
        if (FDamaged < 0) {
            try {
                Statement check = FDb.Prepare(QLatin1String("PRAGMA ") + QuoteIdent(FSchema) +
                                                  QLatin1String(".quick_check(") +
                                                  QuoteIdent(FTable) + QLatin1Char(')'),
                                              Context);
                ResetOnExit done(check);
                FDamaged = check.Step() && check.Column(0).toString() != QLatin1String("ok");
            } catch (const EEngineFault& e) {
                const FaultKind kind = e.Fault().Kind;
                if (kind != FaultKind::Damaged && kind != FaultKind::NotADatabase) throw;
                FDamaged = 1;
            }
        }
        if (FDamaged)
            throw EEngineFault(Context, EngineFault{FaultKind::Damaged, FTable, {}, {}, {}},
                               QString(), SQLITE_CORRUPT);
    }

    QString PostContext() const {
        return LAYER_TEXT("Cannot post the record to table %1.").arg(FTable);
    }

    Connection& FDb;
    Statement FRowStmt;  // one row by rowid
    QString FSchema;
    QString FTable;       // the table's name
    QString FIdentity;    // what reaches the rowid: rowid, _rowid_ or oid
    QString FWriteTable;  // "schema"."table", quoted
    bool FLive;
    QHash<qint64, Row> FCache;
    Row FEmpty;                       // what a row that is not there reads as
    std::vector<ColumnRules> FRules;  // each column's, as its table defines it
    // Prepared posts, by the columns they write (one byte per column, 1: written): a program
    // posts the same columns over and over.
    std::unordered_map<QByteArray, Statement> FUpdates;
    int FDamaged = -1;  // whether the table is damaged, -1 until a missing row asks
    // The connection's stamp when the rows kept were read (see RefreshRow).
    Connection::DataStamp FStamp;
    bool FOwnPostsCounted = false;  // whether a post changes its row alone, as far as is counted
};

// Reads any query in pages by position; read-only.
class PagedCursor : public Cursor {
public:
    PagedCursor(Connection& Db, QVector<ColumnInfo> Columns, const QString& Sql) {
        FColumns = std::move(Columns);
        const QString inner = QLatin1String("(\n") + Sql + QLatin1String("\n)");
        Statement count = Db.Prepare(QLatin1String("SELECT count(*) FROM ") + inner, ReadContext());
        {
            ResetOnExit done(count);
            count.Step();
            FCount = int(count.ColumnInt64(0));
        }
        FPageStmt =
            Db.Prepare(QLatin1String("SELECT * FROM ") + inner + QLatin1String(" LIMIT ? OFFSET ?"),
                       ReadContext());
    }

    int Count() override { return FCount; }
    int EstimatedCount() const override { return FCount; }

    const Row& RowAt(int Index) override {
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

    void RefreshRow(int Index) override { FPages.remove(Index / PageSize); }

private:
    int FCount = 0;
    Statement FPageStmt;
    QHash<int, QVector<Row>> FPages;
    Row FEmpty;
};

QVector<ColumnInfo> DescribeColumns(const Statement& s) {
    QVector<ColumnInfo> columns;
    sqlite3_stmt* h = s.Handle();
    for (int c = 0; c < s.ColumnCount(); ++c) {
        ColumnInfo info;
        info.Name = QString::fromUtf8(sqlite3_column_name(h, c));
        info.DeclType = QString::fromUtf8(sqlite3_column_decltype(h, c));
        info.Origin = QString::fromUtf8(sqlite3_column_origin_name(h, c));
        columns.append(info);
    }
    return columns;
}

// Do all columns come straight from the one table of the select?
bool ColumnsTraceTo(const Statement& s, const SimpleSelect& shape, QString* Schema) {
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

}  // namespace

std::unique_ptr<Cursor> OpenCursor(Connection& Db, const QString& Sql, bool RequestLive) {
    const QString context = LAYER_TEXT("Cannot open the query.");
    const QString sql = RewriteLocalTableNames(Sql);
    if (IsEmptySql(sql)) throw EDatabaseError(LAYER_TEXT("The query has no SQL text."));
    Statement probe;
    QString tail;
    probe = Db.Prepare(sql, context, &tail);
    if (!IsEmptySql(tail))
        throw EDatabaseError(LAYER_TEXT("The query text holds more than one statement."));
    if (probe.ColumnCount() == 0 || !sqlite3_stmt_readonly(probe.Handle()))
        throw EDatabaseError(LAYER_TEXT("The query does not return a result set."));
    QVector<ColumnInfo> columns = DescribeColumns(probe);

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
        Statement keys;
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
        Statement row;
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
            probe = Statement();
            // A whole table without ORDER BY comes in rowid order: its rowids are read as they
            // are needed. Any other select reads them all now.
            std::unique_ptr<Keyset> keyset;
            if (!shape->HasOrderBy && shape->Rest.trimmed() == shape->TableRef.trimmed()) {
                try {
                    keyset = std::make_unique<Keyset>(Db, shape->TableRef, rowid);
                } catch (const EDatabaseError&) {
                }
            }
            if (!keyset) keyset = std::make_unique<Keyset>(keys, rowidColumn);
            keys = Statement();
            return std::make_unique<KeysetCursor>(
                Db, std::move(columns), std::move(keyset), std::move(row),
                schema.isEmpty() ? QStringLiteral("main") : schema, shape->Table, identity.Name,
                live);
        }
    }
    probe = Statement();
    auto paged = std::make_unique<PagedCursor>(
        Db, std::move(columns), StripTrailingSemicolons(sql.left(sql.size() - tail.size())));
    if (RequestLive) paged->SetReadOnlyReason(readOnlyReason);
    return paged;
}

}  // namespace detail
