#include "page_buffers.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Every test starts and ends with nothing kept.
class PageBuffers : public ::testing::Test {
protected:
    void SetUp() override { page_buffer_pool::instance().release_kept(); }
    void TearDown() override { page_buffer_pool::instance().release_kept(); }

    static cv::Mat page(cv::Size size, int value)
    {
        cv::Mat image;
        use_page_buffer(image);
        image.create(size, CV_8UC1);
        image.setTo(value);
        return image;
    }
};

const cv::Size A4_300(2480, 3508);

TEST_F(PageBuffers, ReleasedPageIsUsedAgainOnlyOnceNothingHoldsIt)
{
    cv::Mat first = page(A4_300, 10);
    const uchar* memory = first.data;
    cv::Mat holder = first;  // another header on the same pixels
    first.release();
    EXPECT_EQ(page_buffer_pool::instance().kept(), 0u);
    cv::Mat second = page(A4_300, 20);
    EXPECT_NE(second.data, memory);
    EXPECT_EQ(holder.at<uchar>(100, 100), 10) << "pixels still held were written over";

    holder.release();
    EXPECT_EQ(page_buffer_pool::instance().kept(), 1u);
    const cv::Mat third = page(A4_300, 30);
    EXPECT_EQ(third.data, memory);
    EXPECT_EQ(page_buffer_pool::instance().kept(), 0u);
}

TEST_F(PageBuffers, WhatFitsAndWhatDoesNot)
{
    struct Case {
        const char* name;
        cv::Size released, wanted;
        bool reused;
    };
    const std::vector<Case> cases = {
        {"same size", A4_300, A4_300, true},
        {"a little smaller", A4_300, cv::Size(2480, 3300), true},
        {"much smaller", A4_300, cv::Size(1240, 1754), false},
        {"larger", cv::Size(1240, 1754), A4_300, false},
        {"small images are not kept", cv::Size(300, 300), cv::Size(300, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_buffer_pool::instance().release_kept();
        cv::Mat released = page(c.released, 1);
        const uchar* memory = released.data;
        released.release();
        const size_t kept = page_buffer_pool::instance().kept();
        const cv::Mat wanted = page(c.wanted, 2);
        // The C library may hand out freed memory again by itself; the pool
        // reuses what it kept.
        const bool reused = kept == 1 && page_buffer_pool::instance().kept() == 0;
        EXPECT_EQ(reused, c.reused);
        if (reused) {
            EXPECT_EQ(wanted.data, memory);
        }
        EXPECT_EQ(wanted.size(), c.wanted);
        EXPECT_TRUE(wanted.isContinuous());
    }
}

TEST_F(PageBuffers, KeepsABoundedNumberAndTakesReleasesFromAnyThread)
{
    std::vector<cv::Mat> pages;
    for (size_t i = 0; i < PAGE_BUFFERS_KEPT + 3; ++i)
        pages.push_back(page(A4_300, int(i)));
    std::thread other([&pages] { pages.clear(); });
    other.join();
    EXPECT_EQ(page_buffer_pool::instance().kept(), PAGE_BUFFERS_KEPT);
    page_buffer_pool::instance().release_kept();
    EXPECT_EQ(page_buffer_pool::instance().kept(), 0u);
}

TEST_F(PageBuffers, ScaledCopiesKeptDoNotCrowdOutWholePages)
{
    // Each identification releases its scaled copy (a sixth of the page) as
    // well as the page: a full count of copies kept must leave room for a
    // page, which the next page then takes.
    const cv::Size scaled(1024, 1449);
    std::vector<cv::Mat> copies;
    for (size_t i = 0; i < PAGE_BUFFERS_KEPT; ++i)
        copies.push_back(page(scaled, int(i)));
    copies.clear();
    ASSERT_EQ(page_buffer_pool::instance().kept(), PAGE_BUFFERS_KEPT);

    cv::Mat released = page(A4_300, 1);
    const uchar* memory = released.data;
    released.release();
    EXPECT_EQ(page_buffer_pool::instance().kept(), PAGE_BUFFERS_KEPT + 1);
    const cv::Mat next = page(A4_300, 2);
    EXPECT_EQ(next.data, memory);

    // Whatever the sizes, the pool keeps a bounded number.
    std::vector<cv::Mat> pages;
    for (size_t i = 0; i < PAGE_BUFFERS_KEPT_ALL + 3; ++i)
        pages.push_back(page(cv::Size(1024 + 512 * int(i % 6), 1449 + 725 * int(i % 6)), int(i)));
    pages.clear();
    EXPECT_LE(page_buffer_pool::instance().kept(), PAGE_BUFFERS_KEPT_ALL);
}

TEST_F(PageBuffers, OpenCvStagesWriteIntoPoolMemoryAndFailuresLeaveNothing)
{
    // A page decoded, scaled and warped into pool memory reads as it would
    // in memory of its own.
    cv::Mat drawn(600, 420, CV_8UC1, cv::Scalar(255));
    cv::circle(drawn, cv::Point(200, 300), 80, cv::Scalar(0), cv::FILLED);
    std::vector<uchar> png;
    cv::imencode(".png", drawn, png);

    page_buffer_pool::instance().release_kept();
    cv::Mat decoded;
    use_page_buffer(decoded);
    cv::imdecode(png, cv::IMREAD_GRAYSCALE, &decoded);
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(cv::norm(decoded, drawn, cv::NORM_INF), 0.0);

    cv::Mat big, plain;
    use_page_buffer(big);
    cv::resize(decoded, big, A4_300, 0, 0, cv::INTER_LINEAR);
    cv::resize(decoded, plain, A4_300, 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(big, plain, cv::NORM_INF), 0.0);
    big.release();
    ASSERT_EQ(page_buffer_pool::instance().kept(), 1u);

    // Bytes that are no image leave the image empty: never an earlier page.
    const std::vector<uchar> garbage(4096, 0x5a);
    cv::Mat failed = page(A4_300, 7);
    use_page_buffer(failed);
    cv::imdecode(garbage, cv::IMREAD_GRAYSCALE, &failed);
    EXPECT_TRUE(failed.empty());
}

}  // namespace
