/*
 * Keeps the named sessions and the databases listed in each, and ties a database's connection to
 * the datasets that read through it. TSession::OpenDatabase finds a database by name or makes a
 * temporary one, which CloseDatabase deletes when no dataset is attached any more. TDatabase
 * passes transactions to its connection; after a rollback or a lost transaction it tells its
 * datasets to read again when next used. Session and database names are matched without regard to
 * letter case.
 */
#include <map>

#include "DBTables.h"
#include "LayerText.h"
#include "db/detail/Engine.h"

// ---- sessions --------------------------------------------------------------------------------

namespace {

struct SessionList {
    std::map<QString, std::unique_ptr<TSession>> sessions;  // by upper-case name
    ~SessionList();
};
// Kept outside SessionList because it is still read while that object is being destroyed and
// afterwards.
bool gSessionsGone = false;

SessionList& TheSessions() {
    // Built on first use, so that code running during static initialization already finds a
    // working list.
    static SessionList list;
    return list;
}

SessionList::~SessionList() {
    gSessionsGone = true;  // the temporary databases destroyed now must not come back here
    sessions.clear();
}

}  // namespace

// Makes the session on first request and keeps that request's spelling: after Sessions("Main"),
// Sessions("MAIN") returns the same session, still named Main. Returns null once the list is being
// destroyed, so callers test the result.
TSession* Sessions(const QString& SessionName) {
    if (gSessionsGone) return nullptr;
    const QString name = SessionName.isEmpty() ? QStringLiteral("Default") : SessionName;
    auto& list = TheSessions().sessions;
    std::unique_ptr<TSession>& s = list[name.toUpper()];
    if (!s) s = std::make_unique<TSession>(name);
    return s.get();
}

TSession* Session() { return Sessions(QStringLiteral("Default")); }

TSession::TSession(QString Name) : FName(std::move(Name)) {}

TSession::~TSession() {
    // Temporary databases are the session's own; the others belong to their owners.
    const QList<TDatabase*> databases = FDatabases;
    // The loop runs on a copy and the member is emptied first, because a database's destructor may
    // take itself off this list.
    FDatabases.clear();
    for (TDatabase* db : databases)
        if (db->FTemporary) delete db;
}

TDatabase* TSession::FindDatabase(const QString& DatabaseName) const {
    // An empty name matches nothing, so several unnamed databases can share a session without
    // counting as duplicates.
    if (DatabaseName.isEmpty()) return nullptr;
    for (TDatabase* db : FDatabases)
        if (db->DatabaseName().compare(DatabaseName, Qt::CaseInsensitive) == 0) return db;
    return nullptr;
}

TDatabase* TSession::OpenDatabase(const QString& DatabaseName) {
    if (DatabaseName.isEmpty()) throw EDatabaseError(LAYER_TEXT("No database name was given."));
    TDatabase* db = FindDatabase(DatabaseName);
    if (!db) {
        // Held by the unique_ptr until Open succeeds; if a step throws, the database is deleted
        // and its destructor takes it off the session's list.
        auto temporary = std::make_unique<TDatabase>(nullptr);
        temporary->FTemporary = true;
        // Session before name: SetDatabaseName looks for duplicates in the session the database is
        // in at that moment.
        temporary->SetSessionName(FName);
        temporary->SetDatabaseName(DatabaseName);
        temporary->Open();
        return temporary.release();
    }
    db->Open();
    return db;
}

// Deletes only a temporary database with no dataset left. The IsDestroying test is needed because
// the destructor closes datasets, and a closing query calls back here: without it the database
// would be deleted twice.
void TSession::CloseDatabase(TDatabase* Database) {
    if (Database && Database->FTemporary && Database->FDataSets.isEmpty() &&
        !Database->IsDestroying())
        delete Database;
}

// ---- TDatabase -------------------------------------------------------------------------------

TDatabase::TDatabase(TComponent* AOwner) : TComponent(AOwner) {
    if (TSession* s = Sessions(FSessionName)) s->FDatabases.append(this);
}

TDatabase::~TDatabase() {
    // Marked first, so that CloseDatabase, reached from the datasets closed below, leaves this
    // object alone.
    Destroying();
    try {
        // An exception must not leave a destructor, so a failure to close is dropped and the
        // database is still taken off its session's list.
        SetConnected(false);
    } catch (...) {
    }
    if (TSession* s = Sessions(FSessionName)) s->FDatabases.removeAll(this);
}

void TDatabase::CheckActive() const {
    if (!FConnection)
        throw EDatabaseError(LAYER_TEXT("Cannot perform this operation on a closed database."));
}

void TDatabase::CheckInactive() const {
    if (FConnection)
        throw EDatabaseError(LAYER_TEXT("Cannot perform this operation on an open database (%1).")
                                 .arg(FDatabaseName));
}

void TDatabase::SetAliasName(const QString& Value) {
    if (FAliasName == Value) return;
    CheckInactive();
    FAliasName = Value;
}

void TDatabase::SetDatabaseName(const QString& Value) {
    if (FDatabaseName == Value) return;
    if (FConnection)
        throw EDatabaseError(LAYER_TEXT("Cannot change the name of database %1 while it is "
                                        "connected.")
                                 .arg(FDatabaseName));
    if (TSession* s = Sessions(FSessionName)) {
        TDatabase* other = s->FindDatabase(Value);
        // Finding itself is no clash: a database may change the letter case of its own name, from
        // demo to DEMO.
        if (other && other != this)
            throw EDatabaseError(LAYER_TEXT("A database named %1 already exists in session %2.")
                                     .arg(Value, s->SessionName()));
    }
    FDatabaseName = Value;
}

void TDatabase::SetSessionName(const QString& Value) {
    const QString name = Value.isEmpty() ? QStringLiteral("Default") : Value;
    if (FSessionName == name) return;
    CheckInactive();
    // The new session is checked before the old one is left, so that a refused move changes
    // nothing.
    TSession* to = Sessions(name);
    if (to && to->FindDatabase(FDatabaseName))
        throw EDatabaseError(LAYER_TEXT("A database named %1 already exists in session %2.")
                                 .arg(FDatabaseName, name));
    if (TSession* from = Sessions(FSessionName)) from->FDatabases.removeAll(this);
    FSessionName = name;
    if (to) to->FDatabases.append(this);
}

// During loading the wish is only noted, since the names it depends on may not have been read yet;
// Loaded carries it out. Setting the present state again does nothing.
void TDatabase::SetConnected(bool Value) {
    if (IsLoading()) {
        FStreamedConnected = Value;
        return;
    }
    if (Value == Connected()) return;
    if (Value) {
        // Without an alias name the database name serves as the alias.
        const QString alias = FAliasName.isEmpty() ? FDatabaseName : FAliasName;
        if (alias.isEmpty()) throw EDatabaseError(LAYER_TEXT("No database name was given."));
        FConnection = detail::ConnectAlias(alias);
    } else {
        // A dataset that closes detaches itself from FDataSets, hence the copy. The datasets close
        // before the connection is reset, because their cursors were opened through it.
        const QList<TDataSet*> datasets = FDataSets;
        for (TDataSet* ds : datasets) ds->Close();
        FDataSets.clear();
        FConnection.reset();  // an open transaction is rolled back by the engine
    }
}

void TDatabase::Loaded() {
    TComponent::Loaded();
    if (FStreamedConnected) SetConnected(true);
}

QString TDatabase::DatabaseFile() const { return FConnection ? FConnection->File() : QString(); }

bool TDatabase::InTransaction() const { return FConnection && FConnection->InTransaction(); }

void TDatabase::StartTransaction() {
    CheckActive();
    if (FConnection->InTransaction())
        throw EDatabaseError(
            LAYER_TEXT("A transaction is already active on database %1.").arg(FDatabaseName));
    FConnection->StartTransaction(
        FTransIsolation,
        LAYER_TEXT("Cannot start a transaction on database %1.").arg(FDatabaseName));
}

void TDatabase::Commit() {
    CheckActive();
    try {
        FConnection->Commit(
            LAYER_TEXT("Cannot commit the transaction of database %1.").arg(FDatabaseName));
    } catch (const EDatabaseError&) {
        // A failed commit may have cost the transaction as well; then the datasets must read again
        // before the caller sees the exception.
        CheckTransactionLost();
        throw;
    }
}

void TDatabase::Rollback() {
    CheckActive();
    // Noted beforehand, because after a failure the connection no longer tells whether there was a
    // transaction to lose.
    const bool begun = FConnection->InTransaction();
    try {
        FConnection->Rollback(
            LAYER_TEXT("Cannot roll back the transaction of database %1.").arg(FDatabaseName));
    } catch (EDatabaseError& E) {
        // The error passes unchanged if no transaction was begun or if it is still active. Only
        // when one was begun and is gone, though the rollback failed, is the database closed.
        if (!begun || !FConnection || FConnection->InTransaction()) throw;
        SetConnected(false);
        // Said on the first line, after what the failure was; the engine's words stay below.
        const QString closed = LAYER_TEXT(
                                   "The database %1 was closed, so that no change is stored "
                                   "outside a transaction.")
                                   .arg(FDatabaseName);
        // Splits the message at its first line break: "Failed\ndetail" becomes "Failed", the
        // closing notice, then "\ndetail". E is caught by non-const reference, so the rethrown
        // exception carries the new text.
        const qsizetype end = E.Message().indexOf(QLatin1Char('\n'));
        E.SetMessage(end < 0 ? LAYER_TEXT("%1 %2").arg(E.Message(), closed)
                             : LAYER_TEXT("%1 %2").arg(E.Message().left(end), closed) +
                                   E.Message().mid(end));
        throw;
    }
    // The result is ignored because the datasets are refreshed either way.
    FConnection->TakeTransactionLost();
    RefreshDataSetsWhenUsed();
}

// True means that a loss was reported and the datasets have been told;
// TQuery::InternalRefreshRecord then refuses the edit.
bool TDatabase::CheckTransactionLost() {
    if (!FConnection || !FConnection->TakeTransactionLost()) return false;
    RefreshDataSetsWhenUsed();
    return true;
}

void TDatabase::BeforeEdit() {
    if (!FConnection) return;
    FConnection->CheckFile([] { return LAYER_TEXT("Cannot edit the record."); });
    FConnection->FreshenSnapshot();
}

void TDatabase::RefreshDataSetsWhenUsed() {
    // What the datasets read or were editing may be gone; an edit is not posted afterwards. They
    // read their rows again when next used, so that closing a window on the rollback costs
    // the rollback alone.
    const QList<TDataSet*> datasets = FDataSets;  // a link may close one as its edit is dropped
    // The contains test passes over a dataset that was detached while an earlier one was handled.
    for (TDataSet* ds : datasets)
        if (FDataSets.contains(ds)) ds->RefreshWhenUsed();
}

void TDatabase::AttachDataSet(TDataSet* DataSet) {
    // Listed once however often it is attached; CloseDatabase takes an empty list to mean that a
    // temporary database is no longer needed.
    if (!FDataSets.contains(DataSet)) FDataSets.append(DataSet);
}

void TDatabase::DetachDataSet(TDataSet* DataSet) { FDataSets.removeAll(DataSet); }

namespace {
// Layouts name the class: the reader finds it here.
const bool TDatabaseRegistered = (RegisterClass(&TDatabase::staticMetaObject), true);
}  // namespace
