// The SQLite engine behind a file alias.

#include <QMetaEnum>

#include "Cursor.h"
#include "Engine.h"
#include "LayerText.h"
#include "Sqlite.h"

namespace detail {

namespace {

// Adapts a SQLite Connection to the EngineConnection interface, so that callers can work without
// knowing the engine. OpenSqlite builds the adapter and hands its ownership to the caller;
// transactions, file checks and cursors then all run on the one wrapped connection. SqliteOf leads
// back from the interface to that connection.
class SqliteConnection : public EngineConnection {
public:
    explicit SqliteConnection(const QString& Path) : FDb(Path) {}

    QString File() const override { return FDb.Path(); }
    Connection& Sqlite() { return FDb; }

    void StartTransaction(TTransIsolation Isolation, const QString& Context) override {
        // Checked before Begin, so a refused level starts nothing.
        if (Isolation != tiDirtyRead)
            throw EDatabaseError(
                LAYER_TEXT("Local databases support only the dirty read transaction isolation "
                           "(tiDirtyRead); %1 was requested.")
                    .arg(QString::fromLatin1(
                        QMetaEnum::fromType<TTransIsolation>().valueToKey(Isolation))));
        FDb.Begin(Context);
    }
    void Commit(const QString& Context) override { FDb.Commit(Context); }
    void Rollback(const QString& Context) override { FDb.Rollback(Context); }
    bool InTransaction() const override { return FDb.InTransaction(); }
    bool TakeTransactionLost() override { return FDb.TakeTransactionLost(); }
    void FreshenSnapshot() override { FDb.FreshenSnapshot(); }
    void CheckFile(QString (*Context)()) const override { FDb.CheckFile(Context); }

    std::unique_ptr<Cursor> OpenCursor(const QString& Sql, bool RequestLive) override {
        // The qualifier is needed: unqualified, the name would find this three-argument function's
        // two-argument member namesake and not compile.
        return detail::OpenCursor(FDb, Sql, RequestLive);
    }

private:
    Connection FDb;
};

}  // namespace

// The result is borrowed: it points into the adapter and dies with it. Null comes back for another
// engine's connection and for a null argument, since dynamic_cast passes null through.
Connection* SqliteOf(EngineConnection* Connection) {
    auto* sqlite = dynamic_cast<SqliteConnection*>(Connection);
    return sqlite ? &sqlite->Sqlite() : nullptr;
}

std::unique_ptr<EngineConnection> OpenSqlite(const QString& Path) {
    return std::make_unique<SqliteConnection>(Path);
}

}  // namespace detail
