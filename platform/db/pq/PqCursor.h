#pragma once
// The rows of a query on a PostgreSQL server.
//
// A select of a whole table with a primary key is read in key order, by pages of keys from
// where they are needed (WHERE key > $1 ORDER BY key LIMIT n, a key of several columns compared
// as a row), never by OFFSET: opening it, going to its end or to any place in it costs the same
// whatever the size of the table (PqKeyset.h). Its count comes in slices, or at once when asked
// for; until then the server's estimate of the table's size stands in for it. A select from one
// table with WHERE or ORDER BY reads its keys when it opens. Either way a row is read by its key
// when someone looks at it (or ahead, the rows a window is about to show), a page of rows in one
// statement, and the cursor writes back by key when its columns all come from that table. While
// a window paints it reads nothing: a row not read yet is read right after the painting.
//
// A table without such a key is read once, whole, and cannot be modified; a query that asked to
// be live says so at the first edit. So is any other query.

#include <QObject>
#include <vector>

#include "Pq.h"
#include "PqKeyset.h"
#include "db/detail/Cursor.h"

namespace detail {

// Reads rows by their key; writes back to the one table they come from.
class PqKeyedCursor : public KeysetOrder<PqKeyset> {
public:
    PqKeyedCursor(PqConnection& Db, QVector<ColumnInfo> Columns, PqTable Table,
                  std::unique_ptr<PqKeyset> Keys, bool Live);
    ~PqKeyedCursor() override;

    const Row& RowAt(int Index) override;
    void ReadAhead(int First, int Count) override;
    void RefreshRow(int Index) override;
    bool CanModify() const override { return FLive; }
    void Update(int Index, const Row& Values, const QVector<bool>& Changed) override;
    void Insert(int Position, const Row& Values, const QVector<bool>& Changed) override;
    void Delete(int Index) override;

private:
    PqConnection& FDb;
    PqTable FTable;
    bool FLive;
    QHash<QByteArray, Row> FCache;  // by key
    Row FEmpty;
    PqPrepared FPrepared;    // a page of rows by their keys
    bool FLostSaid = false;  // a read has raised the loss of the connection
    QByteArray FAlone;       // a row to read again by itself (RefreshRow), not with a page
    // Rows asked for when they could not be read (while painting or waiting), read right after;
    // what that read met, raised at the next look at a row.
    std::vector<int> FWanted;
    QObject FWantedContext;  // the read to come goes with the cursor
    QString FWantedError;
    bool FWantFailed = false;
    bool FArriving = false;
    void Want(int Index);
    void ReadWanted();

    QString PostContext() const;
    // Rows read (the key's columns, then the select list's), kept by their key.
    void Keep(const PqResult& Rows, int Count = -1);  // the first Count rows; -1: all
    QString RowsSql() const;
    // ", a, b" for the result's columns as the table names them, for a post to return the row
    // with; empty when a column is not the table's.
    QString RowColumns() const;
    // Runs a post; a value longer than its column is named by its field, which the server's
    // words do not tell.
    PqResult Post(const QString& Sql, const PqParams& Params, const Row& Values,
                  const QVector<bool>& Changed);
    QString KeyColumns() const { return FTable.KeyNames.join(QLatin1String(", ")); }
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
