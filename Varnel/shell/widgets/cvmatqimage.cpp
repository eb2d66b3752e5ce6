/*
 * Wraps the matrix's pixel buffer in a QImage format chosen by the matrix type, passing the row
 * stride along so that padded rows and sub-matrices are read correctly.
 */
#include "cvmatqimage.h"

#include <QVector>
#include <QtDebug>

namespace {

const QVector<QRgb>& greyTable()
{
    // Built once, on first use; entry i is the grey (i, i, i), so a pixel value serves directly as
    // its index.
    static const QVector<QRgb> table = [] {
        QVector<QRgb> colours;
        colours.reserve(256);
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, i, i));
        return colours;
    }();
    return table;
}

}  // namespace

QImage cvMatToQImage(const cv::Mat& image)
{
    const int stride = static_cast<int>(image.step);
    switch (image.type()) {
    case CV_8UC1: {
        QImage result(image.data, image.cols, image.rows, stride, QImage::Format_Indexed8);
        result.setColorTable(greyTable());
        return result;
    }
    case CV_8UC3:
        return QImage(image.data, image.cols, image.rows, stride, QImage::Format_RGB888).rgbSwapped();
    case CV_8UC4:
        // On a little-endian machine this format reads blue, green, red and an ignored byte, which
        // is OpenCV's channel order, so no swap is needed.
        return QImage(image.data, image.cols, image.rows, stride, QImage::Format_RGB32);
    default:
        qDebug("Image format is not supported: depth=%d and %d channels\n", image.depth(), image.channels());
        return QImage();
    }
}

QPixmap cvMatToQPixmap(const cv::Mat& image)
{
    return QPixmap::fromImage(cvMatToQImage(image));
}
