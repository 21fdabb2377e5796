#include "Aliases.h"
#include "Engine.h"

namespace detail {

// Each engine's folder defines its driver.
extern const EngineDriver SqliteDriver;  // db/sqlite/SqliteEngine.cpp
extern const EngineDriver PqDriver;      // db/pq/PqEngine.cpp

namespace {
// The first is the default: an alias without Driver= names a file.
const EngineDriver* const Engines[] = {&SqliteDriver, &PqDriver};
}  // namespace

const EngineDriver* FindEngineDriver(const QString& Name) {
    if (Name.isEmpty()) return Engines[0];
    for (const EngineDriver* engine : Engines)
        if (Name.compare(QLatin1String(engine->Name), Qt::CaseInsensitive) == 0) return engine;
    return nullptr;
}

std::unique_ptr<EngineConnection> ConnectAlias(const QString& AliasName) {
    const AliasTarget target = FindAlias(AliasName);
    return target.Engine->Connect(target);
}

}  // namespace detail
