/*
 * Shows the customer table in a grid whose State column is changed by picking from a fixed list.
 * FormCreate swaps the form's plain grid for a TqvDBGrid, opens a live query and then begins a
 * transaction. The grid has one popup list, reused for each cell: the in-place editor's DropDown
 * fills it and shows it beneath the current cell. When the list closes, PopUpListBoxCloseUp writes
 * the choice to the current record and posts it, so that record must not change while the list is
 * open. FormCloseQuery rolls the posts back.
 */
#include "Unit1.h"

#include <cmath>

#include "qvChgCompo.h"

TForm1* Form1 = nullptr;

namespace {
const char* const StateFieldName = "State";

// Built once, on first use. The order is the order of the rows in the list, and entry 0 is the one
// DropDown falls back to.
const QStringList& Prefectures() {
    static const QStringList names = {QStringLiteral("富山県"), QStringLiteral("岩手県"),
                                      QStringLiteral("山形県"), QStringLiteral("長野県"),
                                      QStringLiteral("山梨県"), QStringLiteral("埼玉県"),
                                      QStringLiteral("群馬県"), QStringLiteral("新潟県")};
    return names;
}

constexpr TColor PickListSelBackColor = TColor(0x0087B8DE);
constexpr int PickListRows = 5;
}  // namespace

// ---- TqvDBGrid -----------------------------------------------------------------------------

TqvDBGrid::TqvDBGrid(TComponent* AOwner) : TDBGrid(AOwner) {}

TqvDBGrid::~TqvDBGrid() { FreeAndNil(FPopUpListBox); }

void TqvDBGrid::SetParent(TWinControl* AParent) {
    TDBGrid::SetParent(AParent);
    // SetParent can run more than once, also with a null parent; the popup is made at the first
    // real parent and kept from then on.
    if (!AParent || FPopUpListBox) return;
    FPopUpListBox = new TqvPopupListBox(this);
    FPopUpListBox->SetParent(this);
    FPopUpListBox->SetOnCloseUp(TNotifyEvent(this, "PopUpListBoxCloseUp"));
    FPopUpListBox->SetDefaultDraw(false);
    FPopUpListBox->SetFocusRect(true);
    FPopUpListBox->SetSelBackColor(PickListSelBackColor);
    FPopUpListBox->SetStyle(TCustomListBox::lbOwnerDrawFixed);
    // Measuring takes the popup's window, and with it the grid's and the form's.
    FPopUpListBox->HandleNeeded();
    // One and a half text heights, cut to whole pixels: a height of 15 gives 22.
    FPopUpListBox->SetItemHeight(
        int(std::trunc(FPopUpListBox->Canvas()->TextHeight(QStringLiteral("Hg")) * 1.5)));
}

bool TqvDBGrid::StateFieldSelected() const {
    TField* field = SelectedField();
    return field && field->FieldName() == QLatin1String(StateFieldName);
}

bool TqvDBGrid::PickListOpen() const { return FPopUpListBox && FPopUpListBox->Visible(); }

TEditStyle TqvDBGrid::GetEditStyle(int ACol, int ARow) {
    if (StateFieldSelected()) return esPickList;
    return TDBGrid::GetEditStyle(ACol, ARow);
}

TInplaceEdit* TqvDBGrid::CreateEditor() { return new TqvDBGridInplaceEditList(this); }

// While the pick list is open the current record stays where the list was opened, so that the
// choice goes to that record.
bool TqvDBGrid::DoMouseWheelDown(TShiftState Shift, const QPoint& MousePos) {
    // True reports the wheel as handled, so with the list open the inherited scrolling is not
    // reached.
    return PickListOpen() || TDBGrid::DoMouseWheelDown(Shift, MousePos);
}

bool TqvDBGrid::DoMouseWheelUp(TShiftState Shift, const QPoint& MousePos) {
    return PickListOpen() || TDBGrid::DoMouseWheelUp(Shift, MousePos);
}

void TqvDBGrid::PopUpListBoxCloseUp(TObject*) {
    SetFocus();
    const int I = FPopUpListBox->ItemIndex();
    if (I < 0 || !StateFieldSelected()) return;  // cancelled: the editor stays as it was
    // The dataset must be in edit mode before the field is set, and Post ends that mode. The post
    // falls inside the transaction that FormCreate began.
    DataSource()->DataSet()->Edit();
    SelectedField()->SetAsString(FPopUpListBox->Items()->Strings(I));
    DataSource()->DataSet()->Post();
    if (TInplaceEdit* editor = InplaceEditor()) editor->SetSelStart(int(editor->Text().size()));
    SetEditorMode(false);
}

// ---- TqvDBGridInplaceEditList --------------------------------------------------------------

TqvDBGridInplaceEditList::TqvDBGridInplaceEditList(TComponent* AOwner) : TInplaceEditList(AOwner) {}

TqvDBGrid* TqvDBGridInplaceEditList::Grid() const {
    return static_cast<TqvDBGrid*>(TInplaceEditList::Grid());
}

void TqvDBGridInplaceEditList::DropDown() {
    TqvDBGrid* G = Grid();
    const QRect R = G->CellRect(G->Col(), G->Row());
    if (!G->StateFieldSelected()) return;
    TqvPopupListBox* L = G->FPopUpListBox;
    L->Items()->BeginUpdate();
    L->Items()->Clear();
    for (const QString& name : Prefectures()) L->Items()->Add(name);
    L->Items()->EndUpdate();
    L->SetWidth(R.width());
    L->SetIntegralHeight(true);
    L->SetDropDownRows(PickListRows);
    const QPoint S = G->ClientToScreen(QPoint(R.left(), R.top() + R.height()));
    L->ShowBeneath(S.x(), S.y(), 0);
    // A value from the list is preselected, so 新潟県 selects row 7; a value not in it gives -1 and
    // selects row 0.
    const int K = L->Items()->IndexOf(G->SelectedField()->Text());
    L->SetItemIndex(K >= 0 ? K : 0);
}

void TqvDBGridInplaceEditList::KeyDown(Word& Key, TShiftState Shift) {
    TInplaceEditList::KeyDown(Key, Shift);
    TqvDBGrid* G = Grid();
    // Key is read after the inherited handler, which takes it by reference and may have changed
    // it. The last test keeps Enter from filling the list again while it is open.
    if (Key == VK_RETURN && G->StateFieldSelected() && !G->PickListOpen()) DropDown();
}

// ---- TForm1 --------------------------------------------------------------------------------

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) { CreateFromLayout(); }

void TForm1::FormCreate(TObject*) {
    // This comes first because the later steps wire up and focus the grid returned here.
    qvDBGrid1 =
        static_cast<TqvDBGrid*>(ChangeComponentClass(DBGrid1, &TqvDBGrid::staticMetaObject));
    // Query and connection are closed before their settings change.
    Query1->Close();
    Database1->SetConnected(false);
    Database1->SetDatabaseName(QStringLiteral("DBDEMOS"));
    Database1->SetTransIsolation(tiDirtyRead);
    DataSource1->SetDataSet(Query1);
    qvDBGrid1->SetDataSource(DataSource1);
    Query1->SetDatabaseName(Database1->DatabaseName());
    Query1->SetRequestLive(true);
    Query1->SQL()->Clear();
    Query1->SQL()->Add(QStringLiteral("select CustNo, Company, State, City from customer.db"));
    Query1->Open();
    qvDBGrid1->Columns(1)->SetWidth(140);
    qvDBGrid1->Columns(2)->SetWidth(110);
    Database1->StartTransaction();
    SetActiveControl(qvDBGrid1);
}

// Nothing of a run is kept: the transaction is rolled back. A start-up that never began the
// transaction has nothing to roll back, and the window closes all the same.
void TForm1::FormCloseQuery(TObject*, bool&) {
    if (Database1->InTransaction()) Database1->Rollback();
    // The rollback comes before this, while the connection is still open.
    Query1->Close();
    Database1->Close();
}

namespace {
// The comma expression gives a static initializer, so the class is registered before main runs.
const bool registered = (RegisterClass(&TForm1::staticMetaObject), true);
}  // namespace
