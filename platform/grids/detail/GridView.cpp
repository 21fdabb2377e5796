#include "grids/detail/GridView.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include "Grids.h"
#include "controls/detail/EventBridge.h"
#include "db/detail/Waiting.h"
#include "grids/detail/Characters.h"
#include "grids/detail/GridAccessible.h"

namespace detail {

GridView::GridView(TCustomGrid* Grid) : FGrid(Grid) {
    InstallGridAccessibility();
    setFrameShape(QFrame::StyledPanel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setFocusProxy(this);
    viewport()->setMouseTracking(true);  // the split cursor over the title dividers
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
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
    // The bar is put where the data is, whether the move went or not; its range is the count,
    // whose read may fail as the move's did (that one is shown already, KeepFault).
    if (alive) Contained([&] { FGrid->UpdateScrollBars(); });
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

bool GridView::viewportEvent(QEvent* Event) {
    if (Event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(Event);
    Guarded([&] { ShowCellTip(static_cast<QHelpEvent*>(Event)); });
    return true;
}

// The text is shown as it is (never read as markup), its first TipLength characters for a value
// longer than a tooltip can sensibly show.
void GridView::ShowCellTip(const QHelpEvent* Event) {
    constexpr int TipLength = 1000;
    const TGridCoord cell = FGrid->MouseCoord(Event->pos().x(), Event->pos().y());
    QString text = cell.X < 0 ? QString() : FGrid->ClippedCellText(cell.X, cell.Y);
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    if (CharacterCount(text) > TipLength)
        text = LeftCharacters(text, TipLength).toString() + QChar(0x2026);
    const QString rich =
        QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
    QToolTip::showText(Event->globalPos(), rich, viewport(), FGrid->CellRect(cell.X, cell.Y));
}

void GridView::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    if (Event->reason() != Qt::ActiveWindowFocusReason)
        Guarded([&] { FGrid->FocusEditorIfShown(); });
}

void GridView::paintEvent(QPaintEvent* Event) {
    QPainter painter(viewport());
    Painted([&] { FGrid->PaintNow(painter, Event->region()); });
}

void GridView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    Guarded([&] { FGrid->ClientResized(); });
}

// ---- input methods
// -------------------------------------------------------------------------------
//
// The grid takes input methods while it browses, so that the keys of a composition (and the
// input method's mode key) reach the input method from the first one on, as they do in the
// editor. A composition started on a browsing cell goes on in the in-place editor: the editor
// opens over the cell with the cell's text selected, so that the composition replaces it as a
// typed character does, and the grid hands the editor the input method's events and answers
// the input method's questions from it (the caret, for the candidate window). The grid keeps
// the focus until the composition ends, because Qt's input contexts commit or reset the
// composition when the focus moves; then the editor takes the focus, as when a typed character
// opens it. Text committed without a composition (a dead key and its letter) is typed
// characters: the grid's key handling decides what they do.

QWidget* GridView::ShownEditor() const {
    TInplaceEdit* editor = FGrid->FInplaceEdit;
    if (!FGrid->EditorMode() || !editor || !editor->HandleAllocated()) return nullptr;
    QWidget* w = editor->Handle();
    return w->isVisible() ? w : nullptr;
}

void GridView::inputMethodEvent(QInputMethodEvent* Event) {
    Event->accept();
    Guarded([&] {
        QWidget* editor = ShownEditor();
        if (!editor) {
            if (Event->preeditString().isEmpty()) {
                Commit(Event->commitString());
                return;
            }
            if (!FGrid->CanEditShow()) return;
            FGrid->ShowEditor(false);
            editor = ShownEditor();
            if (!editor) return;
            FGrid->FInplaceEdit->SelectAll();
        }
        QCoreApplication::sendEvent(editor, Event);
        FComposing = !Event->preeditString().isEmpty();
        if (FComposing) return;
        if (Event->commitString().isEmpty()) {
            HandFocusToEditor();
            return;
        }
        // A composition ended by its commit: the input method may still show its text until it
        // says the pre-edit is hidden (ibus: an empty event follows). A focus change before it
        // would reset the input method while that text still shows, and ibus then commits it
        // a second time: the editor takes the focus at that empty event, or after a moment
        // for an input method that sends none.
        After(HideWait, this, [this] { HandFocusToEditor(); });
    });
}

void GridView::Commit(const QString& Text) {
    QPointer<GridView> alive(this);
    for (qsizetype i = 0; i < Text.size() && alive; ++i) {
        if (QWidget* editor = ShownEditor()) {
            // The first character opened the editor: the rest is its.
            QInputMethodEvent rest;
            rest.setCommitString(Text.mid(i));
            QCoreApplication::sendEvent(editor, &rest);
            return;
        }
        FGrid->Perform(WM_CHAR, Text.at(i).unicode(), 0);
    }
}

void GridView::HandFocusToEditor() {
    // The editor's focus touches the record: after a server's answer being waited for.
    Later(this, [this] {
        if (!hasFocus() || FComposing) return;  // a new composition hands over when it ends
        if (ShownEditor() && FGrid->FInplaceEdit->CanFocus()) {
            // The composition has ended here, but the input context may not have heard yet
            // that its text is gone (the input method's messages come apart, on a busy
            // machine far apart): moving the focus would make it commit that text again.
            QGuiApplication::inputMethod()->reset();
            FGrid->FInplaceEdit->SetFocus();
        }
    });
}

QVariant GridView::inputMethodQuery(Qt::InputMethodQuery Query) const {
    if (QWidget* editor = ShownEditor()) {
        const QVariant v = editor->inputMethodQuery(Query);
        switch (Query) {
            case Qt::ImCursorRectangle:
            case Qt::ImAnchorRectangle:
            case Qt::ImInputItemClipRectangle:
                return QRectF(v.toRectF()).translated(editor->mapTo(this, QPoint(0, 0)));
            default:
                return v;
        }
    }
    switch (Query) {
        case Qt::ImEnabled:
            return FGrid->CanEditShow();
        case Qt::ImCursorRectangle: {
            // The candidate window opens under the current cell's left edge.
            const QRect cell = FGrid->CellRect(FGrid->Col(), FGrid->Row());
            return QRectF(QRect(cell.topLeft(), QSize(1, cell.height()))
                              .translated(viewport()->mapTo(this, QPoint(0, 0))));
        }
        case Qt::ImFont:
            return font();
        case Qt::ImHints:
            return int(Qt::ImhNone);
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
            return 0;
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection:
            return QString();
        default:
            return QAbstractScrollArea::inputMethodQuery(Query);
    }
}

}  // namespace detail
