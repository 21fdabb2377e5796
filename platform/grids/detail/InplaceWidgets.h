#pragma once
// The in-place editor's widgets: a frameless line edit with an optional button at its right
// edge, and the list editor's own pick-list popup.

#include <QLineEdit>
#include <QListWidget>
#include <functional>

class QToolButton;

namespace detail {

class InplaceLineEdit : public QLineEdit {
public:
    enum ButtonKind { NoButton, DropDownButton, EllipsisButton };
    explicit InplaceLineEdit(QWidget* Parent);
    void SetButton(ButtonKind Kind);
    ButtonKind Button() const { return FKind; }
    QToolButton* ButtonWidget() const { return FButton; }
    std::function<void()> OnButtonClick;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    QToolButton* FButton;
    ButtonKind FKind = NoButton;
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
