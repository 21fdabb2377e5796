#pragma once
// The keys of a query on a PostgreSQL server, in the order of its result.
//
// A complete keyset reads every key when it is made. A table's keyset in key order reads them as
// they are needed and keeps only runs of them, as the local keyset does for rowids
// (SqliteKeyset.h): a run is a stretch of consecutive rows with the index of its first row, bounded
// in key order by its lowest and highest key, and reads go below and above those bounds on the
// server (WHERE key > $1 ORDER BY key LIMIT n), never by OFFSET. A place far from every run is
// sought: for a key of one integer column, the key at that fraction of the keys between the runs
// around it; for any other key, the bound of the server's histogram of the key's first column
// nearest to that fraction, or, where the server keeps none, the key that many rows on, found by
// the server within the one statement that reads up and down from it, so that a seek is one round
// trip and both ways meet at one key in one snapshot. A sought run's indexes are estimates, as is
// the count until it is known. The count, and then the exact index of each sought run (the rows
// below its lowest key), are asked on a connection of their own (PqCount.h) and folded in as they
// come (CountSlice), so that no read waits behind them. Once the run's transaction has inserted or
// deleted rows, which that connection does not see, the count is taken in slices on the cursor's
// own connection instead, in key order from an exact place, each run it passes getting its exact
// index then. Runs far from where the cursor reads are let go.
//
// A key is the text of each key column as the server writes it, the columns apart by a NUL
// (the server's text never holds one). Rows the cursor inserts, or whose key it changes, take the
// position they are given while the keyset is partly read: they are remembered, reads pass over
// them, and the count allows for them.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

#include "Pq.h"
#include "PqCount.h"
#include "db/detail/KeysetRuns.h"

namespace detail {

// The table a keyed cursor reads and writes, and its primary key.
struct PqTable {
    QString Name;          // as the query names it, for messages
    QString Write;         // "schema"."table", quoted, for the posts
    QString Ref;           // the table reference with its alias, as the select names it
    QString List;          // the select list as written
    QStringList Keys;      // the key's columns qualified as the select qualifies them
    QStringList KeyNames;  // the key's columns, quoted, for the posts
    QStringList KeyTypes;  // the key's columns' types, as the server names them
    // For the server's statistics of the key's first column: its schema, table and column.
    QByteArray Schema, Table, FirstKey;
    bool IntegerKey = false;  // the key is one column of an integer type
    double Estimate = 0;      // the server's estimate of the rows; negative: none
};

// The parts of a key, one for each key column.
QList<QByteArray> KeyParts(const QByteArray& Key);
// The key of row Row of R, whose columns From to From + Columns - 1 hold it.
QByteArray KeyOf(const PqResult& R, int Row, int From, int Columns);
// "(a, b) IN (...)" for the keys of Table bound as the parameters from $First on (one array for
// each key column), and those parameters for Keys.
QString KeyIn(const PqTable& Table, const QStringList& Columns, int First);
void AddKeyArrays(PqParams& Params, const std::vector<QByteArray>& Keys, int Columns);
// "(a, b) Op ($First, $First + 1)" for the first Count columns; the parameters for Key.
QString KeyCompare(const QStringList& Columns, int Count, const char* Op, int First);
void AddKey(PqParams& Params, const QByteArray& Key);

class PqKeyset : public KeysetRuns<QByteArray> {
public:
    // Every key of Sql, in its columns Column to Column + Columns - 1, read now.
    PqKeyset(PqConnection& Db, const QString& Sql, int Column, int Columns);
    // The keys of Table in key order, read when needed.
    PqKeyset(PqConnection& Db, const PqTable& Table);
    ~PqKeyset() override;
    PqKeyset(const PqKeyset&) = delete;
    PqKeyset& operator=(const PqKeyset&) = delete;

    int Count();
    int EstimatedCount() const override;
    // Every index read is exact, and, while the counts are asked on the other connection, the
    // count is known: the cursor's owner takes them between events (CountSlice) from the open.
    bool Settled() const { return KeysetRuns::Settled() && (FCount >= 0 || !FCounter); }
    // As SqliteKeyset::CountSlice.
    bool CountSlice(int& Index);
    // A read of keys also reads the rows (the key's columns, then the select list) of the first
    // of them, as many as a screen and more, in the same round trip: Take gets them, and now the
    // rows the keyset read when it was made: the first Rows rows of the result hold them.
    void SetRowsTaken(std::function<void(const PqResult&, int Rows)> Take);

    // The key at Index, read when needed; nullptr when there is none.
    const QByteArray* Find(int Index);
    // The key at Index when it has been read; nullptr otherwise. Reads nothing.
    const QByteArray* Peek(int Index) const;
    void Set(int Index, const QByteArray& Key);
    // A row inserted into the table, that then stands at Position, after ReadBefore(Position).
    void Insert(int Position, const QByteArray& Key);
    void Erase(int Index);

private:
    struct Sought;
    // A condition of a read: the key (as many of its first columns as Key has parts) Op Key, or,
    // with FromSeek, the key Op the one the server finds for a seek (the statement's CTE "seek").
    // It holds its key, not a pointer to a run's: a run moves when FRuns grows.
    struct Bound {
        QByteArray Key;
        const char* Op;
        bool FromSeek = false;
    };
    // The key a seek reads from when the key is not one integer column, found by the server in
    // the seek's statement, once: the bound of the histogram of the key's first column between
    // the runs around (Gap, whose first columns Before and After are when set) nearest to
    // Fraction of the table, or, where there is none, the Rows-th key of Gap (its last one when
    // it has fewer).
    struct Sought {
        std::vector<Bound> Gap;
        QByteArray Before, After;
        bool HasBefore = false, HasAfter = false;
        double Fraction = 0;
        int Rows = 1;
    };
    // What a read met: the keys not placed elsewhere, the first and last key stepped (when
    // Any), and whether it read all there was.
    struct Page {
        std::vector<QByteArray> Ids;
        QByteArray First, Last;
        bool Any = false;
        bool All = true;
    };

    PqConnection& FDb;
    PqTable FTable;
    int FKeyColumns = 1;
    qint64 FMin = 0, FMax = -1;  // an integer key's smallest and largest
    // A run: every row of the table whose key lies between Low and High is in its Ids, unless
    // it stands elsewhere (FPlaced); Down and Up tell whether it meets the run before and after.
    QSet<QByteArray> FPlaced;
    int FNextSerial = 0;
    // The count's progress: FCounted rows of the table lie below FCountFrom (or FCountFrom too,
    // when not FCountPast) in key order; it heads for the run of serial FCountNext (0: the end).
    bool FCounting = false;
    bool FCountFromSet = false, FCountPast = false, FCountAtNext = false;
    QByteArray FCountFrom;
    int FCounted = 0;
    int FCountNext = 0;
    PqPrepared FPrepared;  // the statements it reads with
    std::function<void(const PqResult&, int)> FRowsTaken;
    PqResult FFirstRows;  // read when it was made, for FRowsTaken
    // The counts asked on a connection of their own: the table's rows, and the rows below the
    // lowest key of runs whose index is an estimate (by the run's serial, with that key).
    struct Placing {
        int Question;
        QByteArray Low;
    };
    std::unique_ptr<PqCount> FCounter;
    int FCountQuestion = 0;
    QHash<int, Placing> FPlacings;

    // A read of keys and, when the keyset reads rows, of rows: where their results stand.
    struct Reading {
        int Keys = -1;
        int Rows = -1;
        int Limit = 0;
        int Around = -1;  // a seek's: the rows of its first keys each way
    };

    PqResult Exec(const QString& Sql, const PqParams& Params);  // prepared once
    QString From() const;
    bool AtStart(const Run& R) const override { return &R == &FRuns.front() && R.Down; }
    bool AtEnd(const Run& R) const override { return &R == &FRuns.back() && R.Up; }
    bool Meets(const Run& A, const Run& B) const override { return A.Up || B.Down; }
    int RunWithSerial(int Serial) const;
    Run NewRun();
    // The condition of Bounds, its parameters added to Params.
    QString Where(const std::vector<Bound>& Bounds, PqParams& Params) const;
    QString Order(bool Up) const;
    // At most Limit keys within Bounds, from the lowest (Up) or the highest; with them, when
    // the keyset reads rows, the rows around the Focus-th of them.
    Page Read(const std::vector<Bound>& Bounds, bool Up, int Limit, int Focus);
    // Read in parts: the statements added to a batch, then what the round trip brought.
    Reading AddRead(PqBatch& Batch, const std::vector<Bound>& Bounds, bool Up, int Limit,
                    int Focus);
    Page TakeRead(std::vector<PqResult>& Results, const Reading& R);
    // A seek's reads up from and down below the key S finds, in one statement (Rows: the rows
    // of the first keys each way it reads), and what it brought: up, then down.
    Reading AddSeek(PqBatch& Batch, const Sought& S, int Limit);
    std::pair<Page, Page> TakeSeek(std::vector<PqResult>& Results, const Reading& R);
    // The first run, from the start of the table, of Page; false when the table is empty.
    bool StartWith(const Page& Page);
    // The rows within Bounds in key order, at most Limit: how many, and the last one's key.
    std::pair<int, QByteArray> Slice(const std::vector<Bound>& Bounds, int Limit);
    // Slice's statement, selecting What of its last row (n, and the key's columns c0, c1, ...).
    QString SliceSql(const std::vector<Bound>& Bounds, int Limit, const QString& What,
                     PqParams& Params) const;
    // A subquery of the key's columns: the key S finds, no row when it finds none.
    QString SoughtSql(const Sought& S, PqParams& Params) const;
    int CountWithin(const std::vector<Bound>& Bounds);
    bool ReadStart(int Rows) override;
    void ExtendUp(int R, int Rows) override;
    void ExtendDown(int R, int Rows) override;
    // The integer key to read up from when seeking Index, which lies before run R.
    QByteArray IntegerCandidate(int Index, int R) const;
    void Seek(int Index) override;
    // The keys between run R - 1 and run R (or the start, or the end, when there is none).
    std::vector<Bound> GapBefore(int R) const;
    // A seek's reads up from and down below a key for Index, in the gap before run R: for an
    // integer key the one at Index's fraction of the keys between (IntegerCandidate), for any
    // other the one the server finds (Sought). Up, then down.
    std::pair<Page, Page> ReadAroundInteger(int Index, int R, const std::vector<Bound>& Gap);
    std::pair<Page, Page> ReadAroundSought(int Index, int R, const std::vector<Bound>& Gap);
    // No row lies in the gap before run R: the runs around it meet, or the table is empty.
    void CloseGap(int R);
    // A new run of what a seek for Index read, up to the end of the table when ToEnd.
    void PlaceRead(int Index, const Page& Up, const Page& Down, bool ToEnd);
    void Trim(int Index) override;
    std::optional<QByteArray> HighAfterCut(const Run& R, size_t Rows) const override;
    std::optional<QByteArray> LowAfterCut(const Run& R, size_t From) const override;
    // What run R's exact index differs from the rows of the table below R.Low (see SqliteKeyset.h).
    int PlacedShift(int R);
    void StartCount();
    void Changed() { FCounting = false; }
    // Whether the counts can be asked on the other connection: it sees the same rows.
    bool CountElsewhere();
    // CountSlice's step with the other connection: what has come folded in, waiting a little.
    bool TakeCounts(int& Index);
};

}  // namespace detail
