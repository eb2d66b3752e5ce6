// Line segment detector (LSD, Grompone von Gioi et al.): an a-contrario
// detector with false-detection control, used to level page images by their
// ruled lines. Besides detection it offers the small segment filters a
// caller needs (angle range, length, intersection) and drawing helpers.
//
// Segments are four 32-bit integers x1, y1, x2, y2 in pixels of the image
// passed in. Checks raise the image library's assertion error (code -215)
// naming the source file "lsd_opencv".
//
// A detector keeps per-run state in its members: one thread at a time.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <vector>

namespace lsd {

enum LineSegmentDetectorModes {
    LSD_REFINE_NONE = 0,  // no refinement
    LSD_REFINE_STD = 1,   // density test, tolerance and radius reduction
    LSD_REFINE_ADV = 2,   // standard refinement plus NFA improvement and significance
};

class LineSegmentDetector : public cv::Algorithm {
public:
    // image: one or three channels, any depth. grad_th is an extra floor on
    // the gradient norm of colour images; grey images ignore it.
    virtual void detect_lines(cv::InputArray image, cv::OutputArray lines, double grad_th,
                              cv::OutputArray width = cv::noArray(), cv::OutputArray prec = cv::noArray(),
                              cv::OutputArray nfa = cv::noArray()) = 0;
    virtual void drawSegments(cv::InputOutputArray image, cv::InputArray lines) = 0;
    virtual int compareSegments(const cv::Size& size, cv::InputArray lines1, cv::InputArray lines2,
                                cv::InputOutputArray image = cv::noArray()) = 0;
    // Both return the number of segments dropped; kept ones go to out.
    virtual int removeSegmentsInAngleRange(cv::InputArray lines, cv::OutputArray out, float minDeg, float maxDeg) = 0;
    virtual int keepSegmentsInAngleRange(cv::InputArray lines, cv::OutputArray out, float minDeg, float maxDeg) = 0;
    // -1 means no bound.
    virtual int filterSegmentsByLength(cv::InputArray lines, cv::OutputArray out, float minLen, float maxLen) = 0;
    // Intersection of the infinite lines through the first segment of each
    // list; false when they are parallel.
    virtual bool intersection(cv::InputArray line1, cv::InputArray line2, cv::Point& point) = 0;
};

class LineSegmentDetectorImpl : public LineSegmentDetector {
public:
    LineSegmentDetectorImpl(int _refine = LSD_REFINE_STD, double _scale = 0.8, double _sigma_scale = 0.6,
                            double _quant = 2.0, double _ang_th = 22.5, double _log_eps = 0.0, double _density_th = 0.7,
                            int _n_bins = 1024);
    ~LineSegmentDetectorImpl() override;

    void detect_lines(cv::InputArray image, cv::OutputArray lines, double grad_th,
                      cv::OutputArray width = cv::noArray(), cv::OutputArray prec = cv::noArray(),
                      cv::OutputArray nfa = cv::noArray()) override;
    void drawSegments(cv::InputOutputArray image, cv::InputArray lines) override;
    int compareSegments(const cv::Size& size, cv::InputArray lines1, cv::InputArray lines2,
                        cv::InputOutputArray image = cv::noArray()) override;
    int removeSegmentsInAngleRange(cv::InputArray lines, cv::OutputArray out, float minDeg, float maxDeg) override;
    int keepSegmentsInAngleRange(cv::InputArray lines, cv::OutputArray out, float minDeg, float maxDeg) override;
    int filterSegmentsByLength(cv::InputArray lines, cv::OutputArray out, float minLen, float maxLen) override;
    bool intersection(cv::InputArray line1, cv::InputArray line2, cv::Point& point) override;

private:
    struct region_point {
        int x;
        int y;
        uchar* used;
        double angle;
        double modgrad;
    };

    struct rect {
        double x1, y1, x2, y2;  // end points of the segment
        double width;
        double x, y;  // centre
        double theta;
        double dx, dy;  // unit vector along the segment
        double prec;    // angle tolerance
        double p;       // probability of a point aligned within prec
    };

    void flsd(std::vector<cv::Vec4i>& lines, std::vector<double>& widths, std::vector<double>& precisions,
              std::vector<double>& nfas, bool colour);
    void ll_angle(double rho, int n_bins, bool colour);
    void region_grow(const cv::Point& s, std::vector<region_point>& reg, double& reg_angle, double prec);
    void region2rect(const std::vector<region_point>& reg, double reg_angle, double prec, double p, rect& rec) const;
    double get_theta(const std::vector<region_point>& reg, double x, double y, double reg_angle, double prec) const;
    bool refine(std::vector<region_point>& reg, double reg_angle, double prec, double p, rect& rec, double density_th);
    bool reduce_region_radius(std::vector<region_point>& reg, double reg_angle, double prec, double p, rect& rec,
                              double density, double density_th);
    double rect_improve(rect& rec) const;
    double rect_nfa(const rect& rec) const;
    double nfa(int n, int k, double p) const;
    bool is_aligned(int x, int y, double theta, double prec) const;
    int filter_by_angle(cv::InputArray lines, cv::OutputArray out, float minDeg, float maxDeg, bool keep_inside);

    cv::Mat image;           // input, 64-bit float, one or three channels
    cv::Mat scaled_image;    // blurred and resized input of the colour path
    cv::Mat scaled_image_r;  // colour planes, 64-bit float
    double* scaled_image_r_data = nullptr;
    cv::Mat scaled_image_g;
    double* scaled_image_g_data = nullptr;
    cv::Mat scaled_image_b;
    double* scaled_image_b_data = nullptr;
    double grad_th = 0.0;
    cv::Mat scaled_image_single_c;  // grey plane, 64-bit float
    double* scaled_image_single_c_data = nullptr;
    cv::Mat angles;  // radians, or the not-defined marker
    double* angles_data = nullptr;
    cv::Mat modgrad;  // gradient norm
    double* modgrad_data = nullptr;
    cv::Mat used;  // 8-bit: 0 free, 1 taken

    int img_width = 0;
    int img_height = 0;
    double LOG_NT = 0.0;

    bool w_needed = false;
    bool p_needed = false;
    bool n_needed = false;

    double SCALE;
    int doRefine;
    double SIGMA_SCALE;
    double QUANT;
    double ANG_TH;
    double LOG_EPS;
    double DENSITY_TH;
    int N_BINS;

    std::vector<cv::Point> ordered_points;  // seeds, strongest gradient first
};

cv::Ptr<LineSegmentDetector> createLineSegmentDetector(int _refine = LSD_REFINE_STD, double _scale = 0.8,
                                                       double _sigma_scale = 0.6, double _quant = 2.0,
                                                       double _ang_th = 22.5, double _log_eps = 0.0,
                                                       double _density_th = 0.7, int _n_bins = 1024);

}  // namespace lsd
