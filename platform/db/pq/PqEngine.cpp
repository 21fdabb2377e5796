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

// The text of a query as the server reads it: the local tables' names rewritten, one statement
// that returns rows. Raises EDatabaseError for any other.
QString ServerQuery(PqConnection& Db, const QString& Text) {
    const QString sql = StripTrailingSemicolons(
        RewriteLocalTableNames(Text, [&Db](const QString& Name) { return Db.QuoteIdent(Name); }));
    if (IsEmptySql(sql)) throw EDatabaseError(LAYER_TEXT("The query has no SQL text."));
    for (const SqlToken& t : Tokenize(sql))
        if (t.IsPunct(';'))
            throw EDatabaseError(LAYER_TEXT("The query text holds more than one statement."));
    if (!ReturnsRows(sql))
        throw EDatabaseError(LAYER_TEXT("The query does not return a result set."));
    return sql;
}

// Where a batch asks about a select's table: the table, and its columns.
struct TableQuestions {
    int Table = -1;
    int Attributes = -1;
};

TableQuestions AskAboutTable(PqBatch& Batch, const SimpleSelect& Select) {
    const PqParams name{PqParam::Text(TableName(Select.TableRef).toUtf8())};
    TableQuestions asked;
    // The table, and a row for each column of its primary key, in the key's order.
    asked.Table = Batch.Exec(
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
    asked.Attributes = Batch.Exec(QStringLiteral("SELECT attrelid, attnum, attname, attnotnull "
                                                 "FROM pg_attribute WHERE attrelid = "
                                                 "to_regclass($1) AND attnum > 0"),
                                  name);
    return asked;
}

// What the server says of a query before it runs: its result's shape and columns, and, for a
// select from one table, the table with a row for each column of its key (AskAboutTable).
struct QueryShape {
    PqResult Shape;
    PqResult Table;
    QVector<ColumnInfo> Columns;
};

// The query prepared and described; for a select from one table, its table, key and columns
// asked in the same round trip.
QueryShape DescribeQuery(PqConnection& Db, const QString& Sql,
                         const std::optional<SimpleSelect>& Select, const QString& Context) {
    PqBatch batch;
    const int prepare = batch.Prepare(QByteArray(), Sql, 0);
    const int describe = batch.Describe(QByteArray());
    const TableQuestions asked = Select ? AskAboutTable(batch, *Select) : TableQuestions();
    std::vector<PqResult> results = Db.RoundTrip(batch, Context);
    Db.Check(std::move(results[size_t(prepare)]), Context);
    QueryShape query;
    query.Shape = Db.Check(std::move(results[size_t(describe)]), Context);
    if (query.Shape.Columns() == 0)
        throw EDatabaseError(LAYER_TEXT("The query does not return a result set."));
    if (Select) query.Table = Db.Check(std::move(results[size_t(asked.Table)]), Context);
    query.Columns = ColumnsOf(
        query.Shape, Sql,
        Select ? OriginsOf(Db.Check(std::move(results[size_t(asked.Attributes)]), Context))
               : DescribeOrigins(Db, query.Shape, Context));
    return query;
}

// Whether a live query on its table may write it, every column being the table's; when the user
// may only read the table, what the first edit says.
struct TableAccess {
    bool Live = false;
    QString ReadOnlyForUser;
};

TableAccess AccessTo(const QueryShape& Query, const SimpleSelect& Select, bool RequestLive) {
    const unsigned oid = Query.Table.Text(0, 0).toUInt();
    bool fromTable = true;
    for (int c = 0; c < Query.Shape.Columns(); ++c)
        fromTable = fromTable && Query.Shape.Table(c) == oid && Query.Shape.TableColumn(c) > 0;
    const bool mayWrite = Query.Table.Text(0, 7) == "t";
    TableAccess access;
    access.Live = RequestLive && fromTable && mayWrite;
    if (RequestLive && fromTable && !mayWrite)
        access.ReadOnlyForUser = LAYER_TEXT(
                                     "Table %1 is read-only for user %2: the user may read its "
                                     "records but not change them.")
                                     .arg(Select.Table, QString::fromUtf8(Query.Table.Text(0, 8)));
    return access;
}

// The table and its primary key as a keyed cursor reads and writes them, from the rows of
// AskAboutTable's question.
PqTable KeyedTable(PqConnection& Db, const PqResult& Table, const SimpleSelect& Select) {
    PqTable t;
    t.Name = Select.Table;
    t.Write = Db.QuoteIdent(QString::fromUtf8(Table.Text(0, 1))) + QLatin1Char('.') +
              Db.QuoteIdent(QString::fromUtf8(Table.Text(0, 2)));
    t.Ref = Select.TableRef;
    for (int k = 0; k < Table.Rows(); ++k) {
        const QString key = QString::fromUtf8(Table.Text(k, 4));
        t.Keys << Select.Qualifier + QLatin1Char('.') + Db.QuoteIdent(key);
        t.KeyNames << Db.QuoteIdent(key);
        t.KeyTypes << QString::fromUtf8(Table.Text(k, 5));
    }
    t.Schema = Table.Text(0, 1);
    t.Table = Table.Text(0, 2);
    t.FirstKey = Table.Text(0, 4);
    t.IntegerKey = Table.Rows() == 1 && Table.Text(0, 6) == "t";
    t.List = Select.List;
    t.Estimate = Table.Text(0, 3).toDouble();
    return t;
}

// The keys of the select's rows, in its order: a whole table in key order is read as it is
// needed; any other select's keys are read now, after its Columns columns when its list names
// them in a way that a select of the keys alone could not repeat.
std::unique_ptr<PqKeyset> KeysetOf(PqConnection& Db, const PqTable& Table,
                                   const SimpleSelect& Select, int Columns) {
    if (!Select.HasOrderBy && Select.Rest.trimmed() == Select.TableRef.trimmed())
        return std::make_unique<PqKeyset>(Db, Table);
    const QString keys = Table.Keys.join(QLatin1String(", "));
    if (!Select.ListHasAliases && !Select.OrderByPosition)
        return std::make_unique<PqKeyset>(
            Db, QLatin1String("SELECT ") + keys + QLatin1String(" FROM ") + Select.Rest, 0,
            int(Table.Keys.size()));
    return std::make_unique<PqKeyset>(Db,
                                      QLatin1String("SELECT ") + Select.List + QLatin1String(", ") +
                                          keys + QLatin1String(" FROM ") + Select.Rest,
                                      Columns, int(Table.Keys.size()));
}

// A cursor that reads its table by the primary key, and writes it when Access says so.
std::unique_ptr<Cursor> OpenKeyed(PqConnection& Db, const SimpleSelect& Select, QueryShape Query,
                                  const TableAccess& Access) {
    PqTable table = KeyedTable(Db, Query.Table, Select);
    std::unique_ptr<PqKeyset> keyset = KeysetOf(Db, table, Select, int(Query.Columns.size()));
    auto cursor = std::make_unique<PqKeyedCursor>(Db, std::move(Query.Columns), std::move(table),
                                                  std::move(keyset), Access.Live);
    cursor->SetReadOnlyReason(Access.ReadOnlyForUser);
    return cursor;
}

// A select from one table with a primary key opens keyed; any other query is read whole, and
// read-only, with the reason said at the first edit when a live one was asked for.
std::unique_ptr<Cursor> OpenPqCursor(PqConnection& Db, const QString& Text, bool RequestLive) {
    const QString context = LAYER_TEXT("Cannot open the query.");
    const QString sql = ServerQuery(Db, Text);
    const std::optional<SimpleSelect> select = AnalyseSimpleSelect(sql);
    QueryShape query = DescribeQuery(Db, sql, select, context);
    QString readOnly;  // why a live query cannot be, to say at the first edit
    if (select && query.Table.Rows() >= 1) {
        const TableAccess access = AccessTo(query, *select, RequestLive);
        if (!query.Table.IsNull(0, 4)) return OpenKeyed(Db, *select, std::move(query), access);
        readOnly = access.ReadOnlyForUser;
        if (access.Live)
            readOnly = LAYER_TEXT(
                           "Table %1 has no primary key, so its records cannot be "
                           "changed: it is open read-only.")
                           .arg(select->Table);
    }
    PqResult rows = Db.Exec(sql, {}, context);
    auto cursor = std::make_unique<PqResultCursor>(std::move(query.Columns), std::move(rows));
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
