// The private X display of the X11 window tests.
#pragma once

#include <QRect>

namespace x11_display {
// Whether the tests run on their own Xvfb display (else they skip).
bool Running();
// Where the drop target program puts its window.
inline const QRect kDropTarget(900, 100, 300, 300);
}  // namespace x11_display
