/*
 * Connects a step's tool buttons, zoom buttons and thumbnail list to its region view. A derived
 * page hands over its widgets through wire, which must come before the other calls because the
 * pointers are null until then. After that, row changes and zoom clicks go straight to the view,
 * while tool clicks pass through switchTool.
 */
#include "markstep.h"

#include "optionnotices.h"
#include "regionview.h"
#include "steppagelist.h"
#include "varnelresources.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

// Before C++17 a static constexpr member indexed at run time needs this definition outside the
// class to link.
constexpr std::array<int, 5> MarkStepPage::kToolTypes;

MarkStepPage::MarkStepPage(QWidget* parent) : QWidget(parent)
{
    // The zoom pictures are the client's, the others the pages' own.
    initVarnelResources();
    initPagesResources();
}

void MarkStepPage::wire(RegionView* view, QListWidget* pages, const std::array<QToolButton*, 5>& toolButtons,
                        QPushButton* zoomOut, QPushButton* zoomIn, QPushButton* natural)
{
    regionView = view;
    list = pages;
    tools = toolButtons;
    connect(list, &QListWidget::currentRowChanged, view, &RegionView::selectPage);
    connect(zoomOut, &QPushButton::clicked, view, &RegionView::zommOutImg);
    connect(zoomIn, &QPushButton::clicked, view, &RegionView::zommInImg);
    connect(natural, &QPushButton::clicked, view, &RegionView::originalImg);
    connect(tools[0], &QToolButton::clicked, this, &MarkStepPage::switchQuekao);
    connect(tools[1], &QToolButton::clicked, this, &MarkStepPage::switchDingweidian);
    connect(tools[2], &QToolButton::clicked, this, &MarkStepPage::switchJiaochadian);
    connect(tools[3], &QToolButton::clicked, this, &MarkStepPage::switchDingweiqu);
    connect(tools[4], &QToolButton::clicked, this, &MarkStepPage::switchMinganQu);
}

void MarkStepPage::switchTool(int n)
{
    // A click on the current tool has just unchecked it, and this loop checks it again. setChecked
    // does not emit clicked, so the slots are not entered a second time.
    for (size_t i = 0; i < tools.size(); ++i)
        tools[i]->setChecked(int(i) == n);
    // Button positions differ from element types: tool 0 gives type 7, tool 1 gives type 1.
    regionView->setCurType(kToolTypes[size_t(n)]);
}

void MarkStepPage::initPageList()
{
    fillStepPageList(list, images);
}

void MarkStepPage::delPage(int n)
{
    removeStepPage(list, images, n);
}

void MarkStepPage::resetView()
{
    if (QLabel* picture = regionView->getLabelImg())
        picture->clear();
}
