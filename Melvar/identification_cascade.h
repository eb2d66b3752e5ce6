// Which template page a scanned sheet is, and which way up it lies.
//
// A cascade from cheap to expensive: perceptual hashes of four views of the
// sheet, combined over all candidates by Dempster's rule; then, while no
// stage is conclusive, the FAST tile, FAST page, SIFT tile and SIFT page
// matching stages. Runs on the thread that identifies the sheet; the
// combined template_features record is only read. Exceptions of the image
// library are not caught here (page identification catches them).
#pragma once

#include "template_features.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

// The hash answer is taken only with at least this score and at least this
// margin over every other candidate.
constexpr float HASH_BEST_SCORE_MIN = 0.8f;
constexpr float HASH_MARGIN_MIN = 0.2f;
// A sheet whose best candidate reaches fewer inliers than this in both FAST
// stages is no page of the template: it is refused without the SIFT stages.
constexpr int FOREIGN_INLIER_CEILING = 40;
// Number of similarities per candidate: four views x three hashes.
constexpr int EVIDENCE_LENGTH = 12;

// Candidate index (2 x page index + orientation, orientation 1 = turned by
// 180 degrees) or -1. scaled_scan is the grey sheet at the template's scaled
// width, grey_scan the same sheet unscaled. retry_flag is the caller's:
// a set flag refuses the hash answer; it is set when the answer comes from
// the hashes and cleared whenever the hash stage is passed over.
int identify_template_page(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& scaled_scan,
                           const cv::Mat& grey_scan, const template_features& record, bool& retry_flag,
                           void* log_handle);

// The feature stages alone, in cascade order (FAST tiles, FAST page, SIFT
// tiles, SIFT page): the first candidate a stage answers, or -1; -1 without
// the SIFT stages when the FAST stages found no candidate near the template
// (FOREIGN_INLIER_CEILING). The cascade
// runs them when the hash stage is passed over; a second attempt after a
// refused hash answer starts here, the hashes being known.
int identify_by_features(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& scaled_scan,
                         const cv::Mat& grey_scan, const template_features& record, void* log_handle);

// Dempster's rule over the evidence vectors (one of EVIDENCE_LENGTH
// similarities per candidate): appends one score per candidate (summing to
// 1) and returns the best candidate, or -1 when the scores are not numbers.
int fuse_evidence(const std::vector<std::vector<float>>& evidence, std::vector<float>& scores, void* log_handle);

// Whether the hash stage's best candidate is conclusive: score at least
// HASH_BEST_SCORE_MIN and ahead of every other by at least HASH_MARGIN_MIN.
bool hash_answer_conclusive(const std::vector<float>& scores, int best);

// The evidence vector of one candidate: the sheet's four view hashes
// compared with the candidate's (span, corner, answer, page; each
// difference, DCT, wavelet).
std::vector<float> candidate_evidence(const template_features& record, int candidate, const image_hashes& span,
                                      const image_hashes& corner, const image_hashes& answer, const image_hashes& page);
