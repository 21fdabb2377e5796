// Large customer tables for the benchmark: the sample's schema, and its rows repeated with new
// customer numbers and company names.

#include <sqlite3.h>

#include <QFile>
#include <memory>

#include "Bench.h"

namespace bench {

namespace {

// These deleters release each handle at scope exit. Locals are destroyed in reverse order, so a
// statement declared after its connection is finalized first; sqlite3_close refuses to close a
// connection that still has statements.
struct DbCloser {
    void operator()(sqlite3* Db) const { sqlite3_close(Db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* S) const { sqlite3_finalize(S); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

Db OpenDb(const QString& Path, int Flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(Path).constData(), &db, Flags, nullptr);
    // Owned before rc is checked, because SQLite usually hands back a handle even when the open
    // fails, and that handle has to be closed too.
    Db owned(db);
    if (rc != SQLITE_OK) Fail(QStringLiteral("cannot open %1: %2").arg(Path, sqlite3_errstr(rc)));
    return owned;
}

Stmt Prepare(sqlite3* D, const char* Sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(D, Sql, -1, &s, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("cannot prepare %1: %2").arg(Sql, sqlite3_errmsg(D)));
    return Stmt(s);
}

void Exec(sqlite3* D, const char* Sql) {
    char* error = nullptr;
    if (sqlite3_exec(D, Sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, since sqlite3_free releases the message that the report still needs.
        const QString text = QString::fromUtf8(error);
        sqlite3_free(error);
        Fail(QStringLiteral("%1: %2").arg(Sql, text));
    }
}

}  // namespace

void GenerateCustomers(const QString& Path, int Rows) {
    // A table left from an earlier run would make the CREATE statement below fail.
    QFile::remove(Path);
    Db sample = OpenDb(QStringLiteral(DBDEMOS_SAMPLE), SQLITE_OPEN_READONLY);
    Stmt schema = Prepare(
        sample.get(), "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'customer'");
    if (sqlite3_step(schema.get()) != SQLITE_ROW)
        Fail(QStringLiteral("the sample has no customer"));
    const QByteArray createSql(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0)));

    // The sample's rows as templates, every column as SQLite holds it.
    Stmt read = Prepare(sample.get(), "SELECT * FROM customer ORDER BY CustNo");
    const int columns = sqlite3_column_count(read.get());
    // Column 0 is replaced by a generated number and the copy loop starts at column 1, so the key
    // has to come first.
    if (QByteArray("CustNo").compare(sqlite3_column_name(read.get(), 0), Qt::CaseInsensitive) != 0)
        Fail(QStringLiteral("the sample's customer table does not begin with CustNo"));
    std::vector<std::vector<sqlite3_value*>> templates;
    while (sqlite3_step(read.get()) == SQLITE_ROW) {
        std::vector<sqlite3_value*> row;
        // A column's value lasts only until the next step, so each is duplicated; the duplicates
        // are freed at the end.
        for (int c = 0; c < columns; ++c)
            row.push_back(sqlite3_value_dup(sqlite3_column_value(read.get(), c)));
        templates.push_back(std::move(row));
    }
    if (templates.empty()) Fail(QStringLiteral("the sample's customer table is empty"));
    const QByteArray companyColumn = "Company";
    // Stays -1 if there is no such column; then no index matches below and every column after the
    // first is copied unchanged.
    int company = -1;
    for (int c = 0; c < columns; ++c)
        if (companyColumn.compare(sqlite3_column_name(read.get(), c), Qt::CaseInsensitive) == 0)
            company = c;

    Db out = OpenDb(Path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Gives up rollback and crash recovery for speed; the file is built from nothing on each call.
    Exec(out.get(), "PRAGMA journal_mode = OFF");
    Exec(out.get(), "PRAGMA synchronous = OFF");
    Exec(out.get(), createSql.constData());
    Exec(out.get(), "BEGIN");
    // One placeholder per column: three columns give VALUES (?, ?, ?).
    QByteArray insertSql = "INSERT INTO customer VALUES (?";
    for (int c = 1; c < columns; ++c) insertSql += ", ?";
    insertSql += ')';
    Stmt insert = Prepare(out.get(), insertSql.constData());
    for (int k = 0; k < Rows; ++k) {
        // The templates repeat in order: with 3 of them, k = 3 takes template 0 again, numbered
        // FirstCustNo + 3 and with " 4" after its company name.
        const std::vector<sqlite3_value*>& row = templates[size_t(k) % templates.size()];
        sqlite3_bind_int64(insert.get(), 1, FirstCustNo + k);
        for (int c = 1; c < columns; ++c) {
            if (c == company) {
                const QByteArray name =
                    QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(row[size_t(c)]))) +
                    ' ' + QByteArray::number(k + 1);
                // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the
                // text, because name is gone before the step.
                sqlite3_bind_text(insert.get(), c + 1, name.constData(), int(name.size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_value(insert.get(), c + 1, row[size_t(c)]);
            }
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            Fail(QStringLiteral("cannot insert: %1").arg(sqlite3_errmsg(out.get())));
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(insert.get());
    }
    insert.reset();
    Exec(out.get(), "COMMIT");
    // The vectors hold plain pointers, so their destructors would not free the duplicates.
    for (auto& row : templates)
        for (sqlite3_value* v : row) sqlite3_value_free(v);
}

}  // namespace bench
