// What makes a day of small batches cheap must not change a single reading:
// the SIFT features of a template built only when a stage asks for them, the
// template features kept for the next batch of the same template, two
// batches at once, and the images identified ahead on the pool.
#include "batch_support.h"
#include "recognition_batch.h"
#include "sheetgen.h"
#include "template_feature_cache.h"
#include "template_features.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace batch_support;

namespace {

// Template sheets and their scans are both drawn at this resolution, so a page and its scan share
// one pixel scale apart from the small shifts and turns that make_subject adds.
constexpr int kDpi = 150;

// Equality here is exact, floats included, with no tolerance: a feature set built late must match
// one built on the spot to the last bit. The order of the keypoints counts too, since they are
// compared index by index.
bool same_features(const features_fast& a, const features_fast& b)
{
    // Sizes and types come first because the element-wise comparison of two matrices further down
    // throws in OpenCV when they do not fit each other.
    if (a.keypoints.size() != b.keypoints.size() || a.descriptors.size() != b.descriptors.size() ||
        a.descriptors.type() != b.descriptors.type())
        return false;
    for (size_t i = 0; i < a.keypoints.size(); ++i) {
        const cv::KeyPoint& p = a.keypoints[i];
        const cv::KeyPoint& q = b.keypoints[i];
        if (p.pt != q.pt || p.size != q.size || p.angle != q.angle || p.response != q.response || p.octave != q.octave)
            return false;
    }
    // Both matrices have the same size by now, so one empty check covers both. The comparison
    // yields a mask that is non-zero wherever two elements differ, so a count of 0 means equal.
    return a.descriptors.empty() || cv::countNonZero(a.descriptors != b.descriptors) == 0;
}

// The reference build: it runs the detector at once on exactly the image given, with the factory's
// settings, so that a difference can only come from what the record fed to its own build.
features_fast sift_of(const cv::Mat& image)
{
    features_fast f;
    create_sift_detector()->detectAndCompute(image, cv::noArray(), f.keypoints, f.descriptors);
    return f;
}

// The fixed seed makes two calls of equal size return equal pixels in separate buffers, which the
// cache tests rely on.
cv::Mat printed_page(int width, int height)
{
    return draw_template_image(width, height, 3);
}

TEST(LazySiftFeatures, AreBuiltOnlyWhenAskedAndEqualAnEagerBuild)
{
    const cv::Mat image = printed_page(900, 1270);
    template_features record;
    ASSERT_EQ(template_features_task(record, image, 0.25, {}, {}, {}, {}, false, nullptr), 0);
    // One candidate for each orientation: index 0 is the page as drawn, index 1 the page turned by
    // 180 degrees.
    ASSERT_EQ(record.sift_page_features.size(), 2u);
    ASSERT_EQ(record.sift_tile_features.size(), 2u);
    // Asking candidate() for its state must not trigger a build, whereas operator[] and at() do.
    // Mixing them up here would make the test pass or fail for the wrong reason.
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_FALSE(record.sift_page_features.candidate(k).page_built());
        EXPECT_FALSE(record.sift_tile_features.candidate(k).tiles_built());
    }

    cv::Mat S, turned;
    // The expected features are only bit-equal if the page is shrunk to the record's own size with
    // the same interpolation and turned after shrinking, not before.
    cv::resize(image, S, cv::Size(record.sift_width, record.sift_height), 0, 0, cv::INTER_AREA);
    cv::rotate(S, turned, cv::ROTATE_180);

    // One orientation and one stage at a time.
    EXPECT_TRUE(same_features(record.sift_page_features[1], sift_of(turned)));
    // Only the part just asked for may exist now: the other orientation and the tiles of this same
    // orientation must still be unbuilt.
    EXPECT_TRUE(record.sift_page_features.candidate(1).page_built());
    EXPECT_FALSE(record.sift_page_features.candidate(0).page_built());
    EXPECT_FALSE(record.sift_tile_features.candidate(1).tiles_built());

    // A copy of the record (as a batch's combined record is) shares what
    // is built, from whichever copy asked first.
    template_features combined;
    // From here on the features are asked for through the copy while the state is checked on the
    // original, which shows that both look at one shared build.
    append_template_features(combined, record);
    for (size_t k = 0; k < 2; ++k) {
        const cv::Mat& oriented = k == 0 ? S : turned;
        // at(k) builds the tiles of one orientation on first use; 16 are expected, each with its
        // rectangle at the same index in sift_tile_rects.
        const std::vector<features_fast>& tiles = combined.sift_tile_features.at(k);
        ASSERT_EQ(tiles.size(), 16u);
        // Each tile is cut out of the oriented page and cloned, so the reference detector gets a
        // buffer holding the tile's pixels and nothing around them.
        for (size_t t = 0; t < tiles.size(); ++t)
            EXPECT_TRUE(same_features(tiles[t], sift_of(oriented(record.sift_tile_rects[k][t]).clone())))
                << "candidate " << k << " tile " << t;
        // The tiles were requested from the combined record only, yet the first record must report
        // them as built.
        EXPECT_TRUE(record.sift_tile_features.candidate(k).tiles_built());
    }
    // Orientation 0 of the page features has not been asked for until this line, so this is its
    // first build, started from the copy.
    EXPECT_TRUE(same_features(combined.sift_page_features[0], sift_of(S)));
}

TEST(LazySiftFeatures, ManyThreadsAskingAtOnceGetOneBuild)
{
    template_features record;
    ASSERT_EQ(template_features_task(record, printed_page(700, 990), 0.25, {}, {}, {}, {}, false, nullptr), 0);
    // Sized before the threads start and not resized after, so each thread can write its own slot
    // without a lock and the slots stay where they are.
    std::vector<const features_fast*> seen(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &record.sift_page_features[0]; });
    // The joins must come before the slots are read, as they make the writes of the threads
    // visible here.
    for (std::thread& t : threads)
        t.join();
    // Addresses are compared, not contents: two threads with equal but separate feature sets would
    // fail here. The check after the loop rules out that they all merely share an empty set.
    for (const features_fast* f : seen)
        EXPECT_EQ(f, seen[0]);
    EXPECT_FALSE(seen[0]->keypoints.empty());
}

// ---- the cache on its own ------------------------------------------------

template_page_inputs inputs_of(int seed)
{
    // The seed changes only the height of the image: seed 0 gives 200 x 280 pixels, seed 9 gives
    // 200 x 289. Two calls with one seed give equal content in different buffers.
    template_page_inputs page;
    page.image = printed_page(200, 280 + seed);
    page.feature_regions = {cv::Rect(10, 10, 50, 50)};
    page.region_codes = {0};
    page.location_points = {cv::Rect(1, 1, 8, 8)};
    page.location_areas = {cv::Rect(2, 2, 20, 20)};
    page.answer_area = cv::Vec4d(0.1, 0.2, 0.5, 0.5);
    return page;
}

struct counting_learner {
    // Atomic because learners may run on several threads at once.
    std::atomic<int> calls{0};
    int32_t result = 0;
    // Holds a learning open for a while, so that other threads can ask for the same template
    // before it is done.
    std::chrono::milliseconds delay{0};
    template_feature_cache::learner learner()
    {
        // The function captures this object by pointer, so the learner must outlive every call
        // made through it.
        return [this](std::vector<template_features>& records) {
            ++calls;
            std::this_thread::sleep_for(delay);
            // A record is handed over even when result says failure, so a cache that looked at the
            // records instead of the result would keep a failed learning.
            records.assign(1, template_features());
            // The first call stamps 1, the second 2. A reused record therefore still shows the
            // number of its original learning.
            records[0].scale = calls.load();
            return result;
        };
    }
};

TEST(TemplateFeatureCache, KeepsAFewTemplatesByTheirWholeContent)
{
    // Room for two templates, so that the five variants below push the first one out.
    template_feature_cache cache(2);
    counting_learner count;
    std::vector<template_features> records;
    bool reused = false;

    const std::vector<template_page_inputs> a = {inputs_of(0)};
    ASSERT_EQ(cache.find_or_learn(a, count.learner(), records, reused), 0);
    EXPECT_FALSE(reused);
    // The same content in other buffers is the same template.
    std::vector<template_page_inputs> same = {inputs_of(0)};
    ASSERT_EQ(cache.find_or_learn(same, count.learner(), records, reused), 0);
    EXPECT_TRUE(reused);
    // Still one call after two requests, and the stamp 1 on the record shows it came from that
    // first learning.
    EXPECT_EQ(count.calls, 1);
    EXPECT_EQ(records[0].scale, 1.0);

    // One pixel, one box, one mark, the answer area or the composition flag
    // makes another template.
    std::vector<std::vector<template_page_inputs>> changed(5, a);
    // Copying a cv::Mat shares its pixels. Without the clone, flipping a pixel in one variant
    // would also change the original and the other variants.
    for (auto& c : changed)
        c[0].image = c[0].image.clone();
    // Flips the lowest bit of one pixel, the smallest change an 8-bit image can have.
    changed[0][0].image.at<uchar>(100, 100) ^= 1;
    changed[1][0].feature_regions[0].width += 1;
    changed[2][0].location_points.push_back(cv::Rect(5, 5, 5, 5));
    changed[3][0].answer_area[3] = 0.6;
    changed[4][0].essay = true;
    // Each variant differs from the original in a single input, so a reuse reported for number i
    // names the input that was left out of the comparison.
    for (size_t i = 0; i < changed.size(); ++i) {
        ASSERT_EQ(cache.find_or_learn(changed[i], count.learner(), records, reused), 0);
        EXPECT_FALSE(reused) << "change " << i;
    }
    // One learning for the original and one for each of the five variants.
    EXPECT_EQ(count.calls, 6);
    // Bounded: only the two most recent are kept.
    EXPECT_EQ(cache.size(), 2u);
    // The original was pushed out by the variants that followed it, so it has to be learnt again
    // although its content has not changed.
    ASSERT_EQ(cache.find_or_learn(a, count.learner(), records, reused), 0);
    EXPECT_FALSE(reused);

    // A failed learning is not kept: the next batch tries again.
    counting_learner failing;
    failing.result = -2;
    const std::vector<template_page_inputs> b = {inputs_of(9)};
    // The learner's own error code must come back to the caller unchanged, both times, and the
    // count of 2 shows that the second request did learn anew.
    EXPECT_EQ(cache.find_or_learn(b, failing.learner(), records, reused), -2);
    EXPECT_EQ(cache.find_or_learn(b, failing.learner(), records, reused), -2);
    EXPECT_EQ(failing.calls, 2);

    // Capacity 0 keeps nothing.
    cache.set_capacity(0);
    // Lowering the capacity drops what is already held at once, not at the next insertion.
    EXPECT_EQ(cache.size(), 0u);
    // Two requests with equal content: the flag checked after them belongs to the second one,
    // which would have been a reuse with any room in the cache.
    ASSERT_EQ(cache.find_or_learn(a, count.learner(), records, reused), 0);
    ASSERT_EQ(cache.find_or_learn(a, count.learner(), records, reused), 0);
    EXPECT_FALSE(reused);
}

TEST(TemplateFeatureCache, BatchesAskingAtOnceLearnEachTemplateOnce)
{
    // More room than the two templates need, so no learning here can be repeated because of an
    // eviction.
    template_feature_cache cache(4);
    counting_learner count_a, count_b;
    // With 100 ms for each learning, the threads that come later are likely to ask while the first
    // is still at work and must wait for its result.
    count_a.delay = count_b.delay = std::chrono::milliseconds(100);
    const std::vector<template_page_inputs> a = {inputs_of(0)};
    const std::vector<template_page_inputs> b = {inputs_of(1)};
    std::vector<std::thread> threads;
    std::atomic<int> reused_count{0};
    std::atomic<int> wrong{0};
    // Even threads ask for the first template and odd ones for the second, four each.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            std::vector<template_features> records;
            bool reused = false;
            const bool first = i % 2 == 0;
            // A stamp of 1.0 means the record came from the first learning of its template, for
            // the thread that learnt it as well as for those that waited.
            if (cache.find_or_learn(first ? a : b, (first ? count_a : count_b).learner(), records, reused) != 0 ||
                records.size() != 1 || records[0].scale != 1.0)
                ++wrong;
            reused_count += reused ? 1 : 0;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(count_a.calls, 1);
    EXPECT_EQ(count_b.calls, 1);
    // Of the four threads on each template one learns and three reuse, so 2 x 3 = 6.
    EXPECT_EQ(reused_count, 6);
    EXPECT_EQ(wrong, 0);
}

// ---- whole batches -------------------------------------------------------

// Everything a paper's reading gives, crops included by their bytes; not its
// folders, whose names carry the batch's tick count.
std::string fingerprint(const paper_result& paper)
{
    // One text for each paper lets whole batches be compared with a plain vector comparison, and a
    // failing test prints the reading that differs.
    std::ostringstream out;
    out << "paper " << paper.paper_number << " status " << paper.status << " pages " << paper.page_count << " absent "
        << paper.absent << " bar '" << paper.bar_code << "' exam '" << paper.exam_number << "'\n";
    for (const choice_answer& c : paper.choice_answers)
        out << " c" << c.question << "=" << c.letters << "/" << c.mutiple;
    for (const auto& [q, o] : paper.optional_answers)
        out << " o" << q << "=" << o.mark << "/" << o.text;
    for (const auto& [q, v] : paper.judge_answers)
        out << " j" << q << "=" << v;
    // The four vectors run in parallel, one entry for each source image, and are read with the
    // same index.
    for (size_t i = 0; i < paper.source_files.size(); ++i)
        out << "\n " << paper.source_files[i] << " p" << paper.page_numbers[i] << " i" << paper.image_indexes[i] << " s"
            << paper.subject_checks[i];
    for (const auto& [q, n] : paper.crop_part_counts)
        out << " parts" << q << "=" << n;
    for (const auto* crops : {&paper.fill_in_crops, &paper.other_crops}) {
        for (const auto& [q, path] : *crops) {
            // The bytes are read while the paper callback runs. A crop that cannot be opened gives
            // no bytes and shows as size 0. The hash is only compared within one run of the
            // program.
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            out << "\n crop " << q << " " << std::hash<std::string>()(bytes) << " " << bytes.size();
        }
    }
    return out.str();
}

struct batch_run {
    std::vector<std::string> papers;
    int32_t result = 0;
};

// Answers each status question with 0, so the batch runs to its end.
int32_t go_on(void*, const std::string*)
{
    return 0;
}

// The batch context is the run itself: batches on several threads each fill
// their own.
int32_t keep(paper_result* paper)
{
    static_cast<batch_run*>(paper->context)->papers.push_back(fingerprint(*paper));
    return 0;
}

struct subject {
    std::vector<template_page> pages;
    std::vector<std::string> images;
};

// Draws a two-page template and scans of filled-in copies of it. The images are listed paper by
// paper with page 1 before page 2, so paper 1, page index 1 is file number 2 * 1 + 1 = 3.
subject make_subject(const std::string& folder, const std::string& name, int choice_count, int papers = 2)
{
    subject s;
    std::vector<sheetgen::template_sheet> sheets;
    int next_question = 1;
    for (int p = 1; p <= 2; ++p) {
        sheetgen::sheet_options options;
        options.dpi = kDpi;
        options.page = p;
        options.subject = name;
        // Question numbers run on over the pages: the second page starts where the first one
        // ended.
        options.first_question = next_question;
        options.choice_count = choice_count;
        options.essay = false;
        options.image_path = folder + "/" + name + "_page" + std::to_string(p) + ".png";
        sheets.push_back(sheetgen::make_template(options));
        s.pages.push_back(sheets.back().page);
        next_question = sheets.back().questions.next_question;
    }
    // Mild distortions, every second paper fed upside down.
    for (int paper = 0; paper < papers; ++paper) {
        for (int p = 0; p < 2; ++p) {
            sheetgen::scan_options scan;
            scan.dpi = kDpi;
            // Gives turns of 0.8, 0.1 and -0.6 degrees for papers 0, 1 and 2, then starts over.
            scan.rotation_degrees = 0.8 - 0.7 * (paper % 3);
            scan.shift_x_mm = 1.0 * p;
            scan.noise_sigma = 3.0;
            scan.upside_down = paper % 2 == 1;
            scan.jpeg_quality = 80;
            // Separate seeds keep the answers and noise of the scans apart: with 12 choices, paper
            // 1, page index 1 gets 1200 + 10 + 1 = 1211, while a subject with 14 choices starts at
            // 1400.
            const unsigned seed = 100u * static_cast<unsigned>(choice_count) + 10u * paper + p;
            const sheetgen::scan_copy copy =
                sheetgen::make_scan(sheets[p], sheetgen::random_answers(sheets[p], seed), scan, seed);
            s.images.push_back(folder + "/" + name + "_" + std::to_string(2 * paper + p) + ".jpg");
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns a subject.
            EXPECT_TRUE(sheetgen::write_scan(copy, s.images.back()));
        }
    }
    return s;
}

class BatchReuse : public ::testing::Test {
protected:
    // Drawing sheets and scans is done once for a whole suite. ReadingAhead inherits this and runs
    // it again for itself, with a new folder.
    static void SetUpTestSuite()
    {
        // The folder has to exist before the subjects, whose images are written into it.
        scratch = new scratch_folder("reuse");
        maths = new subject(make_subject(scratch->str(), "Mathematics", 12));
        physics = new subject(make_subject(scratch->str(), "Physics", 16));
    }
    static void TearDownTestSuite()
    {
        delete maths;
        delete physics;
        delete scratch;
    }
    void TearDown() override
    {
        // The cache and the look-ahead setting belong to the whole process, so they are put back
        // after each test, or the next test would start with this one's values.
        template_feature_cache::process_cache().set_capacity(TEMPLATE_CACHE_CAPACITY);
        template_feature_cache::process_cache().clear();
        // hardware_concurrency() may return 0 when the number is not known, hence the lower bound
        // of 1.
        set_identification_ahead(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    }

    static batch_run run(const subject& s)
    {
        batch_run r;
        // The address of the local run is the batch context, through which keep() finds the vector
        // to fill.
        r.result =
            api_processing_images(&r, unique_batch_id(), scratch->str() + "/out", s.pages, s.images, go_on, keep);
        return r;
    }

    static scratch_folder* scratch;
    static subject* maths;
    static subject* physics;
};

scratch_folder* BatchReuse::scratch = nullptr;
subject* BatchReuse::maths = nullptr;
subject* BatchReuse::physics = nullptr;

TEST_F(BatchReuse, KeptTemplateFeaturesReadTheSameAsLearntOnes)
{
    template_feature_cache& cache = template_feature_cache::process_cache();
    // The reference is read with nothing kept, so it cannot depend on what an earlier test left in
    // the cache.
    cache.set_capacity(0);
    const batch_run unkept = run(*maths);
    ASSERT_EQ(unkept.result, 0);
    ASSERT_EQ(unkept.papers.size(), 2u);
    EXPECT_EQ(cache.size(), 0u);

    cache.set_capacity(TEMPLATE_CACHE_CAPACITY);
    cache.clear();
    const batch_run cold = run(*maths);
    // The two pages of the template count as one entry. The warm run must find that entry and add
    // no second one.
    EXPECT_EQ(cache.size(), 1u);
    const batch_run warm = run(*maths);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cold.papers, unkept.papers);
    EXPECT_EQ(warm.papers, unkept.papers);
    // The papers were really read, not all refused alike.
    for (const std::string& paper : warm.papers)
        EXPECT_NE(paper.find("status 1 "), std::string::npos) << paper;
}

TEST_F(BatchReuse, TwoBatchesAtOnceReadAsEachAlone)
{
    template_feature_cache::process_cache().set_capacity(0);
    const batch_run maths_alone = run(*maths);
    const batch_run physics_alone = run(*physics);
    ASSERT_EQ(maths_alone.papers.size(), 2u);
    ASSERT_EQ(physics_alone.papers.size(), 2u);
    // If both subjects read alike, results swapped between two batches would go unnoticed below.
    EXPECT_NE(maths_alone.papers, physics_alone.papers);

    template_feature_cache::process_cache().set_capacity(TEMPLATE_CACHE_CAPACITY);
    // With one template the two batches compete for the same cache entry; with two they learn side
    // by side. Clearing first makes both start cold.
    for (const bool same_template : {true, false}) {
        template_feature_cache::process_cache().clear();
        batch_run first, second;
        std::thread other([&] { second = run(same_template ? *maths : *physics); });
        first = run(*maths);
        // The second result is written by the other thread and may only be read after the join.
        other.join();
        EXPECT_EQ(first.papers, maths_alone.papers);
        EXPECT_EQ(second.papers, same_template ? maths_alone.papers : physics_alone.papers);
    }
}

TEST_F(BatchReuse, IdentifyingAheadReadsTheSameAsOneImageAtATime)
{
    set_identification_ahead(0);
    const batch_run one_at_a_time = run(*maths);
    ASSERT_EQ(one_at_a_time.papers.size(), 2u);
    // 1 is the shortest look-ahead, and 4 covers all images of this batch at once: two papers of
    // two pages.
    for (const int ahead : {1, 4}) {
        set_identification_ahead(ahead);
        EXPECT_EQ(run(*maths).papers, one_at_a_time.papers) << ahead << " ahead";
    }
}

// ---- papers read ahead ---------------------------------------------------

// Everything a batch shows its caller and leaves on disk, with the names of
// its batch folder and batch taken out: status questions and papers in the
// order the callbacks saw them (page images and crops by path), the files
// under the batch folder by their bytes, the CSV lines, the subject log and
// the batch log's lines of paper reading, without their times.
struct batch_trace {
    int32_t result = 0;
    // Questions are counted from 0, so the default matches none of them and the batch is not
    // stopped.
    int stop_at_question = -1;  // the status question answered -1
    int questions = 0;
    std::vector<std::string> events;
    std::vector<std::string> files;
    std::vector<std::string> csv;
    std::vector<std::string> subject_log;
    std::vector<std::string> reading_log;
};

int32_t trace_status(void* context, const std::string*)
{
    batch_trace* t = static_cast<batch_trace*>(context);
    // The number is taken before the count goes up: the first question is 0, and a stop at 1
    // answers the second one.
    const int question = t->questions++;
    t->events.push_back("status " + std::to_string(question));
    return question == t->stop_at_question ? -1 : 0;
}

int32_t trace_paper(paper_result* paper)
{
    // Adds the paths that fingerprint() leaves out. They hold the batch's own names here, which
    // run_traced takes out later.
    std::string paths = fingerprint(*paper) + "\n folder " + paper->paper_folder;
    for (const std::string& image : paper->page_images)
        paths += "\n image " + image;
    for (const auto* crops : {&paper->fill_in_crops, &paper->other_crops})
        for (const auto& [q, path] : *crops)
            paths += "\n crop " + std::to_string(q) + " " + path;
    static_cast<batch_trace*>(paper->context)->events.push_back(paths);
    return 0;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop for ever. An empty search text changes nothing.
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A log message without the durations and times it carries.
std::string without_times(const std::string& message)
{
    // Cuts at the first " time", so "page read time 12" becomes "page read"; a message without it
    // stays whole.
    const size_t at = message.find(" time");
    return at == std::string::npos ? message : message.substr(0, at);
}

// The output root must be new for each call, since the batch folder is found only if it is the
// single one there.
batch_trace run_traced(const subject& s, const std::string& root, int stop_at_question = -1)
{
    // Each trace is the context of its batch and names its batch log: kept
    // for the program's life so that no later batch reuses its address.
    static std::vector<std::unique_ptr<batch_trace>> traces;
    traces.push_back(std::make_unique<batch_trace>());
    batch_trace* t = traces.back().get();
    t->stop_at_question = stop_at_question;
    const std::string batch_id = unique_batch_id();
    t->result = api_processing_images(t, batch_id, root, s.pages, s.images, trace_status, trace_paper);

    const std::string folder = only_batch_folder(root);
    const std::string name = fs::path(folder).parent_path().filename().string();
    // The order matters: the full folder path holds the batch name, so replacing the name first
    // would keep the path from matching and leave the differing root in the text.
    const auto plain = [&](std::string text) {
        replace_all(text, folder, "<batch>/");
        replace_all(text, name, "<batch>");
        replace_all(text, batch_id, "<id>");
        return text;
    };
    for (std::string& event : t->events)
        event = plain(event);
    std::vector<std::string> files;
    // Folders are listed too, by path alone, so that an empty folder left behind also counts as a
    // difference. Files add their size and hash.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string line = plain(entry.path().string());
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            line += " " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>()(bytes));
        }
        files.push_back(line);
    }
    // A directory iterator promises no order, so the list is sorted before two runs are compared.
    std::sort(files.begin(), files.end());
    t->files = files;
    for (const std::string& line : read_log_messages(csv_path_of(folder)))
        t->csv.push_back(plain(line));
    for (const std::string& message : read_log_messages(subject_log_path(batch_id)))
        t->subject_log.push_back(plain(without_times(message)));
    // The path of the batch log contains the day, so it is worked out from the local date. tm
    // counts years from 1900 and months from 0.
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    for (const std::string& message :
         read_log_messages(batch_log_path(t, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday))) {
        // Only the lines about reading papers are compared; other lines of the batch log are left
        // out.
        if (message.find("single_papers_ocr") != std::string::npos ||
            message.find("check_subject_lcpt") != std::string::npos ||
            message.find("start process") != std::string::npos)
            t->reading_log.push_back(plain(without_times(message)));
    }
    return *t;
}

// Each part has its own EXPECT, so one failing run shows every part that differs, under the label
// of the setting.
void expect_same_batch(const batch_trace& a, const batch_trace& b, const std::string& label)
{
    EXPECT_EQ(a.result, b.result) << label;
    EXPECT_EQ(a.events, b.events) << label;
    EXPECT_EQ(a.files, b.files) << label;
    EXPECT_EQ(a.csv, b.csv) << label;
    EXPECT_EQ(a.subject_log, b.subject_log) << label;
    EXPECT_EQ(a.reading_log, b.reading_log) << label;
}

class ReadingAhead : public BatchReuse {
protected:
    void TearDown() override
    {
        set_reading_ahead(static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2)));
        // The override replaces the base version, which must still be called to restore the cache
        // and the identification setting.
        BatchReuse::TearDown();
    }
    // Six papers of two pages, whose reading can run ahead of its turn.
    static const subject& chemistry()
    {
        // Built on first use and then shared by the tests of this suite, whose scratch folder
        // holds the images.
        static const subject s = make_subject(scratch->str(), "Chemistry", 14, 6);
        return s;
    }
    std::string root(const std::string& name) const { return scratch->str() + "/" + name; }
};

TEST_F(ReadingAhead, PapersReadAheadAreHandedBackAsWhenReadOneAtATime)
{
    // With 0 the papers are read one at a time, which gives the reference for the runs below.
    set_reading_ahead(0);
    const batch_trace serial = run_traced(chemistry(), root("serial"));
    ASSERT_EQ(serial.result, 0);
    // The space after the number matters: the event of status question 1 ends in "status 1" and
    // must not be counted as a paper.
    ASSERT_EQ(std::count_if(serial.events.begin(), serial.events.end(),
                            [](const std::string& e) { return e.find("status 1 ") != std::string::npos; }),
              6);
    for (const int papers : {1, 4}) {
        set_reading_ahead(papers);
        // This also demands equal file lists, so the search for leftovers in the serial list below
        // holds for the runs with reading ahead as well.
        expect_same_batch(serial, run_traced(chemistry(), root("ahead" + std::to_string(papers))),
                          std::to_string(papers) + " papers ahead");
    }
    // Nothing of the work ahead stays in the batch folder.
    for (const std::string& file : serial.files)
        EXPECT_EQ(file.find("reading_ahead"), std::string::npos) << file;
}

// A batch stopped before its first image or in its middle reports the papers
// and leaves the files it left when reading one paper at a time, however far
// its reading had gone ahead.
TEST_F(ReadingAhead, StoppedBatchLeavesWhatItLeftWhenReadingOneAtATime)
{
    for (const int question : {1, 7}) {
        set_reading_ahead(0);
        const std::string tag = std::to_string(question);
        const batch_trace serial = run_traced(chemistry(), root("stop_serial" + tag), question);
        // A status question answered with -1 ends the batch with -2. Checking it on the serial run
        // makes sure that the stop really happened.
        ASSERT_EQ(serial.result, -2);
        // Four papers may be under way when the stop comes, and none of that extra work may show
        // in the events, files or logs.
        set_reading_ahead(4);
        expect_same_batch(serial, run_traced(chemistry(), root("stop_ahead" + tag), question), "stopped " + tag);
    }
}

}  // namespace
