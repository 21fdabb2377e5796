/*
 * Implements a dataset on top of an SQL cursor. Opening gets the database from the session,
 * attaches to it, opens the cursor and creates a field for each column; closing undoes this and
 * hands the database back to the session. Reads go to the cursor and give a neutral answer when
 * there is none. Writes go through Change, which looks for a lost transaction after a failure.
 */
#include "DBTables.h"
#include "LayerText.h"
#include "db/detail/Cursor.h"
#include "db/detail/Engine.h"

namespace {

// The field type of a value, for a column whose engine types values rather than columns.
TFieldType FieldTypeOfValue(const QVariant& Value) {
    // An invalid value, as passed for an empty result, ends in the default case and gives
    // ftString.
    switch (Value.typeId()) {
        case QMetaType::LongLong:
            return ftLargeint;
        case QMetaType::Double:
            return ftFloat;
        case QMetaType::QByteArray:
            return ftBlob;
        default:
            return ftString;
    }
}

}  // namespace

TQuery::TQuery(TComponent* AOwner) : TDataSet(AOwner), FSQL(std::make_unique<TStringList>()) {
    // An edit of the SQL text in place closes the query through SQLChanged, so that no open cursor
    // stands for an older text.
    FSQL->SetOnChange(TNotifyEvent(this, "SQLChanged"));
}

TQuery::~TQuery() {
    Destroying();
    try {
        // Closed here, while this class's overrides still exist: from the base destructor, virtual
        // calls would no longer reach InternalClose. A failure must not leave the destructor.
        Close();
    } catch (...) {
    }
}

void TQuery::SetDatabaseName(const QString& Value) {
    if (FDatabaseName == Value) return;
    CheckInactive();
    FDatabaseName = Value;
}

void TQuery::SetSessionName(const QString& Value) {
    if (FSessionName == Value) return;
    CheckInactive();
    FSessionName = Value.isEmpty() ? QStringLiteral("Default") : Value;
}

void TQuery::SetSQL(TStrings* Value) {
    // The contents are assigned and the list object stays, so the OnChange handler set in the
    // constructor remains in place.
    if (Value && Value != FSQL.get()) FSQL->Assign(Value);
}

void TQuery::SetRequestLive(bool Value) {
    if (FRequestLive == Value) return;
    CheckInactive();
    FRequestLive = Value;
}

void TQuery::SQLChanged(TObject*) { Close(); }

void TQuery::InternalOpen() {
    if (FDatabaseName.isEmpty())
        throw EDatabaseError(LAYER_TEXT("Query %1 has no database name.").arg(Name()));
    TSession* session = Sessions(FSessionName);
    if (!session) throw EDatabaseError(LAYER_TEXT("Cannot open the query."));
    // FDatabase must be set before OpenCursor, which takes the connection from it.
    FDatabase = session->OpenDatabase(FDatabaseName);
    FDatabase->AttachDataSet(this);
    OpenCursor();
    const auto& columns = FCursor->Columns();
    for (int c = 0; c < columns.size(); ++c) {
        // A column without a declared type takes that of its value in the first row: a 64-bit
        // integer gives ftLargeint, a result without rows ftString. CountUpTo(1) is asked first,
        // so that row 0 is not read from an empty result.
        TFieldType type = columns[c].Type;
        if (type == ftUnknown)
            type = FieldTypeOfValue(FCursor->CountUpTo(1) > 0 ? FCursor->RowAt(0).value(c)
                                                              : QVariant());
        CreateField(columns[c].Name, type, columns[c].Size);
    }
}

void TQuery::InternalClose() {
    // The cursor goes first, while the connection it came from is still there.
    FCursor.reset();
    if (TDatabase* db = FDatabase) {
        // Cleared before the calls below, since CloseDatabase may delete the database. Detaching
        // has to come before it, because a temporary database is deleted only when its dataset
        // list is empty.
        FDatabase = nullptr;
        db->DetachDataSet(this);
        if (TSession* session = Sessions(FSessionName)) session->CloseDatabase(db);
    }
}

int TQuery::InternalRecordCount() const { return FCursor ? FCursor->Count() : 0; }

int TQuery::InternalRecordCountUpTo(int Limit) const {
    return FCursor ? FCursor->CountUpTo(Limit) : 0;
}

// Without a cursor the count is 0 and known, hence true.
bool TQuery::InternalRecordCountKnown() const { return !FCursor || FCursor->CountKnown(); }

int TQuery::InternalEstimatedRecordCount() const { return FCursor ? FCursor->EstimatedCount() : 0; }

int TQuery::InternalLocate(int Index) { return FCursor ? FCursor->Locate(Index) : -1; }

bool TQuery::InternalSettled() const { return !FCursor || FCursor->Settled(); }

bool TQuery::InternalCountSlice(int& Index) { return FCursor && FCursor->CountSlice(Index); }

void TQuery::InternalReadAhead(int First, int Count) {
    if (FCursor) FCursor->ReadAhead(First, Count);
}

QVariant TQuery::InternalGetValue(int Index, int FieldNo) const {
    // Asks for no more rows than needed: for Index 4 it calls CountUpTo(5), and a result of 3
    // gives an empty value. FieldNo starts at 1, so field 1 is column 0.
    if (!FCursor || Index < 0 || Index >= FCursor->CountUpTo(Index + 1)) return QVariant();
    return FCursor->RowAt(Index).value(FieldNo - 1);
}

void TQuery::InternalRefreshRecord(int Index) {
    if (FDatabase) {
        // A loss met while reading (painting) is seen here, before the record is edited: the
        // records are read again first, so that the edit goes to the record it was meant for.
        if (FDatabase->CheckTransactionLost())
            throw EDatabaseError(
                LAYER_TEXT("The database engine ended the transaction on an earlier failure and "
                           "undid the changes made in it; the records were read again. Edit the "
                           "record again."));
        // Comes before the row is read again, so that RefreshRow works after the snapshot has been
        // freshened. If the file check throws, the row is left as it was.
        FDatabase->BeforeEdit();
    }
    if (FCursor && Index >= 0 && Index < FCursor->CountUpTo(Index + 1)) FCursor->RefreshRow(Index);
}

void TQuery::InternalRefresh() {
    if (!FCursor || !FDatabase) return;
    // The fields are kept and only the cursor is replaced. If opening throws, the assignment does
    // not happen and the old cursor stays.
    OpenCursor();
}

void TQuery::OpenCursor() {
    FCursor = FDatabase->Connection()->OpenCursor(FSQL->Text(), FRequestLive);
    // Set anew on each cursor, or a refreshed query would no longer hear of arriving rows.
    FCursor->SetRowsArrived([this] { RecordsArrived(); });
}

bool TQuery::InternalCanModify() const { return FCursor && FCursor->CanModify(); }

QString TQuery::InternalReadOnlyReason() const {
    return FCursor ? FCursor->ReadOnlyReason() : QString();
}

// Runs a write on the cursor. On a database error it lets the datasets be marked for reading again
// if the transaction was lost, then rethrows, so that the caller still learns that the write
// failed.
template <typename F>
void TQuery::Change(F&& f) {
    try {
        f();
    } catch (const EDatabaseError&) {
        // The cursor's call has ended: the datasets may now be read again.
        if (FDatabase) FDatabase->CheckTransactionLost();
        throw;
    }
}

void TQuery::InternalPost(int Index, const QVector<QVariant>& Values,
                          const QVector<bool>& Changed) {
    // Unlike the reading methods, the three writers use FCursor without testing it: the query must
    // be open.
    Change([&] { FCursor->Update(Index, Values, Changed); });
}

void TQuery::InternalInsert(int Position, const QVector<QVariant>& Values,
                            const QVector<bool>& Changed) {
    Change([&] { FCursor->Insert(Position, Values, Changed); });
}

void TQuery::InternalDelete(int Index) {
    Change([&] { FCursor->Delete(Index); });
}

namespace {
// Layouts name the class: the reader finds it here.
const bool TQueryRegistered = (RegisterClass(&TQuery::staticMetaObject), true);
}  // namespace
