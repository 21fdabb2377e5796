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
#include "db/detail/KeysetRuns.h"

namespace detail {

class SqliteKeyset : public KeysetRuns<qint64> {
public:
    // Every rowid of Keys, in column Column of its rows, read now.
    SqliteKeyset(SqliteStatement& Keys, int Column);
    // The rowids of a table in rowid order, read when needed. TableRef is the table as the
    // select names it (with its alias), Rowid the rowid qualified as the select qualifies it.
    // Raises EDatabaseError when the table cannot be read so.
    SqliteKeyset(const SqliteConnection& Db, const QString& TableRef, const QString& Rowid);

    // The rows of the result; the first call without a count takes it (count(*)).
    int Count();
    int EstimatedCount() const override;

    // One slice of the count (a few milliseconds of reading). Index, an index the caller holds,
    // follows its row when the slice finds the exact place of rows. Returns whether more is left.
    bool CountSlice(int& Index);

    // The rowid at Index; false when there is none there (the table lost rows since).
    bool Find(int Index, qint64* Id);
    // The row at Index is now known by Id.
    void Set(int Index, qint64 Id);
    // A row inserted into the table, that then stands at Position, after ReadBefore(Position).
    void Insert(int Position, qint64 Id);
    void Erase(int Index);

private:
    // A run: every row of the table whose rowid lies in [Low, High] is in its Ids, unless it
    // stands elsewhere out of rowid order (FPlaced).
    qint64 FMin = 0, FMax = -1;          // the smallest and largest rowid of the table
    std::unordered_set<qint64> FPlaced;  // rows out of rowid order
    // What the last Read met: the last rowid stepped, and whether it read all there was.
    qint64 FLastRead = 0;
    bool FReadAll = true;
    // The count's progress: FCounted rows of the table have a rowid below FCountFrom.
    qint64 FCountFrom = 0;
    int FCounted = 0;
    bool FCountDone = true;
    SqliteStatement FCountStmt;
    SqliteStatement FSliceStmt;  // rows from a rowid up to another, at most a slice: count and last
    SqliteStatement FRangeStmt;  // rows between two rowids
    SqliteStatement FForward;    // rowids from a rowid up to another, in pages
    SqliteStatement FBackward;   // the same downwards

    bool AtStart(const Run& R) const override;
    bool AtEnd(const Run& R) const override;
    bool Meets(const Run& A, const Run& B) const override;
    int RunOfRowid(qint64 Id) const;  // the run whose rowids hold Id, or -1
    // Reads the rowids in [From, To], upwards (or downwards), at most Limit, past placed rows.
    std::vector<qint64> Read(qint64 From, qint64 To, bool Up, int Limit);
    bool ReadStart(int Rows) override;
    void ExtendUp(int R, int Rows) override;
    void ExtendDown(int R, int Rows) override;
    // The rowid at Index's fraction of the rowids between the runs around, and the rows there.
    void Seek(int Index) override;
    void Trim(int Index) override;
    std::optional<qint64> HighAfterCut(const Run& R, size_t Rows) const override;
    std::optional<qint64> LowAfterCut(const Run& R, size_t From) const override;
    // Rows out of rowid order that the rowids below R's (or from R's on) do not place where
    // they stand: what R's exact index differs from the rows of the table below R.Low.
    int PlacedShift(const Run& R) const;
    // The count goes back to where it can find run R's exact place, if it is past it.
    void CountReset(int R);
    void CountChanged(qint64 Id, int Delta);
};

}  // namespace detail
