/*
 * Gives access by position to a query's rowids without reading a whole table first. FHead holds
 * the rows from the start and FTail those from the end, last row first; between them lies a gap of
 * unread rowids from FLow to FHigh. Find, Set and Erase call Reach, which reads pages from either
 * side until the position is held. Tail positions are counted back from FCount, so the count must
 * be known before the tail is used. When a read exhausts the gap, Close joins everything into
 * FHead.
 */
#include "Keyset.h"

#include <limits>

#include "LayerText.h"

namespace detail {

namespace {

// Rowids read at once from either side of the gap, at the least.
constexpr int PageRows = 256;
// The first gap spans the full 64-bit range, so no rowid falls outside it. The same limits guard
// the steps to last + 1 and last - 1 against overflow.
constexpr qint64 LowestRowid = std::numeric_limits<qint64>::min();
constexpr qint64 HighestRowid = std::numeric_limits<qint64>::max();

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

}  // namespace

// These keys may come in any order, so they can't be paged by rowid range; all are read at once,
// in the statement's order.
Keyset::Keyset(Statement& Keys, int Column) {
    ResetOnExit done(Keys);
    while (Keys.Step()) FHead.push_back(Keys.ColumnInt64(Column));
    FCount = int(FHead.size());
    FEstimate = FCount;
}

Keyset::Keyset(const Connection& Db, const QString& TableRef, const QString& Rowid) {
    const QString from = QLatin1String(" FROM ") + TableRef;
    // Two separate subqueries, because SQLite can jump to one end of the table for a lone min or
    // max but scans it when both stand in one SELECT.
    Statement span = Db.Prepare(QLatin1String("SELECT (SELECT min(") + Rowid + QLatin1Char(')') +
                                    from + QLatin1String("), (SELECT max(") + Rowid +
                                    QLatin1Char(')') + from + QLatin1Char(')'),
                                ReadContext());
    // Must end with the ORDER BY column, since the backward statement is made by appending DESC.
    const QString page = QLatin1String("SELECT ") + Rowid + from + QLatin1String(" WHERE ") +
                         Rowid + QLatin1String(" >= ?1 AND ") + Rowid +
                         QLatin1String(" <= ?2 ORDER BY ") + Rowid;
    FForward = Db.Prepare(page + QLatin1String(" LIMIT ?3"), ReadContext());
    FBackward = Db.Prepare(page + QLatin1String(" DESC LIMIT ?3"), ReadContext());
    FCountStmt = Db.Prepare(QLatin1String("SELECT count(*)") + from, ReadContext());
    ResetOnExit done(span);
    if (!span.Step() || !span.Column(0).isValid()) {
        // An empty table: nothing to read later.
        FCount = 0;
        return;
    }
    const qint64 low = span.ColumnInt64(0), high = span.ColumnInt64(1);
    // The span of rowids stands in for the count: 1 to 1000 gives 1000, too many if rows were
    // deleted between. It is worked out in double because high - low can overflow 64 bits.
    FEstimate = int(
        qBound<double>(1, double(high) - double(low) + 1, double(std::numeric_limits<int>::max())));
    FComplete = false;
    // Not low and high: rows that appear outside them before the reading gets there are still
    // found.
    FLow = LowestRowid;
    FHigh = HighestRowid;
}

int Keyset::Count() {
    if (FCount >= 0) return FCount;
    {
        ResetOnExit done(FCountStmt);
        FCountStmt.Step();
        const qint64 rows = FCountStmt.ColumnInt64(0);
        // What is read already is there, whatever another connection did meanwhile.
        FCount = int(qBound<qint64>(qint64(FHead.size()), rows, std::numeric_limits<int>::max()));
    }
    return FCount;
}

int Keyset::CountUpTo(int Limit) {
    // Counting takes about a third of what reading every rowid does: a row nearer the end is
    // reached sooner by counting and reading back from the end.
    const qint64 forward = qint64(Limit) - qint64(FHead.size());
    // With an estimate of 90000 and a Limit of 80000, counting costs 30000 and reading back 10000,
    // less than 80000 forward, so it counts. With a Limit of 10000 it reads forward.
    if (FCount < 0 && forward > PageRows &&
        FEstimate / 3 + qMax<qint64>(0, FEstimate - qint64(Limit)) < forward)
        Count();
    while (FCount < 0 && int(FHead.size()) < Limit) ReadForward(Limit - int(FHead.size()));
    // Still no count, so the loop ended because the head holds Limit rows.
    if (FCount < 0) return Limit;
    // The rows asked about are read, as they are without a count, from the nearer side.
    if (Limit > 0 && Limit <= FCount) Reach(Limit - 1);
    return qMin(FCount, Limit);
}

int Keyset::EstimatedCount() const {
    return FCount >= 0 ? FCount : qMax(FEstimate, int(FHead.size()));
}

void Keyset::ReadForward(int Rows) {
    const int limit = qMax(Rows, PageRows);
    FForward.Bind(1, FLow);
    FForward.Bind(2, FHigh);
    FForward.Bind(3, limit);
    int read = 0;
    qint64 last = FLow;
    {
        ResetOnExit done(FForward);
        while (FForward.Step()) {
            last = FForward.ColumnInt64(0);
            ++read;
            // An id in FPlaced already has a place in the list through Set or Insert. It is
            // skipped here and forgotten, or the row would appear twice.
            if (FPlaced.erase(last) == 0) FHead.push_back(last);
        }
    }
    // Fewer rows than asked for means the gap is used up. A full page that happens to end at the
    // last row leaves it open, and the next read finds nothing and closes it.
    if (read < limit || last == HighestRowid)
        Close();
    else
        FLow = last + 1;
}

void Keyset::ReadBackward(int Rows) {
    const int limit = qMax(Rows, PageRows);
    FBackward.Bind(1, FLow);
    FBackward.Bind(2, FHigh);
    FBackward.Bind(3, limit);
    int read = 0;
    qint64 last = FHigh;
    {
        ResetOnExit done(FBackward);
        while (FBackward.Step()) {
            last = FBackward.ColumnInt64(0);
            ++read;
            // Rows arrive in descending order, so appending keeps the last row at index 0.
            if (FPlaced.erase(last) == 0) FTail.push_back(last);
        }
    }
    if (read < limit || last == LowestRowid)
        Close();
    else
        FHigh = last - 1;
}

void Keyset::Close() {
    FHead.insert(FHead.end(), FTail.rbegin(), FTail.rend());
    FTail = std::vector<qint64>();
    // The rows actually held replace the earlier count, which other connections may have made
    // stale.
    FCount = int(FHead.size());
    FComplete = true;
    FPlaced.clear();
    FForward = Statement();
    FBackward = Statement();
    FCountStmt = Statement();
}

bool Keyset::Reach(int Index) {
    // Loops because one page may not be enough: placed ids add nothing, and Close can change the
    // count.
    for (;;) {
        if (Index < 0) return false;
        const int head = int(FHead.size());
        if (Index < head) return true;
        if (FComplete) return false;
        if (FCount < 0) {
            ReadForward(Index - head + 1);
            continue;
        }
        if (Index >= FCount) return false;
        if (Index >= TailStart()) return true;
        // Reads from the nearer side. With 256 rows in the head and TailStart() at 744, index 700
        // is 44 from the tail and 444 from the head, so it reads backward.
        if (TailStart() - Index <= Index - head)
            ReadBackward(TailStart() - Index);
        else
            ReadForward(Index - head + 1);
    }
}

// Valid only after Reach returned true for Index. With FCount at 1000, index 999 is FTail[0].
qint64* Keyset::Slot(int Index) {
    if (Index < int(FHead.size())) return &FHead[size_t(Index)];
    return &FTail[size_t(FCount - 1 - Index)];
}

bool Keyset::Find(int Index, qint64* Id) {
    if (!Reach(Index)) return false;
    *Id = *Slot(Index);
    return true;
}

void Keyset::Set(int Index, qint64 Id) {
    if (!Reach(Index)) return;
    qint64* slot = Slot(Index);
    // The old id no longer has a place, so a later read must not skip it; the new one must be
    // skipped if its rowid lies in the gap.
    FPlaced.erase(*slot);
    *slot = Id;
    if (InGap(Id)) FPlaced.insert(Id);
}

void Keyset::ReadBefore(int Position) {
    // Within the head, or with everything read, Insert already has a definite place.
    if (FComplete || Position <= int(FHead.size())) return;
    // Beyond the head: after the row before it, which the tail then holds.
    Count();
    Reach(Position - 1);
}

void Keyset::Insert(int Position, qint64 Id) {
    // A place in the gap (without ReadBefore) takes the end of the head.
    if (FComplete || FCount < 0 || Position <= int(FHead.size()) || Position < TailStart()) {
        FHead.insert(FHead.begin() + qBound(0, Position, int(FHead.size())), Id);
    } else {
        // Counted from the end: Position equal to FCount gives 0, a new last row, and FCount - 2
        // gives 2, ahead of the last two rows.
        const int k = qBound(0, FCount - Position, int(FTail.size()));
        FTail.insert(FTail.begin() + k, Id);
    }
    if (FCount >= 0) ++FCount;
    ++FEstimate;
    if (InGap(Id)) FPlaced.insert(Id);
}

void Keyset::Erase(int Index) {
    if (!Reach(Index)) return;
    qint64 id;
    if (Index < int(FHead.size())) {
        id = FHead[size_t(Index)];
        FHead.erase(FHead.begin() + Index);
    } else {
        const int k = FCount - 1 - Index;
        id = FTail[size_t(k)];
        FTail.erase(FTail.begin() + k);
    }
    // Otherwise a row read later with this rowid would be taken for the erased entry and left out.
    FPlaced.erase(id);
    if (FCount >= 0) --FCount;
    FEstimate = qMax(0, FEstimate - 1);
}

}  // namespace detail
