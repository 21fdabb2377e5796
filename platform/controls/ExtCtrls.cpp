/*
 * Implements a panel control on top of a QFrame. The component keeps the bevels and the caption,
 * and the widget gets them once it exists: CreateWidget gives it the first caption,
 * ApplyAppearance turns the two bevels into one frame style, and TextChanged passes on later
 * captions. A constant at the end registers TPanel during static initialisation.
 */
#include "ExtCtrls.h"

#include <QFrame>
#include <QPainter>

#include "controls/detail/FormAccessible.h"

namespace {
// A panel draws its bevels and its centred caption.
class PanelWidget : public QFrame {
public:
    QString caption;
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        if (caption.isEmpty()) return;
        QPainter p(this);
        p.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, caption);
    }
};

// Only bvLowered gives a sunken frame; bvRaised and bvSpace both come out raised.
QFrame::Shadow shadowOf(TCustomPanel::TBevelCut cut) {
    return cut == TCustomPanel::bvLowered ? QFrame::Sunken : QFrame::Raised;
}
}  // namespace

TCustomPanel::TCustomPanel(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
    SetParentColor(true);
}

TPanel::TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}

QWidget* TCustomPanel::CreateWidget(const TCreateParams&) {
    detail::InstallFormAccessibility();
    auto* w = new PanelWidget;
    // TextChanged does nothing without a widget, so a caption set earlier has to be copied here.
    w->caption = Caption();
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

void TCustomPanel::ApplyAppearance() {
    TWinControl::ApplyAppearance();
    // The cast relies on CreateWidget returning a PanelWidget; an override of CreateWidget must
    // keep to that.
    auto* w = static_cast<PanelWidget*>(HandleAllocated() ? Handle() : nullptr);
    if (!w) return;
    if (FBevelOuter == bvNone && FBevelInner == bvNone) {
        w->setFrameStyle(QFrame::NoFrame);
    } else {
        // The outer bevel decides the shadow, and the inner one counts only when the outer is
        // bvNone. Outer bvNone with inner bvLowered gives a sunken frame 1 wide; both set gives
        // width 2.
        w->setFrameStyle(QFrame::Panel |
                         shadowOf(FBevelOuter != bvNone ? FBevelOuter : FBevelInner));
        w->setLineWidth(FBevelOuter != bvNone && FBevelInner != bvNone ? 2 : 1);
    }
    w->setFocusPolicy(Qt::NoFocus);
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
    if (FBevelOuter == Value) return;
    FBevelOuter = Value;
    ApplyAppearance();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
    if (FBevelInner == Value) return;
    FBevelInner = Value;
    ApplyAppearance();
}

void TCustomPanel::SetParentBackground(bool Value) {
    if (FParentBackground == Value) return;
    FParentBackground = Value;
    ApplyAppearance();
}

void TCustomPanel::TextChanged() {
    if (HandleAllocated()) {
        static_cast<PanelWidget*>(Handle())->caption = Caption();
        Handle()->update();
    }
}

namespace {
// Layouts name the class: the reader finds it here.
const bool TPanelRegistered = (RegisterClass(&TPanel::staticMetaObject), true);
}  // namespace
