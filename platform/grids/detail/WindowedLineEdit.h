#pragma once
// A line edit for a value of any length. A line edit lays its whole text out and paints it at
// every change, which for a value of a megabyte takes a good part of a second per key. Past a
// length this one holds only a window of the value around the caret, keeps the rest aside
// before and after it, and moves the window when the caret comes near one of its edges. What
// reaches beyond the window (the far end of a selection, Home and End, select all, a copy or
// removal of such a selection, a word move across the edge, an undo across a move of the window)
// is done on the whole value, so that editing is as editing all of it. A short value is an
// ordinary line edit, but for pasting (the keys, the menu, the middle button), which goes through
// Paste for a descendant to filter, a long pasted text going into the value whole.

#include <QClipboard>
#include <QLineEdit>
#include <functional>
#include <vector>

namespace detail {

class WindowedLineEdit : public QLineEdit {
public:
    explicit WindowedLineEdit(QWidget* Parent);

    // The whole value. Setting it starts the undo history afresh and puts the caret at the end,
    // as setText does.
    QString Value() const;
    void SetValue(const QString& Value);
    qsizetype ValueLength() const { return FPrefix.size() + text().size() + FSuffix.size(); }
    // The caret and the other end of the selection, in characters of the whole value.
    int ValueCursor() const;
    int ValueAnchor() const;
    void SetValueSelection(int Anchor, int Cursor);
    void SelectAllValue();
    QString SelectedValue() const;
    // Whether the line holds a window of the value rather than all of it.
    bool Windowed() const { return FWindowed; }
    // Puts Text in place of the selection as typing it would, the caret after it. A long text
    // goes into the value whole rather than through the line, which would lay all of it out
    // and keep an undo step for each of its characters.
    void InsertValue(const QString& Text);

    // After each change of the value made by the user.
    std::function<void()> OnEdited;

    // A value longer than Threshold is held in a window of about twice Reach characters; the
    // window moves when the caret comes within Margin of an edge that is not the value's own.
    // Set before the value.
    void SetWindowGeometry(int Threshold, int Reach, int Margin);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    // The input method's text being composed, shown in the line at the caret.
    const QString& Preedit() const { return FPreedit; }
    // Pastes the clipboard's text (the paste keys, the menu's Paste, the middle button's
    // selection) with InsertValue.
    virtual void Paste(QClipboard::Mode Mode);

    // The value, the caret and the selection as they are, kept without copying the text: what
    // an edit that cannot be finished (out of memory) goes back to with Restore.
    struct State {
        QString Prefix, Window, Suffix;
        int Anchor, Cursor;
        size_t UndoCount;
    };
    State Current() const;
    // Goes back to S: any composition ends, and the line's own undo history starts afresh.
    void Restore(const State& S);

private:
    struct Snapshot {
        QString Text;
        int Cursor;
        int Anchor = -1;  // the selection's other end, -1: none
    };
    int FThreshold = 16384, FReach = 4096, FMargin = 1024;
    QString FPrefix, FSuffix;  // the value before and after the line's text
    bool FWindowed = false;
    int FAnchor = -1;  // the selection's far end when it lies beyond the window, else -1
    QString FPreedit;
    // The line's text and the caret when the window was last placed: the state that the line's
    // own undo history goes back to.
    QString FWindowAtPlace;
    int FCursorAtPlace = 0;
    bool FHistoryVoid = false;  // the line's own history no longer matches the value
    bool FPlacePending = false;
    bool FHolding = false;  // the line's own changes are reported once the event is done
    bool FHeldEdit = false;
    std::vector<Snapshot> FUndo;  // states before the changes the line's history lost
    qsizetype FUndoSize = 0;

    // Puts the window over [From, To) of Whole, the caret at Cursor and the selection's other
    // end at Anchor (both in Whole); the line's own undo history starts afresh.
    void PlaceWindow(const QString& Whole, int From, int To, int Anchor, int Cursor);
    // The same with the value given as the text before the window, the window and the text
    // after it.
    void SetWindow(QString Prefix, const QString& Window, QString Suffix, int Anchor, int Cursor);
    // Puts the window around the caret, or the whole value in the line if it is short.
    void Place(const QString& Whole, int Anchor, int Cursor);
    void PlaceAroundCaret() { Place(Value(), ValueAnchor(), ValueCursor()); }
    int NativeAnchor() const;
    // Checks the window after the line handled an event: a selection that no longer reaches
    // beyond it, a caret near its edge, a window grown too wide.
    void Settle();
    bool NearEdge() const;
    // Lets the line handle an event, then finishes what it could not see of the value.
    template <typename Op>
    void Native(Op&& Handle);
    // After the line replaced its part of a selection reaching beyond the window (Before, the
    // caret at CursorBefore), the part beyond goes too.
    void DropOuterSelection(const QString& Before, int CursorBefore);
    void Deselect();
    bool WholeValueKey(QKeyEvent* Event);
    void WordMove(bool Forward, bool Mark);
    void PushUndo(Snapshot S);
    void SaveLineHistory();
    void UndoValue();
    void Edited();
    // The value is the prefix, the line's text and the suffix: only a windowed value has a
    // prefix or a suffix, and the selection's far end kept here lies beyond the line's text.
    bool PartsHold() const;
};

}  // namespace detail
