/*
 * Builds the form and plays the resource animation in one label, while setText changes the other;
 * the resources are initialised before anything is loaded from them.
 */
#include "loadingpage.h"

#include "ui_loadingpage.h"
#include "varnelresources.h"

#include <QMovie>

loadingPage::loadingPage(QWidget* parent) : QWidget(parent), ui(new Ui::loadingPage)
{
    initVarnelResources();
    ui->setupUi(this);
    movie_ = new QMovie(QStringLiteral(":/Varnel/Resources/loading.gif"), QByteArray(), this);
    ui->label->setMovie(movie_);
    movie_->start();
}

loadingPage::~loadingPage()
{
    delete ui;
}

void loadingPage::setText(QString text)
{
    ui->label_2->setText(text);
}
