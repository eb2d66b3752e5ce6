/*
 * Finds straight segments in a one- or three-channel image by growing regions of neighbouring
 * pixels whose level lines share a direction and fitting a rectangle to each. detect_lines
 * converts the input to doubles and hands it to flsd, which scales it, lets ll_angle compute
 * angles, gradient norms and a strongest-first seed order, then grows, fits, refines and scores
 * one region per seed. These steps share member state (angles, gradient norms, the used map, image
 * size, the test count), rebuilt on each call, so ll_angle must run before any of the others and
 * one detector object cannot run two detections at once. Drawing, comparing, filtering and
 * intersecting work on finished segment lists and need no detection first.
 */
#include "lsd_opencv.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace lsd {

namespace {

// Real angles lie between 0 and two pi, so this value cannot collide with one and may be compared
// exactly.
constexpr double kNotDefined = -1024.0;  // angle of a pixel whose gradient is too weak
constexpr uchar kNotUsed = 0;
constexpr uchar kUsed = 1;
// Times DBL_EPSILON this makes a relative tolerance of about 2.2e-14 in double_equal.
constexpr double kRelativeErrorFactor = 100.0;
constexpr double kPi = CV_PI;
constexpr double kTwoPi = 2.0 * CV_PI;
constexpr double kThreeHalvesPi = 1.5 * CV_PI;
constexpr double kDegToRad = CV_PI / 180.0;
constexpr double kLn10 = 2.30258509299404568402;
constexpr const char* kSourceFile = "lsd_opencv";

// Raises the image library's assertion error naming this source file.
#define LSD_CHECK(expr, text, func)                                                                                    \
    do {                                                                                                               \
        if (!(expr))                                                                                                   \
            cv::error(cv::Error::StsAssert, text, func, kSourceFile, __LINE__);                                        \
    } while (0)

inline double dist_sq(double x1, double y1, double x2, double y2)
{
    return (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
}

inline double dist(double x1, double y1, double x2, double y2)
{
    return std::sqrt(dist_sq(x1, y1, x2, y2));
}

// Brings the difference of two angles into (-pi, pi], so that angles on both sides of the zero
// direction count as close: 0.1 and 6.2 give -6.1, which becomes about 0.18 after one turn is
// added.
inline double angle_diff_signed(double a, double b)
{
    double diff = a - b;
    while (diff <= -kPi)
        diff += kTwoPi;
    while (diff > kPi)
        diff -= kTwoPi;
    return diff;
}

inline double angle_diff(double a, double b)
{
    return std::fabs(angle_diff_signed(a, b));
}

// The tolerance is relative to the larger magnitude, with DBL_MIN as a floor to avoid dividing by
// zero. Against 0 it is therefore practically an exact test: 1e-300 and 0 have a ratio of 1 and
// count as different.
inline bool double_equal(double a, double b)
{
    if (a == b)
        return true;
    const double abs_diff = std::fabs(a - b);
    double abs_max = std::max(std::fabs(a), std::fabs(b));
    if (abs_max < DBL_MIN)
        abs_max = DBL_MIN;
    return (abs_diff / abs_max) <= (kRelativeErrorFactor * DBL_EPSILON);
}

// ln |Gamma(x)|: Windschitl's approximation for large x, Lanczos' otherwise.
inline double log_gamma_windschitl(double x)
{
    return 0.918938533204673 + (x - 0.5) * std::log(x) - x +
        0.5 * x * std::log(x * std::sinh(1.0 / x) + 1.0 / (810.0 * std::pow(x, 6.0)));
}

// Needs x above zero, since the first pass of the loop takes the logarithm of x itself. The
// product x(x+1)...(x+6) in the denominator is subtracted as a sum of logarithms, which keeps it
// from growing large.
inline double log_gamma_lanczos(double x)
{
    static const double q[7] = {75122.6331530, 80916.6278952, 36308.2951477, 8687.24529705,
                                1168.92649479, 83.8676043424, 2.50662827511};
    double a = (x + 0.5) * std::log(x + 5.5) - (x + 5.5);
    double b = 0.0;
    for (int n = 0; n < 7; ++n) {
        a -= std::log(x + n);
        b += q[n] * std::pow(x, n);
    }
    return a + std::log(b);
}

inline double log_gamma(double x)
{
    return x > 15.0 ? log_gamma_windschitl(x) : log_gamma_lanczos(x);
}

// Every segment of a list, whether stored as one row, one column or N x 4.
std::vector<cv::Vec4i> read_segments(cv::InputArray lines)
{
    std::vector<cv::Vec4i> segments;
    if (lines.empty())
        return segments;
    cv::Mat m = lines.getMat();
    // checkVector gives the number of four-value items, or -1 for a layout that is not such a list
    // or is not continuous, which the assertion then rejects.
    const int n = m.checkVector(4);
    CV_Assert(n >= 0);
    cv::Mat converted;
    // Conversion to integers rounds to nearest, so a float end point of 4.6 is read as 5. The
    // result has continuous storage of its own, which the reshape to n rows of one Vec4i relies
    // on.
    m.convertTo(converted, CV_32S);
    converted = converted.reshape(4, n);
    segments.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        segments.push_back(converted.at<cv::Vec4i>(i, 0));
    return segments;
}

// Writes the list as one four-channel integer column, or releases the output when the list is
// empty, so that no earlier content is mistaken for a result.
void write_segments(const std::vector<cv::Vec4i>& segments, cv::OutputArray out)
{
    // This header borrows the vector's memory without copying, so it is only valid while segments
    // lives; the copies below give the output its own data.
    cv::Mat m(segments, false);
    if (segments.empty()) {
        out.release();
        return;
    }
    // An output whose element type is fixed by the caller, such as a std::vector of cv::Vec4f,
    // cannot be retyped, so the integers are converted to its depth instead.
    if (out.fixedType() && out.type() != CV_32SC4)
        m.convertTo(out, out.depth());
    else
        m.copyTo(out);
}

}  // namespace

LineSegmentDetectorImpl::LineSegmentDetectorImpl(int _refine, double _scale, double _sigma_scale, double _quant,
                                                 double _ang_th, double _log_eps, double _density_th, int _n_bins)
    : SCALE(_scale), doRefine(_refine), SIGMA_SCALE(_sigma_scale), QUANT(_quant), ANG_TH(_ang_th), LOG_EPS(_log_eps),
      DENSITY_TH(_density_th), N_BINS(_n_bins)
{
    // The open range for _ang_th matters to flsd: it keeps the sine that QUANT is divided by above
    // zero, and keeps p below 1 so that the division by log10(p) has a non-zero divisor.
    LSD_CHECK(_scale > 0 && _sigma_scale > 0 && _quant >= 0 && _ang_th > 0 && _ang_th < 180 && _density_th >= 0 &&
                  _density_th < 1 && _n_bins > 0,
              "_scale > 0 && _sigma_scale > 0 && _quant >= 0 && _ang_th > 0 && _ang_th < 180 && _density_th >= 0 "
              "&& _density_th < 1 && _n_bins > 0",
              "lsd::LineSegmentDetectorImpl::LineSegmentDetectorImpl");
}

LineSegmentDetectorImpl::~LineSegmentDetectorImpl() = default;

void LineSegmentDetectorImpl::detect_lines(cv::InputArray _image, cv::OutputArray _lines, double _grad_th,
                                           cv::OutputArray _width, cv::OutputArray _prec, cv::OutputArray _nfa)
{
    static const char* const func = "lsd::LineSegmentDetectorImpl::detect_lines";
    LSD_CHECK(!_image.empty() && (_image.channels() == 3 || _image.channels() == 1),
              "!_image.empty() && (_image.channels() == 3 || _image.channels() == 1)", func);
    // Read by the colour branch of ll_angle only; a one-channel image is thresholded by rho alone.
    grad_th = _grad_th;

    const bool colour = _image.channels() == 3;
    if (colour) {
        _image.getMat().convertTo(image, CV_64FC3, 1.0, 0.0);
    } else {
        cv::Mat img;
        _image.getMat().convertTo(img, CV_64F);
        LSD_CHECK(!img.empty() && img.channels() == 1, "!img.empty() && img.channels() == 1", func);
        img.convertTo(image, CV_64FC1);
    }

    // Set before flsd runs, because it fills the optional lists only when these flags ask for
    // them. Entries of the lists then match the segments index by index.
    w_needed = _width.needed();
    p_needed = _prec.needed();
    n_needed = _nfa.needed();
    // Scores are computed only at the advanced refinement level, so asking for them at a lower
    // level is an error rather than an empty result.
    LSD_CHECK((!n_needed) || (n_needed && doRefine >= LSD_REFINE_ADV),
              "(!_nfa.needed()) || (_nfa.needed() && doRefine >= LSD_REFINE_ADV)", func);

    std::vector<cv::Vec4i> lines;
    std::vector<double> w, p, n;
    flsd(lines, w, p, n, colour);

    write_segments(lines, _lines);
    if (w_needed)
        cv::Mat(w).copyTo(_width);
    if (p_needed)
        cv::Mat(p).copyTo(_prec);
    if (n_needed)
        cv::Mat(n).copyTo(_nfa);
    ordered_points.clear();
}

void LineSegmentDetectorImpl::flsd(std::vector<cv::Vec4i>& lines, std::vector<double>& widths,
                                   std::vector<double>& precisions, std::vector<double>& nfas, bool colour)
{
    // prec is the angle tolerance in radians and p the chance that a random direction falls within
    // it: plus or minus prec out of a full turn is prec / pi. For 22.5 degrees, prec is about
    // 0.393 and p is 0.125.
    const double prec = kPi * ANG_TH / 180.0;
    const double p = ANG_TH / 180.0;
    // An error of QUANT in the gradient can turn its direction by at most asin(QUANT / norm), so
    // for tolerances up to 90 degrees a norm above rho keeps that turn below prec.
    const double rho = QUANT / std::sin(prec);  // gradient norm below which the angle is noise

    cv::Mat source = image;
    if (SCALE != 1.0) {
        // When shrinking, the blur must widen as the scale falls, or fine detail would alias into
        // false gradients. A sigma scale of 0.6 at scale 0.8 gives a sigma of 0.75.
        const double sigma = (SCALE < 1.0) ? (SIGMA_SCALE / SCALE) : SIGMA_SCALE;
        const double sprec = 3.0;
        // The kernel reaches out to where the Gaussian has dropped to 10^-sprec of its peak. Sigma
        // 0.75 gives 0.75 * 3.72 = 2.79, so h is 3 and the kernel 7 x 7.
        const int h = static_cast<int>(std::ceil(sigma * std::sqrt(2.0 * sprec * std::log(10.0))));
        const cv::Size ksize(1 + 2 * h, 1 + 2 * h);
        cv::Mat blurred;
        cv::GaussianBlur(image, blurred, ksize, sigma);
        cv::Mat resized;
        cv::resize(blurred, resized, cv::Size(), SCALE, SCALE, cv::INTER_LINEAR);
        source = resized;
    }
    if (colour) {
        source.convertTo(scaled_image, CV_64FC3);
        std::vector<cv::Mat> planes;
        cv::split(scaled_image, planes);
        planes[0].convertTo(scaled_image_b, CV_64F);
        planes[1].convertTo(scaled_image_g, CV_64F);
        planes[2].convertTo(scaled_image_r, CV_64F);
        // The raw pointers treat each plane as one long row and stay valid only until the plane is
        // reallocated; ll_angle checks that the planes are continuous before using them.
        scaled_image_b_data = scaled_image_b.ptr<double>();
        scaled_image_g_data = scaled_image_g.ptr<double>();
        scaled_image_r_data = scaled_image_r.ptr<double>();
    } else {
        source.convertTo(scaled_image_single_c, CV_64F);
        scaled_image_single_c_data = scaled_image_single_c.ptr<double>();
    }

    // Also sets img_width and img_height, on which the test count, the used map and all later
    // bounds depend.
    ll_angle(rho, N_BINS, colour);

    // Base-10 logarithm of the number of rectangles regarded as tested, (width * height)^2.5 * 11.
    // A scaled image of 100 x 100 gives 5 * 4 / 2 + 1.04 = 11.04.
    LOG_NT = 5.0 * (std::log10(static_cast<double>(img_width)) + std::log10(static_cast<double>(img_height))) / 2.0 +
        std::log10(11.0);
    // Even with every pixel aligned, n pixels score only -n * log10(p) - LOG_NT, so fewer than
    // this many cannot score above zero. With LOG_NT 11.04 and p 0.125 the quotient is 12.2, cut
    // to 12.
    const size_t min_reg_size = static_cast<size_t>(-LOG_NT / std::log10(p));

    used = cv::Mat::zeros(img_height, img_width, CV_8U);
    std::vector<region_point> reg;

    for (const cv::Point& point : ordered_points) {
        // Seeds come strongest first, so clear edges claim their pixels before weak ones can. The
        // list also holds pixels without a valid angle, which must not start a region because
        // region_grow takes the seed's angle unchecked.
        if (used.at<uchar>(point) != kNotUsed || angles.at<double>(point) == kNotDefined)
            continue;

        double reg_angle = 0.0;
        region_grow(point, reg, reg_angle, prec);
        // The pixels of a region dropped here stay marked as used, so they neither seed nor join a
        // later region.
        if (reg.size() < min_reg_size)
            continue;

        rect rec;
        region2rect(reg, reg_angle, prec, p, rec);

        double log_nfa = -1.0;
        if (doRefine >= LSD_REFINE_STD) {
            if (!refine(reg, reg_angle, prec, p, rec, DENSITY_TH))
                continue;
            if (doRefine >= LSD_REFINE_ADV) {
                log_nfa = rect_improve(rec);
                // The score is minus the logarithm of the expected number of false alarms, so
                // larger is better; with LOG_EPS at 0 a segment passes when fewer than one such
                // rectangle is expected by chance.
                if (log_nfa <= LOG_EPS)
                    continue;
            }
        }

        // Pixel centres: the gradient of a 2x2 block sits between its pixels.
        rec.x1 += 0.5;
        rec.y1 += 0.5;
        rec.x2 += 0.5;
        rec.y2 += 0.5;
        if (SCALE != 1.0) {
            // Back from the scaled image to input pixels, after the half-pixel shift, which is
            // measured in scaled pixels. The precision is an angle ratio and needs no scaling.
            rec.x1 /= SCALE;
            rec.y1 /= SCALE;
            rec.x2 /= SCALE;
            rec.y2 /= SCALE;
            rec.width /= SCALE;
        }

        // The casts cut off the fraction, so 10.9 becomes 10.
        lines.push_back(cv::Vec4i(static_cast<int>(rec.x1), static_cast<int>(rec.y1), static_cast<int>(rec.x2),
                                  static_cast<int>(rec.y2)));
        if (w_needed)
            widths.push_back(rec.width);
        if (p_needed)
            precisions.push_back(rec.p);
        if (n_needed && doRefine >= LSD_REFINE_ADV)
            nfas.push_back(log_nfa);
    }
}

void LineSegmentDetectorImpl::ll_angle(double rho, int n_bins, bool colour)
{
    const cv::Mat& plane = colour ? scaled_image_r : scaled_image_single_c;
    angles.create(plane.size(), CV_64F);
    modgrad.create(plane.size(), CV_64F);
    angles_data = angles.ptr<double>();
    modgrad_data = modgrad.ptr<double>();
    img_width = plane.cols;
    img_height = plane.rows;

    // The gradient at a pixel uses its right, lower and diagonal neighbours, so the last row and
    // column have none. Marking them undefined keeps them out of regions, and create() alone would
    // leave them uninitialised.
    angles.row(img_height - 1).setTo(kNotDefined);
    angles.col(img_width - 1).setTo(kNotDefined);
    modgrad.row(img_height - 1).setTo(0.0);
    modgrad.col(img_width - 1).setTo(0.0);

    static const char* const func = "lsd::LineSegmentDetectorImpl::ll_angle";
    if (colour) {
        LSD_CHECK(scaled_image_r.isContinuous() && scaled_image_g.isContinuous() && scaled_image_b.isContinuous() &&
                      modgrad.isContinuous() && angles.isContinuous(),
                  "scaled_image_r.isContinuous() && scaled_image_g.isContinuous() && "
                  "scaled_image_b.isContinuous() && modgrad.isContinuous() && angles.isContinuous()",
                  func);
    } else {
        LSD_CHECK(scaled_image_single_c.isContinuous() && modgrad.isContinuous() && angles.isContinuous(),
                  "scaled_image_single_c.isContinuous() && modgrad.isContinuous() && angles.isContinuous()", func);
    }

    const int w = img_width;
    double max_grad = -1.0;
    for (int y = 0; y < img_height - 1; ++y) {
        for (int x = 0; x < w - 1; ++x) {
            // The 2x2 block as flat indices: a is the pixel itself, b its right neighbour, c the
            // one below and d the diagonal one.
            const int a = y * w + x;
            const int b = a + 1;
            const int c = a + w;
            const int d = c + 1;
            double norm;
            double angle = kNotDefined;
            if (!colour) {
                const double* s = scaled_image_single_c_data;
                // DA + BC equals (b + d) - (a + c), the change from left to right, and DA - BC the
                // change from top to bottom. Each sums two differences, hence the division by 4
                // under the root: columns 0 and 100 give gx 200, gy 0 and a norm of 100.
                const double DA = s[d] - s[a];
                const double BC = s[b] - s[c];
                const double gx = DA + BC;
                const double gy = DA - BC;
                norm = std::sqrt((gx * gx + gy * gy) / 4.0);
                // The stored angle is that of the level line, at right angles to the gradient, and
                // so runs along the edge: gx 200 with gy 0 gives 90 degrees, a vertical edge. It
                // keeps the sign of the contrast, so dark-to-light and light-to-dark edges differ
                // by half a turn.
                if (norm > rho)
                    angle = cv::fastAtan2(static_cast<float>(gx), static_cast<float>(-gy)) * kDegToRad;
            } else {
                // Largest eigenvalue of the colour structure tensor: the
                // direction of strongest change over all three planes.
                const double* planes[3] = {scaled_image_r_data, scaled_image_g_data, scaled_image_b_data};
                double gxx = 0.0, gyy = 0.0, gxy = 0.0;
                for (const double* s : planes) {
                    const double DA = s[d] - s[a];
                    const double BC = s[b] - s[c];
                    // Halved here so that the root of lambda is on the same scale as the
                    // one-channel norm: if just one plane changes, lambda reduces to gx * gx + gy
                    // * gy.
                    const double gx = (DA + BC) * 0.5;
                    const double gy = (DA - BC) * 0.5;
                    gxx += gx * gx;
                    gyy += gy * gy;
                    gxy += gx * gy;
                }
                const double lambda = (gxx + gyy + std::sqrt((gxx - gyy) * (gxx - gyy) + 4.0 * gxy * gxy)) * 0.5;
                norm = std::sqrt(lambda);
                if (norm > rho && norm > grad_th)
                    angle = cv::fastAtan2(static_cast<float>(gxy), static_cast<float>(lambda - gxx)) * kDegToRad;
            }
            modgrad_data[a] = norm;
            angles_data[a] = angle;
            // Only pixels with a valid angle set the top of the scale. If there are none, max_grad
            // stays at -1 and the zero coefficient below puts every pixel in bin 0 without a
            // division.
            if (angle != kNotDefined && norm > max_grad)
                max_grad = norm;
        }
    }

    // Pseudo-ordering by gradient norm: a counting sort into n_bins bins,
    // strongest bin first, row-major inside a bin.
    const double bin_coef = (max_grad > 0.0) ? static_cast<double>(n_bins - 1) / max_grad : 0.0;
    const int listed = std::max(0, w - 1) * std::max(0, img_height - 1);
    std::vector<int> bin_of(static_cast<size_t>(listed));
    std::vector<int> start(static_cast<size_t>(n_bins) + 1, 0);
    int k = 0;
    for (int y = 0; y < img_height - 1; ++y)
        for (int x = 0; x < w - 1; ++x, ++k) {
            // With 1024 bins and a largest norm of 100 the factor is 10.23, so a norm of 50 falls
            // in bin 511. The clamp keeps the index within the arrays whatever the rounding.
            int bin = static_cast<int>(modgrad_data[y * w + x] * bin_coef);
            bin = std::min(std::max(bin, 0), n_bins - 1);
            bin_of[static_cast<size_t>(k)] = bin;
            // Slots run from the strongest bin to the weakest. Counting one place further on makes
            // the running sum below leave in start[slot] the first index of that slot: counts 2,
            // 0, 3 become starts 0, 2, 2.
            ++start[static_cast<size_t>(n_bins - 1 - bin) + 1];
        }
    for (int i = 0; i < n_bins; ++i)
        start[static_cast<size_t>(i) + 1] += start[static_cast<size_t>(i)];
    ordered_points.assign(static_cast<size_t>(listed), cv::Point());
    k = 0;
    for (int y = 0; y < img_height - 1; ++y)
        for (int x = 0; x < w - 1; ++x, ++k) {
            const int slot = n_bins - 1 - bin_of[static_cast<size_t>(k)];
            // Advancing the slot's start after each write places equal bins in scan order, so the
            // seed order, and with it the result, is repeatable.
            ordered_points[static_cast<size_t>(start[static_cast<size_t>(slot)]++)] = cv::Point(x, y);
        }
}

// Collects the pixels connected to the seed, diagonals included, whose angle lies within prec of
// the region's running mean, and marks them used. The seed stays at reg[0], which refine and
// reduce_region_radius rely on; its angle must be defined.
void LineSegmentDetectorImpl::region_grow(const cv::Point& s, std::vector<region_point>& reg, double& reg_angle,
                                          double prec)
{
    reg.clear();
    region_point seed;
    seed.x = s.x;
    seed.y = s.y;
    seed.used = &used.at<uchar>(s);
    reg_angle = angles.at<double>(s);
    seed.angle = reg_angle;
    seed.modgrad = modgrad.at<double>(s);
    reg.push_back(seed);

    // The mean direction comes from summed unit vectors, because averaging the angles fails at the
    // wrap: 350 and 10 degrees would average to 180, while their vectors point to 0.
    float sumdx = static_cast<float>(std::cos(reg_angle));
    float sumdy = static_cast<float>(std::sin(reg_angle));
    *seed.used = kUsed;

    // The region is its own work queue: pixels appended below are visited in turn. Indexing and
    // the copied coordinates are needed because push_back may move the elements.
    for (size_t i = 0; i < reg.size(); ++i) {
        const int px = reg[i].x;
        const int py = reg[i].y;
        const int xx_min = std::max(px - 1, 0), xx_max = std::min(px + 1, img_width - 1);
        const int yy_min = std::max(py - 1, 0), yy_max = std::min(py + 1, img_height - 1);
        for (int yy = yy_min; yy <= yy_max; ++yy) {
            uchar* used_row = used.ptr<uchar>(yy);
            for (int xx = xx_min; xx <= xx_max; ++xx) {
                // The comparison uses the mean as updated by the last accepted pixel, so the
                // visiting order influences which pixels join.
                if (used_row[xx] == kUsed || !is_aligned(xx, yy, reg_angle, prec))
                    continue;
                used_row[xx] = kUsed;
                region_point point;
                point.x = xx;
                point.y = yy;
                point.used = &used_row[xx];
                point.angle = angles_data[yy * img_width + xx];
                point.modgrad = modgrad_data[yy * img_width + xx];
                reg.push_back(point);

                sumdx += std::cos(static_cast<float>(point.angle));
                sumdy += std::sin(static_cast<float>(point.angle));
                reg_angle = cv::fastAtan2(sumdy, sumdx) * kDegToRad;
            }
        }
    }
}

// Fits a rectangle around the gradient-weighted centroid: get_theta gives the axis, and the
// extreme projections along and across it give the ends and the width.
void LineSegmentDetectorImpl::region2rect(const std::vector<region_point>& reg, double reg_angle, double prec, double p,
                                          rect& rec) const
{
    double x = 0.0, y = 0.0, sum = 0.0;
    for (const region_point& point : reg) {
        x += point.x * point.modgrad;
        y += point.y * point.modgrad;
        sum += point.modgrad;
    }
    LSD_CHECK(sum > 0, "sum > 0", "lsd::LineSegmentDetectorImpl::region2rect");
    x /= sum;
    y /= sum;

    const double theta = get_theta(reg, x, y, reg_angle, prec);
    const double dx = std::cos(theta);
    const double dy = std::sin(theta);
    // Starting at zero is right because projections are relative to the centroid, which lies
    // within the points' extent. It also allows the else-if below: a value above a non-negative
    // maximum cannot be below a non-positive minimum.
    double l_min = 0.0, l_max = 0.0, w_min = 0.0, w_max = 0.0;
    for (const region_point& point : reg) {
        const double rx = point.x - x;
        const double ry = point.y - y;
        const double l = rx * dx + ry * dy;
        const double w = -rx * dy + ry * dx;
        if (l > l_max)
            l_max = l;
        else if (l < l_min)
            l_min = l;
        if (w > w_max)
            w_max = w;
        else if (w < w_min)
            w_min = w;
    }

    // The end points lie on the axis through the centroid, which need not be halfway between them.
    rec.x1 = x + l_min * dx;
    rec.y1 = y + l_min * dy;
    rec.x2 = x + l_max * dx;
    rec.y2 = y + l_max * dy;
    rec.width = w_max - w_min;
    rec.x = x;
    rec.y = y;
    rec.theta = theta;
    rec.dx = dx;
    rec.dy = dy;
    rec.prec = prec;
    rec.p = p;
    // A perfectly thin region has no spread across its axis; a width of at least one pixel keeps
    // its area from being zero where refine divides by it.
    if (rec.width < 1.0)
        rec.width = 1.0;
}

double LineSegmentDetectorImpl::get_theta(const std::vector<region_point>& reg, double x, double y, double reg_angle,
                                          double prec) const
{
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0;
    for (const region_point& point : reg) {
        const double dx = point.x - x;
        const double dy = point.y - y;
        Ixx += dy * dy * point.modgrad;
        Iyy += dx * dx * point.modgrad;
        Ixy -= dx * dy * point.modgrad;
    }
    // All three moments vanish when every point sits on the centroid, as for a single pixel, which
    // has no direction. This is why refine and reduce_region_radius give up below two points
    // before fitting again.
    LSD_CHECK(!(double_equal(Ixx, 0) && double_equal(Iyy, 0) && double_equal(Ixy, 0)),
              "!(double_equal(Ixx, 0) && double_equal(Iyy, 0) && double_equal(Ixy, 0))",
              "lsd::LineSegmentDetectorImpl::get_theta");

    // The main axis is the eigenvector of the smallest eigenvalue.
    const double lambda = 0.5 * (Ixx + Iyy - std::sqrt((Ixx - Iyy) * (Ixx - Iyy) + 4.0 * Ixy * Ixy));
    // Both forms describe the same eigenvector; using the larger diagonal entry avoids a pair of
    // arguments that are both near zero. A horizontal row of pixels has Ixx 0 and lambda 0, so the
    // second form gives 180 degrees.
    double theta = (std::fabs(Ixx) > std::fabs(Iyy))
        ? static_cast<double>(cv::fastAtan2(static_cast<float>(lambda - Ixx), static_cast<float>(Ixy)))
        : static_cast<double>(cv::fastAtan2(static_cast<float>(Ixy), static_cast<float>(lambda - Iyy)));
    theta *= kDegToRad;
    // An axis has no sense of direction, so the region's own angle decides between the two. The
    // result may exceed two pi, which is_aligned allows for by taking off one turn.
    if (angle_diff(theta, reg_angle) > prec)
        theta += kPi;
    return theta;
}

bool LineSegmentDetectorImpl::refine(std::vector<region_point>& reg, double reg_angle, double prec, double p, rect& rec,
                                     double density_th)
{
    // Region pixels per unit of rectangle area: 60 pixels in a rectangle 30 long and 4 wide give
    // 0.5. A low value typically means a bent or branching region that one rectangle describes
    // badly.
    double density = static_cast<double>(reg.size()) / (dist(rec.x1, rec.y1, rec.x2, rec.y2) * rec.width);
    if (density >= density_th)
        return true;

    // Estimate a tighter tolerance from the angles near the seed.
    const double xc = reg[0].x;
    const double yc = reg[0].y;
    const double ang_c = reg[0].angle;
    double sum = 0.0, s_sum = 0.0;
    int n = 0;
    // Every pixel is released first, otherwise region_grow below could not take any of them again.
    for (region_point& point : reg) {
        *point.used = kNotUsed;
        // The seed is at distance 0 and the width is at least 1, so n is at least 1 and the
        // divisions below are defined.
        if (dist(xc, yc, point.x, point.y) < rec.width) {
            const double ang_d = angle_diff_signed(point.angle, ang_c);
            sum += ang_d;
            s_sum += ang_d * ang_d;
            ++n;
        }
    }
    const double mean_angle = sum / n;
    // Twice the standard deviation of the angles near the seed; the bracket reduces to s_sum / n
    // minus the squared mean. Differences of 0, 0.1 and -0.1 give a tau of about 0.16.
    const double tau = 2.0 * std::sqrt((s_sum - 2.0 * mean_angle * sum) / n + mean_angle * mean_angle);

    // The seed position is copied into a temporary point before region_grow clears reg. The new
    // reg_angle stays local, and the rectangle is still fitted with the original prec and p, not
    // with tau.
    region_grow(cv::Point(reg[0].x, reg[0].y), reg, reg_angle, tau);
    if (reg.size() < 2)
        return false;

    region2rect(reg, reg_angle, prec, p, rec);
    density = static_cast<double>(reg.size()) / (dist(rec.x1, rec.y1, rec.x2, rec.y2) * rec.width);
    if (density < density_th)
        return reduce_region_radius(reg, reg_angle, prec, p, rec, density, density_th);
    return true;
}

// Drops the pixels farthest from the seed, in steps, until the rectangle is dense enough, and
// fails when fewer than two are left. Dropped pixels are released for later seeds.
bool LineSegmentDetectorImpl::reduce_region_radius(std::vector<region_point>& reg, double reg_angle, double prec,
                                                   double p, rect& rec, double density, double density_th)
{
    const double xc = reg[0].x;
    const double yc = reg[0].y;
    double rad_sq = std::max(dist_sq(xc, yc, rec.x1, rec.y1), dist_sq(xc, yc, rec.x2, rec.y2));

    while (density < density_th) {
        // Distances are compared squared, so the radius shrinks to three quarters: a squared
        // radius of 100 becomes 56.25, that is 10 becomes 7.5. The seed at distance 0 is never
        // dropped.
        rad_sq *= 0.75 * 0.75;
        for (size_t i = 0; i < reg.size();) {
            if (dist_sq(xc, yc, reg[i].x, reg[i].y) > rad_sq) {
                *reg[i].used = kNotUsed;
                // The last point takes the place of the removed one, so i must not advance before
                // that point has been checked too. This changes the order of the region, but not
                // its seed at the front.
                std::swap(reg[i], reg.back());
                reg.pop_back();
            } else {
                ++i;
            }
        }
        if (reg.size() < 2)
            return false;
        region2rect(reg, reg_angle, prec, p, rec);
        density = static_cast<double>(reg.size()) / (dist(rec.x1, rec.y1, rec.x2, rec.y2) * rec.width);
    }
    return true;
}

// Tries small changes to the rectangle in five rounds, each starting from the best one so far, and
// stops after the first round that brings the score above LOG_EPS. The caller's rectangle is
// replaced only by a better-scoring one.
double LineSegmentDetectorImpl::rect_improve(rect& rec) const
{
    const double delta = 0.5;
    const double delta_2 = delta / 2.0;

    double log_nfa = rect_nfa(rec);
    if (log_nfa > LOG_EPS)
        return log_nfa;

    // A variant that scores no better is not stored, but the loops go on changing it, so a later
    // step can still win after a poor one.
    auto try_variant = [&](rect& r) {
        const double candidate = rect_nfa(r);
        if (candidate > log_nfa) {
            log_nfa = candidate;
            rec = r;
        }
    };

    rect r = rec;
    for (int n = 0; n < 5; ++n) {  // finer precision
        // The probability and the angle tolerance must be halved together, as nfa uses one and
        // is_aligned the other. Five halvings take 0.125 down to about 0.0039.
        r.p /= 2.0;
        r.prec = r.p * kPi;
        try_variant(r);
    }
    if (log_nfa > LOG_EPS)
        return log_nfa;

    r = rec;
    for (int n = 0; n < 5; ++n) {  // narrower
        // Keeps the width at 0.5 or more: a rectangle of width 1 can be narrowed once in this
        // round.
        if (r.width - delta >= 0.5) {
            r.width -= delta;
            try_variant(r);
        }
    }
    if (log_nfa > LOG_EPS)
        return log_nfa;

    r = rec;
    for (int n = 0; n < 5; ++n) {  // one side in
        if (r.width - delta >= 0.5) {
            // (-dy, dx) is the unit normal of the axis. Moving the axis by half of what the width
            // loses keeps one long side in place: width 4 reaches from -2 to 2, and after one step
            // from -1.5 to 2.
            r.x1 += -r.dy * delta_2;
            r.y1 += r.dx * delta_2;
            r.x2 += -r.dy * delta_2;
            r.y2 += r.dx * delta_2;
            r.width -= delta;
            try_variant(r);
        }
    }
    if (log_nfa > LOG_EPS)
        return log_nfa;

    r = rec;
    for (int n = 0; n < 5; ++n) {  // other side in
        if (r.width - delta >= 0.5) {
            // The opposite shift holds the other long side still.
            r.x1 -= -r.dy * delta_2;
            r.y1 -= r.dx * delta_2;
            r.x2 -= -r.dy * delta_2;
            r.y2 -= r.dx * delta_2;
            r.width -= delta;
            try_variant(r);
        }
    }
    if (log_nfa > LOG_EPS)
        return log_nfa;

    r = rec;
    for (int n = 0; n < 5; ++n) {  // finer precision again
        if (r.width - delta >= 0.5) {
            r.p /= 2.0;
            r.prec = r.p * kPi;
            try_variant(r);
        }
    }
    return log_nfa;
}

double LineSegmentDetectorImpl::rect_nfa(const rect& rec) const
{
    // Count the pixels whose centres fall inside the rectangle, and those
    // among them whose level-line angle agrees with the rectangle's.
    const double length = dist(rec.x1, rec.y1, rec.x2, rec.y2);
    const double half_width = rec.width / 2.0;
    // The four corners, half a width to either side of each end point; they bound the pixels that
    // have to be tested.
    const double cx[4] = {rec.x1 - rec.dy * half_width, rec.x2 - rec.dy * half_width, rec.x2 + rec.dy * half_width,
                          rec.x1 + rec.dy * half_width};
    const double cy[4] = {rec.y1 + rec.dx * half_width, rec.y2 + rec.dx * half_width, rec.y2 - rec.dx * half_width,
                          rec.y1 - rec.dx * half_width};
    // Clipped to the image. If nothing remains, the loops count no pixel and nfa returns its
    // lowest score.
    const int x_min = std::max(0, static_cast<int>(std::floor(*std::min_element(cx, cx + 4))));
    const int x_max = std::min(img_width - 1, static_cast<int>(std::ceil(*std::max_element(cx, cx + 4))));
    const int y_min = std::max(0, static_cast<int>(std::floor(*std::min_element(cy, cy + 4))));
    const int y_max = std::min(img_height - 1, static_cast<int>(std::ceil(*std::max_element(cy, cy + 4))));

    int total_pts = 0, alg_pts = 0;
    for (int y = y_min; y <= y_max; ++y)
        for (int x = x_min; x <= x_max; ++x) {
            const double rx = x - rec.x1;
            const double ry = y - rec.y1;
            // Coordinates along and across the axis, measured from the first end point, turn the
            // inside test into two range checks with the borders included.
            const double along = rx * rec.dx + ry * rec.dy;
            const double across = -rx * rec.dy + ry * rec.dx;
            if (along < 0.0 || along > length || std::fabs(across) > half_width)
                continue;
            ++total_pts;
            if (is_aligned(x, y, rec.theta, rec.prec))
                ++alg_pts;
        }
    return nfa(total_pts, alg_pts, rec.p);
}

// Scores how unlikely it is that k or more of n pixels agree by chance when each does so with
// probability p: minus log10 of the binomial tail times the number of tests.
double LineSegmentDetectorImpl::nfa(int n, int k, double p) const
{
    // Zero or more agreeing pixels are certain, so the tail is 1 and its logarithm 0.
    if (n == 0 || k == 0)
        return -LOG_NT;
    // The tail is the single term p^n. With p 0.125, n 20 and LOG_NT 11.04 this gives 18.06 -
    // 11.04 = 7.02.
    if (n == k)
        return -LOG_NT - n * std::log10(p);

    const double p_term = p / (1.0 - p);
    // First term of the binomial tail, in logarithms to avoid overflow.
    const double log1term = log_gamma(n + 1.0) - log_gamma(k + 1.0) - log_gamma(static_cast<double>(n - k) + 1.0) +
        k * std::log(p) + (n - k) * std::log(1.0 - p);
    double term = std::exp(log1term);

    // The first term is too small for a double. Above the expected count n * p the terms fall from
    // here on, so the first one stands for the tail and its logarithm is used directly; otherwise
    // the tail is taken as about 1.
    if (double_equal(term, 0.0)) {
        if (k > n * p)
            return -log1term / kLn10 - LOG_NT;
        return -LOG_NT;
    }

    double bin_tail = term;
    const double tolerance = 0.1;  // 10% error on the result is accepted
    for (int i = k + 1; i <= n; ++i) {
        // Each term follows from the one before by the factor (n - i + 1) / i * p / (1 - p), which
        // saves computing factorials again.
        const double bin_term = static_cast<double>(n - i + 1) / i;
        const double mult_term = bin_term * p_term;
        term *= mult_term;
        bin_tail += term;
        if (bin_term < 1.0) {
            // The factors keep shrinking, so the terms still to come are bounded by a geometric
            // series with the current factor. The sum stops once that bound is too small to shift
            // the score by more than the tolerance.
            const double err = term * ((1.0 - std::pow(mult_term, n - i + 1)) / (1.0 - mult_term) - 1.0);
            if (err < tolerance * std::fabs(-std::log10(bin_tail) - LOG_NT) * bin_tail)
                break;
        }
    }
    return -std::log10(bin_tail) - LOG_NT;
}

// Whether the pixel's level line points the same way as theta within prec. Pixels outside the
// image or without a valid angle never agree.
bool LineSegmentDetectorImpl::is_aligned(int x, int y, double theta, double prec) const
{
    if (x < 0 || y < 0 || x >= img_width || y >= img_height)
        return false;
    const double a = angles_data[y * img_width + x];
    if (a == kNotDefined)
        return false;
    double n_theta = theta - a;
    if (n_theta < 0)
        n_theta = -n_theta;
    // Only large differences are wrapped: 0.1 against 6.2 gives 6.1, then about 0.18. Values
    // between pi and one and a half pi are left alone; their true gap is at least half pi, so they
    // fail either way while prec is below that.
    if (n_theta > kThreeHalvesPi) {
        n_theta -= kTwoPi;
        if (n_theta < 0)
            n_theta = -n_theta;
    }
    return n_theta <= prec;
}

void LineSegmentDetectorImpl::drawSegments(cv::InputOutputArray _image, cv::InputArray lines)
{
    LSD_CHECK(!_image.empty() && (_image.channels() == 1 || _image.channels() == 3),
              "!_image.empty() && (_image.channels() == 1 || _image.channels() == 3)",
              "lsd::LineSegmentDetectorImpl::drawSegments");

    cv::Mat grey;
    if (_image.channels() == 3)
        cv::cvtColor(_image, grey, cv::COLOR_BGR2GRAY);
    else
        grey = _image.getMat();
    cv::Mat canvas;
    // The picture is made grey but kept in three channels so that the red lines stand out. Drawing
    // happens on this copy, and _image is replaced only at the end.
    cv::cvtColor(grey, canvas, cv::COLOR_GRAY2BGR);

    for (const cv::Vec4i& s : read_segments(lines))
        cv::line(canvas, cv::Point(s[0], s[1]), cv::Point(s[2], s[3]), cv::Scalar(0, 0, 255), 1, cv::LINE_8);
    canvas.copyTo(_image);
}

// Counts the pixels covered by one list's lines but not the other's, so identical lists give 0.
// With an image, both sets are drawn into it as well.
int LineSegmentDetectorImpl::compareSegments(const cv::Size& size, cv::InputArray lines1, cv::InputArray lines2,
                                             cv::InputOutputArray _image)
{
    static const char* const func = "lsd::LineSegmentDetectorImpl::compareSegments";
    cv::Size sz = size;
    // A given image overrides the size argument, since the masks and the image are walked below
    // with one shared index.
    if (_image.needed() && _image.size() != size)
        sz = _image.size();
    LSD_CHECK(sz.area(), "sz.area()", func);

    cv::Mat I1 = cv::Mat::zeros(sz, CV_8U);
    cv::Mat I2 = cv::Mat::zeros(sz, CV_8U);
    for (const cv::Vec4i& s : read_segments(lines1))
        cv::line(I1, cv::Point(s[0], s[1]), cv::Point(s[2], s[3]), cv::Scalar::all(255), 1, cv::LINE_8);
    for (const cv::Vec4i& s : read_segments(lines2))
        cv::line(I2, cv::Point(s[0], s[1]), cv::Point(s[2], s[3]), cv::Scalar::all(255), 1, cv::LINE_8);

    cv::Mat Ixor;
    cv::bitwise_xor(I1, I2, Ixor);
    const int N = cv::countNonZero(Ixor);

    if (_image.needed()) {
        LSD_CHECK(_image.channels() == 3, "_image.channels() == 3", func);
        cv::Mat img = _image.getMatRef();
        LSD_CHECK(img.isContinuous() && I1.isContinuous() && I2.isContinuous(),
                  "img.isContinuous() && I1.isContinuous() && I2.isContinuous()", func);
        LSD_CHECK(img.total() >= I1.total() && img.depth() == CV_8U,
                  "img.total() >= I1.total() && img.depth() == CV_8U", func);
        const uchar* p1 = I1.ptr();
        const uchar* p2 = I2.ptr();
        uchar* out = img.ptr();
        for (size_t i = 0; i < I1.total(); ++i) {
            if (p1[i] || p2[i]) {
                // In BGR order the first list appears blue, the second red and their overlap
                // magenta; pixels under neither keep their colour.
                out[i * 3] = p1[i] ? 255 : 0;
                out[i * 3 + 1] = 0;
                out[i * 3 + 2] = p2[i] ? 255 : 0;
            }
        }
    }
    return N;
}

// Keeps the segments whose direction is inside the range, or those outside it, and returns how
// many were dropped. The list is read into a copy first, so lines and out may be the same object.
int LineSegmentDetectorImpl::filter_by_angle(cv::InputArray lines, cv::OutputArray out, float minDeg, float maxDeg,
                                             bool keep_inside)
{
    std::vector<cv::Vec4i> kept;
    int dropped = 0;
    for (const cv::Vec4i& s : read_segments(lines)) {
        float a = cv::fastAtan2(static_cast<float>(s[3] - s[1]), static_cast<float>(s[2] - s[0]));
        // A segment has no preferred end, so directions are folded into half a turn: from (0,0) to
        // (10,10) is 45 degrees, and the reverse, 225, becomes 45 too.
        if (a >= 180.0f)
            a -= 180.0f;
        // Both bounds belong to the range. A range across the fold, such as 170 to 10, contains no
        // angle.
        const bool inside = minDeg <= a && a <= maxDeg;
        if (inside == keep_inside)
            kept.push_back(s);
        else
            ++dropped;
    }
    write_segments(kept, out);
    return dropped;
}

int LineSegmentDetectorImpl::removeSegmentsInAngleRange(cv::InputArray lines, cv::OutputArray out, float minDeg,
                                                        float maxDeg)
{
    return filter_by_angle(lines, out, minDeg, maxDeg, false);
}

int LineSegmentDetectorImpl::keepSegmentsInAngleRange(cv::InputArray lines, cv::OutputArray out, float minDeg,
                                                      float maxDeg)
{
    return filter_by_angle(lines, out, minDeg, maxDeg, true);
}

int LineSegmentDetectorImpl::filterSegmentsByLength(cv::InputArray lines, cv::OutputArray out, float minLen,
                                                    float maxLen)
{
    std::vector<cv::Vec4i> kept;
    int dropped = 0;
    for (const cv::Vec4i& s : read_segments(lines)) {
        const double dx = s[0] - s[2];
        const double dy = s[1] - s[3];
        const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        // A bound of -1 is switched off. The lower bound is included and the upper one is not:
        // with 10 and 20, a length of 10 is kept and one of 20 is dropped.
        if ((minLen != -1.0f && length < minLen) || (maxLen != -1.0f && length >= maxLen))
            ++dropped;
        else
            kept.push_back(s);
    }
    write_segments(kept, out);
    return dropped;
}

// Intersects the infinite lines through the first segment of each list, so the point may lie
// outside both segments. On false, point is left unchanged.
bool LineSegmentDetectorImpl::intersection(cv::InputArray line1, cv::InputArray line2, cv::Point& point)
{
    LSD_CHECK(!line1.empty() && !line2.empty(), "!line1.empty() && !line2.empty()",
              "lsd::LineSegmentDetectorImpl::intersection");
    const cv::Vec4i s1 = read_segments(line1).at(0);
    const cv::Vec4i s2 = read_segments(line2).at(0);

    // Each line is written as A * x + B * y = C and the pair solved by Cramer's rule. The
    // diagonals (0,0)-(10,10) and (0,10)-(10,0) give a determinant of -200 and the point (5,5).
    const float A1 = static_cast<float>(s1[3] - s1[1]);
    const float B1 = static_cast<float>(s1[0] - s1[2]);
    const float C1 = A1 * s1[0] + B1 * s1[1];
    const float A2 = static_cast<float>(s2[3] - s2[1]);
    const float B2 = static_cast<float>(s2[0] - s2[2]);
    const float C2 = A2 * s2[0] + B2 * s2[1];
    const float det = A1 * B2 - A2 * B1;
    // The determinant is zero for parallel lines, and also when a segment has equal end points and
    // so defines no line.
    if (det == 0.0f)
        return false;
    point.x = static_cast<int>((B2 * C1 - B1 * C2) / det);
    point.y = static_cast<int>((A1 * C2 - A2 * C1) / det);
    return true;
}

// Parameters out of range raise an error from the constructor's check, so no detector is returned
// for them.
cv::Ptr<LineSegmentDetector> createLineSegmentDetector(int _refine, double _scale, double _sigma_scale, double _quant,
                                                       double _ang_th, double _log_eps, double _density_th, int _n_bins)
{
    return cv::makePtr<LineSegmentDetectorImpl>(_refine, _scale, _sigma_scale, _quant, _ang_th, _log_eps, _density_th,
                                                _n_bins);
}

}  // namespace lsd
