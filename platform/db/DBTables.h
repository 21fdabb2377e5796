#pragma once
// The database engine's components: TDatabase (a connection to an alias, with its transaction)
// and TQuery (a dataset over an SQL select), and the session that knows databases by name.
//
// A query's DatabaseName names a TDatabase of its session; the query then runs on that
// database's connection, so its posts fall inside that database's transaction. When no database
// of the session has the name, the query opens a temporary one on the alias of that name, closed
// again with the query.
//
// Aliases lead to SQLite database files or to a database on a PostgreSQL server (see
// detail/Aliases.h); the engine is the data-access internals' own business (detail/Engine.h).
// Local SQL may name a table by its file name: `select * from customer.db` reads the table
// `customer`. A query that is a select from one table, all of whose columns come from that
// table, is live when RequestLive is set: posts write back to the table by row identity (a
// server table's primary key). Any other query is read-only.

#include <QObject>
#include <memory>

#include "DB.h"
#include "Strings.h"

namespace detail {
class EngineConnection;
class Cursor;
}  // namespace detail

namespace DBTablesEnums {
Q_NAMESPACE
enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };
Q_ENUM_NS(TTransIsolation)
}  // namespace DBTablesEnums
using DBTablesEnums::TTransIsolation;
using enum DBTablesEnums::TTransIsolation;

class TDatabase;
class TQuery;

// The databases of one session, by DatabaseName (letter case ignored).
class TSession {
public:
    explicit TSession(QString Name);
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    QString SessionName() const { return FName; }
    int DatabaseCount() const { return int(FDatabases.size()); }
    TDatabase* Databases(int Index) const { return FDatabases.at(Index); }
    TDatabase* FindDatabase(const QString& DatabaseName) const;  // nullptr when none
    // The database of that name, connected; a temporary one on the alias when none has it.
    TDatabase* OpenDatabase(const QString& DatabaseName);
    // Ends a use of OpenDatabase: a temporary database no dataset uses any more goes away.
    void CloseDatabase(TDatabase* Database);

private:
    friend class TDatabase;
    QString FName;
    QList<TDatabase*> FDatabases;
};

// The session "Default".
TSession* Session();
// The session of that name, made when first asked for; nullptr once the program is ending and
// the sessions are gone.
TSession* Sessions(const QString& SessionName);

class TDatabase : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString AliasName READ AliasName WRITE SetAliasName)
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString SessionName READ SessionName WRITE SetSessionName)
    Q_PROPERTY(
        DBTablesEnums::TTransIsolation TransIsolation READ TransIsolation WRITE SetTransIsolation)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
    Q_CLASSINFO("default:SessionName", "Default")
    Q_CLASSINFO("default:TransIsolation", "tiReadCommitted")

public:
    Q_INVOKABLE explicit TDatabase(TComponent* AOwner);
    ~TDatabase() override;

    // The engine alias that connecting opens; empty: the alias named DatabaseName.
    QString AliasName() const { return FAliasName; }
    void SetAliasName(const QString& Value);
    // The name by which queries of the session find this database; changes only while
    // disconnected, and must be unique in the session.
    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& Value);
    QString SessionName() const { return FSessionName; }
    void SetSessionName(const QString& Value);
    TTransIsolation TransIsolation() const { return FTransIsolation; }
    void SetTransIsolation(TTransIsolation Value) { FTransIsolation = Value; }

    bool Connected() const { return FConnection != nullptr; }
    void SetConnected(bool Value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }  // closes the database's datasets first
    bool IsSQLBased() const { return false; }
    bool Temporary() const { return FTemporary; }
    QString DatabaseFile() const;  // the file of the connection, empty when disconnected

    // BEGIN / COMMIT / ROLLBACK on the connection; each raises on a closed database.
    // Rollback cancels the datasets' unposted edits; they read their rows again when next used.
    // A rollback that fails once the transaction has begun closes the database: no transaction
    // is open then, where a change would be stored at once, and the connection's state is not
    // known. The message says so.
    // TransIsolation: a local database knows only tiDirtyRead (StartTransaction refuses any
    // other). A server has no dirty reads: tiDirtyRead and tiReadCommitted start a read
    // committed transaction, tiRepeatableRead a repeatable read one. Either way a transaction
    // sees its own posts, and other connections see them only once committed.
    // The engine ends a transaction by itself on some failures (a full disk): the layer then
    // begins it again at once, so that InTransaction stays true, the datasets read the table
    // again as after a rollback, and the failure's message says that the earlier changes were
    // undone. No change is ever stored outside the transaction once one is started: while it is
    // not open, changes are refused.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    int DataSetCount() const { return int(FDataSets.size()); }
    TDataSet* DataSets(int Index) const { return FDataSets.at(Index); }

    // Used by queries.
    detail::EngineConnection* Connection() const { return FConnection.get(); }
    void AttachDataSet(TDataSet* DataSet);
    void DetachDataSet(TDataSet* DataSet);
    // After a failure: when the engine ended the transaction, the datasets read the table
    // again when next used (their edits cancelled), so that they show what it holds. True when
    // it did.
    bool CheckTransactionLost();
    // Before a record is read for editing: raises when the database file was removed or
    // replaced; sees what other programs committed meanwhile, as long as the transaction has
    // not written (write-ahead-log databases).
    void BeforeEdit();

protected:
    void Loaded() override;

private:
    friend class TSession;
    QString FAliasName;
    QString FDatabaseName;
    QString FSessionName = QStringLiteral("Default");
    TTransIsolation FTransIsolation = tiReadCommitted;
    bool FTemporary = false;
    bool FStreamedConnected = false;
    std::unique_ptr<detail::EngineConnection> FConnection;
    QList<TDataSet*> FDataSets;

    void CheckActive() const;
    void CheckInactive() const;
    void RefreshDataSetsWhenUsed();
};

class TQuery : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(TStrings* SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(bool RequestLive READ RequestLive WRITE SetRequestLive)
    Q_PROPERTY(QString SessionName READ SessionName WRITE SetSessionName)
    Q_CLASSINFO("default:SessionName", "Default")

public:
    Q_INVOKABLE explicit TQuery(TComponent* AOwner);
    ~TQuery() override;

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& Value);  // only while closed
    QString SessionName() const { return FSessionName; }
    void SetSessionName(const QString& Value);
    TStrings* SQL() const { return FSQL.get(); }
    void SetSQL(TStrings* Value);  // copies the lines; changing the text closes the query
    bool RequestLive() const { return FRequestLive; }
    void SetRequestLive(bool Value);
    TDatabase* Database() const { return FDatabase; }  // while open

    Q_INVOKABLE void SQLChanged(TObject* Sender);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override;
    int InternalRecordCountUpTo(int Limit) const override;
    bool InternalRecordCountKnown() const override;
    int InternalEstimatedRecordCount() const override;
    int InternalLocate(int Index) override;
    bool InternalSettled() const override;
    bool InternalCountSlice(int& Index) override;
    QVariant InternalGetValue(int Index, int FieldNo) const override;
    void InternalReadAhead(int First, int Count) override;
    void InternalRefreshRecord(int Index) override;
    void InternalRefresh() override;
    bool InternalCanModify() const override;
    QString InternalReadOnlyReason() const override;
    void InternalPost(int Index, const QVector<QVariant>& Values,
                      const QVector<bool>& Changed) override;
    void InternalInsert(int Position, const QVector<QVariant>& Values,
                        const QVector<bool>& Changed) override;
    void InternalDelete(int Index) override;

private:
    QString FDatabaseName;
    QString FSessionName = QStringLiteral("Default");
    std::unique_ptr<TStringList> FSQL;
    bool FRequestLive = false;
    TDatabase* FDatabase = nullptr;
    std::unique_ptr<detail::Cursor> FCursor;

    void OpenCursor();
    // Runs a change on the cursor; after a failure the database looks whether the engine ended
    // its transaction.
    template <typename F>
    void Change(F&& f);
};
