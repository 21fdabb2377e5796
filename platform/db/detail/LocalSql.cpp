/*
 * Splits query text into tokens that remember their offsets, and answers every question about the
 * query from those tokens while cutting results out of the original text. Because comments and
 * white space give no token and a quoted string is a single one, a keyword or semicolon inside
 * them is not mistaken for syntax. One path renames file-style table references, another trims or
 * tests for emptiness, and a third takes a plain one-table select apart. Nothing is shared between
 * calls, and the functions can be called in any order.
 */
#include "LocalSql.h"

#include <QFileInfo>

namespace detail {

namespace {

bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
bool IsIdentPart(QChar c) { return IsIdentStart(c) || c.isDigit() || c == QLatin1Char('$'); }

// Words that end a table reference; anything else after one is its alias.
bool IsClauseWord(const SqlToken& t) {
    static const char* const words[] = {
        "WHERE",  "ORDER",     "GROUP",   "HAVING",  "LIMIT", "WINDOW", "UNION",  "INTERSECT",
        "EXCEPT", "JOIN",      "NATURAL", "LEFT",    "RIGHT", "FULL",   "INNER",  "CROSS",
        "OUTER",  "ON",        "USING",   "INDEXED", "NOT",   "SET",    "VALUES", "DEFAULT",
        "SELECT", "RETURNING", "OFFSET",  "DO",      "AS"};
    for (const char* w : words)
        if (t.IsWord(w)) return true;
    return false;
}

// The name of a file-named table ("customer.db" gives "customer"), or empty.
QString LocalTableName(const QString& Name) {
    // Only the text after the last dot counts, and any folder part is dropped: "a.b.db" gives
    // "a.b". A bare ".db" has an empty base name, so it too reads as no table.
    const QString suffix = QFileInfo(Name).suffix();
    if (suffix.compare(QLatin1String("db"), Qt::CaseInsensitive) != 0 &&
        suffix.compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
        return QString();
    return QFileInfo(Name).completeBaseName();
}

}  // namespace

// Quoted tokens do not match, so a column written "from" is not taken for the keyword.
bool SqlToken::IsWord(const char* Keyword) const {
    return kind == Word && text.compare(QLatin1String(Keyword), Qt::CaseInsensitive) == 0;
}

QString SqlToken::Name() const {
    if (kind != Quoted && kind != String) return text;
    const QChar close = text.back();
    QString inner = text.mid(1, text.size() - 2);
    // Undoes the doubling that Tokenize kept in the text: `"a""b"` becomes `a"b`. Brackets have no
    // such escape there, so their content stays as written.
    if (close != QLatin1Char(']')) inner.replace(QString(2, close), QString(close));
    return inner;
}

// Offsets are half-open: a token covers begin up to but not including end. Punctuation comes one
// character at a time, so `<=` is two tokens.
QList<SqlToken> Tokenize(const QString& Sql) {
    QList<SqlToken> tokens;
    const int n = int(Sql.size());
    int i = 0;
    auto add = [&](SqlToken::Kind kind, int begin, int end) {
        tokens.append(SqlToken{kind, begin, end, Sql.mid(begin, end - begin)});
    };
    while (i < n) {
        const QChar c = Sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && Sql[i + 1] == QLatin1Char('-')) {
            while (i < n && Sql[i] != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && Sql[i + 1] == QLatin1Char('*')) {
            const int close = int(Sql.indexOf(QLatin1String("*/"), i + 2));
            i = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QChar(QLatin1Char(']')) : c;
            int j = i + 1;
            while (j < n) {
                if (Sql[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && Sql[j + 1] == close) {
                        j += 2;  // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // A quote left open makes one token of all the remaining text, and end never passes n.
            const int end = j < n ? j + 1 : n;
            add(c == QLatin1Char('\'') ? SqlToken::String : SqlToken::Quoted, i, end);
            i = end;
        } else if (IsIdentStart(c)) {
            int j = i + 1;
            while (j < n && IsIdentPart(Sql[j])) ++j;
            add(SqlToken::Word, i, j);
            i = j;
        } else if (c.isDigit()) {
            // Letters are taken too, so `1.5e3` and `0x1F` are each one number.
            int j = i + 1;
            while (j < n && (Sql[j].isLetterOrNumber() || Sql[j] == QLatin1Char('.'))) ++j;
            add(SqlToken::Number, i, j);
            i = j;
        } else {
            add(SqlToken::Punct, i, i + 1);
            ++i;
        }
    }
    return tokens;
}

// Edits are only collected during the scan, as offsets into the unchanged Sql. For example,
// `SELECT * FROM customer.db c, "orders.dbf"` yields two edits, and the alias c stays as it was.
QString RewriteLocalTableNames(const QString& Sql, const QuoteIdentifier& Quote) {
    const QList<SqlToken> t = Tokenize(Sql);
    struct Edit {
        int begin, end;
        QString text;
    };
    QList<Edit> edits;
    const int n = int(t.size());
    for (int i = 0; i < n; ++i) {
        const bool fromList = t[i].IsWord("FROM");
        if (!fromList && !t[i].IsWord("JOIN") && !t[i].IsWord("INTO") && !t[i].IsWord("UPDATE"))
            continue;
        int k = i + 1;
        while (k < n) {
            const SqlToken& ref = t[k];
            // Written without quotes, `customer.db` arrives as three tokens, which are joined
            // again for the test. `main.customer` fails it because its suffix is not a table
            // file's, and is then skipped below as schema and table.
            if (ref.kind == SqlToken::Word && k + 2 < n && t[k + 1].IsPunct('.') &&
                t[k + 2].kind == SqlToken::Word &&
                !LocalTableName(ref.text + QLatin1Char('.') + t[k + 2].text).isEmpty()) {
                edits.append({ref.begin, t[k + 2].end, Quote(ref.text)});
                k += 3;
            } else if (ref.kind == SqlToken::Quoted || ref.kind == SqlToken::String) {
                const QString base = LocalTableName(ref.Name());
                if (!base.isEmpty()) edits.append({ref.begin, ref.end, Quote(base)});
                k += 1;
            } else if (ref.kind == SqlToken::Word && !IsClauseWord(ref)) {
                k += 1;
                while (k + 1 < n && t[k].IsPunct('.')) k += 2;  // schema.table
            } else {
                break;  // a subquery or something that is no table name
            }
            // Only a FROM list can go on to further tables; after INTO or UPDATE, a comma or word
            // belongs to something else.
            if (!fromList) break;
            // The alias, then a comma brings the next table of the list.
            if (k < n && t[k].IsWord("AS"))
                k += 2;
            else if (k < n && (t[k].kind == SqlToken::Word || t[k].kind == SqlToken::Quoted) &&
                     !IsClauseWord(t[k]))
                k += 1;
            if (k < n && t[k].IsPunct(','))
                ++k;
            else
                break;
        }
    }
    QString out = Sql;
    // Working from the last edit back keeps the offsets of the earlier ones valid when a
    // replacement changes the length.
    for (auto it = edits.crbegin(); it != edits.crend(); ++it)
        out.replace(it->begin, it->end - it->begin, it->text);
    return out;
}

QString StripTrailingSemicolons(const QString& Sql) {
    QList<SqlToken> t = Tokenize(Sql);
    while (!t.isEmpty() && t.back().IsPunct(';')) t.removeLast();
    // Cutting at the last token's end also drops a trailing comment: `SELECT 1; -- x` gives
    // `SELECT 1`.
    return t.isEmpty() ? QString() : Sql.left(t.back().end);
}

bool IsEmptySql(const QString& Sql) {
    for (const SqlToken& t : Tokenize(Sql))
        if (!t.IsPunct(';')) return false;
    return true;
}

// Refuses with nullopt whatever it does not recognise as the simple shape. For `SELECT id FROM
// main.customer AS c WHERE id > 5`, Schema is main, Table is customer, Qualifier is c and TableRef
// is `main.customer AS c`.
std::optional<SimpleSelect> AnalyseSimpleSelect(const QString& Sql) {
    QList<SqlToken> t = Tokenize(Sql);
    while (!t.isEmpty() && t.back().IsPunct(';')) t.removeLast();
    const int n = int(t.size());
    // The shortest query accepted has four tokens, as in `SELECT * FROM t`.
    if (n < 4 || !t[0].IsWord("SELECT")) return std::nullopt;
    int listStart = 1;
    if (t[1].IsWord("DISTINCT")) return std::nullopt;
    if (t[1].IsWord("ALL")) listStart = 2;

    int depth = 0;
    int from = -1;
    // Depth keeps the FROM of a subquery in the list, as in `(SELECT max(x) FROM u)`, from being
    // taken for the outer one.
    for (int i = listStart; i < n && from < 0; ++i) {
        if (t[i].IsPunct('('))
            ++depth;
        else if (t[i].IsPunct(')'))
            --depth;
        else if (depth == 0 && t[i].IsWord("FROM"))
            from = i;
    }
    if (from <= listStart || from + 1 >= n) return std::nullopt;

    SimpleSelect s;
    int k = from + 1;
    // Clause words are barred only when unquoted, so a table written "order" still counts as a
    // name.
    auto isName = [&](int i) {
        return i < n && (t[i].kind == SqlToken::Word || t[i].kind == SqlToken::Quoted) &&
               !(t[i].kind == SqlToken::Word && IsClauseWord(t[i]));
    };
    if (!isName(k)) return std::nullopt;
    s.Table = t[k].Name();
    if (k + 2 < n && t[k + 1].IsPunct('.') && isName(k + 2)) {
        s.Schema = s.Table;
        s.Table = t[k + 2].Name();
        k += 2;
    }
    ++k;
    const int refEnd = t[k - 1].end;
    if (k < n && t[k].IsPunct('(')) return std::nullopt;  // a table-valued function
    // Without an alias the reference itself, schema included, qualifies the columns; an alias
    // found next replaces it.
    s.Qualifier = Sql.mid(t[from + 1].begin, refEnd - t[from + 1].begin);
    if (k < n && t[k].IsWord("AS")) ++k;
    if (isName(k)) {
        s.Qualifier = t[k].text;
        ++k;
    }
    const int tableRefEnd = t[k - 1].end;
    s.TableRef = Sql.mid(t[from + 1].begin, tableRefEnd - t[from + 1].begin);

    // What may follow the table: WHERE, ORDER BY, LIMIT; subqueries inside them are fine.
    if (k < n && !t[k].IsWord("WHERE") && !t[k].IsWord("ORDER") && !t[k].IsWord("LIMIT"))
        return std::nullopt;
    // A name after an expression (with or without AS) is an alias of the list's own.
    depth = 0;
    // The loop includes FROM itself, which closes the last item as a comma closes the others.
    for (int i = listStart, item = listStart; i <= from; ++i) {
        if (i < from && t[i].IsPunct('('))
            ++depth;
        else if (i < from && t[i].IsPunct(')'))
            --depth;
        else if (i < from && depth == 0 && t[i].IsWord("AS"))
            s.ListHasAliases = true;
        if (i == from || (depth == 0 && t[i].IsPunct(','))) {
            if (i - item >= 2) {
                const SqlToken& last = t[i - 1];
                const SqlToken& prev = t[i - 2];
                // In `price total` and `count(*) n` the last name follows a word or a closing
                // bracket, so it is an alias. In `a.b` or `a + b` it follows other punctuation and
                // is part of the expression.
                if ((last.kind == SqlToken::Word || last.kind == SqlToken::Quoted) &&
                    (prev.kind != SqlToken::Punct || prev.IsPunct(')')))
                    s.ListHasAliases = true;
            }
            item = i + 1;
        }
    }
    depth = 0;
    for (int i = k; i < n; ++i) {
        const SqlToken& x = t[i];
        if (x.IsPunct('('))
            ++depth;
        else if (x.IsPunct(')'))
            --depth;
        else if (depth == 0) {
            // Before ORDER BY a top-level comma does not fit the shape; after it, commas separate
            // sort terms.
            if (x.IsPunct(',') && !s.HasOrderBy) return std::nullopt;
            if (x.IsPunct(';') || x.IsWord("GROUP") || x.IsWord("HAVING") || x.IsWord("WINDOW") ||
                x.IsWord("UNION") || x.IsWord("INTERSECT") || x.IsWord("EXCEPT") ||
                x.IsWord("JOIN"))
                return std::nullopt;
            if (x.IsWord("ORDER")) s.HasOrderBy = true;
            // Stopping here keeps the numbers of LIMIT from being read as sort positions.
            if (x.IsWord("LIMIT")) break;
            // Deliberately broad: `ORDER BY 2` sets the flag, and so does `ORDER BY a + 1`.
            if (s.HasOrderBy && x.kind == SqlToken::Number) s.OrderByPosition = true;
        }
    }
    s.List = Sql.mid(t[listStart].begin, t[from].begin - t[listStart].begin).trimmed();
    // Rest begins with the table reference, so it can follow a new list and FROM unchanged.
    s.Rest = Sql.mid(t[from + 1].begin, t[n - 1].end - t[from + 1].begin);
    return s;
}

}  // namespace detail
