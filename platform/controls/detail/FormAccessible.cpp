#include "controls/detail/FormAccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

#include "ExtCtrls.h"
#include "Forms.h"

namespace detail {
namespace {

// A panel is named by its caption, which it paints itself.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(QWidget* Widget) : QAccessibleWidget(Widget, QAccessible::Pane) {}
    QString text(QAccessible::Text T) const override {
        if (T == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (auto* panel = qobject_cast<TCustomPanel*>(TWinControl::FindControl(widget())))
                return panel->Caption();
        return QAccessibleWidget::text(T);
    }
};

QAccessibleInterface* FormFactory(const QString&, QObject* Object) {
    if (!Object || !Object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(Object);
    TWinControl* control = TWinControl::FindControl(widget);
    // A form's window: its name is the window title, which is the caption.
    if (qobject_cast<TCustomForm*>(control) && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (qobject_cast<TCustomPanel*>(control)) return new PanelAccessible(widget);
    return nullptr;
}

}  // namespace

void InstallFormAccessibility() {
    static const bool installed = (QAccessible::installFactory(FormFactory), true);
    Q_UNUSED(installed);
}

}  // namespace detail
