#include "grids/detail/InplaceWidgets.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include "controls/detail/EventBridge.h"

namespace detail {

InplaceLineEdit::InplaceLineEdit(QWidget* Parent)
    : WindowedLineEdit(Parent), FButton(new QToolButton(this)) {
    setFrame(false);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::ArrowCursor);
    FButton->hide();
    connect(this, &QLineEdit::textChanged, this, [this] { PlaceText(); });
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

// A line edit puts its text's top (its baseline less its font's ascent, Qt's own metrics) one
// pixel above the bottom of its contents less the text's height, the height of whatever fonts
// the text falls back to (Japanese, say): so the baseline would move with the text. The bottom
// margin puts it back where the cell has it, whatever the text; the top margin stays 0, since
// the contents' rectangle is also the clip, which must not cut the glyphs. Across, the text
// stands two pixels in from the cell's edge as the cell draws it; a right-aligned line edit
// keeps two pixels more for the caret, which the right margin gives back.
void InplaceLineEdit::SetTextPlace(int Baseline, Qt::Alignment Horizontal) {
    FBaseline = Baseline;
    const Qt::Alignment align = Horizontal | Qt::AlignBottom;
    FRightMargin = Horizontal & Qt::AlignRight ? -2 : 0;
    if (alignment() != align) setAlignment(align);
    PlaceText();
}

void InplaceLineEdit::PlaceText() {
    const int w = FKind == NoButton ? 0 : qMin(width() / 2, qMax(12, height()));
    int bottom = 0;
    if (FBaseline > 0) {
        const QFontMetrics fm = fontMetrics();
        const int textHeight = qMax(fm.boundingRect(ShownText()).height(), fm.height());
        const int top = FBaseline - fm.ascent();  // where the text's top must come
        bottom = height() - (top + textHeight + 1);
    }
    setTextMargins(0, 0, w + FRightMargin, bottom);
}

// The part of the text that can show in the line: the characters around the caret, where the
// line scrolls to, and what is being composed. A cell is far narrower than this many glyphs;
// measuring only them keeps a key in a huge value from shaping all of it once more.
QString InplaceLineEdit::ShownText() const {
    constexpr int Around = 512;
    const QString all = text();
    const int from = qMax(0, cursorPosition() - Around);
    return all.mid(from, 2 * Around) + Preedit();
}

void InplaceLineEdit::inputMethodEvent(QInputMethodEvent* Event) {
    const QString kept = AcceptedText(Event->commitString());
    if (kept.size() == Event->commitString().size()) {
        WindowedLineEdit::inputMethodEvent(Event);
    } else {
        QInputMethodEvent filtered(Event->preeditString(), Event->attributes());
        filtered.setCommitString(kept, Event->replacementStart(), Event->replacementLength());
        WindowedLineEdit::inputMethodEvent(&filtered);
    }
    PlaceText();
}

// The committed characters the text may take; a surrogate pair goes or stays whole.
QString InplaceLineEdit::AcceptedText(const QString& Text) const {
    if (!AcceptsChar || Text.isEmpty()) return Text;
    QString kept;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const bool pair =
            Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate();
        const qsizetype n = pair ? 2 : 1;
        bool ok = true;
        for (qsizetype j = i; j < i + n; ++j) ok = ok && AcceptsChar(Text.at(j));
        if (ok) kept += Text.mid(i, n);
        i += n - 1;
    }
    return kept;
}

void InplaceLineEdit::resizeEvent(QResizeEvent* Event) {
    QLineEdit::resizeEvent(Event);
    PlaceButton();
}

void InplaceLineEdit::PlaceButton() {
    // The button takes the right edge of the cell; the text stops before it.
    const int w = FKind == NoButton ? 0 : qMin(width() / 2, qMax(12, height()));
    FButton->setGeometry(width() - w, 0, w, height());
    PlaceText();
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
        case Qt::Key_Enter:
            Finish(true);
            return;
        case Qt::Key_Escape:
            Finish(false);
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (Event->modifiers() & Qt::AltModifier) {
                Finish(true);
                return;
            }
            break;
        default:
            break;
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
