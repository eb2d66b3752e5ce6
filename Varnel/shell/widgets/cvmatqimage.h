#pragma once
// The conversion of an OpenCV image into a Qt image or pixmap that every page
// view and viewer of the client uses.
#include <QImage>
#include <QPixmap>

#include <opencv2/core.hpp>

// 8-bit images only: one channel gives an indexed image with a grey table,
// three channels (blue, green, red) an RGB image with red and blue swapped
// into place, four channels a 32-bit RGB image. Any other type is logged on
// the debug output and gives a null image. The one- and four-channel results
// share the image's pixel buffer, which must outlive them.
QImage cvMatToQImage(const cv::Mat& image);
// The pixmap of cvMatToQImage(image): a copy, independent of the image.
QPixmap cvMatToQPixmap(const cv::Mat& image);
