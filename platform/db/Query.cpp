#include <QRegularExpression>

#include "DBTables.h"
#include "LayerText.h"
#include "detail/Cursor.h"
#include "detail/Engine.h"

namespace {

// The field type for a column's declared type; a column without one (an expression) takes the
// type of its first value.
TFieldType FieldTypeOf(const QString& DeclType, const QVariant& Sample, int* Size) {
    *Size = 0;
    const QString t = DeclType.toUpper();
    if (t.isEmpty()) {
        switch (Sample.typeId()) {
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
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)"));
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("STRING"))) {
        const QRegularExpressionMatch m = sizeRe.match(t);
        if (m.hasMatch()) *Size = m.captured(1).toInt();
        return ftString;
    }
    if (t.contains(QLatin1String("MEMO"))) return ftMemo;
    if (t.contains(QLatin1String("BIGINT")) || t.contains(QLatin1String("INT8"))) return ftLargeint;
    if (t.contains(QLatin1String("INT"))) return ftInteger;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY"))) return ftBlob;
    if (t.contains(QLatin1String("BOOL"))) return ftBoolean;
    if (t.contains(QLatin1String("MONEY")) || t.contains(QLatin1String("CURRENCY")))
        return ftCurrency;
    if (t.contains(QLatin1String("DATETIME")) || t.contains(QLatin1String("TIMESTAMP")))
        return ftDateTime;
    if (t.contains(QLatin1String("DATE"))) return ftDate;
    if (t.contains(QLatin1String("TIME"))) return ftTime;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUMERIC")) ||
        t.contains(QLatin1String("DECIMAL")))
        return ftFloat;
    return ftString;
}

}  // namespace

TQuery::TQuery(TComponent* AOwner) : TDataSet(AOwner), FSQL(std::make_unique<TStringList>()) {
    FSQL->SetOnChange(TNotifyEvent(this, "SQLChanged"));
}

TQuery::~TQuery() {
    Destroying();
    try {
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
    FDatabase = session->OpenDatabase(FDatabaseName);
    FDatabase->AttachDataSet(this);
    FCursor = FDatabase->Connection()->OpenCursor(FSQL->Text(), FRequestLive);
    const auto& columns = FCursor->Columns();
    for (int c = 0; c < columns.size(); ++c) {
        QVariant sample;
        if (columns[c].DeclType.isEmpty() && FCursor->CountUpTo(1) > 0)
            sample = FCursor->RowAt(0).value(c);
        int size = 0;
        const TFieldType type = FieldTypeOf(columns[c].DeclType, sample, &size);
        CreateField(columns[c].Name, type, size);
    }
}

void TQuery::InternalClose() {
    FCursor.reset();
    if (TDatabase* db = FDatabase) {
        FDatabase = nullptr;
        db->DetachDataSet(this);
        if (TSession* session = Sessions(FSessionName)) session->CloseDatabase(db);
    }
}

int TQuery::InternalRecordCount() const { return FCursor ? FCursor->Count() : 0; }

int TQuery::InternalRecordCountUpTo(int Limit) const {
    return FCursor ? FCursor->CountUpTo(Limit) : 0;
}

bool TQuery::InternalRecordCountKnown() const { return !FCursor || FCursor->CountKnown(); }

int TQuery::InternalEstimatedRecordCount() const { return FCursor ? FCursor->EstimatedCount() : 0; }

int TQuery::InternalLocate(int Index) { return FCursor ? FCursor->Locate(Index) : -1; }

bool TQuery::InternalSettled() const { return !FCursor || FCursor->Settled(); }

bool TQuery::InternalCountSlice(int& Index) { return FCursor && FCursor->CountSlice(Index); }

QVariant TQuery::InternalGetValue(int Index, int FieldNo) const {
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
        FDatabase->BeforeEdit();
    }
    if (FCursor && Index >= 0 && Index < FCursor->CountUpTo(Index + 1)) FCursor->RefreshRow(Index);
}

void TQuery::InternalRefresh() {
    if (!FCursor || !FDatabase) return;
    FCursor = FDatabase->Connection()->OpenCursor(FSQL->Text(), FRequestLive);
}

bool TQuery::InternalCanModify() const { return FCursor && FCursor->CanModify(); }

QString TQuery::InternalReadOnlyReason() const {
    return FCursor ? FCursor->ReadOnlyReason() : QString();
}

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
