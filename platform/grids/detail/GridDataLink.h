#pragma once
// The data grid's link to its data source: passes the dataset's news on to the grid.

#include "DBGrids.h"

namespace detail {

class GridDataLink : public TDataLink {
public:
    explicit GridDataLink(TCustomDBGrid* Grid) : FGrid(Grid) {}

protected:
    void ActiveChanged() override { FGrid->LinkActive(); }
    void DataSetChanged() override { FGrid->DataChanged(); }
    void DataSetScrolled(int) override { FGrid->Scrolled(); }
    void LayoutChanged() override { FGrid->LinkActive(); }
    void RecordChanged(TField* Field) override { FGrid->RecordChanged(Field); }
    void EditingChanged() override { FGrid->EditingChanged(); }
    void UpdateData() override { FGrid->UpdateData(); }

private:
    TCustomDBGrid* FGrid;
};

}  // namespace detail
