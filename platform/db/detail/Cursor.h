#pragma once
// The rows of an open query, read on demand: what every engine's cursor gives the datasets
// (Engine.h opens one). Nothing here knows an engine; each engine's own cursors, in files named
// after it, fill the columns and read the rows (SqliteCursor.h, PqCursor.h).
//
// A cursor holds a few hundred rows at most, whatever the size of the result. One in the order
// of a keyset (KeysetOrder) counts and moves as its keyset does: a count that may come in slices,
// and indexes that may be estimates until the count has passed them.

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

#include "DB.h"

namespace detail {

using Row = QVector<QVariant>;

struct ColumnInfo {
    QString Name;    // as the result names it
    QString Origin;  // the table column it comes from, or empty for an expression
    // The field type the engine gives the column; ftUnknown when the engine types values, not
    // the column (an expression on a local file), and the first value's type stands for it.
    TFieldType Type = ftUnknown;
    int Size = 0;           // characters of a bounded string; 0 otherwise
    bool Required = false;  // the table column is NOT NULL or belongs to the primary key
};

class Cursor {
public:
    virtual ~Cursor() = default;
    const QVector<ColumnInfo>& Columns() const { return FColumns; }
    // The rows of the result; may read the rest of the keys, or count them, the first time.
    virtual int Count() = 0;
    // Count() at most Limit, read no further than Limit rows into the result.
    virtual int CountUpTo(int Limit) { return qMin(Count(), Limit); }
    // Whether Count() is known without more reading.
    virtual bool CountKnown() const { return true; }
    // A guess at Count() that costs nothing; Count() itself once it is known.
    virtual int EstimatedCount() const = 0;
    // Reads the row at about Index and the rows around it; returns the index it stands at (see
    // KeysetRuns::Locate), -1 when the result is empty.
    virtual int Locate(int Index) {
        const int count = CountUpTo(Index + 1);
        return count == 0 ? -1 : qMin(Index, count - 1);
    }
    // Whether every index read is exact; else CountSlice finds the exact ones, a slice at a time,
    // with Index following its row. Returns whether more is left.
    virtual bool Settled() const { return true; }
    virtual bool CountSlice(int& Index) {
        Q_UNUSED(Index);
        return false;
    }
    // The row at Index (0 <= Index < Count); a row that has gone from the table reads as nulls.
    // A cursor that would have to wait for a server reads nothing while a window paints (or
    // while its connection waits already): the row reads as nulls then, and RowsArrived comes
    // once it has been read.
    virtual const Row& RowAt(int Index) = 0;
    // Reads the rows First..First+Count-1 (those in the result) that are about to be looked at,
    // where RowAt would read them only then.
    virtual void ReadAhead(int First, int Count) {
        Q_UNUSED(First);
        Q_UNUSED(Count);
    }
    void SetRowsArrived(std::function<void()> Arrived) { FRowsArrived = std::move(Arrived); }
    // Makes the next read of the row give what the table holds now, as an edit wants it:
    // forgets what was read of the row, unless the engine can tell that nothing changed it since.
    virtual void RefreshRow(int Index) = 0;
    virtual bool CanModify() const { return false; }
    // Why a cursor asked to be live cannot write (a view, a table without a row identity),
    // for the user; empty when it can or was not asked to.
    const QString& ReadOnlyReason() const { return FReadOnlyReason; }
    void SetReadOnlyReason(const QString& Value) { FReadOnlyReason = Value; }
    // Writes the columns flagged in Changed; each raises EDBEngineError with the engine's reason.
    virtual void Update(int Index, const Row& Values, const QVector<bool>& Changed);
    // Inserts a row that then stands at Position (0 <= Position <= Count).
    virtual void Insert(int Position, const Row& Values, const QVector<bool>& Changed);
    virtual void Delete(int Index);

protected:
    QVector<ColumnInfo> FColumns;
    QString FReadOnlyReason;
    std::function<void()> FRowsArrived;
};

// A cursor in the order of a keyset (SqliteKeyset.h, PqKeyset.h): its count and its moves are
// the keyset's.
template <class Keys>
class KeysetOrder : public Cursor {
public:
    int Count() override { return FKeys->Count(); }
    int CountUpTo(int Limit) override { return FKeys->CountUpTo(Limit); }
    bool CountKnown() const override { return FKeys->CountKnown(); }
    int EstimatedCount() const override { return FKeys->EstimatedCount(); }
    int Locate(int Index) override { return FKeys->Locate(Index); }
    bool Settled() const override { return FKeys->Settled(); }
    bool CountSlice(int& Index) override { return FKeys->CountSlice(Index); }

protected:
    explicit KeysetOrder(std::unique_ptr<Keys> Order) : FKeys(std::move(Order)) {}
    std::unique_ptr<Keys> FKeys;  // the result's order
};

}  // namespace detail
