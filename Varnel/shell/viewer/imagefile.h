#pragma once
// Reading a picture file as colour, and the zoom rule the picture viewers
// step by.

#include <QString>

#include <opencv2/core.hpp>

namespace viewer {

// How a path is handed to the image reader as bytes: the template model's
// pages, and the region views that show them, hand over UTF-8; the other
// viewers the local 8-bit form.
enum class PathBytes { Utf8, Local8Bit };

// The picture at `path` as a three-channel image; empty when the path is no
// file, the file is no picture, or the reader fails. Never throws.
cv::Mat readColour(const QString& path, PathBytes bytes = PathBytes::Local8Bit);

// The zoom rule as values: a step in while below `most`, a step out while
// above `least`, and back to `original`.
struct ZoomRule {
    double inStep = 0.2;
    double outStep = 0.1;
    double most = 2.0;
    double least = 0.2;
    double original = 1.0;

    double zoomedIn(double scale) const { return scale < most ? scale + inStep : scale; }
    double zoomedOut(double scale) const { return scale > least ? scale - outStep : scale; }
};

// The rule the client's picture viewers share.
constexpr ZoomRule kViewerZoom{};

}  // namespace viewer
