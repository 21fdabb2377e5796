#pragma once
// The in-place editor's widgets: a frameless line edit with an optional button at its right
// edge, and the list editor's own pick-list popup.

#include <QListWidget>
#include <functional>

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
    // Whether a character committed by an input method may go into the text (the field's
    // refused characters are dropped, as when typed); unset: every one.
    std::function<bool(QChar)> AcceptsChar;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;

private:
    QToolButton* FButton;
    ButtonKind FKind = NoButton;
    int FBaseline = 0;  // 0: not placed yet
    int FRightMargin = 0;
    void PlaceText();
    QString ShownText() const;
    QString AcceptedText(const QString& Text) const;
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
