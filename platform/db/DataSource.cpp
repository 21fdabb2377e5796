/*
 * Passes a dataset's events on to the links attached to a data source, and keeps for each link a
 * window of records onto that dataset. The source registers itself with the dataset, and DataEvent
 * hands what arrives to the links in turn. A link caches whether it is active and editing, and
 * calls its hooks when either changes. FFirstIndex and FBufferCount describe the window:
 * UpdateRange moves it so that the current record lies inside, ReadAhead asks for its rows, and
 * then the hook runs.
 */
#include "DB.h"

// ---- TDataSource -----------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    Destroying();
    // The dataset goes first, while the links are still attached, so that they hear of it through
    // DataEvent. Each detached link then takes itself off FDataLinks, which ends the loop.
    SetDataSet(nullptr);
    while (!FDataLinks.isEmpty()) FDataLinks.last()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
    if (FDataSet == Value) return;
    if (FDataSet) {
        FDataSet->RemoveDataSource(this);
        RemoveFreeNotification(FDataSet);
    }
    FDataSet = Value;
    if (FDataSet) {
        FDataSet->AddDataSource(this);
        FreeNotification(FDataSet);
    }
    // State comes before data: a link ignores deDataSetChange until deUpdateState has set its
    // FActive.
    DataEvent(deUpdateState, nullptr);
    if (FDataSet && FDataSet->Active()) DataEvent(deDataSetChange, nullptr);
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Drops the pointer when the dataset is removed, so that no later event or Edit goes through
    // it.
    if (Operation == TOperation::opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::Edit() {
    if (FAutoEdit && FDataSet && FDataSet->State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::DataEvent(TDataEvent Event, TField* Field) {
    const QList<TDataLink*> links = FDataLinks;  // a hook may detach a link
    // The copy keeps the loop valid while the list changes; the contains test skips a link
    // detached since, which may already be destroyed.
    for (TDataLink* link : links)
        if (FDataLinks.contains(link)) link->DataEvent(Event, Field);
}

// Shifts the windows without running a hook. The lower bound is 0: a window at 20 moved by -25
// starts at 0, not -5.
void TDataSource::Renumbered(int Distance) {
    for (TDataLink* link : FDataLinks) link->FFirstIndex = qMax(0, link->FFirstIndex + Distance);
}

// ---- TDataLink -------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    // Leaves the list directly, not through SetDataSource, so that no hook runs on a link being
    // destroyed.
    if (FDataSource) FDataSource->FDataLinks.removeAll(this);
}

void TDataLink::SetDataSource(TDataSource* Value) {
    if (FDataSource == Value) return;
    if (FDataSource) FDataSource->FDataLinks.removeAll(this);
    FDataSource = Value;
    if (FDataSource) FDataSource->FDataLinks.append(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    UpdateState();
}

void TDataLink::SetBufferCount(int Value) {
    // At least one row, because UpdateRange needs room for the current record.
    Value = qMax(1, Value);
    if (FBufferCount == Value) return;
    FBufferCount = Value;
    if (FActive) {
        UpdateRange();
        ReadAhead();
        DataSetChanged();
    }
}

int TDataLink::RecordCount() const {
    TDataSet* ds = DataSet();
    if (!FActive || !ds) return 0;
    // With FFirstIndex 95 and FBufferCount 10, a VirtualCountUpTo(105) of 100 gives 5 rows.
    return qBound(0, ds->VirtualCountUpTo(FFirstIndex + FBufferCount) - FFirstIndex, FBufferCount);
}

int TDataLink::ActiveRecord() const {
    TDataSet* ds = DataSet();
    if (!FActive || !ds) return 0;
    // Counted from the window's first row: read index 12 in a window starting at 10 is 2.
    // SetActiveRecord does the reverse.
    return ds->ReadIndex() - FFirstIndex;
}

void TDataLink::SetActiveRecord(int Value) {
    TDataSet* ds = DataSet();
    if (FActive && ds) ds->SetReadIndex(FFirstIndex + Value);
}

bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    // FEditing changes only in UpdateState, so the answer is what the link was last told, not what
    // was asked for.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // While set, DataEvent holds back field and record changes, so that the link's own writes do
    // not come back as RecordChanged. It is cleared on an exception too, or the link would stay
    // deaf to them.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

int TDataLink::MoveBy(int Distance) {
    TDataSet* ds = DataSet();
    return FActive && ds ? ds->MoveBy(Distance) : 0;
}

void TDataLink::DataSetScrolled(int Distance) {
    Q_UNUSED(Distance);
    DataSetChanged();
}

// Returns how far the window moved. With 10 rows from 0 and current record 12, first becomes 12 -
// 10 + 1 = 3 and the result is 3. A window at 95 over 100 records is drawn back to 90, so that it
// shows 10 rows and not 5.
int TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    const int before = FFirstIndex;
    if (!ds || !FActive) {
        FFirstIndex = 0;
        return 0;
    }
    const int current = qMax(0, ds->CurrentIndex());
    int first = FFirstIndex;
    if (current < first) first = current;
    if (current >= first + FBufferCount) first = current - FBufferCount + 1;
    // Keep the window full.
    first = qMin(first, qMax(0, ds->VirtualCountUpTo(first + FBufferCount) - FBufferCount));
    FFirstIndex = qMax(0, first);
    return FFirstIndex - before;
}

void TDataLink::ReadAhead() {
    if (TDataSet* ds = DataSet(); ds && FActive) ds->ReadAhead(FFirstIndex, FBufferCount);
}

void TDataLink::UpdateState() {
    TDataSet* ds = DataSet();
    const bool active = ds && ds->Active();
    if (active != FActive) {
        FActive = active;
        FFirstIndex = 0;
        if (active) {
            // The window is placed and its rows are requested before ActiveChanged, so that the
            // hook can read records at once.
            UpdateRange();
            ReadAhead();
        }
        ActiveChanged();
    }
    // FActive is tested before ds is used: without a dataset it is false.
    const bool editing =
        FActive && !FReadOnly && FDataSource && (ds->State() == dsEdit || ds->State() == dsInsert);
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent Event, TField* Field) {
    switch (Event) {
        case deUpdateState:
            UpdateState();
            break;
        case deFieldChange:
        case deRecordChange:
            if (FActive && !FUpdating) RecordChanged(Field);
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            if (!FActive) break;
            // This order matters: the rows to read ahead depend on the new window, and the hooks
            // read through both.
            const int shift = UpdateRange();
            ReadAhead();
            if (Event == deDataSetScroll)
                DataSetScrolled(shift);
            else if (Event == deLayoutChange)
                LayoutChanged();
            else
                DataSetChanged();
            break;
        }
        case deUpdateRecord:
            if (FActive) UpdateRecord();
            break;
        case deCheckBrowseMode:
            if (FActive) CheckBrowseMode();
            break;
    }
}

namespace {
// Layouts name the class: the reader finds it here.
const bool TDataSourceRegistered = (RegisterClass(&TDataSource::staticMetaObject), true);
}  // namespace
