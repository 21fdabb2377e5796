#pragma once
// The native window of a form: a top-level QWidget whose close button asks the form.

#include <QWidget>

class TCustomForm;

namespace detail {
QWidget* CreateFormWindow(TCustomForm* Form, Qt::WindowFlags Flags, bool Sizeable);
void ApplyWindowFlags(QWidget* Window, Qt::WindowFlags Flags);
}  // namespace detail
