#pragma once
// The grid's native window: a scroll area whose viewport the grid paints with its canvas, and
// whose scroll bars report what the user asks of them to the grid.

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QVariant>

class TCustomGrid;

namespace detail {

class GridView : public QAbstractScrollArea {
public:
    explicit GridView(TCustomGrid* Grid);
    TCustomGrid* Grid() const { return FGrid; }
    // Sets a bar's range, page and position without reporting it back to the grid.
    void SetBar(Qt::Orientation Orientation, int Maximum, int PageStep, int Value);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int, int) override {}
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The tooltip over a cell whose text is clipped gives its whole text.
    bool viewportEvent(QEvent* Event) override;
    // The wheel is the grid's (through the viewport's messages); what it leaves goes on to the
    // parent, not to the scroll bar.
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    // The viewport's clicks reached the grid as messages already: they end here rather than
    // going on to the scroll area, which would hand them to the grid a second time.
    void mousePressEvent(QMouseEvent* Event) override { Event->accept(); }
    void mouseReleaseEvent(QMouseEvent* Event) override { Event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* Event) override { Event->accept(); }
    void mouseMoveEvent(QMouseEvent* Event) override { Event->accept(); }
    // Input methods and dead keys on the grid (see GridView.cpp).
    void inputMethodEvent(QInputMethodEvent* Event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

private:
    TCustomGrid* FGrid;
    bool FSetting = false;
    bool FForwarding = false;
    bool FComposing = false;  // a composition handed to the editor has not ended yet
    // How long, at most, the editor waits for the input method to hide a committed composition
    // before it takes the focus (ms).
    static constexpr int HideWait = 250;
    void Action(Qt::Orientation Orientation, int Action);
    void ShowCellTip(const QHelpEvent* Event);
    // The in-place editor's widget while it is shown, else nullptr.
    QWidget* ShownEditor() const;
    // Text an input method commits on a browsing cell: typed characters.
    void Commit(const QString& Text);
    // Gives the editor the focus once the event that ended a composition has been handled.
    void HandFocusToEditor();
};

}  // namespace detail
