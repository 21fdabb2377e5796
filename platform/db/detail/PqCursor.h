#pragma once
// The rows of a query on a PostgreSQL server.
//
// A select of a whole table with a primary key of one column is read in key order, by pages of
// keys from either end (WHERE key > $1 ORDER BY key LIMIT n, and backwards from the last key),
// never by OFFSET: opening it costs the same whatever the size of the table. Its count is taken
// when first asked for; until then the server's estimate of the table's size stands in for it.
// A select from one table with WHERE or ORDER BY reads its keys when it opens. Either way a row
// is read by its key when someone looks at it, a page of rows in one statement, and the cursor
// writes back by key when its columns all come from that table.
//
// A table without such a key is read once, whole, and cannot be modified; a query that asked to
// be live says so at the first edit. So is any other query.

#include <QSet>
#include <vector>

#include "Cursor.h"
#include "Pq.h"

namespace detail {

// The table a keyed cursor reads and writes, and its key.
struct PqTable {
    QString Name;      // as the query names it, for messages
    QString Write;     // "schema"."table", quoted, for the posts
    QString Ref;       // the table reference with its alias, as the select names it
    QString Key;       // the key column qualified as the select qualifies it
    QString KeyName;   // the key column, quoted, for the posts
    QString List;      // the select list as written
    double Estimate = 0;  // the server's estimate of the rows
};

// The keys of a table in key order: a head read from the first key on and, once the count is
// known, a tail read backwards from the last one; the keys between the two are read from
// whichever side is nearer to the one wanted. Keys are kept as the server writes them.
class PqKeyset {
public:
    // Every key of Sql's first column (or of its column Column), read now.
    PqKeyset(PqConnection& Db, const QString& Sql, int Column);
    // The keys of Table, read when needed.
    PqKeyset(PqConnection& Db, const PqTable& Table);

    int Count();
    int CountUpTo(int Limit);
    bool CountKnown() const { return FCount >= 0; }
    int EstimatedCount() const;
    // The index that a move to Index reaches: Index itself, or the last row when there are
    // fewer. A move to the estimated end counts the rows first.
    int Locate(int Index);
    // The key at Index, read when needed; nullptr when there is none.
    const QByteArray* Find(int Index);
    // The key at Index when it has been read; nullptr otherwise. Reads nothing.
    const QByteArray* Peek(int Index) const;
    // Whether the key at Index lies in the head (read forwards) rather than the tail.
    bool InHead(int Index) const { return Index < int(FHead.size()); }
    void Set(int Index, const QByteArray& Key);
    // Reads what a row inserted at Position comes after; called before the row goes into the
    // table, so that the reading does not meet it (nor count it).
    void ReadBefore(int Position);
    // A row inserted into the table, that then stands at Position, after ReadBefore(Position).
    void Insert(int Position, const QByteArray& Key);
    void Erase(int Index);

private:
    PqConnection& FDb;
    PqTable FTable;  // a keyset read when needed: the table whose keys it reads
    std::vector<QByteArray> FHead;
    std::vector<QByteArray> FTail;  // backwards: FTail[k] is row FCount - 1 - k
    int FCount = -1;
    bool FComplete = true;
    QSet<QByteArray> FPlaced;  // keys inserted here while the gap was unread
    // The gap's bounds: the last keys read forwards and backwards, placed ones included.
    QByteArray FAfter, FBefore;
    bool FHasAfter = false, FHasBefore = false;

    int TailStart() const { return FCount - int(FTail.size()); }
    void Read(bool Forward, int Rows);
    bool Reach(int Index);
    void CloseGap();
};

// Reads rows by their key; writes back to the one table they come from.
class PqKeyedCursor : public Cursor {
public:
    PqKeyedCursor(PqConnection& Db, QVector<ColumnInfo> Columns, PqTable Table,
                  std::unique_ptr<PqKeyset> Keys, bool Live);
    ~PqKeyedCursor() override;

    int Count() override { return FKeys->Count(); }
    int CountUpTo(int Limit) override { return FKeys->CountUpTo(Limit); }
    bool CountKnown() const override { return FKeys->CountKnown(); }
    int EstimatedCount() const override { return FKeys->EstimatedCount(); }
    int Locate(int Index) override { return FKeys->Locate(Index); }
    const Row& RowAt(int Index) override;
    void RefreshRow(int Index) override;
    bool CanModify() const override { return FLive; }
    void Update(int Index, const Row& Values, const QVector<bool>& Changed) override;
    void Insert(int Position, const Row& Values, const QVector<bool>& Changed) override;
    void Delete(int Index) override;

private:
    PqConnection& FDb;
    PqTable FTable;
    std::unique_ptr<PqKeyset> FKeys;
    bool FLive;
    QHash<QByteArray, Row> FCache;  // by key
    Row FEmpty;
    QByteArray FRowsStmt;  // a page of rows by their keys
    bool FLostSaid = false;  // a read has raised the loss of the connection

    QString PostContext() const;
};

// Holds a whole result; read-only.
class PqResultCursor : public Cursor {
public:
    PqResultCursor(QVector<ColumnInfo> Columns, PqResult Result);
    int Count() override { return FResult.Rows(); }
    int EstimatedCount() const override { return FResult.Rows(); }
    const Row& RowAt(int Index) override;
    void RefreshRow(int) override {}

private:
    PqResult FResult;
    int FRowIndex = -1;
    Row FRow;
    Row FEmpty;
};

}  // namespace detail
