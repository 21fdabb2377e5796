#pragma once
// The SQLite engine behind a file alias: the seam's connection (Engine.h) over one database file
// (Sqlite.h); its queries open the cursors of SqliteCursor.h.

#include "Sqlite.h"
#include "db/detail/Engine.h"

namespace detail {

class SqliteEngine final : public EngineConnection {
public:
    explicit SqliteEngine(const QString& Path) : FDb(Path) {}
    ~SqliteEngine() override;

    // The engine's own connection, for the tests that work on its handle.
    SqliteConnection& Sqlite() { return FDb; }

    QString File() const override { return FDb.Path(); }
    void StartTransaction(TTransIsolation Isolation, const QString& Context) override;
    void Commit(const QString& Context) override { FDb.Commit(Context); }
    void Rollback(const QString& Context) override { FDb.Rollback(Context); }
    bool InTransaction() const override { return FDb.InTransaction(); }
    bool TakeTransactionLost() override { return FDb.TakeTransactionLost(); }
    void FreshenSnapshot() override { FDb.FreshenSnapshot(); }
    void CheckFile(QString (*Context)()) const override { FDb.CheckFile(Context); }
    std::unique_ptr<Cursor> OpenCursor(const QString& Sql, bool RequestLive) override;

private:
    SqliteConnection FDb;
};

}  // namespace detail
