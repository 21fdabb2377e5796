#pragma once
// The grid's native window: a scroll area whose viewport the grid paints with its canvas, and
// whose scroll bars report what the user asks of them to the grid.

#include <QAbstractScrollArea>

class TCustomGrid;

namespace detail {

class GridView : public QAbstractScrollArea {
public:
    explicit GridView(TCustomGrid* Grid);
    // Sets a bar's range, page and position without reporting it back to the grid.
    void SetBar(Qt::Orientation Orientation, int Maximum, int PageStep, int Value);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int, int) override {}
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TCustomGrid* FGrid;
    bool FSetting = false;
    void Action(Qt::Orientation Orientation, int Action);
};

}  // namespace detail
