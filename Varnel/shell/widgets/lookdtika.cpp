/*
 * Shows one image file in a scroll area at a changing scale. The constructor displays the file at
 * full size; after that the three zoom slots change the scale and call redraw. No decoded image is
 * kept: redraw reads the file again and resizes from that fresh copy, so repeated zooming does not
 * add up blur, and a file changed on disk shows its new content.
 */
#include "lookdtika.h"
#include "ui_lookdtika.h"

#include "cvmatqimage.h"
#include "imagefile.h"
#include "thinscrollbars.h"
#include "varnelresources.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QHBoxLayout>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

constexpr double kWidthShare = 0.521;
constexpr double kHeightShare = 0.694;
// The pixmap of an image: made while the image's buffer is still alive.
void showOn(QLabel* label, const cv::Mat& image)
{
    const QPixmap pixmap = cvMatToQPixmap(image);
    label->setPixmap(pixmap);
    label->resize(pixmap.size());
}

}  // namespace

lookDtika::lookDtika(QString path_, QWidget* parent) : QWidget(parent), ui(new Ui::lookDtika), path(path_)
{
    initVarnelResources();
    ui->setupUi(this);
    // Qt::Window makes this a window of its own even when it has a parent.
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    connect(ui->pushButton, &QPushButton::clicked, this, &lookDtika::closeIt);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &lookDtika::zommInImg);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &lookDtika::zommOutImg);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &lookDtika::originalImg);

    if (!path.isEmpty()) {
        showOn(ui->label_2, viewer::readColour(path));
        auto* box = new QHBoxLayout(ui->scrollAreaWidgetContents);
        box->addWidget(ui->label_2);
    }
    applyThinScrollBars(ui->scrollArea);

    // Without a parent the screen gives the size, so that a viewer opened on
    // its own still has one.
    const QSize base = parent ? parent->size() : QApplication::desktop()->availableGeometry(this).size();
    // A base of 1920 by 1080 gives 1000.32 by 749.52, truncated to 1000 by 749.
    resize(static_cast<int>(base.width() * kWidthShare), static_cast<int>(base.height() * kHeightShare));
}

lookDtika::~lookDtika()
{
    delete ui;
}

void lookDtika::closeIt()
{
    ui->label_2->clear();
    close();
}

void lookDtika::zommInImg()
{
    // The bound is tested before the step, so a scale of 1.9 still goes to 2.1 and stops there.
    scale = viewer::kViewerZoom.zoomedIn(scale);
    redraw();
}

void lookDtika::zommOutImg()
{
    // Also tested before the step: the scale can end below 0.2 but stays positive, because a step
    // starts only from above 0.2.
    scale = viewer::kViewerZoom.zoomedOut(scale);
    redraw();
}

void lookDtika::originalImg()
{
    scale = viewer::kViewerZoom.original;
    redraw();
}

void lookDtika::redraw()
{
    if (path.isEmpty())
        return;
    const cv::Mat source = viewer::readColour(path);
    cv::Mat scaled;
    if (!source.empty()) {
        // Rounded to the nearest pixel, halves to the even neighbour.
        const int width = static_cast<int>(std::nearbyint(source.cols * scale));
        const int height = static_cast<int>(std::nearbyint(source.rows * scale));
        if (width > 0 && height > 0)
            cv::resize(source, scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    }
    // The scaled image is still empty when the file cannot be read or a side rounds to 0; the
    // label then goes blank instead of keeping the old picture.
    showOn(ui->label_2, scaled);
}
