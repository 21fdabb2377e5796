/*
 * Chooses the engine an alias leads to and holds the login prompt and server wait view that are
 * installed from outside. Both are null until set, and a later setting replaces the earlier.
 */
#include "Engine.h"

#include "Aliases.h"

namespace detail {

std::unique_ptr<EngineConnection> OpenSqlite(const QString& Path);
std::unique_ptr<EngineConnection> OpenPostgres(const AliasTarget& Alias);

namespace {
LoginPrompt gLoginPrompt = nullptr;
ServerWaitViewMaker gServerWaitView = nullptr;
}  // namespace

std::unique_ptr<EngineConnection> ConnectAlias(const QString& AliasName) {
    // An undefined or unusable alias raises here, before an engine is opened.
    const AliasTarget target = FindAlias(AliasName);
    return target.Server ? OpenPostgres(target) : OpenSqlite(target.Path);
}

void SetLoginPrompt(LoginPrompt Prompt) { gLoginPrompt = Prompt; }

LoginPrompt CurrentLoginPrompt() { return gLoginPrompt; }

void SetServerWaitView(ServerWaitViewMaker Maker) { gServerWaitView = Maker; }

ServerWaitViewMaker CurrentServerWaitView() { return gServerWaitView; }

}  // namespace detail
