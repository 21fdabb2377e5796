#pragma once
// What the local keyset (SqliteKeyset.h, rowids) and the server's (PqKeyset.h, primary keys) share:
// the identities of a result read as runs of consecutive rows, each with the index of its first
// row, exact or an estimate; runs that meet joined, the others kept in order and apart; a place
// reached by reading on from a run near it or by seeking; the rows around a located place made
// readable; runs far from where the reading is let go. How identities are read, sought and
// counted is each keyset's own.

#include <QtGlobal>
#include <algorithm>
#include <optional>
#include <vector>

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

// Consecutive rows of the result, bounded in the identities' order by Low and High (what the
// bounds promise is each keyset's own).
template <class Id>
struct KeysetRun {
    int Base = 0;  // the index of Ids[0]
    std::vector<Id> Ids;
    Id Low{}, High{};
    bool Exact = false;  // Base is the exact index
    // For keysets that cannot tell from the bounds: no row lies below Low but in the run
    // before (or, for the first, at all), none above High but in the run after.
    bool Down = false, Up = false;
    int Serial = 0;  // names the run while runs come and go
    int End() const { return Base + int(Ids.size()); }
};

template <class Id>
class KeysetRuns {
public:
    using Run = KeysetRun<Id>;
    virtual ~KeysetRuns() = default;

    // The count, or the estimate that stands in for it: the rows are at indexes 0 to this - 1.
    virtual int EstimatedCount() const = 0;
    bool CountKnown() const { return FCount >= 0; }
    // The rows of the result at most Limit, found by reading no further than around Limit.
    int CountUpTo(int Limit);
    // Every index read is exact.
    bool Settled() const {
        return std::all_of(FRuns.begin(), FRuns.end(), [](const Run& R) { return R.Exact; });
    }
    // Reads the row at Index (0 <= Index < EstimatedCount()) and the rows around it, seeking
    // when it is far from what is read. Returns the index where that row stands once the rows
    // read have found their places (Index itself but where a run of estimated indexes had to
    // move), the last row's when there is no row at Index, -1 when the result is empty.
    int Locate(int Index);
    // Reads the rows that a row to be inserted at Position comes between. Called before the row
    // goes into the table, so that reading them does not meet it.
    void ReadBefore(int Position) {
        if (FComplete) return;
        int before = Position - 1;
        if (before >= 0) Reach(before);
        int at = Position;
        if (at < EstimatedCount()) Reach(at);
    }

protected:
    // Rows read at once on from a run, or around a place sought, at the least.
    static constexpr int PageRows = 256;
    // A row this near a run is reached by reading on from it; one farther is sought.
    static constexpr int NearRows = 2048;
    // Rows made readable on either side of a located row: more than a screen shows.
    static constexpr int AroundRows = 64;

    std::vector<Run> FRuns;     // in the order of the result, apart, none empty
    int FCount = -1;            // the rows of the result, -1 while not counted
    int FEstimate = 0;          // what stands in for the count meanwhile
    bool FComplete = true;      // one run holds every row; nothing is read later
    std::vector<int*> FFollow;  // indexes that move with their rows while runs move

    // Whether R is the first run of the result, or the last; whether A and the run after it
    // meet (no row lies between them).
    virtual bool AtStart(const Run& R) const = 0;
    virtual bool AtEnd(const Run& R) const = 0;
    virtual bool Meets(const Run& A, const Run& B) const = 0;
    // Reads from the start of the result up to the first run, at least Rows; false when the
    // result is found empty.
    virtual bool ReadStart(int Rows) = 0;
    // Reads at least Rows more rows after (before) run R, up to the next run.
    virtual void ExtendUp(int R, int Rows) = 0;
    virtual void ExtendDown(int R, int Rows) = 0;
    // A new run around Index, between the runs around it.
    virtual void Seek(int Index) = 0;
    // Lets go of runs, or parts of them, far from Index, beyond what is kept (TrimAround).
    virtual void Trim(int Index) = 0;
    // The High of run R once it keeps only its first Rows identities, and its Low once it keeps
    // those from From on; none when the bound cannot be told, and R is kept whole.
    virtual std::optional<Id> HighAfterCut(const Run& R, size_t Rows) const = 0;
    virtual std::optional<Id> LowAfterCut(const Run& R, size_t From) const = 0;

    int RunAt(int Index) const {
        const int r = RunAfter(Index) - 1;
        return r >= 0 && Index < FRuns[size_t(r)].End() ? r : -1;
    }
    // The first run that starts after Index, or the count of runs.
    int RunAfter(int Index) const {
        auto it = std::upper_bound(FRuns.begin(), FRuns.end(), Index,
                                   [](int I, const Run& R) { return I < R.Base; });
        return int(it - FRuns.begin());
    }
    // Puts a run at Base, with the indexes of FFollow inside it.
    void Move(Run& R, int Base) {
        if (R.Base == Base) return;
        for (int* index : FFollow)
            if (*index >= R.Base && *index < R.End()) *index += Base - R.Base;
        R.Base = Base;
    }
    // Joins runs that meet and moves runs of estimated indexes so that runs stay apart and in
    // order, within the count.
    void Settle();
    // The runs are as FRuns promises: in order, apart, none empty, none before index 0.
    bool RunsHold() const {
        for (size_t i = 0; i < FRuns.size(); ++i)
            if (FRuns[i].Ids.empty() || FRuns[i].Base < (i == 0 ? 0 : FRuns[i - 1].End()))
                return false;
        return true;
    }
    // Makes sure a row stands at Index, reading as needed; false when there is none.
    bool Reach(int& Index);
    // Takes the row at Index, which a run holds, out of the result; returns its identity.
    Id TakeOut(int Index) {
        const int r = RunAt(Index);
        Q_ASSERT(r >= 0);
        Run& run = FRuns[size_t(r)];
        const Id id = run.Ids[size_t(Index - run.Base)];
        run.Ids.erase(run.Ids.begin() + (Index - run.Base));
        for (size_t k = size_t(r) + 1; k < FRuns.size(); ++k) --FRuns[k].Base;
        if (run.Ids.empty()) FRuns.erase(FRuns.begin() + r);
        if (FCount >= 0) --FCount;
        FEstimate = qMax(0, FEstimate - 1);
        return id;
    }
    // Whether any of R's identities from From to To (not included) is in Set.
    template <class Set>
    static bool HoldsAny(const Set& Ids, const Run& R, size_t From, size_t To) {
        if (Ids.empty()) return false;
        for (size_t k = From; k < To; ++k)
            if (Ids.contains(R.Ids[k])) return true;
        return false;
    }
    // Puts the run sought for Index between the runs around it, its identities those read down
    // from the place sought (Down, the highest first), then those read up from it (Up): the
    // first read up stands at Index, or the last read down when none was read up. Returns where
    // the run went in FRuns, -1 when nothing was read (and nothing goes in).
    int PlaceSought(int Index, Run R, const std::vector<Id>& Down, const std::vector<Id>& Up) {
        R.Ids.assign(Down.rbegin(), Down.rend());
        R.Ids.insert(R.Ids.end(), Up.begin(), Up.end());
        if (R.Ids.empty()) return -1;
        R.Base = Index - (Up.empty() ? int(R.Ids.size()) - 1 : int(Down.size()));
        const int r = RunAfter(Index);
        FRuns.insert(FRuns.begin() + r, std::move(R));
        return r;
    }
    // Lets go of runs far from Index until at most Kept rows are kept, then of the run holding
    // Index but for Kept / 4 rows either side of it. A run holding a row of Placed (rows placed
    // out of the identities' order, where reads do not find them) is not let go of, nor is a part
    // of a run that holds one.
    template <class Set>
    void TrimAround(int Index, size_t Kept, const Set& Placed);

private:
    // Lets go of the runs farthest from Index, but those Pinned keeps, until at most Kept rows
    // are kept. Returns the run holding Index when it alone holds too many still, else -1.
    template <class Pinned>
    int LetGoFarRuns(int Index, size_t Kept, Pinned Pin);
    // Keeps of run R only the Margin rows either side of At, where the bounds can be told.
    template <class Set>
    void CutAround(Run& R, size_t At, size_t Margin, const Set& Placed);
};

template <class Id>
int KeysetRuns<Id>::CountUpTo(int Limit) {
    if (Limit <= 0) return 0;
    int at = qMin(Limit, EstimatedCount()) - 1;
    if (at < 0) return 0;
    if (RunAt(at) >= 0 || FComplete) return at + 1;
    // Near what is read, the row is read; far from it the estimate stands.
    const int r = RunAfter(at);
    const bool near = at < NearRows || (r > 0 && at - FRuns[size_t(r - 1)].End() < NearRows) ||
                      (r < int(FRuns.size()) && FRuns[size_t(r)].Base - at <= NearRows);
    if (!near) return at + 1;
    Reach(at);
    return qMin(Limit, EstimatedCount());
}

template <class Id>
int KeysetRuns<Id>::Locate(int Index) {
    if (EstimatedCount() <= 0) return -1;
    Index = qBound(0, Index, EstimatedCount() - 1);
    FollowScope follow(FFollow, &Index);
    if (!Reach(Index)) {
        // No row there: the end of the table came before it.
        Index = EstimatedCount() - 1;
        if (!Reach(Index)) return -1;
    }
    int above = int(qMin<qint64>(qint64(Index) + AroundRows, EstimatedCount()));
    if (above < EstimatedCount()) Reach(above);
    int below = Index - AroundRows;
    if (below >= 0)
        Reach(below);
    else if (!FComplete && RunAt(Index) == 0 && !AtStart(FRuns.front()))
        ExtendDown(0, -below);  // an estimate put rows at the start that are not the first
    Trim(Index);
    Q_ASSERT(RunsHold());
    return RunAt(Index) >= 0 ? Index : -1;
}

template <class Id>
bool KeysetRuns<Id>::Reach(int& Index) {
    FollowScope follow(FFollow, &Index);
    for (int tries = 0; tries < 64; ++tries) {
        if (Index < 0 || Index >= EstimatedCount()) return false;
        if (RunAt(Index) >= 0) return true;
        if (FComplete) return false;
        const int r = RunAfter(Index);
        // Just below a first run whose index is an estimate, the rows are read down from it:
        // read from the start, they would pass over the rows between where the estimate is
        // short.
        const bool belowEstimate =
            !FRuns.empty() && !FRuns.front().Exact && FRuns.front().Base - Index <= NearRows;
        if (r == 0 && Index < NearRows && !belowEstimate) {
            // Near the start: read from the start of the table.
            if (!ReadStart(qMax(Index + 1, PageRows))) return false;
        } else if (r > 0 && Index - FRuns[size_t(r - 1)].End() < NearRows) {
            ExtendUp(r - 1, Index - FRuns[size_t(r - 1)].End() + 1);
        } else if (r < int(FRuns.size()) && FRuns[size_t(r)].Base - Index <= NearRows) {
            ExtendDown(r, FRuns[size_t(r)].Base - Index);
        } else {
            Seek(Index);
        }
    }
    return RunAt(Index) >= 0;
}

template <class Id>
void KeysetRuns<Id>::Settle() {
    for (int pass = 0; pass < 8; ++pass) {
        bool moved = false;
        auto move = [&](Run& R, int Base) {
            if (R.Base == Base) return;
            Move(R, Base);
            moved = true;
        };
        // Runs that meet are one.
        for (size_t i = 0; i + 1 < FRuns.size();) {
            Run& a = FRuns[i];
            Run& b = FRuns[i + 1];
            if (!Meets(a, b)) {
                ++i;
                continue;
            }
            if (b.Exact && !a.Exact)
                move(a, b.Base - int(a.Ids.size()));
            else
                move(b, a.End());
            a.Exact = a.Exact || b.Exact;
            a.Ids.insert(a.Ids.end(), b.Ids.begin(), b.Ids.end());
            a.High = b.High;
            a.Up = b.Up;
            FRuns.erase(FRuns.begin() + qsizetype(i) + 1);
        }
        if (FRuns.empty()) return;
        if (AtStart(FRuns.front())) {
            move(FRuns.front(), 0);
            FRuns.front().Exact = true;
        }
        if (FCount >= 0) {
            Run& last = FRuns.back();
            if (AtEnd(last)) {
                move(last, FCount - int(last.Ids.size()));
                last.Exact = true;
            }
        }
        if (FRuns.size() == 1 && AtStart(FRuns.front()) && AtEnd(FRuns.back())) {
            FCount = int(FRuns.front().Ids.size());
            FRuns.front().Exact = true;
        }
        // In order and apart: a run of estimated indexes gives way to the one before it, or
        // to an exact one after it.
        for (size_t i = 1; i < FRuns.size(); ++i) {
            Run& b = FRuns[i];
            const int end = FRuns[i - 1].End();
            if (b.Base >= end) continue;
            if (!b.Exact || FRuns[i - 1].Exact) {
                move(b, end);
                continue;
            }
            int limit = b.Base;
            for (size_t j = i; j-- > 0 && FRuns[j].End() > limit && !FRuns[j].Exact;) {
                move(FRuns[j], limit - int(FRuns[j].Ids.size()));
                limit = FRuns[j].Base;
            }
        }
        if (FRuns.front().Base < 0) move(FRuns.front(), 0);
        if (FCount >= 0 && FRuns.back().End() > FCount && !FRuns.back().Exact)
            move(FRuns.back(), qMax(0, FCount - int(FRuns.back().Ids.size())));
        if (!moved) break;
    }
    Q_ASSERT(RunsHold());
}

template <class Id>
template <class Pinned>
int KeysetRuns<Id>::LetGoFarRuns(int Index, size_t Kept, Pinned Pin) {
    for (;;) {
        size_t total = 0;
        for (const Run& r : FRuns) total += r.Ids.size();
        if (total <= Kept) return -1;
        const int keep = RunAt(Index);
        // The run farthest from Index goes first.
        int far = -1;
        qint64 distance = -1;
        for (int r = 0; r < int(FRuns.size()); ++r) {
            const Run& run = FRuns[size_t(r)];
            if (r == keep || Pin(run)) continue;
            const qint64 d = Index < run.Base ? run.Base - Index : Index - run.End();
            if (d > distance) {
                distance = d;
                far = r;
            }
        }
        if (far < 0) return keep;
        FRuns.erase(FRuns.begin() + far);
    }
}

template <class Id>
template <class Set>
void KeysetRuns<Id>::TrimAround(int Index, size_t Kept, const Set& Placed) {
    if (FComplete) return;
    const int keep = LetGoFarRuns(
        Index, Kept, [&](const Run& R) { return HoldsAny(Placed, R, 0, R.Ids.size()); });
    if (keep < 0) return;
    Run& run = FRuns[size_t(keep)];
    CutAround(run, size_t(Index - run.Base), Kept / 4, Placed);
}

template <class Id>
template <class Set>
void KeysetRuns<Id>::CutAround(Run& R, size_t At, size_t Margin, const Set& Placed) {
    const size_t end = At + Margin;
    if (end < R.Ids.size() && !HoldsAny(Placed, R, end, R.Ids.size())) {
        if (const std::optional<Id> high = HighAfterCut(R, end)) {
            R.High = *high;
            R.Ids.resize(end);
            R.Up = false;
        }
    }
    if (At > Margin && !HoldsAny(Placed, R, 0, At - Margin)) {
        const size_t cut = At - Margin;
        if (const std::optional<Id> low = LowAfterCut(R, cut)) {
            R.Low = *low;
            R.Ids.erase(R.Ids.begin(), R.Ids.begin() + qsizetype(cut));
            R.Base += int(cut);
            R.Down = false;
        }
    }
}

}  // namespace detail
