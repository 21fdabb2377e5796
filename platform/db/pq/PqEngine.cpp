// The PostgreSQL engine behind a server alias.

#include <QHash>

#include "DB.h"
#include "LayerText.h"
#include "PqCursor.h"
#include "db/detail/Aliases.h"
#include "db/detail/Engine.h"
#include "db/detail/LocalSql.h"

namespace detail {

namespace {

// The server folds unquoted names to lower case: a result column is named as the query text
// spells it, so that CustNo stays CustNo as on a local table.
QString AsWritten(const QString& Name, const QHash<QString, QString>& Words) {
    if (Name != Name.toLower()) return Name;
    return Words.value(Name, Name);
}

// What the server says of a table column: its name and whether it must have a value.
struct TableColumn {
    QString Name;
    bool Required = false;
};
using TableColumns = QHash<QPair<unsigned, int>, TableColumn>;  // by table and column number

// Each column's field type and size (from the result's shape), and the table column it comes
// from (from Origins).
QVector<ColumnInfo> ColumnsOf(const PqResult& Shape, const QString& Sql,
                              const TableColumns& Origins) {
    QHash<QString, QString> words;
    for (const SqlToken& t : Tokenize(Sql))
        if (t.kind == SqlToken::Word) words.insert(t.text.toLower(), t.text);
    QVector<ColumnInfo> columns;
    for (int c = 0; c < Shape.Columns(); ++c) {
        const TableColumn origin = Origins.value({Shape.Table(c), Shape.TableColumn(c)});
        ColumnInfo column;
        column.Name = AsWritten(Shape.Name(c), words);
        column.Origin = origin.Name;
        column.Type = Shape.FieldType(c);
        column.Size = Shape.FieldSize(c);
        column.Required = origin.Required;
        columns.append(column);
    }
    return columns;
}

// The table columns of any query's result, in one statement.
TableColumns DescribeOrigins(PqConnection& Db, const PqResult& Shape, const QString& Context) {
    QStringList tables, cols;
    for (int c = 0; c < Shape.Columns(); ++c) {
        tables << QString::number(Shape.Table(c));
        cols << QString::number(Shape.TableColumn(c));
    }
    auto array = [](const QStringList& l) {
        return PqParam::Text(('{' + l.join(QLatin1Char(',')) + '}').toUtf8());
    };
    const PqResult info =
        Db.Exec(QStringLiteral("SELECT a.attname, a.attnotnull "
                               "FROM unnest($1::oid[], $2::int[]) WITH ORDINALITY AS u(tb, col, n) "
                               "LEFT JOIN pg_attribute a ON a.attrelid = u.tb AND a.attnum = u.col "
                               "ORDER BY u.n"),
                {array(tables), array(cols)}, Context);
    TableColumns origins;
    for (int c = 0; c < Shape.Columns(); ++c)
        if (!info.IsNull(c, 0))
            origins.insert({Shape.Table(c), Shape.TableColumn(c)},
                           {QString::fromUtf8(info.Text(c, 0)), info.Text(c, 1) == "t"});
    return origins;
}

// The columns of one table (Attributes' rows: its oid, the column's number, name and whether
// it must have a value).
TableColumns OriginsOf(const PqResult& Attributes) {
    TableColumns origins;
    for (int r = 0; r < Attributes.Rows(); ++r)
        origins.insert({Attributes.Text(r, 0).toUInt(), Attributes.Text(r, 1).toInt()},
                       {QString::fromUtf8(Attributes.Text(r, 2)), Attributes.Text(r, 3) == "t"});
    return origins;
}

// The table reference without its alias, as the server reads a table's name.
QString TableName(const QString& TableRef) {
    const QList<SqlToken> tokens = Tokenize(TableRef);
    if (tokens.size() >= 3 && tokens[1].IsPunct('.'))
        return tokens[0].text + QLatin1Char('.') + tokens[2].text;
    return tokens.isEmpty() ? QString() : tokens[0].text;
}

bool ReturnsRows(const QString& Sql) {
    const QList<SqlToken> tokens = Tokenize(Sql);
    if (tokens.isEmpty()) return false;
    if (tokens[0].IsWord("SELECT") || tokens[0].IsWord("VALUES") || tokens[0].IsWord("TABLE"))
        return true;
    if (!tokens[0].IsWord("WITH")) return false;
    for (const SqlToken& t : tokens)
        if (t.IsWord("INSERT") || t.IsWord("UPDATE") || t.IsWord("DELETE") || t.IsWord("MERGE"))
            return false;
    return true;
}

std::unique_ptr<Cursor> OpenPqCursor(PqConnection& Db, const QString& Text, bool RequestLive) {
    const QString context = LAYER_TEXT("Cannot open the query.");
    const QString sql = StripTrailingSemicolons(
        RewriteLocalTableNames(Text, [&Db](const QString& Name) { return Db.QuoteIdent(Name); }));
    if (IsEmptySql(sql)) throw EDatabaseError(LAYER_TEXT("The query has no SQL text."));
    for (const SqlToken& t : Tokenize(sql))
        if (t.IsPunct(';'))
            throw EDatabaseError(LAYER_TEXT("The query text holds more than one statement."));
    if (!ReturnsRows(sql))
        throw EDatabaseError(LAYER_TEXT("The query does not return a result set."));
    // The query's shape; for a select from one table, the table, its key and its columns too,
    // in the same round trip.
    const std::optional<SimpleSelect> select = AnalyseSimpleSelect(sql);
    PqBatch batch;
    const int prepare = batch.Prepare(QByteArray(), sql, 0);
    const int describe = batch.Describe(QByteArray());
    int tableAt = -1, attributesAt = -1;
    if (select) {
        const PqParams name{PqParam::Text(TableName(select->TableRef).toUtf8())};
        // The table, and a row for each column of its primary key, in the key's order.
        tableAt = batch.Exec(
            QStringLiteral("SELECT c.oid, n.nspname, c.relname, c.reltuples::float8, a.attname, "
                           "format_type(a.atttypid, a.atttypmod), "
                           "a.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype), "
                           "has_any_column_privilege(c.oid, 'UPDATE'), current_user "
                           "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
                           "LEFT JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY "
                           "AS k(attnum, place) ON k.place <= i.indnkeyatts "
                           "LEFT JOIN pg_attribute a "
                           "ON a.attrelid = c.oid AND a.attnum = k.attnum "
                           "WHERE c.oid = to_regclass($1) ORDER BY k.place"),
            name);
        attributesAt = batch.Exec(QStringLiteral("SELECT attrelid, attnum, attname, attnotnull "
                                                 "FROM pg_attribute WHERE attrelid = "
                                                 "to_regclass($1) AND attnum > 0"),
                                  name);
    }
    std::vector<PqResult> results = Db.RoundTrip(batch, context);
    Db.Check(std::move(results[size_t(prepare)]), context);
    const PqResult shape = Db.Check(std::move(results[size_t(describe)]), context);
    if (shape.Columns() == 0)
        throw EDatabaseError(LAYER_TEXT("The query does not return a result set."));
    const PqResult table =
        select ? Db.Check(std::move(results[size_t(tableAt)]), context) : PqResult();
    QVector<ColumnInfo> columns =
        ColumnsOf(shape, sql,
                  select ? OriginsOf(Db.Check(std::move(results[size_t(attributesAt)]), context))
                         : DescribeOrigins(Db, shape, context));

    QString readOnly;  // why a live query cannot be, to say at the first edit
    if (select) {
        if (table.Rows() >= 1) {
            const unsigned oid = table.Text(0, 0).toUInt();
            bool fromTable = true;
            for (int c = 0; c < shape.Columns(); ++c)
                fromTable = fromTable && shape.Table(c) == oid && shape.TableColumn(c) > 0;
            // A user who may only read the table hears so at the first edit.
            const bool mayWrite = table.Text(0, 7) == "t";
            const QString forUser =
                RequestLive && fromTable && !mayWrite
                    ? LAYER_TEXT(
                          "Table %1 is read-only for user %2: the user may read its "
                          "records but not change them.")
                          .arg(select->Table, QString::fromUtf8(table.Text(0, 8)))
                    : QString();
            const bool live = RequestLive && fromTable && mayWrite;
            if (!table.IsNull(0, 4)) {
                PqTable t;
                t.Name = select->Table;
                t.Write = Db.QuoteIdent(QString::fromUtf8(table.Text(0, 1))) + QLatin1Char('.') +
                          Db.QuoteIdent(QString::fromUtf8(table.Text(0, 2)));
                t.Ref = select->TableRef;
                for (int k = 0; k < table.Rows(); ++k) {
                    const QString key = QString::fromUtf8(table.Text(k, 4));
                    t.Keys << select->Qualifier + QLatin1Char('.') + Db.QuoteIdent(key);
                    t.KeyNames << Db.QuoteIdent(key);
                    t.KeyTypes << QString::fromUtf8(table.Text(k, 5));
                }
                t.Schema = table.Text(0, 1);
                t.Table = table.Text(0, 2);
                t.FirstKey = table.Text(0, 4);
                t.IntegerKey = table.Rows() == 1 && table.Text(0, 6) == "t";
                t.List = select->List;
                t.Estimate = table.Text(0, 3).toDouble();
                const QString keys = t.Keys.join(QLatin1String(", "));
                std::unique_ptr<PqKeyset> keyset;
                if (!select->HasOrderBy && select->Rest.trimmed() == select->TableRef.trimmed())
                    keyset = std::make_unique<PqKeyset>(Db, t);
                else if (!select->ListHasAliases && !select->OrderByPosition)
                    keyset = std::make_unique<PqKeyset>(
                        Db,
                        QLatin1String("SELECT ") + keys + QLatin1String(" FROM ") + select->Rest, 0,
                        int(t.Keys.size()));
                else
                    keyset = std::make_unique<PqKeyset>(Db,
                                                        QLatin1String("SELECT ") + select->List +
                                                            QLatin1String(", ") + keys +
                                                            QLatin1String(" FROM ") + select->Rest,
                                                        int(columns.size()), int(t.Keys.size()));
                auto cursor = std::make_unique<PqKeyedCursor>(Db, std::move(columns), std::move(t),
                                                              std::move(keyset), live);
                cursor->SetReadOnlyReason(forUser);
                return cursor;
            }
            readOnly = forUser;
            if (live)
                readOnly = LAYER_TEXT(
                               "Table %1 has no primary key, so its records cannot be "
                               "changed: it is open read-only.")
                               .arg(select->Table);
        }
    }
    PqResult rows = Db.Exec(sql, {}, context);
    auto cursor = std::make_unique<PqResultCursor>(std::move(columns), std::move(rows));
    cursor->SetReadOnlyReason(readOnly);
    return cursor;
}

class PqEngine : public EngineConnection {
public:
    explicit PqEngine(const AliasTarget& Alias) : FDb(Alias) {}

    void StartTransaction(TTransIsolation Isolation, const QString& Context) override {
        Begin(Isolation, Context);
        FIsolation = Isolation;
        FHeld = true;
    }
    void Commit(const QString& Context) override {
        FHeld = false;  // committed, or ended by the server with the failure
        FDb.SetRowsChanged(false);
        if (FDb.TakeUnsentBegin()) return;  // nothing was sent in it
        FDb.Exec(QStringLiteral("COMMIT"), {}, Context);
    }
    void Rollback(const QString& Context) override {
        FHeld = false;
        FDb.SetRowsChanged(false);
        if (FDb.TakeUnsentBegin()) return;  // nothing was sent in it
        if (FDb.Lost()) return;  // the server rolled the transaction back when the connection went
        // A server that does not answer at once has the connection dropped, which rolls back
        // as well: closing the window never waits for it.
        FDb.Exec(QStringLiteral("ROLLBACK"), {}, Context, PqWait::Closing);
    }
    bool InTransaction() const override { return !FDb.Lost() && FDb.InTransaction(); }
    // A connection lost during a run is made again (to the server that takes writes now, when
    // the alias names several) and a new transaction begun: what the old one held the server
    // rolled back, and the datasets read their rows again.
    bool TakeTransactionLost() override {
        if (!FHeld || FDb.Alive()) return false;
        try {
            FDb.Reconnect();
            Begin(FIsolation, QString());
        } catch (const EDatabaseError&) {
            return false;  // the next action tries again; meanwhile each says the connection went
        }
        return true;
    }

    std::unique_ptr<Cursor> OpenCursor(const QString& Sql, bool RequestLive) override {
        // A statement that fails ends the server's transaction with it; under a savepoint a
        // query that cannot be opened leaves the run's posts standing.
        std::unique_ptr<Cursor> cursor;
        FDb.UnderSavepoint(LAYER_TEXT("Cannot open the query."),
                           [&] { cursor = OpenPqCursor(FDb, Sql, RequestLive); });
        return cursor;
    }

private:
    PqConnection FDb;
    bool FHeld = false;  // the run's transaction is begun and not ended
    TTransIsolation FIsolation = tiReadCommitted;

    void Begin(TTransIsolation Isolation, const QString& Context) {
        FDb.SetRowsChanged(false);
        // The server has no dirty reads: its lowest level, read committed, stands in for them.
        // The BEGIN goes with the next statement: no round trip of its own.
        FDb.BeginWithNext(Isolation == tiRepeatableRead
                              ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")
                              : QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"),
                          Context);
    }
};

std::unique_ptr<EngineConnection> ConnectServer(const AliasTarget& Alias) {
    return std::make_unique<PqEngine>(Alias);
}

}  // namespace

extern const EngineDriver PqDriver{"PostgreSQL", false, &ConnectServer};

}  // namespace detail
