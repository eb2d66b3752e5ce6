/*
 * Keeps one subject card in a vertical layout and replaces it on each setSubject. The host is
 * handed to the card when it is built, so setHost has to come first. refresh leaves the card in
 * place and only has its rows rebuilt.
 */
#include "yichangmainpage.h"
#include "ui_yichangmainpage.h"

#include "schemamodel.h"
#include "yichangsubject.h"

#include <QVBoxLayout>

yichangMainPage::yichangMainPage(QWidget* parent) : QWidget(parent), ui(new Ui::yichangMainPage)
{
    ui->setupUi(this);
}

yichangMainPage::~yichangMainPage()
{
    delete ui;
}

void yichangMainPage::setSubject(SchemaModel* model)
{
    model_ = model;
    if (!model_ || model_->getSubjects().empty())
        return;
    const std::vector<SubjectInfo>& subjects = model_->getSubjects();
    const SubjectInfo* chosen = &subjects.front();
    for (const SubjectInfo& subject : subjects) {
        if (subject.subject_id == model_->getSubjectId()) {
            chosen = &subject;
            break;
        }
    }
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!box) {
        box = new QVBoxLayout;
        setLayout(box);
    }
    // A later template load: the card follows the model's subject.
    while (QLayoutItem* item = box->takeAt(0))
        delete item;
    // Deleting the layout items above does not delete the card widget, which is still a child of
    // this page and has to be removed separately.
    if (card_) {
        card_->hide();
        card_->deleteLater();
    }
    card_ = new yichangSubject(chosen->subject_id, chosen->subject_name, host_, this);
    card_->show();
    box->addWidget(card_, 0);
    box->addStretch();
}

void yichangMainPage::refresh()
{
    if (card_)
        card_->refresh();
}
