/*
 * Builds the scanning console for the model's current subject inside a scroll area and reports
 * whether its recognition is over. initWidget can run again for another subject: a new content
 * widget replaces the old one, while the outer layout stays. The host has to be set before a
 * build, because the console receives it in its constructor.
 */
#include "scaningpage.h"
#include "ui_scaningpage.h"

#include "consolesubject.h"
#include "scaningsubjectwidget.h"
#include "schemamodel.h"
#include "thinscrollbars.h"
#include "writelog.h"

#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {
constexpr int kScanningMode = 0;
}

scaningPage::scaningPage(QWidget* parent) : QWidget(parent), ui(new Ui::scaningPage)
{
    ui->setupUi(this);
    scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    applyThinScrollBars(scrollArea);
}

scaningPage::~scaningPage()
{
    delete ui;
}

void scaningPage::initWidget(SchemaModel* model)
{
    // The scroll area deletes the previous content, and the console with it.
    auto* content = new QWidget;
    scrollArea->setWidget(content);
    scrollArea->setWidgetResizable(true);
    content->show();
    // Cleared before the early return below, so that a page without a subject has no console to
    // ask.
    console_ = nullptr;

    auto* contentLayout = new QVBoxLayout;
    // A widget that already has a layout refuses a second one, so only the first build makes it.
    if (!pageLayout) {
        pageLayout = new QVBoxLayout;
        pageLayout->addWidget(scrollArea);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        setLayout(pageLayout);
    }

    const SubjectInfo* subject = model ? consoleSubject(model->getSubjects(), model->getSubjectId()) : nullptr;
    if (!subject) {
        // Nothing to scan for: the page stays empty rather than guessing.
        writeLog("scaningPage initWidget: no subject");
        content->setLayout(contentLayout);
        return;
    }
    console_ = new scaningSubjectWidget(host_, kScanningMode, subject->subject_id, subject->subject_name,
                                        subject->templateOk, content, subject->templateName);
    console_->show();
    contentLayout->addWidget(console_);
    contentLayout->addStretch(0);
    content->setLayout(contentLayout);
}

scaningSubjectWidget* scaningPage::console() const
{
    return console_;
}

bool scaningPage::isSaomiaoOver() const
{
    // No console, or a subject that is not open for scanning, counts as over.
    return !(console_ && console_->getOpenScan() && !console_->getSaomiaoOver());
}

void scaningPage::resizeEvent(QResizeEvent* event)
{
    // The page sits at the origin of the window's stack; the area covers it.
    scrollArea->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void scaningPage::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
