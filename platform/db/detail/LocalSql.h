#pragma once
// Local SQL: the query text as the engine gets it, and the shape of a simple select.
//
// Local SQL names a table by its file name as well: `customer.db` is the table `customer`.
// The rewrite works on tokens, so string literals, comments and names that merely contain
// ".db" are left alone; only a table reference after FROM, JOIN, INTO or UPDATE (and the
// further tables of a FROM list) is renamed.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace detail {

struct SqlToken {
    enum Kind { Word, Quoted, String, Number, Punct, Other };
    Kind kind = Other;
    int begin = 0;  // offsets into the text
    int end = 0;
    QString text;  // the token as written
    bool IsWord(const char* Keyword) const;
    bool IsPunct(char C) const {
        return kind == Punct && text.size() == 1 && text[0] == QLatin1Char(C);
    }
    QString Name() const;  // a word or quoted name without its quotes
};

QList<SqlToken> Tokenize(const QString& Sql);

// The engine's way of writing a name as an identifier, whatever it holds: `a"b` as `"a""b"`.
using QuoteIdentifier = std::function<QString(const QString& Name)>;

// The text with `name.db` table references turned into the name as Quote writes it.
QString RewriteLocalTableNames(const QString& Sql, const QuoteIdentifier& Quote);

// The text up to its last token, semicolons and trailing comments dropped.
QString StripTrailingSemicolons(const QString& Sql);

// Does the text hold nothing but semicolons, white space and comments?
bool IsEmptySql(const QString& Sql);

// A select from one table with no join, grouping, distinct or compound part:
//   SELECT <list> FROM <table> [[AS] alias] [WHERE ...] [ORDER BY ...] [LIMIT ...]
// Such a query can be read by row identity.
struct SimpleSelect {
    QString List;       // the select list as written
    QString TableRef;   // the table reference with its alias, as written
    QString Rest;       // everything after FROM, up to the end (trailing semicolons dropped)
    QString Schema;     // the schema named before the table, or empty
    QString Table;      // the table's name, unquoted
    QString Qualifier;  // what qualifies the table's columns: the alias or the reference
    bool HasOrderBy = false;
    // Could a clause mean something else once the select list is replaced? (ORDER BY by
    // position, or names of the list's own.)
    bool ListHasAliases = false;
    bool OrderByPosition = false;
};
std::optional<SimpleSelect> AnalyseSimpleSelect(const QString& Sql);

}  // namespace detail
