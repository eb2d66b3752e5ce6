#include "mytoolnobtn.h"

#include "countbadge.h"

#include <QCoreApplication>
#include <QPainter>

namespace {
// The badge sits in the top right-hand corner, over the icon: the button's
// text runs along its bottom, where a badge would hide its last character.
constexpr int kTopGap = 2;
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
    countbadge::paint(painter, QRect(right - countbadge::kSize, kTopGap, countbadge::kSize, countbadge::kSize), count_,
                      font());
}
