/*
 * Finds the rowid at an index of a result, and the index of a run of rowids, by reading ranges of
 * the table through statements prepared once in the constructor. Find, Set and Erase first have
 * Reach bring the index into a run, and ReadStart, ExtendUp, ExtendDown and Seek do the reading
 * through Read. The count works separately: FCounted rows lie below FCountFrom, and each
 * CountSlice moves that pair upwards and fixes the runs it passes. Code that moves a run's Low,
 * places a run by estimate or changes a row must therefore go through CountReset or CountChanged,
 * or the count drifts from the table.
 */
#include "SqliteKeyset.h"

#include <algorithm>
#include <limits>

#include "LayerText.h"

namespace detail {

namespace {

// Rows the count reads in one slice: a fraction of a millisecond on pages in memory.
constexpr int SliceRows = 4096;
// Rowids kept at most, apart from rows out of rowid order.
constexpr size_t KeptIds = 32768;
// A run whose Low or High equals one of these has nothing left to read on that side. One step
// beyond either overflows, so the code tests AtStart or AtEnd before stepping past a run's bound.
constexpr qint64 LowestRowid = std::numeric_limits<qint64>::min();
constexpr qint64 HighestRowid = std::numeric_limits<qint64>::max();

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

int ToInt(qint64 Value) {
    return int(qBound<qint64>(0, Value, qint64(std::numeric_limits<int>::max())));
}

}  // namespace

// Steps Keys to its end and resets it on leaving. The single run spans all rowids, whatever order
// its Ids stand in, so both AtStart and AtEnd hold for it. An empty result gets no run and a count
// of 0.
SqliteKeyset::SqliteKeyset(SqliteStatement& Keys, int Column) {
    ResetOnExit done(Keys);
    Run all;
    all.Exact = true;
    all.Low = LowestRowid;
    all.High = HighestRowid;
    while (Keys.Step()) all.Ids.push_back(Keys.ColumnInt64(Column));
    FCount = int(all.Ids.size());
    FEstimate = FCount;
    if (FCount > 0) FRuns.push_back(std::move(all));
}

SqliteKeyset::SqliteKeyset(const SqliteConnection& Db, const QString& TableRef,
                           const QString& Rowid) {
    const QString from = QLatin1String(" FROM ") + TableRef;
    const QString range = QLatin1String(" WHERE ") + Rowid + QLatin1String(" >= ?1 AND ") + Rowid +
                          QLatin1String(" <= ?2");
    // The smallest and largest rowid are asked for in two subselects because SQLite goes straight
    // to one end of the table for a lone min or max, but scans every row when both stand in one
    // select.
    SqliteStatement span = Db.Prepare(
        QLatin1String("SELECT (SELECT min(") + Rowid + QLatin1Char(')') + from +
            QLatin1String("), (SELECT max(") + Rowid + QLatin1Char(')') + from + QLatin1Char(')'),
        ReadContext());
    const QString page =
        QLatin1String("SELECT ") + Rowid + from + range + QLatin1String(" ORDER BY ") + Rowid;
    // In both directions ?1 is the lower bound and ?2 the upper; Read swaps its arguments to
    // match.
    FForward = Db.Prepare(page + QLatin1String(" LIMIT ?3"), ReadContext());
    FBackward = Db.Prepare(page + QLatin1String(" DESC LIMIT ?3"), ReadContext());
    FCountStmt = Db.Prepare(QLatin1String("SELECT count(*)") + from, ReadContext());
    FSliceStmt = Db.Prepare(QLatin1String("SELECT count(*), max(r) FROM (SELECT ") + Rowid +
                                QLatin1String(" AS r") + from + range +
                                QLatin1String(" ORDER BY ") + Rowid + QLatin1String(" LIMIT ?3)"),
                            ReadContext());
    FRangeStmt = Db.Prepare(QLatin1String("SELECT count(*)") + from + range, ReadContext());
    ResetOnExit done(span);
    // min over no rows is NULL, which arrives as an invalid value.
    if (!span.Step() || !span.Column(0).isValid()) {
        FCount = 0;  // an empty table: nothing to read later
        return;
    }
    FMin = span.ColumnInt64(0);
    FMax = span.ColumnInt64(1);
    // Assumes no holes between the rowids: 10 to 1000 gives 991. The subtraction is done in double
    // because the distance between two 64-bit rowids may not fit in 64 bits.
    FEstimate = ToInt(qint64(qBound<double>(1, double(FMax) - double(FMin) + 1,
                                            double(std::numeric_limits<int>::max()))));
    FComplete = false;
}

// ---- the count -------------------------------------------------------------------------------

int SqliteKeyset::Count() {
    // A negative FCount means the count is not known yet.
    if (FCount >= 0) return FCount;
    {
        ResetOnExit done(FCountStmt);
        FCountStmt.Step();
        FCount = ToInt(FCountStmt.ColumnInt64(0));
    }
    Settle();
    return FCount;
}

int SqliteKeyset::EstimatedCount() const {
    if (FCount >= 0) return FCount;
    if (FRuns.empty()) return FEstimate;
    if (AtEnd(FRuns.back())) return FRuns.back().End();
    // Rows already placed outweigh the guess: with an estimate of 991 and a last run ending at
    // 1200, the answer is 1200.
    return qMax(FEstimate, FRuns.back().End());
}

void SqliteKeyset::CountReset(int R) {
    if (!FCountDone && FCountFrom <= FRuns[size_t(R)].Low) return;  // the count gets there yet
    // From the last run before R whose place is exact: the rows below its rowids are its index.
    qint64 from = LowestRowid;
    int counted = 0;
    for (int x = R - 1; x >= 0; --x) {
        const Run& e = FRuns[size_t(x)];
        if (!e.Exact) continue;
        from = e.Low;
        // Base is an index in the result, while FCounted counts table rows by rowid, so the shift
        // is taken off. If Base is 100 and one placed row with a higher rowid stands before the
        // run, 99 table rows lie below Low.
        counted = e.Base - PlacedShift(e);
        break;
    }
    FCountFrom = from;
    FCounted = counted;
    FCountDone = false;
}

void SqliteKeyset::CountChanged(qint64 Id, int Delta) {
    // Rows from FCountFrom on are left alone, since the count meets them in the table when it gets
    // there.
    if (!FCountDone && Id < FCountFrom) FCounted += Delta;
}

// Index of R equals the table rows below R.Low plus this shift. A placed row that stands before R
// but has a rowid from R.Low on adds one; a row with a lower rowid that stands in R or later takes
// one off.
int SqliteKeyset::PlacedShift(const Run& R) const {
    // The run's number comes from its address, so R must be an element of FRuns and not a copy.
    const int r = int(&R - FRuns.data());
    int shift = 0;
    for (qint64 p : FPlaced) {
        const int at = RunOfRowid(p);
        if (at < 0) continue;
        const bool before = at < r;
        if (p >= R.Low && before) ++shift;
        if (p < R.Low && !before) --shift;
    }
    return shift;
}

bool SqliteKeyset::CountSlice(int& Index) {
    if (FComplete || Settled()) {
        FCountDone = true;
        return false;
    }
    FollowScope follow(FFollow, &Index);
    if (FCountDone) {
        // Runs placed by estimate since the count: count again from an exact place before them.
        size_t e = 0;
        while (FRuns[e].Exact) ++e;
        CountReset(int(e));
    }
    // The first run the count has not passed.
    size_t r = 0;
    while (r < FRuns.size() && FRuns[r].High < FCountFrom) ++r;
    if (r < FRuns.size() && FRuns[r].Low < FCountFrom) {
        // The run grew below where the count is: count again from an exact place before it.
        FCountDone = true;
        CountReset(int(r));
        return true;
    }
    // A gap is a stretch of rowids between the count and the next run, or after the last run. With
    // FCountFrom at 1 and the next run starting at 10000, the slice covers 1 to 9999.
    const bool gap = r == FRuns.size() || FRuns[r].Low > FCountFrom;
    const qint64 bound = r < FRuns.size() && gap ? FRuns[r].Low - 1 : HighestRowid;
    if (gap) {
        FSliceStmt.Bind(1, FCountFrom);
        FSliceStmt.Bind(2, bound);
        FSliceStmt.Bind(3, SliceRows);
        ResetOnExit done(FSliceStmt);
        FSliceStmt.Step();
        const int rows = int(FSliceStmt.ColumnInt64(0));
        FCounted += rows;
        // A full slice may have left rows behind, so the next call resumes after its last rowid. A
        // shorter one has finished the gap, and the run behind it can be placed in this same call.
        if (rows == SliceRows) {
            FCountFrom = FSliceStmt.ColumnInt64(1) + 1;
            return true;
        }
    }
    if (r == FRuns.size()) {
        FCount = qMax(0, FCounted);
        FCountDone = true;
        Settle();
        return !Settled();
    }
    Run& run = FRuns[r];
    // FCounted now holds the table rows below run.Low. With 5000 of them and a shift of 1, the run
    // starts at index 5001.
    Move(run, FCounted + PlacedShift(run));
    run.Exact = true;
    {
        // The run's rows are counted in the table, not taken from the size of Ids: Ids may hold
        // placed rows from outside the range and lack rows of the range that stand elsewhere.
        FRangeStmt.Bind(1, run.Low);
        FRangeStmt.Bind(2, run.High);
        ResetOnExit done(FRangeStmt);
        FRangeStmt.Step();
        FCounted += int(FRangeStmt.ColumnInt64(0));
    }
    if (AtEnd(run)) {
        FCount = qMax(0, FCounted);
        FCountDone = true;
    } else {
        FCountFrom = run.High + 1;
    }
    Settle();
    return !Settled();
}

// ---- runs ------------------------------------------------------------------------------------

bool SqliteKeyset::AtStart(const Run& R) const { return R.Low == LowestRowid; }
bool SqliteKeyset::AtEnd(const Run& R) const { return R.High == HighestRowid; }
bool SqliteKeyset::Meets(const Run& A, const Run& B) const {
    return !AtEnd(A) && A.High + 1 >= B.Low;
}

// Searches the Ids and not the Low to High ranges, because a placed row can stand in a run whose
// range does not include its rowid.
int SqliteKeyset::RunOfRowid(qint64 Id) const {
    for (size_t r = 0; r < FRuns.size(); ++r)
        if (std::find(FRuns[r].Ids.begin(), FRuns[r].Ids.end(), Id) != FRuns[r].Ids.end())
            return int(r);
    return -1;
}

// From is where reading starts, so it is the larger bound when reading downwards. FLastRead and
// FReadAll describe this call alone; a caller that reads twice must save them in between.
std::vector<qint64> SqliteKeyset::Read(qint64 From, qint64 To, bool Up, int Limit) {
    std::vector<qint64> ids;
    FLastRead = From;
    FReadAll = true;
    // An empty range leaves FReadAll true, so the caller takes the whole stretch as read.
    if (Up ? From > To : From < To) return ids;
    SqliteStatement& s = Up ? FForward : FBackward;
    s.Bind(1, Up ? From : To);
    s.Bind(2, Up ? To : From);
    s.Bind(3, Limit);
    int read = 0;
    ResetOnExit done(s);
    while (s.Step()) {
        // Placed rows count towards the limit and move FLastRead although they are not returned,
        // so the caller's bound covers them too. Exactly Limit rows count as not all read, even if
        // none are left.
        FLastRead = s.ColumnInt64(0);
        ++read;
        if (!FPlaced.count(FLastRead)) ids.push_back(FLastRead);
    }
    FReadAll = read < Limit;
    return ids;
}

bool SqliteKeyset::ReadStart(int Rows) {
    const qint64 bound = FRuns.empty() ? HighestRowid : FRuns.front().Low - 1;
    Run first;
    first.Ids = Read(LowestRowid, bound, true, Rows);
    first.Low = LowestRowid;
    first.High = FReadAll ? bound : FLastRead;
    first.Exact = true;
    if (first.Ids.empty() && FRuns.empty()) {
        FCount = 0;
        return false;
    }
    // There is nothing to put before the first run, so its range is widened down to the lowest
    // rowid instead.
    if (first.Ids.empty()) {
        FRuns.front().Low = LowestRowid;
    } else {
        FRuns.insert(FRuns.begin(), std::move(first));
    }
    Settle();
    return true;
}

void SqliteKeyset::ExtendUp(int R, int Rows) {
    if (AtEnd(FRuns[size_t(R)])) return;
    const qint64 bound = size_t(R) + 1 < FRuns.size() ? FRuns[size_t(R) + 1].Low - 1 : HighestRowid;
    std::vector<qint64> ids = Read(FRuns[size_t(R)].High + 1, bound, true, qMax(Rows, PageRows));
    Run& run = FRuns[size_t(R)];
    run.Ids.insert(run.Ids.end(), ids.begin(), ids.end());
    // With High at 200 and the next run's Low at 500, this reads 201 to 499. If the page is not
    // filled, High becomes 499 and Meets holds for the two runs.
    run.High = FReadAll ? bound : FLastRead;
    Settle();
}

void SqliteKeyset::ExtendDown(int R, int Rows) {
    if (AtStart(FRuns[size_t(R)])) return;
    const qint64 bound = R > 0 ? FRuns[size_t(R) - 1].High + 1 : LowestRowid;
    std::vector<qint64> ids = Read(FRuns[size_t(R)].Low - 1, bound, false, qMax(Rows, PageRows));
    Run& run = FRuns[size_t(R)];
    // The rowids came in descending order, so they are put in reversed. The rows already there
    // keep their indexes because Base drops by as many: 300 less 128 new rows is 172.
    run.Ids.insert(run.Ids.begin(), ids.rbegin(), ids.rend());
    run.Base -= int(ids.size());
    run.Low = FReadAll ? bound : FLastRead;
    // Low must be set before this, as CountReset compares it with FCountFrom.
    if (!run.Exact) CountReset(R);
    Settle();
}

void SqliteKeyset::Seek(int Index) {
    const int r = RunAfter(Index);
    const Run* before = r > 0 ? &FRuns[size_t(r - 1)] : nullptr;
    const Run* after = r < int(FRuns.size()) ? &FRuns[size_t(r)] : nullptr;
    // The rows between lie in [lowRow, highRow], at the indexes [lowIndex, highIndex).
    const qint64 lowRow = before ? before->High + 1 : LowestRowid;
    const qint64 highRow = after ? after->Low - 1 : HighestRowid;
    const int lowIndex = before ? before->End() : 0;
    const int highIndex = after ? after->Base : EstimatedCount();
    // The rowid at Index's fraction of the rowids between; for the last index, the last row.
    bool last = !after && Index >= highIndex - 1;
    qint64 seek = highRow;
    if (!last) {
        const qint64 low = before ? lowRow : qMin(FMin, FMax);
        const qint64 high = after ? highRow : qMax(FMin, FMax);
        const double fraction = double(Index - lowIndex) / double(qMax(1, highIndex - lowIndex));
        // With no runs, rowids 1 to 1000 and an estimate of 1000, index 500 gives the fraction 0.5
        // and the rowid 501. Doubles round large rowids, so the result is then clamped into the
        // gap.
        seek = low + qint64(fraction * (double(high) - double(low) + 1));
        seek = qBound(lowRow, seek, highRow);
    }
    std::vector<qint64> up;
    bool upAll = true;
    qint64 upLast = highRow;
    if (!last) {
        up = Read(seek, highRow, true, PageRows);
        upAll = FReadAll;
        upLast = FLastRead;
    }
    // Downwards from below the seek, or from the last rowid for the last index.
    const qint64 downFrom = last ? highRow : seek - 1;
    std::vector<qint64> down;
    bool downAll = true;
    if (last || seek > lowRow) {
        down = Read(downFrom, lowRow, false, PageRows);
        downAll = FReadAll;
    }
    Run run;
    run.Low = downAll ? lowRow : FLastRead;
    run.High = upAll ? highRow : upLast;
    // Both bounds are copied because the run is moved away in the next call, and they are still
    // needed if no row was found.
    const qint64 low = run.Low, high = run.High;
    const int placed = PlaceSought(Index, std::move(run), down, up);
    if (placed >= 0) {
        CountReset(placed);
    } else if (before) {
        // No row between the runs around: they meet.
        FRuns[size_t(r - 1)].High = high;
    } else if (after) {
        FRuns[size_t(r)].Low = low;
    } else {
        FCount = 0;
    }
    Settle();
}

void SqliteKeyset::Trim(int Index) { TrimAround(Index, KeptIds, FPlaced); }

// The rows cut off are in rowid order (none of them is placed): a bound lies next to the rowid
// of the nearest of them.
std::optional<qint64> SqliteKeyset::HighAfterCut(const Run& R, size_t Rows) const {
    // For Ids 10, 20, 30, 40 with two rows kept, High becomes 29, so a later read upwards starts
    // at 30.
    return R.Ids[Rows] - 1;
}

std::optional<qint64> SqliteKeyset::LowAfterCut(const Run& R, size_t From) const {
    return R.Ids[From - 1] + 1;
}

// ---- rows ------------------------------------------------------------------------------------

bool SqliteKeyset::Find(int Index, qint64* Id) {
    if (!Reach(Index)) return false;
    const Run& run = FRuns[size_t(RunAt(Index))];
    *Id = run.Ids[size_t(Index - run.Base)];
    return true;
}

void SqliteKeyset::Set(int Index, qint64 Id) {
    if (!Reach(Index)) return;
    Run& run = FRuns[size_t(RunAt(Index))];
    qint64& slot = run.Ids[size_t(Index - run.Base)];
    const qint64 old = slot;
    FPlaced.erase(old);
    slot = Id;
    // The new rowid is remembered without testing its order. A complete keyset has no need of
    // this, as it does not read the table again.
    if (!FComplete) FPlaced.insert(Id);
    CountChanged(old, -1);
    CountChanged(Id, +1);
}

void SqliteKeyset::Insert(int Position, qint64 Id) {
    // The run holding the row before Position is preferred, so a row added right after a run joins
    // its end.
    int r = Position > 0 ? RunAt(Position - 1) : -1;
    if (r < 0) r = RunAt(Position);
    if (r < 0) {
        // Nowhere read (an empty result): a run of its own.
        Run run;
        run.Base = qMax(0, Position);
        run.Low = run.High = Id;
        run.Exact = FComplete || FCount >= 0;
        r = RunAfter(run.Base);
        FRuns.insert(FRuns.begin() + r, std::move(run));
    } else {
        Run& run = FRuns[size_t(r)];
        const size_t at = size_t(qBound(0, Position - run.Base, int(run.Ids.size())));
        run.Ids.insert(run.Ids.begin() + qsizetype(at), Id);
        // In rowid order between its neighbours, it is one of the run's rows; else it is
        // remembered where it stands.
        const bool ordered = (at == 0 || run.Ids[at - 1] < Id) &&
                             (at + 1 == run.Ids.size() || Id < run.Ids[at + 1]) && Id >= run.Low &&
                             Id <= run.High;
        // The range matters as well as the neighbours: after the last row of a run with High 200,
        // rowid 900 is ascending, but reading on would meet it again unless it is remembered.
        if (!FComplete && !ordered) FPlaced.insert(Id);
    }
    for (size_t k = size_t(r) + 1; k < FRuns.size(); ++k) ++FRuns[k].Base;
    if (FRuns[size_t(r)].Ids.empty()) FRuns[size_t(r)].Ids.push_back(Id);
    if (FCount >= 0) ++FCount;
    FEstimate = int(qMin<qint64>(qint64(FEstimate) + 1, std::numeric_limits<int>::max()));
    FMin = qMin(FMin, Id);
    FMax = qMax(FMax, Id);
    CountChanged(Id, +1);
}

void SqliteKeyset::Erase(int Index) {
    if (!Reach(Index)) return;
    const qint64 id = TakeOut(Index);
    // SQLite can give a deleted row's rowid to a new row, and a leftover entry would make Read
    // pass over that one.
    FPlaced.erase(id);
    CountChanged(id, -1);
}

}  // namespace detail
