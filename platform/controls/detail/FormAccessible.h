#pragma once
// What a screen reader is told of forms and panels: a form's window is a frame named by its
// caption, a panel a panel (Qt would call both a filler).

namespace detail {
// Installs the factory once; the first form's or panel's window calls it, after the
// application has installed Qt's own, so that this one comes first.
void InstallFormAccessibility();
}  // namespace detail
