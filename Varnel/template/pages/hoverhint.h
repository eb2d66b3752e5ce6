#pragma once
// The hover hints of the panels' layout choices: a small picture of the
// layout that shows while the pointer rests on the choice it explains. All
// hints of the step pages are made, placed, shown and hidden by the rules
// below, so that they behave alike.
#include <QPointer>
#include <QWidget>

class QEvent;

// Where a hint opens for the pointer at `pointer` (global) over `choice`:
// its left edge `shiftLeft` pixels left of the pointer, its top just under
// the choice, never above the pointer. A hint that opened under the pointer
// would take the pointer from the choice, which hides the hint, and the
// pointer, back on the choice, shows it again, without end.
QPoint hintPosition(const QWidget* choice, const QPoint& pointer, int shiftLeft);

// Makes `hint` a hint window: frameless, a tool-tip window of its parent
// (so it goes with the panel), letting the pointer through.
void makeHintWindow(QWidget* hint);

// On an enter event over `choice`: moves `hint` to hintPosition of the
// pointer and shows it; on a leave event: hides it. Other events do nothing.
void followPointer(QWidget* hint, const QWidget* choice, QEvent* event, int shiftLeft);

// A panel's hover over a layout choice: the hint is made on the first enter,
// with the panel as parent, kept in `hint` and then only shown and hidden
// (followPointer). The event is never consumed.
template <class Hint>
void followHover(QPointer<Hint>& hint, QWidget* panel, const QWidget* choice, QEvent* event, int shiftLeft);

// ---- implementation of the template ----

#include <QEvent>

template <class Hint>
void followHover(QPointer<Hint>& hint, QWidget* panel, const QWidget* choice, QEvent* event, int shiftLeft)
{
    if (event->type() == QEvent::Enter && !hint)
        hint = new Hint(panel);
    if (hint)
        followPointer(hint, choice, event, shiftLeft);
}
