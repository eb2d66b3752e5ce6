#pragma once
// Finds cross-shaped marks (a dark vertical and a dark horizontal stroke
// that meet) in a region of a page image. At each ink pixel it walks four
// arms (up, down, left, right), each turned by one of a fan of angles, and
// accepts the pixel when a vertical and a horizontal arm run the full arm
// length and, optionally, the four corners between the arms are mostly
// paper. Neighbouring accepted pixels are merged into one cross. T and L
// shapes count as crosses; their arm set says which arms are complete.
//
// A detector is immutable after construction; Detect may run any number of
// times. GUI thread (or any one thread per detector).
#include <opencv2/core.hpp>

#include <vector>

class CCrossDetector {
public:
    // One accepted pixel of the working image and its complete arms.
    struct SIGN {
        int x = 0;
        int y = 0;
        int arms = 0;
    };
    // One cross: arm bits (1 up, 2 down, 4 left, 8 right), centre in the
    // whole image, and a fourth value the detector always sets to 0.
    struct Cross {
        int arms = 0;
        int x = 0;
        int y = 0;
        int angle = 0;
    };

    // halfAngles: 2n + 1 angles are tried around centreAngle in steps of
    // angleStep (degrees, kept as whole degrees); maxGap: the longest paper
    // run allowed inside an arm; blockLength: an arm ending after more than
    // this many steps but short of armLength blocks the angle; reserved is
    // kept and unused; armLength: steps of a complete arm; cornerPaper: per
    // cent paper required in each corner, 0 switches the corner test off.
    CCrossDetector(int halfAngles, double centreAngle, double angleStep, int maxGap, int blockLength, int reserved,
                   int armLength, int cornerPaper);

    // Appends the crosses found inside roi (clipped to the image; an empty
    // roi means the whole image) of an 8-bit image of one or three channels.
    // Always 0; another image type appends nothing.
    int Detect(const cv::Mat& image, const cv::Rect& roi, std::vector<Cross>& crosses) const;

    // The binarised working image of a region as Detect sees it (ink 0).
    static cv::Mat workingImage(const cv::Mat& region);

    const std::vector<int>& angles() const { return angleTable; }
    bool isSignPossable(const cv::Mat& work, int x, int y) const;
    bool isSign(const cv::Mat& work, int x, int y, SIGN& sign) const;

private:
    bool cornerPasses(const cv::Mat& work, int x, int y, int sx, int sy, double c) const;

    int n;
    double centre;
    double step;
    int maxGap;
    int blockLength;
    int reserved;
    int armLength;
    int cornerPaper;
    std::vector<int> angleTable;
    // x steps of arms 0..3, then y steps of arms 0..3, each 2n + 1 entries.
    std::vector<double> directions;
    // The angles the walk tries: the table without the repeats that
    // fractional steps give (a repeated angle gives the same answer, so the
    // outcome is the same), and per angle, arm and step the pixel offsets.
    std::vector<int> walkAngles;
    std::vector<int> offsets;  // [angle][arm][step] -> dx, dy
};
