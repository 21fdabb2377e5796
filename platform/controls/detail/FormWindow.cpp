/*
 * Makes the top-level widget of a form and turns a close request into WM_CLOSE for the form,
 * ignoring Qt's own close so that the widget never hides itself.
 */
#include "controls/detail/FormWindow.h"

#include <QCloseEvent>
#include <QPointer>

#include "Forms.h"
#include "controls/detail/EventBridge.h"
#include "controls/detail/FormAccessible.h"

namespace detail {
namespace {

class FormWindow : public QWidget {
public:
    FormWindow(TCustomForm* form, Qt::WindowFlags flags) : QWidget(nullptr, flags), FForm(form) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The form decides: its Close asks OnCloseQuery and hides the window when allowed.
        event->ignore();
        if (FForm) Guarded([&] { FForm->Perform(WM_CLOSE, 0, 0); });
    }

private:
    QPointer<TCustomForm> FForm;
};

}  // namespace

QWidget* CreateFormWindow(TCustomForm* Form, Qt::WindowFlags Flags, bool) {
    InstallFormAccessibility();
    auto* w = new FormWindow(Form, Flags);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
}

void ApplyWindowFlags(QWidget* Window, Qt::WindowFlags Flags) {
    const bool visible = Window->isVisible();
    // Changing the flags hides a window, so its visibility is read beforehand and a shown window
    // is shown again; a hidden one stays hidden.
    Window->setWindowFlags(Flags);
    if (visible) Window->show();
}

}  // namespace detail
