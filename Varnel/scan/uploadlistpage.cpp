/*
 * Shows one subject's upload console inside a scroll area and replaces it whole when the subject
 * is set. setSubject builds the console, and the later calls act on whichever one is there. The
 * host has to be set before setSubject, because the console receives it on construction.
 */
#include "uploadlistpage.h"
#include "ui_uploadlistpage.h"

#include "consolesubject.h"
#include "scaningsubjectwidget.h"
#include "schemamodel.h"
#include "thinscrollbars.h"
#include "writelog.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kUploadMode = 2;
}

uploadListPage::uploadListPage(QWidget* parent) : QWidget(parent), ui(new Ui::uploadListPage)
{
    ui->setupUi(this);
    scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    applyThinScrollBars(scrollArea);
}

uploadListPage::~uploadListPage()
{
    delete ui;
}

void uploadListPage::setSubject(SchemaModel* schemaModel)
{
    model = schemaModel;
    // The scroll area deletes the previous content, and the console with it.
    auto* content = new QWidget(this);
    scrollArea->setWidget(content);
    // Cleared before the subject is looked up, so the early return below leaves the page without a
    // console.
    console_ = nullptr;
    scrollArea->setWidgetResizable(true);
    // A widget put into a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    content->show();

    const SubjectInfo* subject = model ? consoleSubject(model->getSubjects(), model->getSubjectId()) : nullptr;
    if (!subject) {
        writeLog("uploadListPage setSubject: no subject");
        return;
    }
    console_ = new scaningSubjectWidget(host_, kUploadMode, subject->subject_id, subject->subject_name,
                                        subject->templateOk, content, QString());
    console_->show();
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(console_);
    // Takes up the spare height, so the console stays at the top.
    layout->addStretch();
}

void uploadListPage::refreshSubject()
{
    if (!console_ || !model)
        return;
    for (const SubjectInfo& subject : model->getSubjects()) {
        if (subject.subject_id == model->getSubjectId()) {
            console_->setUploadSubject(subject);
            model->setSubjectId(subject.subject_id);
            return;
        }
    }
}

void uploadListPage::startAutoUpload()
{
    if (console_)
        console_->startSaomiaoAuto();
}

scaningSubjectWidget* uploadListPage::console() const
{
    return console_;
}

bool uploadListPage::isUploadIdle() const
{
    // No console counts as idle, so a page that was never built does not hold up closing.
    return !(console_ && console_->hasUnfinishedUpload());
}

void uploadListPage::resizeEvent(QResizeEvent* event)
{
    // The page sits at the origin of the window's stack; the area covers it.
    scrollArea->setGeometry(rect());
    QWidget::resizeEvent(event);
}
