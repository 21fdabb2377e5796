/*
 * Serves the rows of a query by index and posts changes to them. PqKeyset holds the keys in row
 * order, read in pages from both ends toward a gap in the middle; PqKeyedCursor turns an index
 * into a key there, then reads whole rows by key into a cache. Writes go to the server first, and
 * keys and cache follow only once it has accepted them. PqResultCursor needs none of this, as it
 * reads from a result already held in memory.
 */
#include "PqCursor.h"

#include "DB.h"
#include "LayerText.h"
#include "Sqlite.h"

namespace detail {

namespace {

// Keys read at once, at least.
constexpr int KeyPageRows = 256;
// Rows read at once by their keys, and how many a cursor keeps before it forgets them.
constexpr int RowPageRows = 64;
// Checked before a page is added, so the cache can reach 511 + 64 = 575 rows before it is emptied
// as a whole.
constexpr int RowCacheLimit = 512;

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

QString NoLongerThere() { return LAYER_TEXT("The record is no longer in the table."); }

// Keys as an array literal, the one parameter of "key = ANY($1)".
QByteArray ArrayLiteral(const std::vector<QByteArray>& Keys) {
    // The keys 7 and a"b give {"7","a\"b"}. Quoting each key makes commas, braces and the word
    // NULL plain data. Going byte by byte is fine in UTF-8, where no part of a longer character
    // equals a quote or backslash. No keys give {}.
    QByteArray text = "{";
    for (const QByteArray& key : Keys) {
        if (text.size() > 1) text += ',';
        text += '"';
        for (char c : key) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + '}';
}

}  // namespace

// ---- PqKeyset --------------------------------------------------------------------------------

PqKeyset::PqKeyset(PqConnection& Db, const QString& Sql, int Column) : FDb(Db) {
    // Reads the keys of the whole query at once, so the count is exact from the start.
    const PqResult keys = FDb.Exec(Sql, {}, ReadContext());
    FHead.reserve(size_t(keys.Rows()));
    for (int r = 0; r < keys.Rows(); ++r) FHead.push_back(keys.Text(r, Column));
    FCount = int(FHead.size());
}

PqKeyset::PqKeyset(PqConnection& Db, const PqTable& Table)
    : FDb(Db), FTable(Table), FComplete(false) {
    // A table with fewer rows than the page is complete after this one read.
    Read(true, KeyPageRows);
    // A table the server has never looked over has no estimate of its size: count it now.
    if (!FComplete && FTable.Estimate < 0) Count();
}

int PqKeyset::EstimatedCount() const {
    if (FCount >= 0) return FCount;
    // At least one more than is read, so that a move can always go one row further: the row at
    // the estimated end is only reached by counting (see Locate).
    return qMax(int(FHead.size()) + 1, int(qMin(FTable.Estimate, 2.0e9)));
}

// Turns a wanted index into one that exists, or -1 when there are no rows. With an estimate of
// 1000, index 500 only reads keys that far, while 999 forces the count; if that finds 640 rows the
// answer is 639.
int PqKeyset::Locate(int Index) {
    if (FCount < 0 && Index >= EstimatedCount() - 1) Count();
    const int count = CountUpTo(Index + 1);
    return count == 0 ? -1 : qMin(Index, count - 1);
}

int PqKeyset::Count() {
    if (FCount < 0) {
        const PqResult n = FDb.Exec(QLatin1String("SELECT count(*) FROM ") + FTable.Ref, {},
                                    ReadContext());
        // Rows may have been deleted elsewhere since their keys were read, so the count is not let
        // below the keys held.
        FCount = qMax(int(n.Text(0, 0).toLongLong()), int(FHead.size()));
        if (int(FHead.size()) >= FCount) CloseGap();
    }
    return FCount;
}

// Answers whether Limit rows exist without a count(*): it reads just far enough, and if the keys
// run out first the head holds them all.
int PqKeyset::CountUpTo(int Limit) {
    if (Limit <= 0) return 0;
    if (FCount >= 0) return qMin(FCount, Limit);
    return Reach(Limit - 1) ? Limit : int(FHead.size());
}

void PqKeyset::Read(bool Forward, int Rows) {
    if (FComplete) return;
    // The gap lies after the head's last key and before the tail's last key.
    QStringList where;
    // A placeholder's number is the size of params just after its value is added, so the numbers
    // fit whichever bounds are present. With both, the statement has key > $1, key < $2 and LIMIT
    // $3.
    PqParams params;
    if (FHasAfter) {
        params.push_back(PqParam::Text(FAfter));
        where << FTable.Key + QLatin1String(" > $") + QString::number(params.size());
    }
    if (FHasBefore) {
        params.push_back(PqParam::Text(FBefore));
        where << FTable.Key + QLatin1String(" < $") + QString::number(params.size());
    }
    params.push_back(PqParam::Text(QByteArray::number(Rows)));
    QString sql = QLatin1String("SELECT ") + FTable.Key + QLatin1String(" FROM ") + FTable.Ref;
    if (!where.isEmpty()) sql += QLatin1String(" WHERE ") + where.join(QLatin1String(" AND "));
    sql += QLatin1String(" ORDER BY ") + FTable.Key + QLatin1String(Forward ? "" : " DESC") +
           QLatin1String(" LIMIT $") + QString::number(params.size());
    const PqResult keys = FDb.Exec(sql, params, ReadContext());
    // The tail is kept in the order it is read, from the last row upward, so its first entry is
    // the last row.
    std::vector<QByteArray>& to = Forward ? FHead : FTail;
    for (int r = 0; r < keys.Rows(); ++r) {
        QByteArray key = keys.Text(r, 0);
        // A key placed here already stands at its position: no row twice.
        if (!FPlaced.contains(key)) to.push_back(std::move(key));
    }
    // The bound moves to the last key the server gave, even if that key was skipped as already
    // placed; otherwise the next read would fetch the same page again.
    if (keys.Rows() > 0) {
        (Forward ? FAfter : FBefore) = keys.Text(keys.Rows() - 1, 0);
        (Forward ? FHasAfter : FHasBefore) = true;
    }
    // Fewer keys than asked for means the gap is used up, and so does holding as many keys as were
    // counted.
    if (keys.Rows() < Rows || (FCount >= 0 && int(FHead.size() + FTail.size()) >= FCount))
        CloseGap();
}

void PqKeyset::CloseGap() {
    // The tail runs backward, so it is appended in reverse. The count becomes the number of keys
    // really held, which may differ from count(*) if the table changed in between.
    FHead.insert(FHead.end(), FTail.rbegin(), FTail.rend());
    FTail.clear();
    FComplete = true;
    FCount = int(FHead.size());
    FPlaced.clear();
}

// Makes the key at Index available, reading as needed, and says whether it exists. Each turn moves
// a bound or closes the gap, so the loop ends.
bool PqKeyset::Reach(int Index) {
    if (Index < 0) return false;
    for (;;) {
        if (Index < int(FHead.size())) return true;
        if (FComplete) return false;
        if (FCount < 0) {
            Read(true, qMax(KeyPageRows, Index + 1 - int(FHead.size())));
            continue;
        }
        if (Index >= FCount) return false;
        if (Index >= TailStart()) return true;
        // Reads from the nearer side. With 256 keys in the head and TailStart at 10000, index 9990
        // is 9734 keys from the head but 9 from the tail, so one page of 256 from the end is
        // enough.
        const int fromHead = Index - int(FHead.size());
        const int fromTail = TailStart() - 1 - Index;
        if (fromHead <= fromTail)
            Read(true, qMax(KeyPageRows, fromHead + 1));
        else
            Read(false, qMax(KeyPageRows, fromTail + 1));
    }
}

// May query the server. The pointer leads into the key vectors and goes stale when they next
// change, which is why callers copy the key before going on.
const QByteArray* PqKeyset::Find(int Index) {
    if (!Reach(Index)) return nullptr;
    return Peek(Index);
}

const QByteArray* PqKeyset::Peek(int Index) const {
    if (Index < 0) return nullptr;
    if (Index < int(FHead.size())) return &FHead[size_t(Index)];
    // With 1000 rows, index 999 is entry 0 of the tail and 998 is entry 1.
    if (FCount >= 0 && Index >= TailStart() && Index < FCount)
        return &FTail[size_t(FCount - 1 - Index)];
    return nullptr;
}

void PqKeyset::Set(int Index, const QByteArray& Key) {
    // The row keeps its position even if the new key would sort elsewhere. An index whose key is
    // not held is ignored.
    if (Peek(Index)) *const_cast<QByteArray*>(Peek(Index)) = Key;
}

void PqKeyset::ReadBefore(int Position) {
    // Insert needs a position that touches the head or the tail. A tail position is worked out
    // from the count, so the count must be known before going past the head.
    if (FCount < 0 && !FComplete && Position > int(FHead.size())) Count();
    if (Position > int(FHead.size()) && !(FCount >= 0 && Position >= TailStart()))
        Reach(Position - 1);
}

void PqKeyset::Insert(int Position, const QByteArray& Key) {
    if (Position <= int(FHead.size()))
        FHead.insert(FHead.begin() + Position, Key);
    else
        FTail.insert(FTail.begin() + (FCount - Position), Key);
    if (FCount >= 0) ++FCount;
    // While the gap is open a later Read may meet this key in its sorted place; FPlaced makes it
    // skip the key there.
    if (!FComplete) FPlaced.insert(Key);
}

void PqKeyset::Erase(int Index) {
    // FAfter and FBefore are left as they are, so reading goes on from the same place even if the
    // last key read is erased.
    if (!Reach(Index)) return;
    if (Index < int(FHead.size()))
        FHead.erase(FHead.begin() + Index);
    else
        FTail.erase(FTail.begin() + (FCount - 1 - Index));
    if (FCount >= 0) --FCount;
}

// ---- PqKeyedCursor ---------------------------------------------------------------------------

PqKeyedCursor::PqKeyedCursor(PqConnection& Db, QVector<ColumnInfo> Columns, PqTable Table,
                             std::unique_ptr<PqKeyset> Keys, bool Live)
    : FDb(Db), FTable(std::move(Table)), FKeys(std::move(Keys)), FLive(Live) {
    FColumns = std::move(Columns);
    // The key comes first, ahead of the listed columns, which is why RowAt reads column c from c +
    // 1. FTable is used here because Table has been moved from.
    FRowsStmt = FDb.Prepare(QLatin1String("SELECT ") + FTable.Key + QLatin1String(", ") +
                                FTable.List + QLatin1String(" FROM ") + FTable.Ref +
                                QLatin1String(" WHERE ") + FTable.Key +
                                QLatin1String(" = ANY($1)"),
                            1, ReadContext());
}

PqKeyedCursor::~PqKeyedCursor() {
    // The server keeps a prepared statement for as long as the connection: a cursor read again
    // after every rollback would leave one each time.
    if (FDb.Lost()) return;
    // An exception leaving a destructor would end the program.
    try {
        FDb.Exec(QLatin1String("DEALLOCATE ") + QString::fromLatin1(FRowsStmt), {}, QString());
    } catch (const EDatabaseError&) {
    }
}

QString PqKeyedCursor::PostContext() const {
    return LAYER_TEXT("Cannot post the record to table %1.").arg(FTable.Name);
}

const Row& PqKeyedCursor::RowAt(int Index) {
    const QByteArray* found = FKeys->Find(Index);
    if (!found) return FEmpty;
    // Copied because the pointer is good only while the key vectors stay unchanged.
    const QByteArray key = *found;
    auto it = FCache.constFind(key);
    // The reference points into the cache and lasts only until the cache changes.
    if (it != FCache.constEnd()) return *it;
    if (FCache.size() >= RowCacheLimit) FCache.clear();
    // A page of rows in the direction the keys were read: down from a key of the head, up from
    // one of the tail.
    const int step = FKeys->InHead(Index) ? 1 : -1;
    std::vector<QByteArray> keys;
    for (int i = Index; int(keys.size()) < RowPageRows; i += step) {
        const QByteArray* k = FKeys->Peek(i);
        if (!k || (i != Index && FCache.contains(*k))) break;  // up to the rows read
        keys.push_back(*k);
    }
    PqResult rows;
    try {
        rows = FDb.ExecPrepared(FRowsStmt, {PqParam::Text(ArrayLiteral(keys))}, ReadContext());
    } catch (const EDatabaseError&) {
        // A lost connection is said once; the rows that cannot be read then show empty, so
        // that painting the grid does not raise it again and again.
        if (!FDb.Lost() || !FLostSaid) {
            FLostSaid = FDb.Lost();
            throw;
        }
        return FEmpty;
    }
    for (const QByteArray& k : keys) FCache.insert(k, FEmpty);  // gone unless read below
    for (int r = 0; r < rows.Rows(); ++r) {
        Row row(FColumns.size());
        for (int c = 0; c < row.size(); ++c) row[c] = rows.Value(r, c + 1);
        // The server may return the rows in another order than the keys, so each is stored under
        // the key it carries.
        FCache.insert(rows.Text(r, 0), row);
    }
    return *FCache.constFind(key);
}

// Only forgets the row; the next RowAt reads it again.
void PqKeyedCursor::RefreshRow(int Index) {
    if (const QByteArray* key = FKeys->Find(Index)) FCache.remove(*key);
}

void PqKeyedCursor::Update(int Index, const Row& Values, const QVector<bool>& Changed) {
    if (!FLive) Cursor::Update(Index, Values, Changed);
    QStringList sets;
    PqParams params;
    for (int c = 0; c < FColumns.size(); ++c) {
        if (!Changed.value(c)) continue;
        params.push_back(PqParam::Of(Values.value(c)));
        sets << QuoteIdent(FColumns[c].Origin) + QLatin1String(" = $") +
                    QString::number(params.size());
    }
    if (sets.isEmpty()) return;
    const QByteArray* found = FKeys->Find(Index);
    if (!found) throw EDatabaseError(PostContext() + QLatin1Char('\n') + NoLongerThere());
    const QByteArray key = *found;
    // The key takes the last number: with two changed columns they are $1 and $2 and the key is
    // $3.
    params.push_back(PqParam::Text(key));
    // RETURNING tells two things: no row means the record has gone, and the key it gives may
    // differ from the old one if the update changed it.
    const PqResult r = FDb.ExecWrite(
        QLatin1String("UPDATE ") + FTable.Write + QLatin1String(" SET ") +
            sets.join(QLatin1String(", ")) + QLatin1String(" WHERE ") + FTable.KeyName +
            QLatin1String(" = $") + QString::number(params.size()) +
            QLatin1String(" RETURNING ") + FTable.KeyName,
        params, PostContext());
    if (r.Rows() == 0) throw EDatabaseError(PostContext() + QLatin1Char('\n') + NoLongerThere());
    const QByteArray newKey = r.Text(0, 0);
    FCache.remove(key);
    if (newKey != key) FKeys->Set(Index, newKey);
    // The new key may be cached as a row that was not there, so it is dropped too.
    FCache.remove(newKey);
}

void PqKeyedCursor::Insert(int Position, const Row& Values, const QVector<bool>& Changed) {
    if (!FLive) Cursor::Insert(Position, Values, Changed);
    QStringList cols, marks;
    PqParams params;
    for (int c = 0; c < FColumns.size(); ++c) {
        if (!Changed.value(c)) continue;
        params.push_back(PqParam::Of(Values.value(c)));
        cols << QuoteIdent(FColumns[c].Origin);
        marks << QLatin1Char('$') + QString::number(params.size());
    }
    QString sql = QLatin1String("INSERT INTO ") + FTable.Write;
    // SQL has no empty column list, so a record with nothing filled in needs this form.
    sql += cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                          : QLatin1String(" (") + cols.join(QLatin1String(", ")) +
                                QLatin1String(") VALUES (") + marks.join(QLatin1String(", ")) +
                                QLatin1Char(')');
    sql += QLatin1String(" RETURNING ") + FTable.KeyName;
    // Has to run before the INSERT: a count taken afterwards would include the new row, and
    // FKeys->Insert would then count it a second time.
    FKeys->ReadBefore(Position);
    const PqResult r = FDb.ExecWrite(sql, params, PostContext());
    if (r.Rows() == 0) return;  // nothing was inserted (a rule or trigger may have said so)
    const QByteArray key = r.Text(0, 0);
    // The row stands where the user inserted it, whatever its key; the key is the one the server
    // stored, which a default may have filled in.
    FKeys->Insert(Position, key);
    FCache.remove(key);
}

void PqKeyedCursor::Delete(int Index) {
    if (!FLive) Cursor::Delete(Index);
    const QByteArray* found = FKeys->Find(Index);
    if (!found) return;
    const QByteArray key = *found;
    // A refused delete throws here, leaving key and cache as they were. A row that had already
    // gone is no error, and its key is removed all the same.
    FDb.ExecWrite(QLatin1String("DELETE FROM ") + FTable.Write + QLatin1String(" WHERE ") +
                      FTable.KeyName + QLatin1String(" = $1"),
                  {PqParam::Text(key)},
                  LAYER_TEXT("Cannot delete the record from table %1.").arg(FTable.Name));
    FKeys->Erase(Index);
    FCache.remove(key);
}

// ---- PqResultCursor --------------------------------------------------------------------------

PqResultCursor::PqResultCursor(QVector<ColumnInfo> Columns, PqResult Result)
    : FResult(std::move(Result)) {
    FColumns = std::move(Columns);
}

const Row& PqResultCursor::RowAt(int Index) {
    if (Index < 0 || Index >= FResult.Rows()) return FEmpty;
    // Keeps one converted row, so reading several fields of the same record converts it once. The
    // reference returned shows other values after a call for another index.
    if (Index != FRowIndex) {
        FRow = Row(FColumns.size());
        for (int c = 0; c < FRow.size(); ++c) FRow[c] = FResult.Value(Index, c);
        FRowIndex = Index;
    }
    return FRow;
}

}  // namespace detail
