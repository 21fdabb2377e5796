#include <QElapsedTimer>

#include "DB.h"
#include "LayerText.h"
#include "db/detail/EditBuffer_p.h"
#include "db/detail/Engine.h"
#include "db/detail/Waiting.h"

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FEdit(std::make_unique<detail::EditBuffer>()) {}

TDataSet::~TDataSet() {
    Destroying();
    // Closing here, while this is still a TDataSet, lets the links and the engine see it.
    try {
        DoClose();
    } catch (...) {
    }
    while (!FDataSources.isEmpty()) FDataSources.last()->SetDataSet(nullptr);
}

// ---- opening and closing ---------------------------------------------------------------------

void TDataSet::SetActive(bool Value) {
    if (IsLoading()) {
        FStreamedActive = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value)
        DoOpen();
    else
        DoClose();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) SetActive(true);
}

void TDataSet::DoOpen() {
    try {
        InternalOpen();
    } catch (...) {
        DestroyFields();
        InternalClose();
        throw;
    }
    FCurrent = InternalRecordCountUpTo(1) > 0 ? 0 : -1;
    FReadIndex = -1;
    FBof = true;
    FEof = FCurrent < 0;
    FRefreshPending = FRefreshFailed = false;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    ScheduleCount();
}

void TDataSet::DoClose() {
    if (FState == dsInactive) return;
    FEdit->End();
    FRefreshPending = FRefreshFailed = false;
    SetState(dsInactive);  // the links hear of it while the fields still exist
    DestroyFields();
    InternalClose();
    FCurrent = -1;
    FReadIndex = -1;
    FBof = FEof = true;
}

void TDataSet::DestroyFields() {
    while (!FFields.isEmpty()) delete FFields.takeLast();
}

void TDataSet::InternalOpen() {
    throw EDatabaseError(LAYER_TEXT("Dataset %1 has nothing to open.").arg(Name()));
}

QVariant TDataSet::InternalGetValue(int, int) const { return QVariant(); }

void TDataSet::InternalPost(int, const QVector<QVariant>&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}

void TDataSet::InternalInsert(int, const QVector<QVariant>&, const QVector<bool>&) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}

void TDataSet::InternalDelete(int) {
    throw EDatabaseError(LAYER_TEXT("Cannot modify a read-only dataset."));
}

TField* TDataSet::CreateField(const QString& Name, TFieldType Type, int Size) {
    auto* field = new TField(this);
    field->SetFieldName(Name);
    field->Setup(this, Type, Size, int(FFields.size()) + 1);
    FFields.append(field);
    return field;
}

void TDataSet::CheckActive() {
    if (FState == dsInactive)
        throw EDatabaseError(LAYER_TEXT("Cannot perform this operation on a closed dataset."));
    TakePendingRefresh();
}

void TDataSet::CheckInactive() const {
    if (FState != dsInactive)
        throw EDatabaseError(LAYER_TEXT("Cannot perform this operation on an open dataset."));
}

// ---- fields ----------------------------------------------------------------------------------

TField* TDataSet::Fields(int Index) const {
    if (Index < 0 || Index >= FFields.size())
        throw EDatabaseError(LAYER_TEXT("Field index out of range (%1).").arg(Index));
    return FFields.at(Index);
}

TField* TDataSet::FindField(const QString& FieldName) const {
    for (TField* f : FFields)
        if (f->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) throw EDatabaseError(LAYER_TEXT("Field %1 not found.").arg(FieldName));
    return f;
}

int TDataSet::VirtualCount() {
    if (FState == dsInactive) return 0;
    TakePendingRefresh();
    CountNow();
    return InternalRecordCount() + (FState == dsInsert ? 1 : 0);
}

int TDataSet::VirtualCountUpTo(int Limit) {
    if (FState == dsInactive || Limit <= 0) return 0;
    TakePendingRefresh();
    return qMin(Limit, InternalRecordCountUpTo(Limit) + (FState == dsInsert ? 1 : 0));
}

int TDataSet::RealIndex(int VirtualIndex) const {
    if (FState != dsInsert || VirtualIndex < FInsertPos) return VirtualIndex;
    return VirtualIndex == FInsertPos ? -1 : VirtualIndex - 1;
}

QVariant TDataSet::FieldValue(const TField* Field) {
    TakePendingRefresh();
    const int index = ReadIndex();
    // What was read before is gone; painting shows nothing until the rows are read again.
    if (FState == dsInactive || FRefreshPending || index < 0 ||
        index >= VirtualCountUpTo(index + 1))
        return QVariant();
    const int column = Field->FieldNo() - 1;
    if ((FState == dsEdit || FState == dsInsert) && index == FCurrent) return FEdit->Value(column);
    return InternalGetValue(RealIndex(index), Field->FieldNo());
}

void TDataSet::SetFieldValue(TField* Field, const QVariant& Value) {
    CheckEditing();
    const int column = Field->FieldNo() - 1;
    FReadIndex = -1;  // a value is always set on the current record
    if (!FEdit->Set(column, Value)) return;
    DataEvent(deFieldChange, Field);
}

void TDataSet::SetReadIndex(int Index) { FReadIndex = Index == FCurrent ? -1 : Index; }

void TDataSet::ReadAhead(int First, int Count) {
    if (FState == dsInactive || Count <= 0) return;
    // The record being inserted is not the engine's: the window reads the records around it.
    const int first = qMax(0, RealIndex(First) < 0 ? First : RealIndex(First));
    try {
        InternalReadAhead(first, Count);
    } catch (const EDatabaseError&) {
        // Read again when the records are looked at, which tells the user why it failed.
    }
}

void TDataSet::RecordsArrived() {
    if (FState != dsInactive) DataEvent(deDataSetChange);
}

// ---- moving ----------------------------------------------------------------------------------

int TDataSet::RecordCount() {
    if (FState == dsInactive) return 0;
    TakePendingRefresh();
    CountNow();
    return InternalRecordCount();
}

// The count asked for now: what the slices between events would find, found at once, with the
// current record (or the place of the one being inserted) moving to its exact number, and the
// links with it, so that an edit under way still posts to its record.
void TDataSet::CountNow() {
    if (FState == dsInactive || InternalRecordCountKnown()) return;
    int& place = FState == dsInsert ? FInsertPos : FCurrent;
    const int before = place;
    while (InternalCountSlice(place)) {
    }
    if (place == before) return;
    if (FState == dsInsert) FCurrent = FInsertPos;  // the record being inserted
    for (TDataSource* s : FDataSources) s->Renumbered(place - before);
    DataEvent(deDataSetChange);
}

bool TDataSet::RecordCountKnown() {
    if (FState == dsInactive) return true;
    TakePendingRefresh();
    return InternalRecordCountKnown();
}

int TDataSet::EstimatedRecordCount() {
    if (FState == dsInactive) return 0;
    TakePendingRefresh();
    return InternalEstimatedRecordCount();
}

int TDataSet::RecNo() {
    if (FState == dsInactive) return 0;
    TakePendingRefresh();
    return FCurrent < 0 ? 0 : FCurrent + 1;
}

bool TDataSet::RecNoKnown() {
    if (FState == dsInactive) return true;
    TakePendingRefresh();
    return InternalSettled();
}

void TDataSet::SetRecNo(int Value) {
    CheckBrowseMode();
    const int count = VirtualCountUpTo(qMax(1, Value));
    if (count == 0) return;
    MoveBy(qBound(1, Value, count) - 1 - FCurrent);
}

void TDataSet::MoveTo(int Index) {
    FReadIndex = -1;
    ScheduleCount();
    if (Index == FCurrent) return;
    FCurrent = Index;
    DataEvent(deDataSetScroll);
}

// The count starts a little after the move that needs it, so that the move's own painting and
// the user's next keys come first; then it goes on whenever the window is idle.
void TDataSet::ScheduleCount() {
    if (FState != dsBrowse || InternalSettled() || FCountScheduled) return;
    FCountScheduled = true;
    constexpr int CountDelayMs = 20;
    detail::After(CountDelayMs, this, [this] { CountBetweenEvents(); });
}

// A slice of the count; the links hear of it when it moved the records or found the count.
void TDataSet::CountBetweenEvents() {
    FCountScheduled = false;
    // An edit or insert comes first; moving or posting starts the count again.
    if (FState != dsBrowse) return;
    const int current = FCurrent;
    const bool known = InternalRecordCountKnown();
    bool more = false;
    // Slices for about two milliseconds: the window stays as quick to answer as without them.
    QElapsedTimer spent;
    spent.start();
    try {
        do more = InternalCountSlice(FCurrent);
        while (more && spent.nsecsElapsed() < 2000000);
    } catch (const EDatabaseError&) {
        // The count stays an estimate; a read of the same rows gives the user the reason.
    }
    if (more) {
        FCountScheduled = true;
        detail::After(0, this, [this] { CountBetweenEvents(); });
    }
    if (FCurrent != current)
        for (TDataSource* s : FDataSources) s->Renumbered(FCurrent - current);
    if (FCurrent != current || known != InternalRecordCountKnown()) DataEvent(deDataSetChange);
}

void TDataSet::First() {
    CheckBrowseMode();
    const int target = InternalLocate(0);
    FBof = true;
    FEof = target < 0;
    MoveTo(target);
}

// The last record is read from the end of the result, whether it is counted or not.
void TDataSet::Last() {
    CheckBrowseMode();
    const int target = InternalLocate(InternalEstimatedRecordCount() - 1);
    FEof = true;
    FBof = target < 0;
    MoveTo(target);
}

int TDataSet::MoveBy(int Distance) {
    CheckBrowseMode();
    if (Distance == 0 || FCurrent < 0) return 0;
    if ((Distance > 0 && FEof) || (Distance < 0 && FBof)) return 0;
    const qint64 wanted = qint64(FCurrent) + Distance;
    const int last = qMax(0, InternalEstimatedRecordCount() - 1);
    const int target = InternalLocate(int(qBound(qint64(0), wanted, qint64(last))));
    if (target < 0) return 0;
    // A record placed by estimate may stand elsewhere than asked; the ends are where they are.
    FBof = wanted < target && target == 0;
    FEof = wanted > target && target == InternalEstimatedRecordCount() - 1;
    const int moved = target - FCurrent;
    MoveTo(target);
    return moved;
}

// ---- editing ---------------------------------------------------------------------------------

bool TDataSet::Modified() const { return FEdit->Modified(); }

void TDataSet::BeginEdit(QVector<QVariant> Values) {
    FEdit->Begin(std::move(Values));
    FReadIndex = -1;
}

void TDataSet::EndEdit() {
    FEdit->End();
    FReadIndex = -1;
}

bool TDataSet::CanModify() const { return FState != dsInactive && InternalCanModify(); }

QString TDataSet::ReadOnlyReason() const {
    return FState == dsInactive ? QString() : InternalReadOnlyReason();
}

void TDataSet::CheckCanModify() const {
    if (CanModify()) return;
    const QString reason = ReadOnlyReason();
    QString message = LAYER_TEXT("Cannot modify a read-only dataset.");
    if (!reason.isEmpty()) message += QLatin1Char('\n') + reason;
    throw EDatabaseError(message);
}

void TDataSet::CheckEditing() const {
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(LAYER_TEXT("Dataset is not in edit or insert mode."));
}

void TDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) return;
    // Empty, or not: told by the current record, which is read, rather than by the first.
    if (InternalRecordCountUpTo(qMax(1, FCurrent + 1)) == 0) {
        Insert();
        return;
    }
    CheckCanModify();
    // Edit what the table holds now, not what was read a while ago.
    InternalRefreshRecord(FCurrent);
    QVector<QVariant> values(FFields.size());
    for (TField* f : FFields) values[f->FieldNo() - 1] = InternalGetValue(FCurrent, f->FieldNo());
    BeginEdit(std::move(values));
    SetState(dsEdit);
    DataEvent(deRecordChange);
}

void TDataSet::Insert() {
    CheckBrowseMode();
    CheckCanModify();
    FInsertPos = FCurrent < 0 ? 0 : FCurrent;
    FCurrent = FInsertPos;
    BeginEdit(QVector<QVariant>(FFields.size()));
    FBof = FEof = false;
    SetState(dsInsert);
    DataEvent(deDataSetChange);
}

void TDataSet::Append() {
    CheckBrowseMode();
    CheckCanModify();
    FInsertPos = InternalLocate(InternalEstimatedRecordCount() - 1) + 1;
    FCurrent = FInsertPos;
    BeginEdit(QVector<QVariant>(FFields.size()));
    FBof = false;
    FEof = true;
    SetState(dsInsert);
    DataEvent(deDataSetChange);
}

void TDataSet::UpdateRecord() {
    CheckEditing();
    DataEvent(deUpdateRecord);
}

void TDataSet::Post() {
    CheckActive();
    UpdateRecord();
    // A refusal by the engine raises here and leaves the record in edit or insert mode with
    // every value the user gave.
    if (FState == dsEdit) {
        if (FEdit->Modified()) InternalPost(FCurrent, FEdit->Values(), FEdit->Changed());
    } else {
        InternalInsert(FInsertPos, FEdit->Values(), FEdit->Changed());
        FCurrent = qMin(FInsertPos, InternalRecordCountUpTo(FInsertPos + 1) - 1);
    }
    EndEdit();
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    ScheduleCount();
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    if (FState == dsInsert) {
        // Enough records to tell whether the one after the new record's place is the last.
        const int count = InternalRecordCountUpTo(FInsertPos + 2);
        FCurrent = count == 0 ? -1 : qMin(FInsertPos, count - 1);
        FBof = FCurrent <= 0;
        FEof = FCurrent < 0 || FCurrent == count - 1;
    }
    EndEdit();
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    ScheduleCount();
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (InternalRecordCountUpTo(1) == 0)
        throw EDatabaseError(LAYER_TEXT("Cannot perform this operation on an empty dataset."));
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    InternalDelete(FCurrent);
    const int count = InternalRecordCountUpTo(FCurrent + 2);
    FCurrent = count == 0 ? -1 : qMin(FCurrent, count - 1);
    FEof = count == 0 || FCurrent == count - 1;
    FBof = count == 0;
    EndEdit();
    if (FState != dsBrowse) SetState(dsBrowse);
    DataEvent(deDataSetChange);
    ScheduleCount();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    FRefreshPending = true;
    TakePendingRefresh();
    DataEvent(deDataSetChange);
}

void TDataSet::RefreshWhenUsed() {
    if (FState == dsInactive) return;
    Cancel();
    FRefreshPending = true;
    if (FRefreshScheduled) return;
    FRefreshScheduled = true;
    detail::Later(this, [this] { RefreshBetweenEvents(); });
}

void TDataSet::TakePendingRefresh() {
    // Not while a window paints: reading the rows again can wait for a server, which painting
    // cannot; RefreshBetweenEvents, to come, does it.
    if (!FRefreshPending || detail::Painting()) return;
    FRefreshPending = false;
    try {
        InternalRefresh();
    } catch (const EDatabaseError&) {
        FRefreshFailed = true;
        throw;
    }
    const int count = InternalRecordCountUpTo(FCurrent + 2);
    FCurrent = count == 0 ? -1 : qBound(0, FCurrent, count - 1);
    FReadIndex = -1;
    FBof = FCurrent <= 0;
    FEof = FCurrent < 0 || FCurrent == count - 1;
    // The rows read again are counted again, as after a move: nothing else may move now.
    ScheduleCount();
}

// The links hear of the refresh here, whether a read took it already or not. A dataset that
// cannot read its rows again (a damaged table) is closed: what it showed may be gone.
void TDataSet::RefreshBetweenEvents() {
    FRefreshScheduled = false;
    if (FState == dsInactive) return;
    try {
        TakePendingRefresh();
    } catch (const EDatabaseError&) {
    }
    if (FRefreshFailed) {
        Close();
        return;
    }
    DataEvent(deDataSetChange);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (FState == dsEdit || FState == dsInsert) {
        UpdateRecord();
        if (FEdit->Modified())
            Post();
        else
            Cancel();
    }
}

// ---- notifications ---------------------------------------------------------------------------

bool TDataSet::PositionsHold() const {
    switch (FState) {
        case dsEdit:
            return FCurrent >= 0;
        case dsInsert:
            return FInsertPos >= 0 && FCurrent == FInsertPos;
        default:
            return FCurrent >= -1;
    }
}

void TDataSet::SetState(TDataSetState Value) {
    if (FState == Value) return;
    FState = Value;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent Event, TField* Field) {
    Q_ASSERT(PositionsHold());
    const QList<TDataSource*> sources = FDataSources;  // a handler may change the list
    for (TDataSource* s : sources)
        if (FDataSources.contains(s)) s->DataEvent(Event, Field);
}

void TDataSet::AddDataSource(TDataSource* Source) {
    if (!FDataSources.contains(Source)) FDataSources.append(Source);
}

void TDataSet::RemoveDataSource(TDataSource* Source) { FDataSources.removeAll(Source); }
