#pragma once
// The main window: the customer list, whose State column is edited through a pick list.

#include "DBGrids.h"
#include "DBTables.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "qvPopupListBox.h"

class TqvDBGridInplaceEditList;

// A data grid whose State cells are edited with a pick list of prefecture names.
class TqvDBGrid : public TDBGrid {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TqvDBGrid(TComponent* AOwner);
    ~TqvDBGrid() override;

    void SetParent(TWinControl* AParent) override;
    Q_INVOKABLE void PopUpListBoxCloseUp(TObject* Sender);

protected:
    TqvPopupListBox* FPopUpListBox = nullptr;

    TEditStyle GetEditStyle(int ACol, int ARow) override;
    TInplaceEdit* CreateEditor() override;
    bool DoMouseWheelDown(TShiftState Shift, const QPoint& MousePos) override;
    bool DoMouseWheelUp(TShiftState Shift, const QPoint& MousePos) override;

private:
    friend class TqvDBGridInplaceEditList;
    // Is the current column the State field?
    bool StateFieldSelected() const;
    bool PickListOpen() const;
};

// The grid's in-place editor: its drop-down opens the grid's pick list beneath the cell.
class TqvDBGridInplaceEditList : public TInplaceEditList {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TqvDBGridInplaceEditList(TComponent* AOwner);
    void DropDown() override;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;

private:
    TqvDBGrid* Grid() const;
};

class TForm1 : public TForm {
    Q_OBJECT
    Q_CLASSINFO("layout", ":/layouts/Unit1.layout")
    Q_PROPERTY(TPanel* Panel1 MEMBER Panel1 STORED false)
    Q_PROPERTY(TDBGrid* DBGrid1 MEMBER DBGrid1 STORED false)
    Q_PROPERTY(TQuery* Query1 MEMBER Query1 STORED false)
    Q_PROPERTY(TDataSource* DataSource1 MEMBER DataSource1 STORED false)
    Q_PROPERTY(TDatabase* Database1 MEMBER Database1 STORED false)

public:
    Q_INVOKABLE explicit TForm1(TComponent* AOwner);

    TPanel* Panel1 = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TQuery* Query1 = nullptr;
    TDataSource* DataSource1 = nullptr;
    TDatabase* Database1 = nullptr;

    Q_INVOKABLE void FormCreate(TObject* Sender);
    Q_INVOKABLE void FormCloseQuery(TObject* Sender, bool& CanClose);

private:
    TqvDBGrid* qvDBGrid1 = nullptr;
};

extern TForm1* Form1;
