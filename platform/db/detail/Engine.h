#pragma once
// The seam between the database components and the engines behind an alias.
//
// A TDatabase holds one EngineConnection and a TQuery one Cursor made by it (Cursor.h); neither
// they nor the datasets, fields and grids above them know which engine answers. Each engine is a
// folder of its own beside this one: db/sqlite/ (a database file, SQLite) and db/pq/ (a
// PostgreSQL server, libpq). The alias's Driver= names the engine (Aliases.h), found in the
// registry below (EngineRegistry.cpp); nothing in db/detail/ includes an engine's header or its
// client library's, and no engine includes another's (tools/check-layers says where one does).
//
// An engine is an EngineDriver (below) whose Connect makes its EngineConnection, and its Cursors
// (Cursor.h), which say their columns' field types and sizes, quote their names and word their
// faults for the catalog (EngineFaults.h). A further engine touches, outside its own folder:
//   - platform/CMakeLists.txt: its client library, linked to the layer (the layer's build takes
//     every folder's sources as they are);
//   - EngineRegistry.cpp: its driver's declaration and its line in the table;
//   - tools/check-layers: its folder and its client library's headers, kept inside it.

#include <QString>
#include <memory>

#include "DBTables.h"

namespace detail {

class Cursor;
struct AliasTarget;

class EngineConnection {
public:
    virtual ~EngineConnection() = default;
    // The database file of a file alias; empty for a server.
    virtual QString File() const { return QString(); }

    // Each raises EDatabaseError with Context first. Isolation is the TDatabase's: a local file
    // knows only tiDirtyRead; a server maps tiDirtyRead to its lowest level, read committed.
    virtual void StartTransaction(TTransIsolation Isolation, const QString& Context) = 0;
    virtual void Commit(const QString& Context) = 0;
    // After a rollback nothing of the transaction is left; on a server whose connection has
    // gone, the server has rolled it back already and this does not raise.
    virtual void Rollback(const QString& Context) = 0;
    virtual bool InTransaction() const = 0;
    // Whether the engine ended the transaction by itself on a failure (and the connection began
    // it again), told once; the datasets then read the table again.
    virtual bool TakeTransactionLost() { return false; }
    // A transaction that has read but not written sees what other connections committed since.
    virtual void FreshenSnapshot() {}
    // Raises, with Context() first, when the database file was removed or replaced while open.
    // The context is made only then: the check comes before every edit.
    virtual void CheckFile(QString (*Context)()) const { Q_UNUSED(Context); }

    // Prepares and opens a query; raises EDatabaseError (engine errors with their text).
    virtual std::unique_ptr<Cursor> OpenCursor(const QString& Sql, bool RequestLive) = 0;
};

// An engine as the registry knows it.
struct EngineDriver {
    const char* Name;  // what an alias's Driver= says, compared without regard to letter case
    bool OpensFile;    // the alias names a database file (Path=, made absolute), not a server
    // Connects to what the alias names; raises EDatabaseError when it cannot.
    std::unique_ptr<EngineConnection> (*Connect)(const AliasTarget& Alias);
};

// The engine an alias's Driver= names, or nullptr; an empty name is the default engine's.
const EngineDriver* FindEngineDriver(const QString& Name);

// Connects to what the alias names; raises EDatabaseError when it cannot.
std::unique_ptr<EngineConnection> ConnectAlias(const QString& AliasName);

// Asks the user for a server's user name and password (the platform's login dialog): true with
// both filled in, false when the user cancels or nobody can be asked. The controls install it;
// without one a server that wants a password the environment does not give refuses the connect.
using LoginPrompt = bool (*)(const QString& DatabaseName, QString* UserName, QString* Password);
void SetLoginPrompt(LoginPrompt Prompt);
LoginPrompt CurrentLoginPrompt();

}  // namespace detail
