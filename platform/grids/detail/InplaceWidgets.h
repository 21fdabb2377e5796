#pragma once
// The in-place editor's widgets: a frameless line edit with an optional button at its right
// edge, and the list editor's own pick-list popup.

#include <QListWidget>
#include <functional>
#include <optional>

#include "grids/detail/WindowedLineEdit.h"

class QToolButton;

namespace detail {

class InplaceLineEdit : public WindowedLineEdit {
public:
    enum ButtonKind { NoButton, DropDownButton, EllipsisButton };
    explicit InplaceLineEdit(QWidget* Parent);
    void SetButton(ButtonKind Kind);
    // Puts the text's baseline Baseline pixels below the top and aligns it across, where the
    // cell under the editor draws its text.
    void SetTextPlace(int Baseline, Qt::Alignment Horizontal);
    ButtonKind Button() const { return FKind; }
    QToolButton* ButtonWidget() const { return FButton; }
    std::function<void()> OnButtonClick;
    // What the value takes of text typed, composed, pasted or dropped into it: the characters
    // the cell takes, in the form it keeps them in; unset: all of them as they are.
    std::function<QString(const QString&)> AcceptedInput;
    // The most characters (code points) the value holds, 0 for no limit. Input past it is cut
    // (a typed character is refused, as a refused one is); a value set whole is not.
    void SetMaxCharacters(int Value) { FMaxCharacters = qMax(0, Value); }
    int MaxCharacters() const { return FMaxCharacters; }
    // An edit ran out of memory and was undone: the value is as it was before it.
    std::function<void()> OnOutOfMemory;

protected:
    bool event(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void Paste(QClipboard::Mode Mode) override;

private:
    QToolButton* FButton;
    ButtonKind FKind = NoButton;
    int FBaseline = 0;  // 0: not placed yet
    int FRightMargin = 0;
    int FMaxCharacters = 0;
    std::optional<State> FBeforeComposition;  // the value as the composition under way found it
    void PlaceText();
    QString ShownText() const;
    // Input as the value takes it: what AcceptedInput keeps, cut to the room the limit leaves
    // (the selection counted out when the input replaces it).
    QString Fitted(const QString& Input, bool ReplacesSelection = true) const;
    // Runs an edit; one that runs out of memory is undone and OnOutOfMemory called.
    template <typename Op>
    void Undoable(Op&& Edit);
    void PlaceButton();
};

// A list in a popup window under the editor: a click or Enter accepts, Esc or a click outside
// cancels; Alt+Up and Alt+Down close it with acceptance, as they opened it.
class PickListPopup : public QListWidget {
public:
    explicit PickListPopup(QWidget* Owner);
    std::function<void(bool Accept)> OnCloseUp;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void Finish(bool Accept);
};

}  // namespace detail
