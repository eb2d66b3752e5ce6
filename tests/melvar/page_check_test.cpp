#include "page_check.h"
#include "template_features.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// A page print: paper with a heading line both pages share and, on the
// second page only, a dark block of its own.
cv::Mat print_of(cv::Size size, const cv::Rect& own_block)
{
    cv::Mat print(size, CV_8UC1, cv::Scalar(250));
    print(cv::Rect(0, 1, size.width, 3)).setTo(20);
    if (!own_block.empty())
        print(own_block).setTo(20);
    return print;
}

}  // namespace

// The pages differ in a block anywhere along the row: in the first pixels,
// across the middle, or in the last few of a width that is no multiple of
// sixteen. A scan of either page, on grey paper with grey print, is named by
// its own page whichever page it was aligned onto.
TEST(PageCheck, NamesThePageWhosePrintTheScanShows)
{
    struct case_row {
        int width;
        cv::Rect block;  // on the second page
    };
    const case_row cases[] = {
        {37, cv::Rect(0, 8, 9, 12)},   {37, cv::Rect(12, 8, 9, 12)}, {37, cv::Rect(29, 8, 8, 12)},
        {64, cv::Rect(50, 6, 14, 14)}, {21, cv::Rect(16, 6, 5, 14)},
    };
    for (const case_row& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " block " << c.block);
        const cv::Size size(c.width, 24);
        template_features record;
        record.page_prints = {print_of(size, cv::Rect()), print_of(size, c.block)};
        for (int shown = 0; shown < 2; ++shown) {
            // A copy of a copy: paper and print both greyer than the template's.
            cv::Mat scan;
            record.page_prints[shown].convertTo(scan, CV_8UC1, 0.7, 40.0);
            for (int aligned_as = 0; aligned_as < 2; ++aligned_as)
                EXPECT_EQ(best_fitting_page(record, scan, aligned_as, nullptr), shown)
                    << "shows page " << shown << ", aligned as " << aligned_as;
        }
    }
}
