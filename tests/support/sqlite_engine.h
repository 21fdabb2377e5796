#pragma once
// The SQLite connection behind a database component, for the tests that work on the engine's own
// handle (a statement trace, a rollback behind the layer's back).

#include "db/sqlite/SqliteEngine.h"

// nullptr when the component is not on a local file.
inline detail::SqliteConnection* SqliteOf(detail::EngineConnection* Connection) {
    auto* engine = dynamic_cast<detail::SqliteEngine*>(Connection);
    return engine ? &engine->Sqlite() : nullptr;
}
