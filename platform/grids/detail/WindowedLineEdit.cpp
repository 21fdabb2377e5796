#include "grids/detail/WindowedLineEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace detail {

namespace {

// The window [From, To) of a value around Caret, its ends kept off the middle of a surrogate
// pair.
std::pair<int, int> WindowAround(const QString& Whole, int Caret, int Reach) {
    const int size = int(Whole.size());
    int from = qMax(0, Caret - Reach), to = qMin(size, Caret + Reach);
    if (from > 0 && Whole.at(from).isLowSurrogate()) --from;
    if (to < size && Whole.at(to).isLowSurrogate()) ++to;
    return {from, to};
}

// Whether a window's edge at At would fall between the halves of a surrogate pair.
bool SplitsPair(const QString& Whole, int At) {
    return At > 0 && At < Whole.size() && Whole.at(At - 1).isHighSurrogate() &&
           Whole.at(At).isLowSurrogate();
}

constexpr qsizetype UndoLimit = qsizetype(1) << 25;  // characters kept in whole-value undo states

}  // namespace

WindowedLineEdit::WindowedLineEdit(QWidget* Parent) : QLineEdit(Parent) {
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (FHolding)
            FHeldEdit = true;
        else
            Edited();
    });
}

void WindowedLineEdit::SetWindowGeometry(int Threshold, int Reach, int Margin) {
    FThreshold = Threshold;
    FReach = Reach;
    FMargin = Margin;
}

void WindowedLineEdit::Edited() {
    if (OnEdited) OnEdited();
}

QString WindowedLineEdit::Value() const {
    if (FPrefix.isEmpty() && FSuffix.isEmpty()) return text();
    return FPrefix + text() + FSuffix;
}

void WindowedLineEdit::SetValue(const QString& Value) {
    FUndo.clear();
    FUndoSize = 0;
    Place(Value, int(Value.size()), int(Value.size()));
}

int WindowedLineEdit::NativeAnchor() const {
    if (!hasSelectedText()) return cursorPosition();
    return selectionStart() == cursorPosition() ? selectionEnd() : selectionStart();
}

int WindowedLineEdit::ValueCursor() const { return int(FPrefix.size()) + cursorPosition(); }

int WindowedLineEdit::ValueAnchor() const {
    return FAnchor >= 0 ? FAnchor : int(FPrefix.size()) + NativeAnchor();
}

QString WindowedLineEdit::SelectedValue() const {
    if (FAnchor < 0) return selectedText();
    const int a = ValueAnchor(), c = ValueCursor();
    return Value().mid(qMin(a, c), qAbs(a - c));
}

void WindowedLineEdit::PlaceWindow(const QString& Whole, int From, int To, int Anchor, int Cursor) {
    Q_ASSERT(0 <= From && From <= Cursor && Cursor <= To && To <= Whole.size());
    Q_ASSERT(!SplitsPair(Whole, From) && !SplitsPair(Whole, To));
    SetWindow(Whole.left(From), Whole.mid(From, To - From), Whole.mid(To), Anchor, Cursor);
}

void WindowedLineEdit::SetWindow(QString Prefix, const QString& Window, QString Suffix, int Anchor,
                                 int Cursor) {
    const int from = int(Prefix.size()), to = from + int(Window.size());
    FWindowed = Prefix.size() + Window.size() + Suffix.size() > FThreshold;
    FPrefix = std::move(Prefix);
    FSuffix = std::move(Suffix);
    setText(Window);  // also starts the line's own undo history afresh
    FWindowAtPlace = Window;
    FCursorAtPlace = Cursor;
    FHistoryVoid = FPlacePending = false;
    const int c = Cursor - from;
    const int a = qBound(from, Anchor, to) - from;
    FAnchor = Anchor < from || Anchor > to ? Anchor : -1;
    if (a == c)
        setCursorPosition(c);
    else
        setSelection(a, c - a);
    Q_ASSERT(PartsHold());
}

bool WindowedLineEdit::PartsHold() const {
    const qsizetype start = FPrefix.size(), end = start + text().size();
    const bool parts = FWindowed || (FPrefix.isEmpty() && FSuffix.isEmpty());
    const bool anchor = FAnchor == -1 || (FAnchor >= 0 && FAnchor <= ValueLength() &&
                                          (FAnchor < start || FAnchor > end));
    return parts && anchor;
}

void WindowedLineEdit::Place(const QString& Whole, int Anchor, int Cursor) {
    if (Whole.size() <= FThreshold) {
        PlaceWindow(Whole, 0, int(Whole.size()), Anchor, Cursor);
        return;
    }
    const auto [from, to] = WindowAround(Whole, Cursor, FReach);
    PlaceWindow(Whole, from, to, Anchor, Cursor);
}

void WindowedLineEdit::SetValueSelection(int Anchor, int Cursor) {
    const int length = int(ValueLength());
    Anchor = qBound(0, Anchor, length);
    Cursor = qBound(0, Cursor, length);
    const int p = int(FPrefix.size()), n = int(text().size());
    const int c = Cursor - p;
    const bool roomy =
        c >= (FPrefix.isEmpty() ? 0 : FMargin) && c <= n - (FSuffix.isEmpty() ? 0 : FMargin);
    if (!FWindowed || (roomy && FPreedit.isEmpty())) {
        const int a = qBound(0, Anchor - p, n);
        FAnchor = Anchor - p == a ? -1 : Anchor;
        if (a == c)
            setCursorPosition(c);
        else
            setSelection(a, c - a);
        return;
    }
    SaveLineHistory();
    Place(Value(), Anchor, Cursor);
}

void WindowedLineEdit::Deselect() {
    if (FAnchor < 0) return;
    FAnchor = -1;
    setCursorPosition(cursorPosition());
}

void WindowedLineEdit::SelectAllValue() {
    if (!FWindowed) {
        selectAll();
        return;
    }
    SetValueSelection(0, int(ValueLength()));
}

void WindowedLineEdit::InsertValue(const QString& Text) {
    if (Text.size() <= FReach) {
        Native([&] { insert(Text); });
        return;
    }
    const int anchor = ValueAnchor(), cursor = ValueCursor();
    const int from = qMin(anchor, cursor);
    QString whole = Value();
    SaveLineHistory();
    PushUndo({whole, cursor, anchor});
    whole.replace(from, qAbs(anchor - cursor), Text);
    const int caret = from + int(Text.size());
    Place(whole, caret, caret);
    Edited();
}

void WindowedLineEdit::Paste(QClipboard::Mode Mode) {
    const QString text = QGuiApplication::clipboard()->text(Mode);
    if (!text.isEmpty()) InsertValue(text);
}

WindowedLineEdit::State WindowedLineEdit::Current() const {
    return {FPrefix, text(), FSuffix, ValueAnchor(), ValueCursor(), FUndo.size()};
}

void WindowedLineEdit::Restore(const State& S) {
    FHolding = FHeldEdit = false;
    if (!FPreedit.isEmpty()) {
        FPreedit.clear();
        QInputMethodEvent end;
        QLineEdit::inputMethodEvent(&end);  // the line shows the composition no more
        if (hasFocus()) QGuiApplication::inputMethod()->reset();
    }
    while (FUndo.size() > S.UndoCount) {
        FUndoSize -= FUndo.back().Text.size();
        FUndo.pop_back();
    }
    SetWindow(S.Prefix, S.Window, S.Suffix, S.Anchor, S.Cursor);
}

// ---- undo ---------------------------------------------------------------------------------------
//
// The line's own history undoes the edits made since the window was placed. Placing it again
// starts that history afresh, so the state it went back to is kept here first; an undo with
// nothing left in the line's history goes back to the last state kept.

void WindowedLineEdit::PushUndo(Snapshot S) {
    FUndoSize += S.Text.size();
    FUndo.push_back(std::move(S));
    while (FUndoSize > UndoLimit && FUndo.size() > 1) {
        FUndoSize -= FUndo.front().Text.size();
        FUndo.erase(FUndo.begin());
    }
}

void WindowedLineEdit::SaveLineHistory() {
    if (FHistoryVoid || !isUndoAvailable()) return;
    PushUndo({FPrefix + FWindowAtPlace + FSuffix, FCursorAtPlace});
}

void WindowedLineEdit::UndoValue() {
    Deselect();
    if (!FHistoryVoid && isUndoAvailable()) {
        Native([&] { undo(); });
        return;
    }
    if (FUndo.empty()) return;
    Snapshot s = std::move(FUndo.back());
    FUndo.pop_back();
    FUndoSize -= s.Text.size();
    Place(s.Text, s.Anchor >= 0 ? s.Anchor : s.Cursor, s.Cursor);
    Edited();
}

// ---- events -------------------------------------------------------------------------------------

template <typename Op>
void WindowedLineEdit::Native(Op&& Handle) {
    if (!FWindowed) {
        Handle();
        Settle();
        Q_ASSERT(PartsHold());
        return;
    }
    const QString before = text();
    const int cursorBefore = ValueCursor();
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
    FHolding = true;
    FHeldEdit = false;
    Handle();
    FHolding = false;
    const QString after = text();
    if (FAnchor >= 0 && after != before) {
        // The line replaced its part of a selection that reaches beyond the window, keeping
        // the text around it: the rest of the selection goes too. The line's history cannot
        // undo that; the state before is kept instead.
        const bool replaced = after.size() >= before.size() - (selEnd - selStart) &&
                              after.startsWith(QStringView(before).left(selStart)) &&
                              after.endsWith(QStringView(before).mid(selEnd));
        if (replaced)
            DropOuterSelection(before, cursorBefore);
        else
            FAnchor = -1;
    }
    Settle();
    Q_ASSERT(PartsHold());
    if (FHeldEdit) Edited();
}

void WindowedLineEdit::DropOuterSelection(const QString& Before, int CursorBefore) {
    if (!FHistoryVoid && Before != FWindowAtPlace)
        PushUndo({FPrefix + FWindowAtPlace + FSuffix, FCursorAtPlace});
    PushUndo({FPrefix + Before + FSuffix, CursorBefore});
    if (FAnchor < FPrefix.size())
        FPrefix.truncate(FAnchor);
    else
        FSuffix.remove(0, FAnchor - (FPrefix.size() + Before.size()));
    FAnchor = -1;
    FHistoryVoid = FPlacePending = true;
}

bool WindowedLineEdit::NearEdge() const {
    const int n = int(text().size()), c = cursorPosition();
    return (!FPrefix.isEmpty() && c < FMargin) || (!FSuffix.isEmpty() && n - c < FMargin);
}

void WindowedLineEdit::Settle() {
    if (!FPreedit.isEmpty()) return;  // the window stays while the input method composes
    if (!FWindowed) {
        if (text().size() > FThreshold) {
            SaveLineHistory();
            PlaceAroundCaret();
        }
        return;
    }
    if (FAnchor >= 0) {
        const int edge = FAnchor < FPrefix.size() ? 0 : int(text().size());
        if (cursorPosition() == edge) {
            // The caret went to the selection's far end (Left or Right on a selection).
            const int to = FAnchor;
            SaveLineHistory();
            Place(Value(), to, to);
            return;
        }
        if (!hasSelectedText() || NativeAnchor() != edge) FAnchor = -1;
    }
    if (FPlacePending || NearEdge() || text().size() > 2 * (FReach + FMargin)) {
        SaveLineHistory();
        PlaceAroundCaret();
    }
}

// A word move stops at the window's edge as at the end of the text: where it does and the value
// goes on, the move is made again over a wider window.
void WindowedLineEdit::WordMove(bool Forward, bool Mark) {
    const bool ahead = Forward == (layoutDirection() == Qt::LeftToRight);
    const auto move = [&] { ahead ? cursorWordForward(Mark) : cursorWordBackward(Mark); };
    const auto stoppedAtEdge = [&] {
        const int p = cursorPosition();
        return ahead ? p == text().size() && !FSuffix.isEmpty() : p == 0 && !FPrefix.isEmpty();
    };
    const QString whole = Value();
    const int anchor = ValueAnchor(), cursor = ValueCursor();
    move();
    for (int reach = 2 * FReach; stoppedAtEdge(); reach *= 2) {
        SaveLineHistory();
        const auto [from, to] = WindowAround(whole, cursor, reach);
        PlaceWindow(whole, from, to, anchor, cursor);
        move();
    }
}

// The keys whose effect reaches beyond the window; they act on the whole value. The order is
// the line edit's own, since one key may match several of these.
bool WindowedLineEdit::WholeValueKey(QKeyEvent* Event) {
    using K = QKeySequence;
    const int length = int(ValueLength());
    const auto copy = [&](const QString& Text) {
        if (!Text.isEmpty()) QGuiApplication::clipboard()->setText(Text);
    };
    const auto removeSelection = [&] { Native([&] { del(); }); };
    if (Event == K::Undo) {
        if (!isReadOnly()) UndoValue();
    } else if (Event == K::Redo) {
        Deselect();  // the line's history knows nothing of a selection beyond the window
        return false;
    } else if (Event == K::SelectAll) {
        SelectAllValue();
    } else if (Event == K::Copy) {
        if (FAnchor < 0) return false;
        copy(SelectedValue());
    } else if (Event == K::Cut) {
        if (FAnchor < 0) return false;
        if (isReadOnly()) return true;
        copy(SelectedValue());
        removeSelection();
    } else if (Event == K::DeleteEndOfLine) {
        if (isReadOnly()) return true;
        SetValueSelection(ValueCursor(), length);
        copy(SelectedValue());
        removeSelection();
    } else if (Event == K::MoveToStartOfLine || Event == K::MoveToStartOfBlock) {
        SetValueSelection(0, 0);
    } else if (Event == K::MoveToEndOfLine || Event == K::MoveToEndOfBlock) {
        SetValueSelection(length, length);
    } else if (Event == K::SelectStartOfLine || Event == K::SelectStartOfBlock) {
        SetValueSelection(ValueAnchor(), 0);
    } else if (Event == K::SelectEndOfLine || Event == K::SelectEndOfBlock) {
        SetValueSelection(ValueAnchor(), length);
    } else if (Event == K::MoveToNextChar || Event == K::SelectNextChar ||
               Event == K::MoveToPreviousChar || Event == K::SelectPreviousChar) {
        return false;
    } else if (Event == K::MoveToNextWord || Event == K::MoveToPreviousWord ||
               Event == K::SelectNextWord || Event == K::SelectPreviousWord) {
        if (echoMode() != QLineEdit::Normal) return false;
        WordMove(Event == K::MoveToNextWord || Event == K::SelectNextWord,
                 Event == K::SelectNextWord || Event == K::SelectPreviousWord);
        Settle();
    } else if (Event == K::Delete) {
        return false;
    } else if (Event == K::DeleteEndOfWord || Event == K::DeleteStartOfWord ||
               (Event->key() == Qt::Key_Backspace && Event->modifiers() & Qt::ControlModifier)) {
        if (isReadOnly()) return true;
        WordMove(Event == K::DeleteEndOfWord, true);
        removeSelection();
    } else if (Event == K::DeleteCompleteLine) {
        if (isReadOnly()) return true;
        SelectAllValue();
        copy(SelectedValue());
        removeSelection();
    } else {
        return false;
    }
    Event->accept();
    return true;
}

void WindowedLineEdit::keyPressEvent(QKeyEvent* Event) {
    if (Event == QKeySequence::Paste) {
        if (!isReadOnly()) Paste(QClipboard::Clipboard);
        Event->accept();
        return;
    }
    if (!FWindowed) {
        // An undo may go back past the state where the value became short.
        if (!FUndo.empty() && Event == QKeySequence::Undo && !isReadOnly()) {
            UndoValue();
            Event->accept();
            return;
        }
        Native([&] { QLineEdit::keyPressEvent(Event); });
        return;
    }
    if (FPreedit.isEmpty() && NearEdge()) {
        SaveLineHistory();
        PlaceAroundCaret();
    }
    if (!WholeValueKey(Event)) Native([&] { QLineEdit::keyPressEvent(Event); });
}

void WindowedLineEdit::inputMethodEvent(QInputMethodEvent* Event) {
    FPreedit = Event->preeditString();
    Native([&] { QLineEdit::inputMethodEvent(Event); });
}

void WindowedLineEdit::mousePressEvent(QMouseEvent* Event) {
    Native([&] { QLineEdit::mousePressEvent(Event); });
    // A triple click selects all of the line: all of the value is meant.
    if (FWindowed && hasSelectedText() && selectedText().size() == text().size() &&
        (!FPrefix.isEmpty() || !FSuffix.isEmpty()))
        SelectAllValue();
}

void WindowedLineEdit::mouseReleaseEvent(QMouseEvent* Event) {
    // The middle button pastes the selection where the press put the caret.
    if (Event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        Deselect();
        deselect();
        Paste(QClipboard::Selection);
        Event->accept();
        return;
    }
    Native([&] { QLineEdit::mouseReleaseEvent(Event); });
}

void WindowedLineEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    Native([&] { QLineEdit::mouseDoubleClickEvent(Event); });
}

void WindowedLineEdit::focusInEvent(QFocusEvent* Event) {
    const bool selected = hasSelectedText();
    QLineEdit::focusInEvent(Event);
    // Tabbing in selects all of the line: all of the value is meant.
    if (FWindowed && !selected && hasSelectedText() && selectedText().size() == text().size())
        SelectAllValue();
}

// The menu's commands act on the line: for them the line holds all of the value, slow as that
// is, until the menu has done its work.
void WindowedLineEdit::contextMenuEvent(QContextMenuEvent* Event) {
    if (FWindowed) {
        SaveLineHistory();
        PlaceWindow(Value(), 0, int(ValueLength()), ValueAnchor(), ValueCursor());
    }
    Native([&] {
        QMenu* menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu's Paste (known by the line edit's own text for it) pastes as the keys do.
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste"))
                continue;
            action->disconnect(this);
            connect(action, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
        }
        menu->popup(Event->globalPos());
    });
}

void WindowedLineEdit::dropEvent(QDropEvent* Event) {
    if (FAnchor >= 0) SetValueSelection(ValueCursor(), ValueCursor());
    Native([&] { QLineEdit::dropEvent(Event); });
}

}  // namespace detail
