/*
 * Builds one tile of an image list: a number row, a clickable picture and a delete button, stacked
 * in a layout without margins. Construction only stores the number and path and wires the two
 * clicks; showImg must run afterwards to fill the number label and load the picture from disk. A
 * click on delete goes up to the parent ImgListPage, while a click on the picture opens the file
 * in a modal lookDtika, tracked through a QPointer.
 */
#include "showdatikapage.h"

#include "customerqlabel.h"
#include "cvmatqimage.h"
#include "imglistpage.h"
#include "lookdtika.h"
#include "steppagelist.h"
#include "templateresources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <opencv2/imgcodecs.hpp>

ShowDatikaPage::ShowDatikaPage(int number, const QString& path, QWidget* parent)
    : QWidget(parent), pageNumber(number), imgPath(path)
{
    initTemplateResources();
    setObjectName(QStringLiteral("ShowDatikaPage"));
    resize(455, 364);
    setWindowTitle(QStringLiteral("ShowDatikaPage"));
    setMinimumSize(0, 0);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumSize(40, 22);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(12);
    label->setFont(font);
    top->addWidget(label);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    label_2 = new CustomerQlabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setFrameShape(QFrame::Box);
    label_2->setTextFormat(Qt::RichText);
    label_2->setAlignment(Qt::AlignCenter);
    label_2->setAcceptDrops(false);
    label_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label_2->setMinimumSize(0, 0);
    label_2->setCursor(Qt::PointingHandCursor);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(0);
    pushButton_del = new QPushButton(this);
    pushButton_del->setObjectName(QStringLiteral("pushButton_del"));
    pushButton_del->setFixedSize(20, 20);
    pushButton_del->setFlat(true);
    pushButton_del->setIconSize(QSize(18, 18));
    pushButton_del->setStyleSheet(
        QStringLiteral("QPushButton{background-image: url(:/Varnel/Resources/删除黑色.svg);background-repeat: "
                       "no-repeat;}\nQPushButton:hover{background-image: url(:/Varnel/Resources/删除红色.svg)};"));
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottom->addWidget(pushButton_del);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    verticalLayout->addLayout(top, 20);
    verticalLayout->addItem(new QSpacerItem(0, 13, QSizePolicy::Minimum, QSizePolicy::Fixed));
    // addItem takes no stretch, so setStretch names the spacer by its position: 0 is the number
    // row, 1 this gap, 2 the picture, 3 the lower gap. An item inserted above would shift these
    // indexes.
    verticalLayout->setStretch(1, 9);
    verticalLayout->addWidget(label_2, 294);
    verticalLayout->addItem(new QSpacerItem(0, 18, QSizePolicy::Minimum, QSizePolicy::Fixed));
    verticalLayout->setStretch(3, 9);
    verticalLayout->addLayout(bottom, 20);

    connect(pushButton_del, &QPushButton::clicked, this, &ShowDatikaPage::delSelf);
    connect(label_2, &CustomerQlabel::clicked, this, &ShowDatikaPage::clickedLabel);
}

void ShowDatikaPage::showImg()
{
    label->setText(QStringLiteral("第%1张").arg(pageNumber));
    // With no path the number is still updated, but a picture set earlier stays until clearImg.
    if (imgPath.isEmpty())
        return;
    cv::Mat image;
    // imread returns an empty matrix for a file it cannot decode and throws for some others, such
    // as one over its pixel limit. Either way image stays empty and the steps below still run.
    try {
        image = cv::imread(imgPath.toLocal8Bit().toStdString(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
    }
    // The page keeps its proportions inside the frame (a sheet squashed to
    // the tile's shape reads as another sheet).
    const QPixmap pixmap = thumbnailOf(cvMatToQPixmap(image), label_2->contentsRect().size());
    label_2->setPixmap(pixmap);
    image.release();
    label_2->show();
}

void ShowDatikaPage::clearImg()
{
    label_2->clear();
}

void ShowDatikaPage::delSelf()
{
    // Page numbers count from 1 and list rows from 0, so tile 3 removes row 2. Under a parent of
    // another type the click does nothing.
    if (auto* list = qobject_cast<ImgListPage*>(parentWidget()))
        list->removePage(pageNumber - 1);
}

void ShowDatikaPage::clickedLabel()
{
    // The QPointer turns null once its viewer is destroyed, so this deletes a viewer still alive
    // and does nothing otherwise.
    delete viewer_.data();
    // The viewer belongs to the window around the image list, so that it
    // outlives a deletion of this thumbnail; without such an ancestor the
    // thumbnail's own window takes it.
    QWidget* owner =
        parentWidget() && parentWidget()->parentWidget() ? parentWidget()->parentWidget()->parentWidget() : nullptr;
    if (!owner)
        owner = window();
    auto* v = new lookDtika(imgPath, owner);
    viewer_ = v;
    // Modality must be set before show to take effect. show returns at once, so the slot does not
    // wait for the viewer.
    v->setAttribute(Qt::WA_ShowModal);
    v->show();
}
