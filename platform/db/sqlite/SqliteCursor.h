#pragma once
// The rows of a query on a local database file.
//
// A simple select from one table (see LocalSql.h) is read by row identity: the cursor holds the
// ordered rowids, and a row is read by its rowid when someone looks at it. Such a cursor writes
// back when its columns all come from that table. A select of a whole table without ORDER BY
// comes in rowid order, and its rowids are read in pages as they are needed, from the start, from
// the end, or from a place found by seeking (see SqliteKeyset.h), so that opening it, going to its
// end or to any place in it costs the same whatever the size of the table; its count comes in
// slices (CountSlice), or at once when asked for. Any other select reads all its rowids when it
// opens. Any other query is read in pages of rows by position and cannot be modified.

#include <QHash>
#include <unordered_map>
#include <vector>

#include "Sqlite.h"
#include "SqliteKeyset.h"
#include "db/detail/Cursor.h"

namespace detail {

// What a table column's definition says about writing it.
struct ColumnRules {
    bool Rowid = false;  // the rowid, or the INTEGER PRIMARY KEY that names it: writing it moves
                         // the row's identity; the engine numbers a new row's
    bool Key = false;    // the rowid or a part of the primary key
};

// Reads rows by their rowid; writes back to the one table they come from.
class SqliteKeyedCursor final : public KeysetOrder<SqliteKeyset> {
public:
    SqliteKeyedCursor(SqliteConnection& Db, QVector<ColumnInfo> Columns,
                      std::unique_ptr<SqliteKeyset> Keys, SqliteStatement RowStmt,
                      const QString& Schema, const QString& Table, const QString& Identity,
                      bool Live);

    const Row& RowAt(int Index) override;
    // The rows kept are what the table holds while the connection's stamp stays what it was
    // when they were read (this cursor's own posts move it on with them, see Update): then
    // there is nothing to read again. Otherwise none of them is kept.
    void RefreshRow(int Index) override;
    bool CanModify() const override { return FLive; }
    void Update(int Index, const Row& Values, const QVector<bool>& Changed) override;
    void Insert(int Position, const Row& Values, const QVector<bool>& Changed) override;
    void Delete(int Index) override;

private:
    SqliteConnection& FDb;
    SqliteStatement FRowStmt;  // one row by rowid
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
    std::unordered_map<QByteArray, SqliteStatement> FUpdates;
    int FDamaged = -1;  // whether the table is damaged, -1 until a missing row asks
    // The connection's stamp when the rows kept were read (see RefreshRow).
    SqliteConnection::DataStamp FStamp;
    bool FOwnPostsCounted = false;  // whether a post changes its row alone, as far as is counted

    // Steps a post; a key the engine refuses is named with the record's values.
    bool StepPost(SqliteStatement& S, const Row& Values);
    // A key column emptied is refused before the engine sees it, in the words the engine's
    // refusal of an empty NOT NULL column gets: the engine itself takes a null key of another
    // type than INTEGER, and says only "datatype mismatch" for a null rowid. A new row's rowid
    // left empty is the engine's to number.
    void CheckKeyGiven(const Row& Values, const QVector<bool>& Changed, bool Inserting) const;
    // A row the keyset lists that the table does not give: another program deleted it, or the
    // table is damaged there. The engine's check of the table tells which, once per cursor. A
    // check that cannot be made (a read that fails) says why, and is made again next time.
    void CheckNotDamaged(const QString& Context);
    QString PostContext() const;
};

// Reads any query in pages by position; read-only.
class SqlitePagedCursor final : public Cursor {
public:
    SqlitePagedCursor(SqliteConnection& Db, QVector<ColumnInfo> Columns, const QString& Sql);

    int Count() override { return FCount; }
    int EstimatedCount() const override { return FCount; }
    const Row& RowAt(int Index) override;
    void RefreshRow(int Index) override;

private:
    int FCount = 0;
    SqliteStatement FPageStmt;
    QHash<int, QVector<Row>> FPages;
    Row FEmpty;
};

}  // namespace detail
