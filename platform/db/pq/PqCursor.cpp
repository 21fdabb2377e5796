#include "PqCursor.h"

#include <algorithm>

#include "DB.h"
#include "LayerText.h"
#include "db/detail/Engine.h"
#include "db/detail/EngineFaults.h"
#include "db/detail/Waiting.h"

namespace detail {

namespace {

// Rows read at once by their keys, and how many a cursor keeps before it forgets them.
constexpr int RowPageRows = 64;
constexpr int RowCacheLimit = 512;

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

QString NoLongerThere() { return LAYER_TEXT("The record is no longer in the table."); }

}  // namespace

// ---- PqKeyedCursor ---------------------------------------------------------------------------

PqKeyedCursor::PqKeyedCursor(PqConnection& Db, QVector<ColumnInfo> Columns, PqTable Table,
                             std::unique_ptr<PqKeyset> Keys, bool Live)
    : KeysetOrder(std::move(Keys)), FDb(Db), FTable(std::move(Table)), FLive(Live), FPrepared(Db) {
    FColumns = std::move(Columns);
    FKeys->SetRowsTaken([this](const PqResult& Rows, int Count) { Keep(Rows, Count); });
}

PqKeyedCursor::~PqKeyedCursor() = default;

QString PqKeyedCursor::RowsSql() const {
    return QLatin1String("SELECT ") + FTable.Keys.join(QLatin1String(", ")) + QLatin1String(", ") +
           FTable.List + QLatin1String(" FROM ") + FTable.Ref + QLatin1String(" WHERE ") +
           KeyIn(FTable, FTable.Keys, 1);
}

void PqKeyedCursor::Keep(const PqResult& Rows, int Count) {
    if (Count < 0) Count = Rows.Rows();
    if (FCache.size() + Count > RowCacheLimit) FCache.clear();
    const int keyColumns = int(FTable.Keys.size());
    for (int r = 0; r < Count; ++r) {
        Row row(FColumns.size());
        for (int c = 0; c < row.size(); ++c) row[c] = Rows.Value(r, c + keyColumns);
        FCache.insert(KeyOf(Rows, r, 0, keyColumns), row);
    }
}

QString PqKeyedCursor::PostContext() const {
    return LAYER_TEXT("Cannot post the record to table %1.").arg(FTable.Name);
}

PqResult PqKeyedCursor::Post(const QString& Sql, const PqParams& Params, const Row& Values,
                             const QVector<bool>& Changed) {
    try {
        return FDb.ExecWrite(Sql, Params, PostContext());
    } catch (const EEngineFault& e) {
        if (e.Fault().Kind != FaultKind::ValueTooLong || e.Fault().Values.isEmpty()) throw;
        const qsizetype length = e.Fault().Values.first().toLongLong();
        for (int c = 0; c < FColumns.size(); ++c)
            if (Changed.value(c) && Values.value(c).toString().toUcs4().size() > length)
                e.RaiseWithName(FColumns[c].Name);
        throw;
    }
}

const Row& PqKeyedCursor::RowAt(int Index) {
    // Painting, or a look at a row while the connection waits for an answer, reads nothing:
    // a row not read yet is read right after, and shows then.
    const bool later = FDb.Waiting() || Painting();
    if (later && !FWantedError.isEmpty())
        throw EDatabaseError(std::exchange(FWantedError, QString()));
    const QByteArray* found = later ? FKeys->Peek(Index) : FKeys->Find(Index);
    auto it = found ? FCache.constFind(*found) : FCache.constEnd();
    if (it != FCache.constEnd()) return *it;
    if (later) Want(Index);
    if (!found || later) return FEmpty;
    const QByteArray key = *found;
    if (FCache.size() >= RowCacheLimit) FCache.clear();
    // A page of the rows not read yet: down from Index, and up from it while the page has room,
    // so that a screen read from its end up (after a jump to the end, or scrolling up) is read
    // at once.
    std::vector<QByteArray> keys{key};
    const int page = key == FAlone ? 1 : RowPageRows;
    FAlone.clear();
    for (int step : {1, -1})
        for (int i = Index + step; int(keys.size()) < page; i += step) {
            const QByteArray* k = FKeys->Peek(i);
            if (!k || FCache.contains(*k)) break;
            keys.push_back(*k);
        }
    const int keyColumns = int(FTable.Keys.size());
    PqParams params;
    AddKeyArrays(params, keys, keyColumns);
    PqResult rows;
    try {
        PqBatch batch;
        const int read = FPrepared.Add(batch, RowsSql(), params);
        rows = FDb.Check(std::move(FPrepared.RoundTrip(batch, ReadContext())[size_t(read)]),
                         ReadContext());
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
    Keep(rows);
    FWantFailed = false;
    auto read = FCache.constFind(key);
    return read != FCache.constEnd() ? *read : FEmpty;
}

void PqKeyedCursor::ReadAhead(int First, int Count) {
    // Reading ahead waits for the server: not inside a wait, nor while a window paints.
    if (FArriving || FDb.Waiting() || Painting()) return;
    const int end = FKeys->CountUpTo(First + Count);
    auto missing = [this](int Index) {
        const QByteArray* key = FKeys->Peek(Index);
        return !key || !FCache.contains(*key);
    };
    int i = qMax(0, First);
    while (i < end && !missing(i)) ++i;
    if (i == end) return;
    // Room for the rows and a page more first, so that reading some forgets none of the others.
    if (FCache.size() + Count + RowPageRows > RowCacheLimit) {
        FCache.clear();
        i = qMax(0, First);
    }
    for (; i < end; ++i)
        if (missing(i)) RowAt(i);
}

void PqKeyedCursor::Want(int Index) {
    if (FWantFailed || std::find(FWanted.begin(), FWanted.end(), Index) != FWanted.end()) return;
    FWanted.push_back(Index);
    if (FWanted.size() > 1) return;
    // After the painting and after any wait for the server.
    Later(&FWantedContext, [this] { ReadWanted(); });
}

void PqKeyedCursor::ReadWanted() {
    const std::vector<int> wanted = std::exchange(FWanted, {});
    try {
        for (const int index : wanted)
            if (index < FKeys->CountUpTo(index + 1)) RowAt(index);
    } catch (const EDatabaseError& e) {
        // Said at the next painting; until a read succeeds, the rows not read stay empty rather
        // than being asked for again and again.
        FWantedError = e.Message();
        FWantFailed = true;
    }
    // The readers look again (and read nothing more: what could be read has been).
    FArriving = true;
    try {
        if (FRowsArrived) FRowsArrived();
    } catch (...) {
        FArriving = false;
        throw;
    }
    FArriving = false;
}

// An edit reads its record again: that row alone, the rows around it stand as they were read.
void PqKeyedCursor::RefreshRow(int Index) {
    if (const QByteArray* key = FKeys->Find(Index)) {
        FCache.remove(*key);
        FAlone = *key;
    }
}

void PqKeyedCursor::Update(int Index, const Row& Values, const QVector<bool>& Changed) {
    if (!FLive) Cursor::Update(Index, Values, Changed);
    QStringList sets;
    PqParams params;
    for (int c = 0; c < FColumns.size(); ++c) {
        if (!Changed.value(c)) continue;
        params.push_back(PqParam::Of(Values.value(c)));
        sets << FDb.QuoteIdent(FColumns[c].Origin) + QLatin1String(" = $") +
                    QString::number(params.size());
    }
    if (sets.isEmpty()) return;
    const QByteArray* found = FKeys->Find(Index);
    if (!found) throw EDatabaseError(PostContext() + QLatin1Char('\n') + NoLongerThere());
    const QByteArray key = *found;
    const int first = int(params.size()) + 1;
    AddKey(params, key);
    const PqResult r =
        Post(QLatin1String("UPDATE ") + FTable.Write + QLatin1String(" SET ") +
                 sets.join(QLatin1String(", ")) + QLatin1String(" WHERE ") +
                 KeyCompare(FTable.KeyNames, int(FTable.KeyNames.size()), "=", first) +
                 QLatin1String(" RETURNING ") + KeyColumns() + RowColumns(),
             params, Values, Changed);
    if (r.Rows() == 0) throw EDatabaseError(PostContext() + QLatin1Char('\n') + NoLongerThere());
    const QByteArray newKey = KeyOf(r, 0, 0, int(FTable.KeyNames.size()));
    FCache.remove(key);
    if (newKey != key) FKeys->Set(Index, newKey);
    FCache.remove(newKey);
    // The row as the table holds it now came back with the post: shown without reading it.
    if (r.Columns() > int(FTable.KeyNames.size())) Keep(r);
}

QString PqKeyedCursor::RowColumns() const {
    QString list;
    for (const ColumnInfo& c : FColumns) {
        if (c.Origin.isEmpty()) return QString();
        list += QLatin1String(", ") + FDb.QuoteIdent(c.Origin);
    }
    return list;
}

void PqKeyedCursor::Insert(int Position, const Row& Values, const QVector<bool>& Changed) {
    if (!FLive) Cursor::Insert(Position, Values, Changed);
    QStringList cols, marks;
    PqParams params;
    for (int c = 0; c < FColumns.size(); ++c) {
        if (!Changed.value(c)) continue;
        params.push_back(PqParam::Of(Values.value(c)));
        cols << FDb.QuoteIdent(FColumns[c].Origin);
        marks << QLatin1Char('$') + QString::number(params.size());
    }
    QString sql = QLatin1String("INSERT INTO ") + FTable.Write;
    sql += cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                          : QLatin1String(" (") + cols.join(QLatin1String(", ")) +
                                QLatin1String(") VALUES (") + marks.join(QLatin1String(", ")) +
                                QLatin1Char(')');
    sql += QLatin1String(" RETURNING ") + KeyColumns();
    FKeys->ReadBefore(Position);
    const PqResult r = Post(sql, params, Values, Changed);
    if (r.Rows() == 0) return;  // nothing was inserted (a rule or trigger may have said so)
    FDb.SetRowsChanged(true);
    const QByteArray key = KeyOf(r, 0, 0, int(FTable.KeyNames.size()));
    FKeys->Insert(Position, key);
    FCache.remove(key);
}

void PqKeyedCursor::Delete(int Index) {
    if (!FLive) Cursor::Delete(Index);
    const QByteArray* found = FKeys->Find(Index);
    if (!found) return;
    const QByteArray key = *found;
    PqParams params;
    AddKey(params, key);
    FDb.ExecWrite(QLatin1String("DELETE FROM ") + FTable.Write + QLatin1String(" WHERE ") +
                      KeyCompare(FTable.KeyNames, int(FTable.KeyNames.size()), "=", 1),
                  params, LAYER_TEXT("Cannot delete the record from table %1.").arg(FTable.Name));
    FDb.SetRowsChanged(true);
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
    if (Index != FRowIndex) {
        FRow = Row(FColumns.size());
        for (int c = 0; c < FRow.size(); ++c) FRow[c] = FResult.Value(Index, c);
        FRowIndex = Index;
    }
    return FRow;
}

}  // namespace detail
