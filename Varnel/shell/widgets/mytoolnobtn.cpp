#include "mytoolnobtn.h"

#include "countbadge.h"

#include <QCoreApplication>
#include <QPainter>

namespace {
// The badge's last row stands this far above the button's last row.
constexpr int kBottomGap = 3;
}  // namespace

myToolNoBtn::myToolNoBtn(QWidget* parent) : QToolButton(parent)
{
    count_ = 0;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("myToolNoBtn"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("myToolNoBtn", "myToolNoBtn"));
    QMetaObject::connectSlotsByName(this);
}

void myToolNoBtn::setNum(int count)
{
    count_ = count;
    update();
}

void myToolNoBtn::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    const int right = width() - 1;
    const int bottom = height() - 1;
    const int top = bottom - countbadge::kSize - kBottomGap;
    countbadge::paint(painter, QRect(right - countbadge::kSize, top, countbadge::kSize, countbadge::kSize), count_,
                      font());
}
