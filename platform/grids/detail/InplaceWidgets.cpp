#include "detail/InplaceWidgets.h"

#include "detail/EventBridge.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace detail {

InplaceLineEdit::InplaceLineEdit(QWidget* Parent) : QLineEdit(Parent), FButton(new QToolButton(this)) {
    setFrame(false);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::ArrowCursor);
    FButton->hide();
    connect(FButton, &QToolButton::clicked, this, [this] {
        if (OnButtonClick) Guarded([&] { OnButtonClick(); });
    });
}

void InplaceLineEdit::SetButton(ButtonKind Kind) {
    if (FKind == Kind) return;
    FKind = Kind;
    FButton->setArrowType(Kind == DropDownButton ? Qt::DownArrow : Qt::NoArrow);
    FButton->setText(Kind == EllipsisButton ? QStringLiteral("...") : QString());
    FButton->setVisible(Kind != NoButton);
    PlaceButton();
}

void InplaceLineEdit::resizeEvent(QResizeEvent* Event) {
    QLineEdit::resizeEvent(Event);
    PlaceButton();
}

void InplaceLineEdit::PlaceButton() {
    // The button takes the right edge of the cell; the text stops before it.
    const int w = FKind == NoButton ? 0 : qMin(width() / 2, qMax(12, height()));
    FButton->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, w, 0);
}

PickListPopup::PickListPopup(QWidget* Owner) : QListWidget(Owner) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameShape(QFrame::Box);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
}

void PickListPopup::Finish(bool Accept) {
    if (!isVisible()) return;
    if (OnCloseUp)
        Guarded([&] { OnCloseUp(Accept); });  // the owner hides the list and takes the entry
    else
        hide();
}

void PickListPopup::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Finish(true); return;
    case Qt::Key_Escape: Finish(false); return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (Event->modifiers() & Qt::AltModifier) {
            Finish(true);
            return;
        }
        break;
    default: break;
    }
    QListWidget::keyPressEvent(Event);
}

void PickListPopup::mousePressEvent(QMouseEvent* Event) {
    // A popup gets the clicks outside it too: they close it.
    if (!rect().contains(Event->position().toPoint())) {
        Finish(false);
        return;
    }
    QListWidget::mousePressEvent(Event);
}

void PickListPopup::mouseReleaseEvent(QMouseEvent* Event) {
    // Releases over the entries come through the viewport, in its coordinates.
    QListWidget::mouseReleaseEvent(Event);
    if (itemAt(Event->position().toPoint())) Finish(true);
}

}  // namespace detail
