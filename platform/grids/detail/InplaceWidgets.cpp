#include "grids/detail/InplaceWidgets.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include "controls/detail/EventBridge.h"
#include "grids/detail/Characters.h"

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

// ---- input -------------------------------------------------------------------------------------
//
// Every way text comes in (keys, an input method's commit, the clipboard, a drop) goes through
// Fitted: the cell's refused characters are dropped without a word, the ones it keeps in another
// form go in in that form, and nothing goes past the limit.

namespace {

// Whether a key types its text, as a line edit decides it.
bool TypesText(const QKeyEvent* Event) {
    const QString text = Event->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers mods = Event->modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

}  // namespace

QString InplaceLineEdit::Fitted(const QString& Input, bool ReplacesSelection) const {
    QString kept = AcceptedInput && !Input.isEmpty() ? AcceptedInput(Input) : Input;
    if (FMaxCharacters <= 0 || kept.isEmpty()) return kept;
    const QString value = Value();
    qsizetype used = CharacterCount(value);
    if (ReplacesSelection) {
        const int a = ValueAnchor(), c = ValueCursor();
        used -= CharacterCount(QStringView(value).mid(qMin(a, c), qAbs(a - c)));
    }
    const qsizetype room = qMax<qsizetype>(0, FMaxCharacters - used);
    if (CharacterCount(kept) <= room) return kept;
    return LeftCharacters(kept, room).toString();
}

template <typename Op>
void InplaceLineEdit::Undoable(Op&& Edit) {
    const State before = Current();
    try {
        Edit();
        return;
    } catch (const std::bad_alloc&) {
    }
    try {
        Restore(before);
    } catch (const std::bad_alloc&) {
        // The line keeps what it could; the value set next (Esc, another cell) replaces it.
    }
    if (OnOutOfMemory) OnOutOfMemory();
}

bool InplaceLineEdit::event(QEvent* Event) {
    bool handled = true;
    Undoable([&] { handled = WindowedLineEdit::event(Event); });
    return handled;
}

void InplaceLineEdit::keyPressEvent(QKeyEvent* Event) {
    if (!isReadOnly() && TypesText(Event)) {
        const QString typed = Event->text();
        const QString kept = Fitted(typed);
        if (kept != typed) {
            if (!kept.isEmpty()) InsertValue(kept);
            Event->accept();
            return;
        }
    }
    WindowedLineEdit::keyPressEvent(Event);
}

void InplaceLineEdit::Paste(QClipboard::Mode Mode) {
    Undoable([&] {
        const QString kept = Fitted(QGuiApplication::clipboard()->text(Mode));
        if (!kept.isEmpty()) InsertValue(kept);
    });
}

// A composition takes out the selection as it starts, to replace it: one whose committed
// characters are all refused puts the value back as it found it, so that refused input never
// erases a value.
void InplaceLineEdit::inputMethodEvent(QInputMethodEvent* Event) {
    if (Preedit().isEmpty() && !Event->preeditString().isEmpty()) FBeforeComposition = Current();
    const QString commit = Event->commitString();
    const QString kept = Fitted(commit);
    if (kept == commit) {
        WindowedLineEdit::inputMethodEvent(Event);
    } else {
        QInputMethodEvent filtered(Event->preeditString(), Event->attributes());
        filtered.setCommitString(kept, Event->replacementStart(), Event->replacementLength());
        WindowedLineEdit::inputMethodEvent(&filtered);
    }
    if (Event->preeditString().isEmpty()) {
        if (FBeforeComposition && !commit.isEmpty() && kept.isEmpty()) Restore(*FBeforeComposition);
        FBeforeComposition.reset();
    }
    PlaceText();
}

void InplaceLineEdit::dropEvent(QDropEvent* Event) {
    if (!Event->mimeData()->hasText()) {
        WindowedLineEdit::dropEvent(Event);
        return;
    }
    const QString text = Event->mimeData()->text();
    // Text dragged within the line moves: it leaves its place as it comes in.
    const QString kept = Fitted(text, Event->source() == this);
    if (kept == text) {
        WindowedLineEdit::dropEvent(Event);
        return;
    }
    if (kept.isEmpty()) {
        Event->ignore();
        return;
    }
    QMimeData mime;
    mime.setText(kept);
    QDropEvent filtered(Event->position(), Event->possibleActions(), &mime, Event->buttons(),
                        Event->modifiers(), Event->type());
    filtered.setDropAction(Event->dropAction());
    WindowedLineEdit::dropEvent(&filtered);
    Event->setDropAction(filtered.dropAction());
    Event->setAccepted(filtered.isAccepted());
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
