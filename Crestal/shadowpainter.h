#pragma once
// The painted frame of the suite's frameless windows: an opaque white body
// inset 6 pixels and six soft outlines around it.
class QWidget;

namespace crestal {

const int kShadowWidth = 6;
// The pen alpha of outline k (0 innermost .. 5 outermost).
int shadowAlpha(int k);
void paintShadow(QWidget* widget);

}  // namespace crestal
