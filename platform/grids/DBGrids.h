#pragma once
// The data grid: TCustomDBGrid shows the records of its data source's dataset, one column per
// field (TColumn, in TDBGridColumns), a title row with the field names and an indicator column
// that marks the current record (a triangle; an I-beam while it is edited, an asterisk while it
// is inserted). TDBGrid is the class a layout names.
//
// Columns and rows count as cells of the grid: with the indicator shown, Col 1 is the first data
// column; with the titles shown, Row 1 is the first record shown. The grid reads only the rows it
// shows, through its data link's window of records, so the size of the result does not matter;
// the vertical scroll bar stands for the record number.
//
// Keys: arrows, Page Up/Down, Home/End (first/last column), Ctrl+Home/End (first/last record),
// Tab/Shift+Tab; typing starts the editor with the typed character, F2, Enter or a double click
// opens it; Enter in the editor stores its text into the field and closes it; Esc reverts the
// editor's text, a second Esc cancels the record's changes; moving to another record posts a
// changed one; Insert inserts a record, Down on the last record appends one; Ctrl+Delete deletes
// the record after ConfirmDelete. On a browsing cell Ctrl+C and Ctrl+Insert copy its text,
// Ctrl+V and Shift+Insert edit it with the clipboard's.
//
// What the editor takes is the field's: a number's characters only (full-width digits, signs and
// decimal points as their ASCII forms), a string's declared size at most.

#include <memory>
#include <vector>

#include "DB.h"
#include "Grids.h"

class TCustomDBGrid;
namespace detail {
class GridAccessible;
class GridDataLink;
}  // namespace detail

// One column of the grid: the field it shows and its width in pixels.
class TColumn : public TPersistent {
    Q_OBJECT
public:
    TColumn(TCustomDBGrid* Grid, TField* Field);

    TCustomDBGrid* Grid() const { return FGrid; }
    TField* Field() const { return FField; }
    QString FieldName() const;
    int Index() const;
    // The width the program gave, else one derived from the field's DisplayWidth and the font.
    int Width() const;
    void SetWidth(int Value);
    QString Title() const;

private:
    friend class TCustomDBGrid;
    TCustomDBGrid* FGrid;
    TField* FField;
    int FWidth = -1;  // -1: derived
};

// The grid's columns, indexed from 0.
class TDBGridColumns : public TPersistent {
    Q_OBJECT
public:
    explicit TDBGridColumns(TCustomDBGrid* Grid) : FGrid(Grid) {}
    int Count() const { return int(FItems.size()); }
    TColumn* Items(int Index) const;  // raises EListError out of range
    TColumn* operator[](int Index) const { return Items(Index); }
    TCustomDBGrid* Grid() const { return FGrid; }

private:
    friend class TCustomDBGrid;
    friend class TColumn;
    TCustomDBGrid* FGrid;
    std::vector<std::unique_ptr<TColumn>> FItems;
};

class TCustomDBGrid : public TCustomGrid {
    Q_OBJECT
public:
    enum TDBGridOption {
        dgEditing = 0x1,
        dgTitles = 0x2,
        dgIndicator = 0x4,
        dgColLines = 0x8,
        dgRowLines = 0x10,
        dgTabs = 0x20,
        dgConfirmDelete = 0x40,
    };
    Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
    Q_FLAG(TDBGridOptions)

private:
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(TFont* TitleFont READ TitleFont WRITE SetTitleFont)
    Q_PROPERTY(TDBGridOptions Options READ Options WRITE SetOptions)
    Q_CLASSINFO("default:Options",
                "dgEditing|dgTitles|dgIndicator|dgColLines|dgRowLines|dgTabs|dgConfirmDelete")

public:
    Q_INVOKABLE explicit TCustomDBGrid(TComponent* AOwner);
    ~TCustomDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TFont* TitleFont() const { return FTitleFont.get(); }
    void SetTitleFont(TFont* Value);
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions Value);

    TDBGridColumns* Columns() const { return FColumns.get(); }
    TColumn* Columns(int Index) const { return FColumns->Items(Index); }
    // The field of the current column; nullptr when there is none (no dataset open).
    TField* SelectedField() const;
    void SetSelectedField(TField* Value);
    // The current column's index in Columns, -1 when there is none.
    int SelectedIndex() const;
    void SetSelectedIndex(int Value);
    int FieldCount() const { return FColumns->Count(); }
    TField* Fields(int Index) const;

protected:
    friend class TColumn;
    friend class detail::GridAccessible;
    friend class detail::GridDataLink;

    TDataLink* DataLink() const;
    // Asked before Ctrl+Delete deletes the record; the default asks the user in a message box.
    virtual bool ConfirmDelete();

    TInplaceEdit* CreateEditor() override;
    TEditStyle GetEditStyle(int ACol, int ARow) override;
    TAlignment GetEditAlignment(int ACol, int ARow) override;
    QString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const QString& Value) override;
    bool CanEditShow() override;
    bool CanEditAcceptKey(QChar Key) override;
    QString AcceptedEditText(const QString& Text) override;
    int GetEditLimit() override;
    QString ClippedCellText(int ACol, int ARow) override;
    bool SelectCell(int ACol, int ARow) override;
    void DrawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override;
    void UpdateVerticalScrollBar() override;
    void VerticalScrollAction(int Action) override;
    void ClientResized() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void ColWidthsChanged() override;
    bool DoMouseWheelDown(TShiftState Shift, const QPoint& MousePos) override;
    bool DoMouseWheelUp(TShiftState Shift, const QPoint& MousePos) override;
    void FontChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Editing the current record.
    // Writes the editor's changed text into the field (putting the record in edit mode).
    void StoreEditor();
    // Stores the editor's text and posts a changed record, then closes the editor: what
    // happens before the grid leaves the record. A refused post leaves everything as it was.
    void LeaveRecord();
    void MoveRecordBy(int Distance);
    void NextOrAppend();
    void InsertRecord();
    void DeleteRecord();
    void Escape();
    // Starts the editor; with a character, the editor's text is that character.
    void StartEditor(const QString& Typed = QString());
    // The clipboard on a browsing cell: the cell's text is copied; pasted text is the cell's
    // new text, taken as typed text is.
    void CopyCell();
    void PasteIntoCell();

    int IndicatorOffset() const { return FixedCols(); }
    int DefaultColumnWidth(const TColumn* Column) const;

private:
    std::unique_ptr<detail::GridDataLink> FDataLink;
    std::unique_ptr<TDBGridColumns> FColumns;
    std::unique_ptr<TFont> FTitleFont;
    TDBGridOptions FOptions = TDBGridOptions(dgEditing | dgTitles | dgIndicator | dgColLines |
                                             dgRowLines | dgTabs | dgConfirmDelete);
    bool FTitleFontSet = false;  // the program set a title font of its own
    bool FSyncingTitleFont = false;
    bool FLayingOut = false;
    bool FStoring = false;
    QString FReadError;    // the last error of reading a record to paint it, reported once
    QChar FHighSurrogate;  // the first half of a character typed on a cell, until the second

    // The data link's news.
    void LinkActive();
    void DataChanged();
    void Scrolled();
    void RecordChanged(TField* Field);
    void EditingChanged();
    void UpdateData();

    Q_INVOKABLE void TitleFontChanged(TObject* Sender);
    void BuildColumns();
    void LayoutChanged();
    void SyncRows();
    void DrawIndicator(const QRect& R);
    void ReadFailed(const QString& Message);
    // KeyDown's steps, each true when it took the key: moving to another record or column (the
    // arrows, the page keys, Home and End, with Ctrl the first and the last record); Tab and
    // Shift+Tab across the columns and on into the next or prior record; the clipboard keys on a
    // browsing cell; inserting, deleting (Ctrl+Delete), editing (F2) and Escape.
    bool MoveByKey(Word Key, TShiftState Shift, TDataSet& DataSet);
    bool TabAcross(TShiftState Shift, TDataSet& DataSet);
    bool ClipboardByKey(Word Key, TShiftState Shift);
    bool EditByKey(Word Key, TShiftState Shift);
    // The text of column Index in row Row of the data link's window, as its cell shows it; a
    // record that cannot be read gives an empty text, and Error the reason.
    QString CellText(int Index, int Row, QString* Error = nullptr) const;
    // Whether the grid lets the user change Field.
    bool FieldEditable(const TField* Field) const;
    // Records as far as they are known: the count once it is known, else the dataset's
    // estimate, and never fewer than the current record's number; 0 without a dataset.
    int KnownRecordCount() const;
    int DataCol(int Index) const { return Index + FixedCols(); }
    static TAlignment FieldAlignment(const TField* Field) {
        return Field && Field->IsNumeric() ? taRightJustify : taLeftJustify;
    }
    TDataSet* ActiveDataSet() const;  // the dataset when the link is active
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TCustomDBGrid::TDBGridOptions)

using TDBGridOptions = TCustomDBGrid::TDBGridOptions;
inline constexpr TCustomDBGrid::TDBGridOption dgEditing = TCustomDBGrid::dgEditing;
inline constexpr TCustomDBGrid::TDBGridOption dgTitles = TCustomDBGrid::dgTitles;
inline constexpr TCustomDBGrid::TDBGridOption dgIndicator = TCustomDBGrid::dgIndicator;
inline constexpr TCustomDBGrid::TDBGridOption dgColLines = TCustomDBGrid::dgColLines;
inline constexpr TCustomDBGrid::TDBGridOption dgRowLines = TCustomDBGrid::dgRowLines;
inline constexpr TCustomDBGrid::TDBGridOption dgTabs = TCustomDBGrid::dgTabs;
inline constexpr TCustomDBGrid::TDBGridOption dgConfirmDelete = TCustomDBGrid::dgConfirmDelete;

class TDBGrid : public TCustomDBGrid {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDBGrid(TComponent* AOwner);
};
