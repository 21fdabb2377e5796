#pragma once
// The rowids of a keyset cursor, in the order of its result.
//
// A complete keyset reads every rowid when it is made. A table's keyset in rowid order reads
// them as they are needed, and keeps only runs of them: a run is a stretch of consecutive rows
// of the result, with the index of its first row. The rows at the start of the table, and the
// rows read on from a run, get their index from it; a place far from every run is found by
// seeking: the rowid at that fraction of the rowids between the runs around it, and the rows
// from there on. Such a run's indexes are estimates, as is the count until it is known: the
// count is taken in slices (CountSlice), from the start of the table, and each run it passes
// gets its exact index then. Runs far from where the cursor reads are let go, so that what is
// kept does not grow with what was visited.
//
// Rows the cursor inserts, or whose rowid it changes, take a position of their own. While such a
// row is out of rowid order it is remembered, reads pass over it, and the count allows for it.

#include <unordered_set>
#include <vector>

#include "Sqlite.h"

namespace detail {

// A list of indexes that follow their rows while a scope lasts: a keyset that moves rows to the
// place it finds for them moves these indexes with them.
class FollowScope {
public:
    FollowScope(std::vector<int*>& List, int* Index) : FList(List) { FList.push_back(Index); }
    ~FollowScope() { FList.pop_back(); }
    FollowScope(const FollowScope&) = delete;
    FollowScope& operator=(const FollowScope&) = delete;

private:
    std::vector<int*>& FList;
};

class Keyset {
public:
    // Every rowid of Keys, in column Column of its rows, read now.
    Keyset(Statement& Keys, int Column);
    // The rowids of a table in rowid order, read when needed. TableRef is the table as the
    // select names it (with its alias), Rowid the rowid qualified as the select qualifies it.
    // Raises EDatabaseError when the table cannot be read so.
    Keyset(const Connection& Db, const QString& TableRef, const QString& Rowid);

    // The rows of the result; the first call without a count takes it (count(*)).
    int Count();
    // The rows of the result at most Limit, found by reading no further than around Limit.
    int CountUpTo(int Limit);
    bool CountKnown() const { return FCount >= 0; }
    // The count, or the estimate that stands in for it: the rows are at indexes 0 to this - 1.
    int EstimatedCount() const;
    // Every index is exact and the count known: CountSlice has nothing left to do.
    bool Settled() const;

    // Reads the row at Index (0 <= Index < EstimatedCount()) and the rows around it, seeking
    // when it is far from what is read. Returns the index where that row stands once the rows
    // read have found their places (Index itself but where a run of estimated indexes had to
    // move), the last row's when there is no row at Index, -1 when the result is empty.
    int Locate(int Index);
    // One slice of the count (a few milliseconds of reading). Index, an index the caller holds,
    // follows its row when the slice finds the exact place of rows. Returns whether more is left.
    bool CountSlice(int& Index);

    // The rowid at Index; false when there is none there (the table lost rows since).
    bool Find(int Index, qint64* Id);
    // The row at Index is now known by Id.
    void Set(int Index, qint64 Id);
    // Reads the rows that a row to be inserted at Position comes between. Called before the row
    // goes into the table, so that reading them does not meet it.
    void ReadBefore(int Position);
    // A row inserted into the table, that then stands at Position, after ReadBefore(Position).
    void Insert(int Position, qint64 Id);
    void Erase(int Index);

private:
    // Consecutive rows of the result. Every row of the table whose rowid lies in [Low, High] is
    // in Ids, unless it stands elsewhere out of rowid order (FPlaced).
    struct Run {
        int Base = 0;  // the index of Ids[0]
        std::vector<qint64> Ids;
        qint64 Low = 0;
        qint64 High = 0;
        bool Exact = false;  // Base is the exact index
        int End() const { return Base + int(Ids.size()); }
    };

    std::vector<Run> FRuns;  // in the order of the result, apart, none empty
    int FCount = -1;         // the rows of the result, -1 while not counted
    int FEstimate = 0;       // what stands in for the count meanwhile
    bool FComplete = true;   // one run holds every row; nothing is read later
    qint64 FMin = 0, FMax = -1;          // the smallest and largest rowid of the table
    std::unordered_set<qint64> FPlaced;  // rows out of rowid order
    std::vector<int*> FFollow;           // indexes that move with their rows while runs move
    // What the last Read met: the last rowid stepped, and whether it read all there was.
    qint64 FLastRead = 0;
    bool FReadAll = true;
    // The count's progress: FCounted rows of the table have a rowid below FCountFrom.
    qint64 FCountFrom = 0;
    int FCounted = 0;
    bool FCountDone = true;
    Statement FCountStmt;
    Statement FSliceStmt;  // rows from a rowid up to another, at most a slice: count and last
    Statement FRangeStmt;  // rows between two rowids
    Statement FForward;    // rowids from a rowid up to another, in pages
    Statement FBackward;   // the same downwards

    bool AtStart(const Run& R) const;
    bool AtEnd(const Run& R) const;
    int RunAt(int Index) const;       // the run holding Index, or -1
    int RunAfter(int Index) const;    // the first run that starts after Index, or the count of runs
    int RunOfRowid(qint64 Id) const;  // the run whose rowids hold Id, or -1
    // Reads the rowids in [From, To], upwards (or downwards), at most Limit, past placed rows.
    std::vector<qint64> Read(qint64 From, qint64 To, bool Up, int Limit);
    // Reads at least Rows more rows after (before) run R, up to the next run.
    void ExtendUp(int R, int Rows);
    void ExtendDown(int R, int Rows);
    // A new run around Index, between the runs around it: the seek.
    void Seek(int Index);
    // Puts a run at Base, with the indexes of FFollow inside it.
    void Move(Run& R, int Base);
    // Joins runs that meet and moves runs of estimated indexes so that runs stay apart and in
    // order, within the count.
    void Settle();
    // Makes sure a row stands at Index, reading as needed; false when there is none.
    bool Reach(int& Index);
    // Lets go of runs, or parts of them, far from Index, beyond what is kept.
    void Trim(int Index);
    // Rows out of rowid order that the rowids below R's (or from R's on) do not place where
    // they stand: what R's exact index differs from the rows of the table below R.Low.
    int PlacedShift(const Run& R) const;
    // The count goes back to where it can find run R's exact place, if it is past it.
    void CountReset(int R);
    void CountChanged(qint64 Id, int Delta);
};

}  // namespace detail
