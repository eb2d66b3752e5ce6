#include "hoverhint.h"

#include <QCursor>
#include <QEnterEvent>

#include <algorithm>

namespace {
// Room between the choice and the hint's top edge.
constexpr int kGapUnderChoice = 2;
}  // namespace

QPoint hintPosition(const QWidget* choice, const QPoint& pointer, int shiftLeft)
{
    const int below = choice->mapToGlobal(QPoint(0, choice->height())).y() + kGapUnderChoice;
    return QPoint(pointer.x() - shiftLeft, std::max(pointer.y(), below));
}

void makeHintWindow(QWidget* hint)
{
    hint->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void followPointer(QWidget* hint, const QWidget* choice, QEvent* event, int shiftLeft)
{
    if (event->type() == QEvent::Enter) {
        const auto* enter = dynamic_cast<QEnterEvent*>(event);
        const QPoint at = enter ? enter->globalPos() : QCursor::pos();
        // Placed before it shows, so that it never flashes at its old place.
        hint->move(hintPosition(choice, at, shiftLeft));
        hint->show();
    } else if (event->type() == QEvent::Leave) {
        hint->hide();
    }
}
