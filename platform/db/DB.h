#pragma once
// Data access: datasets and their fields, data sources and the data links that controls use.
//
// A TDataSet is an ordered set of records with one current record. Its fields (one TField per
// result column, owned by the dataset) read and write the current record. A TDataSource joins a
// dataset to data-aware controls; each control holds a TDataLink to the data source and hears
// of the dataset's changes through the link's virtual hooks.
//
// How a grid uses its TDataLink
//   - Derive a link class and override the hooks: ActiveChanged (the dataset opened or closed:
//     build or drop the columns from DataSet()->Fields), DataSetChanged (anything may have
//     changed: repaint every row), DataSetScrolled(Distance) (the link's window of rows moved by
//     Distance rows toward the end, negative toward the start; the current row may have moved
//     within it: scroll the painted rows and repaint the current one), RecordChanged(Field) (the
//     current record's Field changed, nullptr for the whole record), EditingChanged (Editing()
//     turned on or off), UpdateData (the dataset is about to post: write the in-place editor's
//     text into its field).
//   - SetBufferCount(visible rows). The link then keeps a window of that many records around the
//     current one: RecordCount() records (fewer near a small result), the current at
//     ActiveRecord(). The window's rows are read when the window moves or grows, before it is
//     painted, never the whole result; an engine reads nothing while a window paints, so a row
//     it has not read then shows empty, and DataSetChanged comes once it has been read.
//   - To paint row i of the window: remember ActiveRecord(), SetActiveRecord(i), read the fields
//     (DisplayText, Text, AsString...), then SetActiveRecord back. This does not move the
//     dataset's current record and sends no notification; any move of the dataset also ends it.
//   - To edit: Edit() (puts the dataset in edit mode when the data source allows it), set the
//     field's Text or AsString, DataSet()->Post(). MoveBy(n) moves the current record; a move
//     posts a modified record first (or cancels an unmodified insert).
//   - The dataset's RecNo() (1-based) and RecordCount() place a scroll bar; RecordCount() may
//     have to count a large result, so while RecordCountKnown() is false EstimatedRecordCount()
//     stands in for it.

#include <QList>
#include <QVariant>
#include <QVector>
#include <memory>

#include "Component.h"
#include "SysUtils.h"

namespace detail {
class EditBuffer;
}
class TDataSet;
class TDataSource;
class TField;
class TDataLink;

// Failures of the data-access layer; the message is what the user reads.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A failure reported by the database engine; ErrorCode is the engine's (extended) result code.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(QString Message, int Code) : EDatabaseError(std::move(Message)), FCode(Code) {}
    int ErrorCode() const { return FCode; }

private:
    int FCode;
};

enum TFieldType {
    ftUnknown,
    ftString,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
    ftMemo,
    ftBlob,
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a dataset tells its data sources, and they their links.
enum TDataEvent {
    deFieldChange,      // a field of the current record was set
    deRecordChange,     // the current record was re-read or began editing
    deDataSetChange,    // anything may have changed
    deDataSetScroll,    // the current record moved
    deLayoutChange,     // the fields changed
    deUpdateRecord,     // about to post: controls write pending edits into their fields
    deUpdateState,      // the state changed (and with it maybe Active)
    deCheckBrowseMode,  // about to leave edit mode
};

// One column of a dataset's records, read and written on the current record.
class TField : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE SetDisplayWidth)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_CLASSINFO("default:Visible", "true")

public:
    Q_INVOKABLE explicit TField(TComponent* AOwner);
    ~TField() override;

    TDataSet* DataSet() const { return FDataSet; }
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value);
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }        // declared characters of a string, 0 when unbounded
    int FieldNo() const { return FFieldNo; }  // 1-based position in the record
    int Index() const;                        // position among the dataset's fields
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& Value) { FDisplayLabel = Value; }
    // Characters a control gives the field: a string's declared size, else one per type.
    int DisplayWidth() const;
    void SetDisplayWidth(int Value) { FDisplayWidth = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool IsBlob() const { return FDataType == ftBlob || FDataType == ftMemo; }
    bool IsNumeric() const;
    bool CanModify() const;
    // Whether a typed character can stand in the field's text: an integer field takes digits
    // and a sign, a float field also the decimal separator and an exponent; other fields take
    // any character. Control characters always pass.
    bool IsValidChar(QChar Ch) const;

    // The value of the record being read (the current one, or the data link's active record).
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant& Value);
    QString AsString() const;
    void SetAsString(const QString& Value);  // "" on a string field makes it null
    int AsInteger() const;                   // raises EConvertError when the value is no integer
    void SetAsInteger(int Value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 Value);
    double AsFloat() const;  // raises EConvertError when the value is no number
    void SetAsFloat(double Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    // The editing text; setting it converts to the field's type (empty text gives null).
    QString Text() const;
    void SetText(const QString& Value);
    // The text a control shows: the value formatted, "(BLOB)" / "(MEMO)" for large values.
    QString DisplayText() const;
    bool IsNull() const;
    void Clear() { SetAsVariant(QVariant()); }

    // Used by a dataset when it makes its fields.
    void Setup(TDataSet* ADataSet, TFieldType AType, int ASize, int AFieldNo);

private:
    TDataSet* FDataSet = nullptr;
    QString FFieldName;
    QString FDisplayLabel;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FFieldNo = 0;
    int FDisplayWidth = 0;  // 0: derived from the type
    bool FReadOnly = false;
    bool FVisible = true;

    QVariant RawValue() const;
    QVariant Convert(const QVariant& Value) const;  // to the stored form of the field's type
};

// The ordered records of a query or table, with one current record.
//
// Movement follows the usual rules: First sets Bof, Last sets Eof, Next on the last record and
// Prior on the first one set Eof / Bof without moving; any successful move clears both.
// An engine derives from TDataSet and implements the Internal* hooks; TDataSet keeps the current
// record, the edit buffer and the notifications.
class TDataSet : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    Q_INVOKABLE explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    bool Active() const { return FState != dsInactive; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    int FieldCount() const { return int(FFields.size()); }
    TField* Fields(int Index) const;
    TField* FindField(const QString& FieldName) const;    // nullptr when absent; ignores case
    TField* FieldByName(const QString& FieldName) const;  // raises EDatabaseError when absent

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int Distance);  // returns the signed number of records moved
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    // These first take a refresh that RefreshWhenUsed left for later, and a record count may
    // count the result (moving the current record to its exact number): they change the
    // dataset's place, which is why they are not const.
    bool IsEmpty() { return VirtualCountUpTo(1) == 0; }
    // Records in the result, not counting one being inserted. The first call may count them.
    int RecordCount();
    bool RecordCountKnown();     // RecordCount() costs nothing
    int EstimatedRecordCount();  // costs nothing; RecordCount() once that is known
    int RecNo();                 // 1-based number of the current record, 0 when there is none
    // RecNo() is exact. A record reached by seeking far into a result not counted yet has an
    // estimated number until the count, taken in slices between events, gets there.
    bool RecNoKnown();
    void SetRecNo(int Value);
    bool IsSequenced() const { return true; }

    bool CanModify() const;
    // Why a dataset that was asked to be editable is read-only (a view, ...), for the user;
    // empty when it is editable or was not asked to be.
    QString ReadOnlyReason() const;
    bool Modified() const;
    void Edit();    // on an empty dataset, inserts
    void Insert();  // a new record before the current one
    void Append();  // a new record after the last one
    void Post();
    void Cancel();
    void Delete();
    // Leaves edit mode: posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Lets the controls write their pending edits into the fields (deUpdateRecord).
    void UpdateRecord();
    // Reads the result again (a pending edit is posted first), keeping the record number.
    void Refresh();
    // Drops an unposted edit and reads the result again when it is next used: at the first
    // read, or between events, whichever comes first. A dataset closed before then reads
    // nothing. Used when the rows read may be gone (a rollback).
    void RefreshWhenUsed();

    // Used by fields and data links.
    QVariant FieldValue(const TField* Field);
    void SetFieldValue(TField* Field, const QVariant& Value);
    int CurrentIndex() const { return FCurrent; }  // 0-based, counting a record being inserted
    int VirtualCount();                            // records, counting one being inserted
    int VirtualCountUpTo(int Limit);               // VirtualCount() at most Limit, no more read
    void SetReadIndex(int Index);                  // the record that fields read, -1: current
    int ReadIndex() const { return FReadIndex >= 0 ? FReadIndex : FCurrent; }
    // Reads now the records First..First+Count-1 (counting one being inserted) that a link is
    // about to show, so that showing them waits for nothing. A failure is left for the reads.
    void ReadAhead(int First, int Count);
    void AddDataSource(TDataSource* Source);
    void RemoveDataSource(TDataSource* Source);

protected:
    // The engine's part. InternalOpen makes the cursor and the fields (with CreateField);
    // InternalClose drops the cursor after the fields are gone.
    virtual void InternalOpen();
    virtual void InternalClose() {}
    // The records: InternalRecordCount exactly (it may have to count them);
    // InternalRecordCountUpTo the same but at most Limit, found without reading further than
    // Limit records in; the estimate costs nothing and is exact once the count is known.
    virtual int InternalRecordCount() const { return 0; }
    virtual int InternalRecordCountUpTo(int Limit) const {
        return qMin(InternalRecordCount(), Limit);
    }
    virtual bool InternalRecordCountKnown() const { return true; }
    virtual int InternalEstimatedRecordCount() const { return InternalRecordCount(); }
    // Reads the record at about Index (0 <= Index < the estimated count) and returns the index
    // where it stands: an engine that places far records by estimate may have to move them. The
    // last record's index when there is none at Index, -1 when there are none.
    virtual int InternalLocate(int Index) {
        const int count = InternalRecordCountUpTo(Index + 1);
        return count == 0 ? -1 : qMin(Index, count - 1);
    }
    // Whether every record's index is exact; else InternalCountSlice finds exact ones, a slice
    // at a time between events, moving Index (the current record's) with its record, and
    // returns whether more is left.
    virtual bool InternalSettled() const { return true; }
    virtual bool InternalCountSlice(int& Index) {
        Q_UNUSED(Index);
        return false;
    }
    virtual QVariant InternalGetValue(int Index, int FieldNo) const;  // FieldNo 1-based
    // Reads the records First..First+Count-1 where an engine would otherwise read them when
    // their values are asked for.
    virtual void InternalReadAhead(int First, int Count) {
        Q_UNUSED(First);
        Q_UNUSED(Count);
    }
    virtual void InternalRefreshRecord(int) {}
    virtual void InternalRefresh() {}
    virtual bool InternalCanModify() const { return false; }
    virtual QString InternalReadOnlyReason() const { return QString(); }
    virtual void InternalPost(int Index, const QVector<QVariant>& Values,
                              const QVector<bool>& Changed);
    virtual void InternalInsert(int Position, const QVector<QVariant>& Values,
                                const QVector<bool>& Changed);
    virtual void InternalDelete(int Index);

    TField* CreateField(const QString& Name, TFieldType Type, int Size);
    void CheckActive();
    void CheckInactive() const;
    void DataEvent(TDataEvent Event, TField* Field = nullptr);
    // Records that read as empty when they were looked at (an engine reads nothing while a
    // window paints) have been read since: the links show them.
    void RecordsArrived();
    void Loaded() override;

private:
    friend class TField;
    TDataSetState FState = dsInactive;
    QList<TField*> FFields;
    QList<TDataSource*> FDataSources;
    int FCurrent = -1;    // virtual index of the current record
    int FReadIndex = -1;  // virtual index that fields read, -1: the current record
    int FInsertPos = -1;  // real index the record being inserted will take
    bool FBof = true;
    bool FEof = true;
    bool FStreamedActive = false;
    std::unique_ptr<detail::EditBuffer> FEdit;  // the record being edited or inserted
    // A refresh that RefreshWhenUsed left for later; FRefreshFailed: it was tried and failed.
    bool FRefreshPending = false;
    bool FRefreshFailed = false;
    bool FRefreshScheduled = false;  // RefreshBetweenEvents is to come

    void SetState(TDataSetState Value);
    // Does the pending refresh, if any, without telling the links (a read may be painting);
    // while a window paints it is left for RefreshBetweenEvents.
    void TakePendingRefresh();
    void RefreshBetweenEvents();
    // The slices of InternalCountSlice, between events, while the dataset browses.
    bool FCountScheduled = false;  // CountBetweenEvents is to come
    void ScheduleCount();
    void CountBetweenEvents();
    void CountNow();
    void DoOpen();
    void DoClose();
    void DestroyFields();
    int RealIndex(int VirtualIndex) const;  // -1 for the record being inserted
    void CheckCanModify() const;
    void CheckEditing() const;
    void MoveTo(int Index);
    // Begins editing the current record (inserting one) with Values; ends an edit, posted or
    // cancelled. Fields then read the current record.
    void BeginEdit(QVector<QVariant> Values);
    void EndEdit();
    // The current record is -1 only when there is none; a record edited is one; the record
    // being inserted stands where it will be inserted.
    bool PositionsHold() const;
};

// A data-aware control's connection to a data source. See the top of this file for its use.
class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    int BufferCount() const { return FBufferCount; }
    void SetBufferCount(int Value);
    int RecordCount() const;  // records in the window
    int ActiveRecord() const;
    void SetActiveRecord(int Value);
    int FirstIndex() const { return FFirstIndex; }  // 0-based record index of window row 0

    bool Edit();  // puts the dataset in edit mode if allowed; returns Editing()
    void UpdateRecord();
    int MoveBy(int Distance);

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int Distance);
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* Field) { Q_UNUSED(Field); }
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}

private:
    friend class TDataSource;
    TDataSource* FDataSource = nullptr;
    int FBufferCount = 1;
    int FFirstIndex = 0;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;

    void DataEvent(TDataEvent Event, TField* Field);
    void UpdateState();
    int UpdateRange();  // keeps the current record inside the window; returns the shift
    void ReadAhead();   // the window's records, read before they are shown
};

// Joins a dataset to data-aware controls.
class TDataSource : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(bool AutoEdit READ AutoEdit WRITE SetAutoEdit)
    Q_CLASSINFO("default:AutoEdit", "true")

public:
    Q_INVOKABLE explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    TDataSetState State() const { return FDataSet ? FDataSet->State() : dsInactive; }
    // Whether controls may put the dataset in edit mode themselves.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool Value) { FAutoEdit = Value; }
    void Edit();  // edits the dataset when it is browsing and AutoEdit allows

    int DataLinkCount() const { return int(FDataLinks.size()); }

    // Used by the dataset.
    void DataEvent(TDataEvent Event, TField* Field);
    // The records were numbered anew: the links' windows move by Distance with them.
    void Renumbered(int Distance);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataLink;
    TDataSet* FDataSet = nullptr;
    QList<TDataLink*> FDataLinks;
    bool FAutoEdit = true;
};
