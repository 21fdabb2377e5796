#include "detail/GridView.h"

#include "Grids.h"
#include "detail/EventBridge.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QScrollBar>

namespace detail {

GridView::GridView(TCustomGrid* Grid) : FGrid(Grid) {
    setFrameShape(QFrame::StyledPanel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setFocusProxy(this);
    viewport()->setMouseTracking(true);  // the split cursor over the title dividers
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->installEventFilter(this);
        const Qt::Orientation o = bar->orientation();
        // The grid decides where the bar goes: the action is reported before the bar moves,
        // and the grid puts the slider where its data then is.
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, o](int action) { Action(o, action); });
    }
}

void GridView::Action(Qt::Orientation Orientation, int Action) {
    if (FSetting || Action == QAbstractSlider::SliderNoAction) return;
    QPointer<QObject> alive(this);
    Guarded([&] {
        if (Orientation == Qt::Vertical)
            FGrid->VerticalScrollAction(Action);
        else
            FGrid->HorizontalScrollAction(Action);
    });
    if (alive) FGrid->UpdateScrollBars();
}

void GridView::SetBar(Qt::Orientation Orientation, int Maximum, int PageStep, int Value) {
    QScrollBar* bar = Orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    FSetting = true;
    bar->setRange(0, qMax(0, Maximum));
    bar->setPageStep(qMax(1, PageStep));
    bar->setSingleStep(1);
    bar->setValue(Value);
    bar->setSliderPosition(Value);
    FSetting = false;
}

// The wheel over a scroll bar moves the grid as over its cells.
bool GridView::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Wheel && Watched != viewport() && !FForwarding) {
        FForwarding = true;
        QCoreApplication::sendEvent(viewport(), Event);
        FForwarding = false;
        return true;
    }
    return QAbstractScrollArea::eventFilter(Watched, Event);
}

void GridView::wheelEvent(QWheelEvent* Event) { Event->ignore(); }

void GridView::paintEvent(QPaintEvent* Event) {
    QPainter painter(viewport());
    FGrid->PaintNow(painter, Event->rect());
}

void GridView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    Guarded([&] { FGrid->ClientResized(); });
}

}  // namespace detail
