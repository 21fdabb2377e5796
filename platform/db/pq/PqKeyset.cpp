#include "PqKeyset.h"

#include <algorithm>
#include <limits>

#include "DB.h"
#include "LayerText.h"

namespace detail {

namespace {

// Rows the count passes over in one slice: about two milliseconds of the server's index.
constexpr int SliceRows = 2048;
// Keys kept at most, apart from rows placed out of key order.
constexpr size_t KeptKeys = 16384;

QString ReadContext() { return LAYER_TEXT("Cannot read a record of the query."); }

int ToInt(double Value) {
    return int(qBound<double>(0, Value, double(std::numeric_limits<int>::max())));
}

QString Mark(int Param) { return QLatin1Char('$') + QString::number(Param); }

// Values as an array literal, one parameter of "key = ANY($1)" or of unnest.
QByteArray ArrayLiteral(const std::vector<QByteArray>& Values) {
    QByteArray text = "{";
    for (const QByteArray& value : Values) {
        if (text.size() > 1) text += ',';
        text += '"';
        for (char c : value) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + '}';
}

// A key value that a seek reads from: an integer between Low and High, as the server reads it.
QByteArray IntegerText(double Value, double Low, double High) {
    Value = qBound(Low, Value, qMax(Low, High));
    if (Value >= double(std::numeric_limits<qint64>::max()))
        return QByteArray::number(std::numeric_limits<qint64>::max());
    if (Value <= double(std::numeric_limits<qint64>::min()))
        return QByteArray::number(std::numeric_limits<qint64>::min());
    return QByteArray::number(qint64(Value));
}

}  // namespace

// ---- keys ------------------------------------------------------------------------------------

QList<QByteArray> KeyParts(const QByteArray& Key) { return Key.split('\0'); }

QByteArray KeyOf(const PqResult& R, int Row, int From, int Columns) {
    QByteArray key = R.Text(Row, From);
    for (int c = 1; c < Columns; ++c) key += '\0' + R.Text(Row, From + c);
    return key;
}

QString KeyIn(const PqTable& Table, const QStringList& Columns, int First) {
    if (Columns.size() == 1) return Columns[0] + QLatin1String(" = ANY(") + Mark(First) + ')';
    QStringList arrays;
    for (int c = 0; c < Columns.size(); ++c)
        arrays << Mark(First + c) + QLatin1String("::") + Table.KeyTypes.value(c) +
                      QLatin1String("[]");
    return QLatin1Char('(') + Columns.join(QLatin1String(", ")) +
           QLatin1String(") IN (SELECT * FROM unnest(") + arrays.join(QLatin1String(", ")) +
           QLatin1String("))");
}

void AddKeyArrays(PqParams& Params, const std::vector<QByteArray>& Keys, int Columns) {
    std::vector<std::vector<QByteArray>> parts(static_cast<size_t>(Columns));
    for (const QByteArray& key : Keys) {
        const QList<QByteArray> p = KeyParts(key);
        for (int c = 0; c < Columns; ++c) parts[size_t(c)].push_back(p.value(c));
    }
    for (const auto& values : parts) Params.push_back(PqParam::Text(ArrayLiteral(values)));
}

QString KeyCompare(const QStringList& Columns, int Count, const char* Op, int First) {
    QStringList cols, marks;
    for (int c = 0; c < Count; ++c) {
        cols << Columns.value(c);
        marks << Mark(First + c);
    }
    const QString op = QLatin1Char(' ') + QLatin1String(Op) + QLatin1Char(' ');
    if (Count == 1) return cols[0] + op + marks[0];
    return QLatin1Char('(') + cols.join(QLatin1String(", ")) + QLatin1Char(')') + op +
           QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
}

void AddKey(PqParams& Params, const QByteArray& Key) {
    for (const QByteArray& part : KeyParts(Key)) Params.push_back(PqParam::Text(part));
}

// ---- making ----------------------------------------------------------------------------------

PqKeyset::PqKeyset(PqConnection& Db, const QString& Sql, int Column, int Columns)
    : FDb(Db), FKeyColumns(Columns), FPrepared(Db) {
    const PqResult keys = FDb.Exec(Sql, {}, ReadContext());
    Run all = NewRun();
    all.Exact = all.Down = all.Up = true;
    all.Ids.reserve(size_t(keys.Rows()));
    for (int r = 0; r < keys.Rows(); ++r) all.Ids.push_back(KeyOf(keys, r, Column, Columns));
    FCount = int(all.Ids.size());
    FEstimate = FCount;
    if (FCount > 0) FRuns.push_back(std::move(all));
}

PqKeyset::PqKeyset(PqConnection& Db, const PqTable& Table)
    : FDb(Db), FTable(Table), FKeyColumns(int(Table.Keys.size())), FPrepared(Db) {
    FComplete = false;
    double estimate = FTable.Estimate;
    // The span of an integer key and the first page of keys and rows, in one round trip.
    PqBatch batch;
    int span = -1;
    if (FTable.IntegerKey) {
        const QString key = FTable.Keys[0];
        span = FPrepared.Add(batch,
                             QLatin1String("SELECT min(") + key + QLatin1String("), max(") + key +
                                 QLatin1Char(')') + From(),
                             {});
    }
    const Reading first = AddRead(batch, {}, true, PageRows, 0);
    std::vector<PqResult> results = FPrepared.RoundTrip(batch, ReadContext());
    if (span >= 0) {
        const PqResult r = FDb.Check(std::move(results[size_t(span)]), ReadContext());
        if (!r.IsNull(0, 0)) {
            FMin = r.Text(0, 0).toLongLong();
            FMax = r.Text(0, 1).toLongLong();
            if (estimate < 0) estimate = double(FMax) - double(FMin) + 1;
        }
    }
    FEstimate = ToInt(qMax(estimate, 0.0));
    if (!StartWith(TakeRead(results, first))) return;  // an empty table: nothing to read later
    // A table the server has never looked over, and no other measure of its size: counted now.
    if (estimate < 0) {
        FEstimate = 0;
        Count();
    }
    if (!FDb.RowsChanged()) {
        FCounter = std::make_unique<PqCount>(FDb.SecondKeywords("custlist count"));
        FCountQuestion = FCounter->Ask(QLatin1String("SELECT count(*)") + From(), {});
    }
}

PqKeyset::~PqKeyset() = default;

void PqKeyset::SetRowsTaken(std::function<void(const PqResult&, int)> Take) {
    FRowsTaken = std::move(Take);
    if (!FRowsTaken || !FFirstRows.Handle()) return;
    const PqResult first = std::exchange(FFirstRows, PqResult());
    FRowsTaken(first, first.Rows());
}

PqResult PqKeyset::Exec(const QString& Sql, const PqParams& Params) {
    PqBatch batch;
    const int i = FPrepared.Add(batch, Sql, Params);
    return FDb.Check(std::move(FPrepared.RoundTrip(batch, ReadContext())[size_t(i)]),
                     ReadContext());
}

QString PqKeyset::From() const { return QLatin1String(" FROM ") + FTable.Ref; }

QString PqKeyset::Where(const std::vector<Bound>& Bounds, PqParams& Params) const {
    QStringList conditions;
    for (const Bound& b : Bounds) {
        if (b.FromSeek) {
            // The key the statement's seek found (SeekSql): its columns, a row of them.
            const QString sought = QStringLiteral("(SELECT * FROM seek)");
            const QString op = QLatin1Char(' ') + QLatin1String(b.Op) + QLatin1Char(' ');
            conditions << (FKeyColumns == 1
                               ? FTable.Keys[0] + op + sought
                               : QLatin1Char('(') + FTable.Keys.join(QLatin1String(", ")) +
                                     QLatin1Char(')') + op + sought);
            continue;
        }
        const int first = int(Params.size()) + 1;
        AddKey(Params, b.Key);
        conditions << KeyCompare(FTable.Keys, int(Params.size()) + 1 - first, b.Op, first);
    }
    return conditions.isEmpty()
               ? QString()
               : QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
}

QString PqKeyset::Order(bool Up) const {
    QStringList order;
    for (const QString& key : FTable.Keys) order << (Up ? key : key + QLatin1String(" DESC"));
    return QLatin1String(" ORDER BY ") + order.join(QLatin1String(", "));
}

PqKeyset::Reading PqKeyset::AddRead(PqBatch& Batch, const std::vector<Bound>& Bounds, bool Up,
                                    int Limit, int Focus) {
    PqParams params;
    const QString where = Where(Bounds, params);
    params.push_back(PqParam::Text(QByteArray::number(Limit)));
    const QString order = Order(Up);
    const QString limit = QLatin1String(" LIMIT ") + Mark(int(params.size()));
    const QString keys = FTable.Keys.join(QLatin1String(", "));
    Reading r;
    r.Limit = Limit;
    r.Keys = FPrepared.Add(Batch, QLatin1String("SELECT ") + keys + From() + where + order + limit,
                           params);
    if (FTable.List.isEmpty()) return r;
    // The rows around the Focus-th key of the read: more than a screen on either side.
    const int from = qMax(0, Focus - AroundRows);
    params.back() = PqParam::Text(QByteArray::number(qMin(Limit, Focus + AroundRows + 1)));
    const QString rows = QLatin1String("SELECT ") + keys + QLatin1String(", ") + FTable.List;
    if (from == 0) {
        r.Rows = FPrepared.Add(Batch, rows + From() + where + order + limit, params);
        return r;
    }
    // Further on, the keys numbered in the read's order (by the index, not by OFFSET).
    QStringList named, plain;
    for (int c = 0; c < FKeyColumns; ++c) {
        named << FTable.Keys[c] + QLatin1String(" AS c") + QString::number(c);
        plain << QLatin1Char('c') + QString::number(c);
    }
    params.push_back(PqParam::Text(QByteArray::number(from)));
    const QString columns = QLatin1Char('(') + keys + QLatin1Char(')');
    r.Rows = FPrepared.Add(
        Batch,
        rows + From() + QLatin1String(" WHERE ") + columns + QLatin1String(" IN (SELECT ") +
            plain.join(QLatin1String(", ")) + QLatin1String(" FROM (SELECT ") +
            named.join(QLatin1String(", ")) + QLatin1String(", row_number() OVER (") +
            order.mid(1) + QLatin1String(") AS n") + From() + where + order + limit +
            QLatin1String(") s WHERE n > ") + Mark(int(params.size())) + QLatin1Char(')'),
        params);
    return r;
}

PqKeyset::Page PqKeyset::TakeRead(std::vector<PqResult>& Results, const Reading& R) {
    const PqResult rows = FDb.Check(std::move(Results[size_t(R.Keys)]), ReadContext());
    if (R.Rows >= 0) {
        PqResult taken = FDb.Check(std::move(Results[size_t(R.Rows)]), ReadContext());
        if (FRowsTaken)
            FRowsTaken(taken, taken.Rows());
        else
            FFirstRows = std::move(taken);
    }
    Page page;
    page.Ids.reserve(size_t(rows.Rows()));
    for (int r = 0; r < rows.Rows(); ++r) {
        QByteArray key = KeyOf(rows, r, 0, FKeyColumns);
        if (r == 0) page.First = key;
        if (r == rows.Rows() - 1) page.Last = key;
        // A row placed here already stands at its position: no row twice.
        if (!FPlaced.contains(key)) page.Ids.push_back(std::move(key));
    }
    page.Any = rows.Rows() > 0;
    page.All = rows.Rows() < R.Limit;
    return page;
}

PqKeyset::Reading PqKeyset::AddSeek(PqBatch& Batch, const Sought& S, int Limit) {
    // One statement: the key found once (a materialized CTE) and the keys up from it and down
    // below it, in one snapshot, so that up and down meet at the same key. With the keyset
    // reading rows, the rows of the first keys each way come in the same statement: another
    // would find its key again, in a snapshot of its own, the slice scanned again.
    PqParams params;
    QStringList named, plain, outer;
    for (int c = 0; c < FKeyColumns; ++c) {
        const QString name = QLatin1Char('c') + QString::number(c);
        named << FTable.Keys[c] + QLatin1String(" AS ") + name;
        plain << name;
        outer << QLatin1String("s.") + name;
    }
    QString sql =
        QLatin1String("WITH seek AS MATERIALIZED (") + SoughtSql(S, params) + QLatin1Char(')');
    const Bound from[] = {{QByteArray(), ">=", true}, {QByteArray(), "<", true}};
    for (const bool up : {true, false}) {
        std::vector<Bound> bounds = S.Gap;
        bounds.push_back(from[up ? 0 : 1]);
        const QString where = Where(bounds, params);
        params.push_back(PqParam::Text(QByteArray::number(Limit)));
        const QString order = Order(up);
        sql += QLatin1String(up ? ", up AS (SELECT " : ", down AS (SELECT ") +
               named.join(QLatin1String(", ")) + From() + where + order + QLatin1String(" LIMIT ") +
               Mark(int(params.size())) + QLatin1Char(')');
    }
    // Numbered each way after the limit, so that each way is read by the key's index alone.
    QStringList downOrder;
    for (const QString& c : plain) downOrder << c + QLatin1String(" DESC");
    const QString both =
        QLatin1String("(SELECT ") + plain.join(QLatin1String(", ")) +
        QLatin1String(", row_number() OVER (ORDER BY ") + plain.join(QLatin1String(", ")) +
        QLatin1String(") AS n, true AS up FROM up UNION ALL SELECT ") +
        plain.join(QLatin1String(", ")) + QLatin1String(", row_number() OVER (ORDER BY ") +
        downOrder.join(QLatin1String(", ")) + QLatin1String("), false FROM down) s");
    Reading r;
    r.Limit = Limit;
    if (FTable.List.isEmpty()) {
        sql += QLatin1String(" SELECT ") + outer.join(QLatin1String(", ")) +
               QLatin1String(", s.up FROM ") + both + QLatin1String(" ORDER BY s.up DESC, s.n");
        r.Keys = FPrepared.Add(Batch, sql, params);
        return r;
    }
    // The rows of the first keys each way, as a read's rows statement has them: the key's
    // columns, the select list; those first in the result, the keys further on after them.
    // Each is looked up by its key, and only for the first keys: LIMIT 1 keeps the lookup from
    // becoming a join over the whole table.
    params.push_back(PqParam::Text(QByteArray::number(qMin(Limit, AroundRows + 1))));
    const QString around = Mark(int(params.size()));
    QStringList same;
    for (int c = 0; c < FKeyColumns; ++c)
        same << FTable.Keys[c] + QLatin1String(" = s.c") + QString::number(c);
    sql += QLatin1String(" SELECT ") + outer.join(QLatin1String(", ")) +
           QLatin1String(", r.*, s.up FROM ") + both +
           QLatin1String(" LEFT JOIN LATERAL (SELECT ") + FTable.List + From() +
           QLatin1String(" WHERE ") + same.join(QLatin1String(" AND ")) +
           QLatin1String(" AND s.n <= ") + around +
           QLatin1String(" LIMIT 1) r ON true ORDER BY s.n > ") + around +
           QLatin1String(", s.up DESC, s.n");
    r.Keys = FPrepared.Add(Batch, sql, params);
    r.Around = qMin(Limit, AroundRows + 1);
    return r;
}

std::pair<PqKeyset::Page, PqKeyset::Page> PqKeyset::TakeSeek(std::vector<PqResult>& Results,
                                                             const Reading& R) {
    const PqResult rows = FDb.Check(std::move(Results[size_t(R.Keys)]), ReadContext());
    const int upColumn = rows.Columns() - 1;
    Page pages[2];  // up, down
    int counts[2] = {0, 0};
    int withRows = 0;
    for (int r = 0; r < rows.Rows(); ++r) {
        const bool up = rows.Text(r, upColumn) == "t";
        Page& page = pages[up ? 0 : 1];
        const int n = ++counts[up ? 0 : 1];
        if (n <= R.Around) withRows = r + 1;
        QByteArray key = KeyOf(rows, r, 0, FKeyColumns);
        if (n == 1) page.First = key;
        page.Last = key;
        page.Any = true;
        if (!FPlaced.contains(key)) page.Ids.push_back(std::move(key));
    }
    for (int d = 0; d < 2; ++d) pages[d].All = counts[d] < R.Limit;
    if (R.Around >= 0 && FRowsTaken) FRowsTaken(rows, withRows);
    return {std::move(pages[0]), std::move(pages[1])};
}

PqKeyset::Page PqKeyset::Read(const std::vector<Bound>& Bounds, bool Up, int Limit, int Focus) {
    PqBatch batch;
    const Reading r = AddRead(batch, Bounds, Up, Limit, Focus);
    std::vector<PqResult> results = FPrepared.RoundTrip(batch, ReadContext());
    return TakeRead(results, r);
}

QString PqKeyset::SliceSql(const std::vector<Bound>& Bounds, int Limit, const QString& What,
                           PqParams& Params) const {
    QStringList inner;
    for (int c = 0; c < FKeyColumns; ++c)
        inner << FTable.Keys[c] + QLatin1String(" AS c") + QString::number(c);
    const QString order = Order(true);
    QString sql = QLatin1String("SELECT ") + What + QLatin1String(" FROM (SELECT ") +
                  inner.join(QLatin1String(", ")) + QLatin1String(", row_number() OVER (") +
                  order.mid(1) + QLatin1String(") AS n") + From() + Where(Bounds, Params);
    Params.push_back(PqParam::Text(QByteArray::number(Limit)));
    return sql + order + QLatin1String(" LIMIT ") + Mark(int(Params.size())) +
           QLatin1String(") s ORDER BY n DESC LIMIT 1");
}

std::pair<int, QByteArray> PqKeyset::Slice(const std::vector<Bound>& Bounds, int Limit) {
    PqParams params;
    QStringList columns{QStringLiteral("n")};
    for (int c = 0; c < FKeyColumns; ++c) columns << QLatin1Char('c') + QString::number(c);
    const PqResult r =
        Exec(SliceSql(Bounds, Limit, columns.join(QLatin1String(", ")), params), params);
    if (r.Rows() == 0) return {0, QByteArray()};
    return {int(r.Text(0, 0).toLongLong()), KeyOf(r, 0, 1, FKeyColumns)};
}

QString PqKeyset::SoughtSql(const Sought& S, PqParams& Params) const {
    // The server's histogram of the key's first column parts its rows into equal shares: the
    // bound between the runs around nearest to the fraction, of the first column's type.
    const int first = int(Params.size()) + 1;
    Params.push_back(PqParam::Text(FTable.Schema));
    Params.push_back(PqParam::Text(FTable.Table));
    Params.push_back(PqParam::Text(FTable.FirstKey));
    Params.push_back(PqParam::Text(QByteArray::number(S.Fraction)));
    const QString type = FTable.KeyTypes.value(0);
    QString histogram =
        QLatin1String(
            "(SELECT h.b FROM pg_stats s, unnest(s.histogram_bounds::text::text[]) WITH "
            "ORDINALITY AS h(b, n) WHERE s.schemaname = ") +
        Mark(first) + QLatin1String(" AND s.tablename = ") + Mark(first + 1) +
        QLatin1String(" AND s.attname = ") + Mark(first + 2) +
        QLatin1String(" AND NOT s.inherited");
    const QString bound = QLatin1String(" AND h.b::") + type;
    if (S.HasBefore) {
        Params.push_back(PqParam::Text(S.Before));
        histogram += bound + QLatin1String(" > ") + Mark(int(Params.size()));
    }
    if (S.HasAfter) {
        Params.push_back(PqParam::Text(S.After));
        histogram += bound + QLatin1String(" < ") + Mark(int(Params.size()));
    }
    histogram += QLatin1String(" ORDER BY abs(h.n - 1 - ") + Mark(first + 3) +
                 QLatin1String(
                     "::float8 * (cardinality(s.histogram_bounds::text::text[]) - 1)) LIMIT "
                     "1)::") +
                 type;
    // A bound is a value of the first column only: with a key of several, the key read up from
    // is the lowest with that first column, so that up reads the rows from the bound on and down
    // those below it. Where no row has that first column, the other columns are null, and the
    // comparison is decided by the first column alone, which differs in every row.
    QStringList rest, restNamed, restOrder;
    for (int c = 1; c < FKeyColumns; ++c) {
        const QString name = QLatin1Char('c') + QString::number(c);
        rest << QLatin1String("p.") + name;
        restNamed << FTable.Keys[c] + QLatin1String(" AS ") + name;
        restOrder << FTable.Keys[c];
    }
    QString fromHistogram = QLatin1String("SELECT x.b");
    if (!rest.isEmpty()) fromHistogram += QLatin1String(", ") + rest.join(QLatin1String(", "));
    fromHistogram += QLatin1String(" FROM (SELECT ") + histogram + QLatin1String(" AS b) x");
    if (!rest.isEmpty())
        fromHistogram += QLatin1String(" LEFT JOIN LATERAL (SELECT ") +
                         restNamed.join(QLatin1String(", ")) + From() + QLatin1String(" WHERE ") +
                         FTable.Keys[0] + QLatin1String(" = x.b ORDER BY ") +
                         restOrder.join(QLatin1String(", ")) + QLatin1String(" LIMIT 1) p ON true");
    fromHistogram += QLatin1String(" WHERE x.b IS NOT NULL");
    // No statistics: the key that many rows on from the start of the gap, which the server finds
    // by its index without sending the keys between; run only when there is no bound.
    QStringList columns;
    for (int c = 0; c < FKeyColumns; ++c) columns << QLatin1Char('c') + QString::number(c);
    const QString fromSlice = QLatin1String("SELECT * FROM (") +
                              SliceSql(S.Gap, S.Rows, columns.join(QLatin1String(", ")), Params) +
                              QLatin1String(") z WHERE ") + histogram + QLatin1String(" IS NULL");
    return fromHistogram + QLatin1String(" UNION ALL ") + fromSlice;
}

int PqKeyset::CountWithin(const std::vector<Bound>& Bounds) {
    PqParams params;
    const QString sql = QLatin1String("SELECT count(*)") + From() + Where(Bounds, params);
    return ToInt(double(Exec(sql, params).Text(0, 0).toLongLong()));
}

// ---- the count -------------------------------------------------------------------------------

int PqKeyset::Count() {
    if (FCount >= 0) return FCount;
    FCount = CountWithin({});
    if (FCount == 0 && FRuns.empty()) FComplete = true;
    Settle();
    return FCount;
}

int PqKeyset::EstimatedCount() const {
    if (FCount >= 0) return FCount;
    // At least one more than is read, so that a move can always go one row further while the
    // end is not read: the server's estimate may be short.
    if (FRuns.empty()) return qMax(1, FEstimate);
    const Run& last = FRuns.back();
    if (last.Up) return last.End();
    return qMax(FEstimate, last.End() + 1);
}

int PqKeyset::PlacedShift(int R) {
    if (FPlaced.isEmpty()) return 0;
    int standing = 0;  // placed rows that stand before R
    for (int r = 0; r < R; ++r)
        for (const QByteArray& key : FRuns[size_t(r)].Ids) standing += FPlaced.contains(key);
    // Placed rows whose key lies below R's, wherever they stand: the server compares the keys.
    PqParams params;
    AddKeyArrays(params, std::vector<QByteArray>(FPlaced.begin(), FPlaced.end()), FKeyColumns);
    const int first = int(params.size()) + 1;
    AddKey(params, FRuns[size_t(R)].Low);
    const PqResult below =
        Exec(QLatin1String("SELECT count(*)") + From() + QLatin1String(" WHERE ") +
                 KeyIn(FTable, FTable.Keys, 1) + QLatin1String(" AND ") +
                 KeyCompare(FTable.Keys, FKeyColumns, "<", first),
             params);
    return standing - int(below.Text(0, 0).toLongLong());
}

void PqKeyset::StartCount() {
    // From the last run with an exact place before the first without: the rows of the table
    // below its lowest key are its index, less the placed rows.
    size_t e = 0;
    while (e < FRuns.size() && FRuns[e].Exact) ++e;
    FCounting = true;
    FCountAtNext = e > 0;
    FCountFromSet = e > 0;
    FCountPast = false;
    FCounted = 0;
    if (e > 0) {
        const int shift = PlacedShift(int(e - 1));  // a round trip: no run is held across it
        const Run& p = FRuns[e - 1];
        FCounted = p.Base - shift;
        FCountFrom = p.Low;
        FCountNext = p.Serial;
    } else {
        FCountNext = e < FRuns.size() ? FRuns[e].Serial : 0;
    }
}

bool PqKeyset::CountElsewhere() {
    if (FCounter && (FDb.RowsChanged() || !FPlaced.isEmpty())) FCounter.reset();
    return FCounter != nullptr;
}

bool PqKeyset::TakeCounts(int& Index) {
    // A thousandth of a second's wait at most: the window goes on between the calls.
    constexpr int WaitMs = 1;
    FollowScope follow(FFollow, &Index);
    if (FCount < 0) {
        if (!FCountQuestion)
            FCountQuestion = FCounter->Ask(QLatin1String("SELECT count(*)") + From(), {});
        const std::optional<qint64> count = FCounter->Answer(FCountQuestion, WaitMs);
        if (!count) return true;
        FCountQuestion = 0;
        if (*count < 0) {
            FCounter.reset();  // cannot be counted there: here, in slices
            return true;
        }
        FCount = ToInt(double(*count));
        if (FCount == 0 && FRuns.empty()) FComplete = true;
        Settle();
        return !Settled();
    }
    // Each run of estimated indexes: the rows below its lowest key are its exact index.
    int waitFor = 0;
    for (const Run& run : FRuns) {
        if (run.Exact) continue;
        auto it = FPlacings.find(run.Serial);
        if (it == FPlacings.end()) {
            PqParams params;
            const QString sql =
                QLatin1String("SELECT count(*)") + From() + Where({{run.Low, "<"}}, params);
            it = FPlacings.insert(run.Serial, {FCounter->Ask(sql, params), run.Low});
        }
        if (!waitFor) waitFor = it->Question;
    }
    for (auto it = FPlacings.begin(); it != FPlacings.end();) {
        const std::optional<qint64> below =
            FCounter->Answer(it->Question, it->Question == waitFor ? WaitMs : 0);
        if (!below) {
            ++it;
            continue;
        }
        const int r = RunWithSerial(it.key());
        if (*below >= 0 && r >= 0 && !FRuns[size_t(r)].Exact) {
            // The key asked about is where the run's reading down has not passed it since.
            Run& run = FRuns[size_t(r)];
            const auto at = std::find(run.Ids.begin(), run.Ids.end(), it->Low);
            if (at != run.Ids.end()) {
                Move(run, ToInt(double(*below)) - int(at - run.Ids.begin()));
                run.Exact = true;
            }
        }
        it = FPlacings.erase(it);
    }
    Settle();
    return !Settled();
}

bool PqKeyset::CountSlice(int& Index) {
    if (FComplete || Settled()) {
        FCounting = false;
        return false;
    }
    if (CountElsewhere()) return TakeCounts(Index);
    FCountQuestion = 0;
    FPlacings.clear();
    FollowScope follow(FFollow, &Index);
    int r = -1;
    if (FCounting) r = FCountNext ? RunWithSerial(FCountNext) : int(FRuns.size());
    if (r < 0) {  // not begun, or the run it headed for went (let go, or joined to another)
        StartCount();
        r = FCountNext ? RunWithSerial(FCountNext) : int(FRuns.size());
    }
    const bool atEnd = r == int(FRuns.size());
    if (!FCountAtNext) {
        // A slice of the rows between where the count is and the run it heads for.
        std::vector<Bound> bounds;
        if (FCountFromSet) bounds.push_back({FCountFrom, FCountPast ? ">" : ">="});
        if (!atEnd) bounds.push_back({FRuns[size_t(r)].Low, "<"});
        const auto [rows, last] = Slice(bounds, SliceRows);
        FCounted += rows;
        if (rows == SliceRows) {
            FCountFrom = last;
            FCountFromSet = FCountPast = true;
            return true;
        }
    }
    FCountAtNext = false;
    if (atEnd) {
        FCount = qMax(0, FCounted);
        FCounting = false;
        Settle();
        return !Settled();
    }
    // No reference to a run is held across a round trip: the wait's event loop runs meanwhile.
    const int shift = PlacedShift(r);
    Move(FRuns[size_t(r)], FCounted + shift);
    FRuns[size_t(r)].Exact = true;
    FCounted += CountWithin({{FRuns[size_t(r)].Low, ">="}, {FRuns[size_t(r)].High, "<="}});
    const Run& run = FRuns[size_t(r)];
    if (AtEnd(run)) {
        FCount = qMax(0, FCounted);
        FCounting = false;
    } else {
        FCountFrom = run.High;
        FCountFromSet = FCountPast = true;
        FCountNext = size_t(r) + 1 < FRuns.size() ? FRuns[size_t(r) + 1].Serial : 0;
    }
    Settle();
    return !Settled();
}

// ---- runs ------------------------------------------------------------------------------------

PqKeyset::Run PqKeyset::NewRun() {
    Run run;
    run.Serial = ++FNextSerial;
    return run;
}

int PqKeyset::RunWithSerial(int Serial) const {
    for (size_t r = 0; r < FRuns.size(); ++r)
        if (FRuns[r].Serial == Serial) return int(r);
    return -1;
}

bool PqKeyset::ReadStart(int Rows) {
    std::vector<Bound> bounds;
    if (!FRuns.empty()) bounds.push_back({FRuns.front().Low, "<"});
    // Reach asks for the rows up to the one it wants, a page at the least.
    return StartWith(Read(bounds, true, Rows + AroundRows, Rows > PageRows ? Rows - 1 : 0));
}

bool PqKeyset::StartWith(const Page& Page) {
    Run first = NewRun();
    first.Ids = Page.Ids;
    first.Down = first.Exact = true;
    first.Up = Page.All;
    first.Low = Page.First;
    first.High = Page.Last;
    if (!Page.Any && FRuns.empty()) {
        FCount = 0;  // an empty table: nothing to read later
        FComplete = true;
        return false;
    }
    if (first.Ids.empty())
        FRuns.front().Down = true;
    else
        FRuns.insert(FRuns.begin(), std::move(first));
    Settle();
    return true;
}

void PqKeyset::ExtendUp(int R, int Rows) {
    if (FRuns[size_t(R)].Up) return;
    std::vector<Bound> bounds{{FRuns[size_t(R)].High, ">"}};
    if (size_t(R) + 1 < FRuns.size()) bounds.push_back({FRuns[size_t(R) + 1].Low, "<"});
    // The rows around the one wanted come too: a screen of them, and more.
    const Page page = Read(bounds, true, qMax(Rows + AroundRows, PageRows), Rows - 1);
    Run& run = FRuns[size_t(R)];
    run.Ids.insert(run.Ids.end(), page.Ids.begin(), page.Ids.end());
    if (page.Any) run.High = page.Last;
    run.Up = page.All;
    Settle();
}

void PqKeyset::ExtendDown(int R, int Rows) {
    if (FRuns[size_t(R)].Down) return;
    std::vector<Bound> bounds{{FRuns[size_t(R)].Low, "<"}};
    if (R > 0) bounds.push_back({FRuns[size_t(R) - 1].High, ">"});
    const Page page = Read(bounds, false, qMax(Rows + AroundRows, PageRows), Rows - 1);
    Run& run = FRuns[size_t(R)];
    run.Ids.insert(run.Ids.begin(), page.Ids.rbegin(), page.Ids.rend());
    run.Base -= int(page.Ids.size());
    if (page.Any) run.Low = page.Last;
    run.Down = page.All;
    // The count may have passed the run's new lowest key: it begins again.
    if (!run.Exact || run.Serial == FCountNext) Changed();
    Settle();
}

QByteArray PqKeyset::IntegerCandidate(int Index, int R) const {
    // The key at Index's fraction of the keys between.
    const Run* before = R > 0 ? &FRuns[size_t(R - 1)] : nullptr;
    const Run* after = R < int(FRuns.size()) ? &FRuns[size_t(R)] : nullptr;
    const int lowIndex = before ? before->End() : 0;
    const int highIndex = after ? after->Base : EstimatedCount();
    const double low = before ? double(before->High.toLongLong()) + 1 : double(FMin);
    const double high = after ? double(after->Low.toLongLong()) - 1 : double(FMax);
    const double fraction = double(Index - lowIndex) / double(qMax(1, highIndex - lowIndex));
    return IntegerText(low + fraction * (high - low + 1), low, high);
}

// The last index is read from the end; any other up and down from a key found for it, in one
// round trip. A key that is not one integer is found by the server once, in the one statement
// that reads both ways from it (AddSeek), so that up and down read from the same key in the same
// snapshot; when it finds none, the gap has no rows in that snapshot, so that reading up from the
// gap's start, as before, would find none either.
void PqKeyset::Seek(int Index) {
    const int r = RunAfter(Index);
    const std::vector<Bound> gap = GapBefore(r);
    const bool last = r == int(FRuns.size()) && Index >= EstimatedCount() - 1;
    Page up, down;  // nothing read: all there is
    if (last)
        down = Read(gap, false, PageRows, 0);
    else if (FTable.IntegerKey)
        std::tie(up, down) = ReadAroundInteger(Index, r, gap);
    else
        std::tie(up, down) = ReadAroundSought(Index, r, gap);
    if (!up.Any && !down.Any)
        CloseGap(r);
    else
        PlaceRead(Index, up, down, last);
    Settle();
}

std::vector<PqKeyset::Bound> PqKeyset::GapBefore(int R) const {
    std::vector<Bound> gap;
    if (R > 0) gap.push_back({FRuns[size_t(R - 1)].High, ">"});
    if (R < int(FRuns.size())) gap.push_back({FRuns[size_t(R)].Low, "<"});
    return gap;
}

std::pair<PqKeyset::Page, PqKeyset::Page> PqKeyset::ReadAroundInteger(
    int Index, int R, const std::vector<Bound>& Gap) {
    const QByteArray seek = IntegerCandidate(Index, R);
    std::vector<Bound> upFrom = Gap, downFrom = Gap;
    upFrom.push_back({seek, ">="});
    downFrom.push_back({seek, "<"});
    PqBatch batch;
    const Reading readUp = AddRead(batch, upFrom, true, PageRows, 0);
    const Reading readDown = AddRead(batch, downFrom, false, PageRows, 0);
    std::vector<PqResult> results = FPrepared.RoundTrip(batch, ReadContext());
    Page up = TakeRead(results, readUp);
    return {std::move(up), TakeRead(results, readDown)};
}

std::pair<PqKeyset::Page, PqKeyset::Page> PqKeyset::ReadAroundSought(
    int Index, int R, const std::vector<Bound>& Gap) {
    Sought sought;
    sought.Gap = Gap;
    if (R > 0) {
        sought.Before = KeyParts(FRuns[size_t(R - 1)].High).value(0);
        sought.HasBefore = true;
    }
    if (R < int(FRuns.size())) {
        sought.After = KeyParts(FRuns[size_t(R)].Low).value(0);
        sought.HasAfter = true;
    }
    sought.Fraction = double(Index) / qMax(1, EstimatedCount());
    sought.Rows = Index - (R > 0 ? FRuns[size_t(R - 1)].End() : 0) + 1;
    PqBatch batch;
    const Reading both = AddSeek(batch, sought, PageRows);
    std::vector<PqResult> results = FPrepared.RoundTrip(batch, ReadContext());
    return TakeSeek(results, both);
}

void PqKeyset::CloseGap(int R) {
    if (R > 0)
        FRuns[size_t(R - 1)].Up = true;
    else if (R < int(FRuns.size()))
        FRuns[size_t(R)].Down = true;
    else {
        FCount = 0;
        FComplete = true;
    }
}

void PqKeyset::PlaceRead(int Index, const Page& Up, const Page& Down, bool ToEnd) {
    Run run = NewRun();
    run.Low = Down.Any ? Down.Last : Up.First;
    run.High = Up.Any ? Up.Last : Down.First;
    run.Down = Down.All;
    run.Up = ToEnd || Up.All;
    // With only rows placed elsewhere read, the place is not found here: no run goes in.
    PlaceSought(Index, std::move(run), Down.Ids, Up.Ids);
}

void PqKeyset::Trim(int Index) { TrimAround(Index, KeptKeys, FPlaced); }

// The bounds of a run cut short are keys it keeps: the nearest to the cut in key order, past
// the rows placed out of it.
std::optional<QByteArray> PqKeyset::HighAfterCut(const Run& R, size_t Rows) const {
    size_t high = Rows;
    while (high > 0 && FPlaced.contains(R.Ids[high - 1])) --high;
    if (high == 0) return std::nullopt;
    return R.Ids[high - 1];
}

std::optional<QByteArray> PqKeyset::LowAfterCut(const Run& R, size_t From) const {
    size_t low = From;
    while (low < R.Ids.size() && FPlaced.contains(R.Ids[low])) ++low;
    if (low == R.Ids.size()) return std::nullopt;
    return R.Ids[low];
}

// ---- rows ------------------------------------------------------------------------------------

const QByteArray* PqKeyset::Find(int Index) {
    if (!Reach(Index)) return nullptr;
    return Peek(Index);
}

const QByteArray* PqKeyset::Peek(int Index) const {
    const int r = RunAt(Index);
    if (r < 0) return nullptr;
    return &FRuns[size_t(r)].Ids[size_t(Index - FRuns[size_t(r)].Base)];
}

void PqKeyset::Set(int Index, const QByteArray& Key) {
    if (!Reach(Index)) return;
    Run& run = FRuns[size_t(RunAt(Index))];
    QByteArray& slot = run.Ids[size_t(Index - run.Base)];
    FPlaced.remove(slot);
    slot = Key;
    if (!FComplete) FPlaced.insert(Key);
    Changed();
}

void PqKeyset::Insert(int Position, const QByteArray& Key) {
    int r = Position > 0 ? RunAt(Position - 1) : -1;
    if (r < 0) r = RunAt(Position);
    if (r < 0) {
        // Nowhere read (an empty result): a run of its own.
        Run run = NewRun();
        run.Base = qMax(0, Position);
        run.Ids.push_back(Key);
        run.Low = run.High = Key;
        run.Exact = FComplete || FCount >= 0;
        run.Down = run.Up = FComplete;
        r = RunAfter(run.Base);
        FRuns.insert(FRuns.begin() + r, std::move(run));
    } else {
        Run& run = FRuns[size_t(r)];
        const int at = qBound(0, Position - run.Base, int(run.Ids.size()));
        run.Ids.insert(run.Ids.begin() + at, Key);
    }
    // The server orders the keys: while the table is partly read, the row stands where it was
    // put, out of key order or not.
    if (!FComplete) FPlaced.insert(Key);
    for (size_t k = size_t(r) + 1; k < FRuns.size(); ++k) ++FRuns[k].Base;
    if (FCount >= 0) ++FCount;
    FEstimate = int(qMin<qint64>(qint64(FEstimate) + 1, std::numeric_limits<int>::max()));
    if (FTable.IntegerKey) {
        FMin = qMin(FMin, Key.toLongLong());
        FMax = qMax(FMax, Key.toLongLong());
    }
    Changed();
}

void PqKeyset::Erase(int Index) {
    if (!Reach(Index)) return;
    FPlaced.remove(TakeOut(Index));
    Changed();
}

}  // namespace detail
