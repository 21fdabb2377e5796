#pragma once
// The rowids of a keyset cursor, in the order of its result.
//
// A complete keyset reads every rowid when it is made. A table's keyset in rowid order reads
// them as they are needed: a head from the start of the table and, once the count is known, a
// tail from its end; the rowids between the two (the gap) are read, in pages, from whichever
// side is nearer to the one wanted. The count is taken with count(*) when it is first asked
// for; until then an estimate from the smallest and largest rowid stands in for it.
//
// Rows the cursor inserts, or whose rowid it changes, take a position of their own in the
// keyset. When their rowid lies in the gap they are remembered, and the reading of the gap
// passes over them, so that no row is there twice.

#include <unordered_set>
#include <vector>

#include "Sqlite.h"

namespace detail {

class Keyset {
public:
    // Every rowid of Keys, in column Column of its rows, read now.
    Keyset(Statement& Keys, int Column);
    // The rowids of a table in rowid order, read when needed. TableRef is the table as the
    // select names it (with its alias), Rowid the rowid qualified as the select qualifies it.
    // Raises EDatabaseError when the table cannot be read so.
    Keyset(const Connection& Db, const QString& TableRef, const QString& Rowid);

    // The rows of the result; the first call without a count takes it.
    int Count();
    // Count() at most Limit: reads the rows up to Limit rather than count them, or, with a count,
    // the row at Limit - 1 from the nearer side.
    int CountUpTo(int Limit);
    bool CountKnown() const { return FCount >= 0; }
    int EstimatedCount() const;

    // The rowid at Index (0 <= Index < Count()); false when there is none there (the table
    // lost rows since they were counted).
    bool Find(int Index, qint64* Id);
    // The row at Index is now known by Id.
    void Set(int Index, qint64 Id);
    // Reads the rows that a row to be inserted at Position comes after. Called before the row
    // goes into the table, so that reading them does not meet it.
    void ReadBefore(int Position);
    // A row inserted into the table, that then stands at Position (0 <= Position <= Count()),
    // after ReadBefore(Position).
    void Insert(int Position, qint64 Id);
    void Erase(int Index);

private:
    std::vector<qint64> FHead;  // the rows from the first one on
    std::vector<qint64> FTail;  // the last rows, backwards: FTail[k] is row FCount - 1 - k
    int FCount = -1;            // the rows of the result, -1 while not counted
    int FEstimate = 0;          // what stands in for the count meanwhile
    bool FComplete = true;      // FHead holds every row
    // The gap, as the rowids in it: [FLow, FHigh].
    qint64 FLow = 0;
    qint64 FHigh = -1;
    std::unordered_set<qint64> FPlaced;  // rowids in the gap that already have a position
    Statement FCountStmt;
    Statement FForward;   // rowids of the gap from its low end, in pages
    Statement FBackward;  // the same from its high end

    int TailStart() const { return FCount - int(FTail.size()); }
    bool InGap(qint64 Id) const { return !FComplete && Id >= FLow && Id <= FHigh; }
    // Reads at least Rows rowids into the head (or the tail), or up to the end of the gap.
    void ReadForward(int Rows);
    void ReadBackward(int Rows);
    // The gap is read: head and tail make one list.
    void Close();
    // Reads what lies between the head and Index, from the nearer side; false when Index is
    // beyond the last row.
    bool Reach(int Index);
    qint64* Slot(int Index);  // where the rowid at a read Index is kept
};

}  // namespace detail
