/*
 * Compares a scanned sheet with both orientations of every template page and returns the index of
 * the match or -1. Hash similarities are gathered into one vector per candidate, fused into scores
 * that compete with each other, and accepted only if one candidate clearly stands out. Otherwise
 * control passes to feature matching, where each stage runs only if the one before it returned -1.
 * The vectors' order carries the candidate index through fusion, and the caller's retry flag links
 * one call to the next.
 */
#include "identification_cascade.h"

#include "area_shrink.h"
#include "engine_helpers.h"
#include "engine_log.h"
#include "feature_matching.h"
#include "image_builders.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <iostream>
#include <string>

namespace {

// The scanned hashes are taken by value because the comparison leaves its similarities in them;
// the caller's hashes stay as they were for the next candidate.
void push_similarities(std::vector<float>& evidence, const image_hashes& templ, image_hashes scanned)
{
    compare_image_hashes(templ, scanned);
    evidence.push_back(scanned.difference_similarity);
    evidence.push_back(scanned.dct_similarity);
    evidence.push_back(scanned.wavelet_similarity);
}

}  // namespace

std::vector<float> candidate_evidence(const template_features& record, int candidate, const image_hashes& span,
                                      const image_hashes& corner, const image_hashes& answer, const image_hashes& page)
{
    std::vector<float> evidence;
    evidence.reserve(EVIDENCE_LENGTH);
    // The order of the views must be the same for every candidate, since the fusion compares
    // vectors slot by slot.
    push_similarities(evidence, record.span_hashes.at(candidate), span);
    push_similarities(evidence, record.corner_hashes.at(candidate), corner);
    push_similarities(evidence, record.answer_hashes.at(candidate), answer);
    push_similarities(evidence, record.page_hashes.at(candidate), page);
    return evidence;
}

// Each similarity becomes its share of that slot's sum over the candidates, and a candidate's
// shares are multiplied. With two slots of 0.9 against 0.3, the shares are 0.75 and 0.25, the
// products 0.5625 and 0.0625, and the scores 0.9 and 0.1. Scores are appended, so `scores` must
// come in empty for the returned index to fit it.
int fuse_evidence(const std::vector<std::vector<float>>& evidence, std::vector<float>& scores, void* log_handle)
{
    float sums[EVIDENCE_LENGTH] = {};
    for (const std::vector<float>& v : evidence)
        for (int i = 0; i < EVIDENCE_LENGTH && i < int(v.size()); ++i)
            sums[i] += v[i];

    std::vector<float> beliefs(evidence.size(), 1.0f);
    float total = 0.0f;
    for (size_t k = 0; k < evidence.size(); ++k) {
        // A single similarity of 0 brings the candidate's whole product to 0. A slot that is 0 for
        // all candidates divides 0 by 0, and every score becomes NaN.
        for (int i = 0; i < EVIDENCE_LENGTH && i < int(evidence[k].size()); ++i)
            beliefs[k] *= evidence[k][i] / sums[i];
        total += beliefs[k];
    }

    std::string line;
    float best_score = -1000000.0f;
    int best = -1;
    for (size_t k = 0; k < evidence.size(); ++k) {
        const float score = beliefs[k] / total;
        scores.push_back(score);
        line += float_text(score) + "  ";
        // A comparison with NaN is false, so `best` stays -1 when no score is a number; on a tie
        // the earlier candidate stays.
        if (score > best_score) {
            best_score = score;
            best = int(k);
        }
    }
    write_batch_log(log_handle, "zheng ju lun: %s", line.c_str());
    return best;
}

bool hash_answer_conclusive(const std::vector<float>& scores, int best)
{
    if (best < 0 || best >= int(scores.size()))
        return false;
    // Starts above any real margin, so a lone candidate is judged by its score alone.
    float margin = 1000.0f;
    for (size_t i = 0; i < scores.size(); ++i) {
        if (int(i) != best)
            margin = std::min(margin, scores[best] - scores[i]);
    }
    return margin >= HASH_MARGIN_MIN && scores[best] >= HASH_BEST_SCORE_MIN;
}

int identify_template_page(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& scaled_scan,
                           const cv::Mat& grey_scan, const template_features& record, bool& retry_flag,
                           void* log_handle)
{
    const cv::Mat& Q = scaled_scan;
    // The corners and the pairs of regions are read where they lie on the
    // page, never copied into images of their own.
    const image_hashes corner = compute_image_hashes(corner_rows(Q, CORNER_MOSAIC_FRACTION));
    const image_hashes answer = compute_image_hashes(pair_rows(Q, record.answer_rect));
    const image_hashes span = compute_image_hashes(pair_rows(Q, record.span_rect));
    const image_hashes page = compute_image_hashes(Q);

    // Pushed in candidate order, so a position in `evidence` is the candidate index: page 3 turned
    // is 2 * 3 + 1 = 7.
    std::vector<std::vector<float>> evidence;
    for (size_t j = 0; j < record.page_sizes.size(); ++j) {
        for (int o = 0; o < 2; ++o)
            evidence.push_back(candidate_evidence(record, int(2 * j) + o, span, corner, answer, page));
    }
    std::vector<float> scores;
    int b = fuse_evidence(evidence, scores, log_handle);
    // An accepted hash answer sets the flag, so a repeated call with the same flag goes on to the
    // features, which clears it again.
    if (hash_answer_conclusive(scores, b) && !retry_flag) {
        retry_flag = true;
        return b;
    }
    retry_flag = false;
    write_batch_log(log_handle, "first failed! second start ");
    return identify_by_features(fast, brief, scaled_scan, grey_scan, record, log_handle);
}

int identify_by_features(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& scaled_scan,
                         const cv::Mat& grey_scan, const template_features& record, void* log_handle)
{
    const cv::Mat& Q = scaled_scan;
    int tile_inliers = 0, page_inliers = 0;
    int b = match_fast_tiles(record, Q, &tile_inliers);
    if (b != -1)
        return b;

    write_batch_log(log_handle, "1.1 failed! 1.2 start ");
    int64 start = cv::getTickCount();
    features_fast scanned;
    fast->detect(Q, scanned.keypoints);
    // Computing descriptors may drop keypoints that have none, so the keypoints are passed on only
    // after this call.
    brief->compute(Q, scanned.keypoints, scanned.descriptors);
    std::cout << "1.2 feature time: " << elapsed_ms(start) << std::endl;
    start = cv::getTickCount();
    b = match_fast_page(record, scanned, Q.cols, Q.rows, &page_inliers);
    std::cout << "1.2 match time: " << elapsed_ms(start) << std::endl;
    if (b != -1)
        return b;
    // A page of the template matches it by hundreds of inliers in the FAST
    // stages even when they cannot settle it; a page of another design finds
    // a handful. Such a page is refused here, before the SIFT stages, which
    // would cost many times a page read.
    if (std::max(tile_inliers, page_inliers) < FOREIGN_INLIER_CEILING) {
        // Either stage can keep the sheet in play: 12 and 39 inliers end here, 12 and 40 go on to
        // SIFT.
        write_batch_log(log_handle, "no template page: at most %d inliers in the fast stages",
                        std::max(tile_inliers, page_inliers));
        return -1;
    }
    write_batch_log(log_handle, "fast stages unsettled: most inliers %d of the tiles, %d of the page", tile_inliers,
                    page_inliers);

    write_batch_log(log_handle, "1.2 failed! 2.1 start ");
    // Without pages there is no candidate to match, so the scan is not shrunk.
    if (record.page_sizes.empty())
        return -1;
    cv::Mat Z;
    // SIFT works on the unscaled scan reduced to the record's own SIFT size, not on the page used
    // by the FAST stages.
    shrink_by_area(grey_scan, Z, cv::Size(record.sift_width, record.sift_height));
    b = match_sift_tiles(record, Z);
    if (b != -1)
        return b;

    write_batch_log(log_handle, "2.1 failed! 2.2 start ");
    // The tile stage takes the image itself; features of the whole page are computed only once it
    // has failed.
    cv::Ptr<cv::Feature2D> sift = create_sift_detector();
    features_fast sift_scanned;
    sift_detect_and_compute(sift, Z, sift_scanned);
    return match_sift_page(record, sift_scanned, Z.cols, Z.rows);
}
