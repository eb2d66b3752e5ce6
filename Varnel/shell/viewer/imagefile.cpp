/*
 * Encodes the path as the caller asks and has OpenCV decode it; imread's own empty result and a
 * thrown cv::Exception look the same to callers.
 */
#include "imagefile.h"

#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

namespace viewer {

cv::Mat readColour(const QString& path, PathBytes bytes)
{
    if (!QFileInfo(path).isFile())
        return cv::Mat();
    const QByteArray name = bytes == PathBytes::Utf8 ? path.toUtf8() : path.toLocal8Bit();
    try {
        return cv::imread(name.toStdString(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

}  // namespace viewer
