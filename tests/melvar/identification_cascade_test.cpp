// Evidence fusion of the hash stage and the rule that accepts its answer.
#include "identification_cascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Evidence of candidates that differ only in the first similarity: the
// fused scores are then proportional to those first values.
std::vector<std::vector<float>> evidence_from_first(const std::vector<float>& first)
{
    std::vector<std::vector<float>> evidence;
    for (float f : first) {
        // The other positions hold 0.5 for every candidate, so each product carries the same
        // factor and normalising cancels it: first values 0.9 and 0.1 give 0.9 / (0.9 + 0.1) =
        // 0.9.
        std::vector<float> v(EVIDENCE_LENGTH, 0.5f);
        v[0] = f;
        evidence.push_back(v);
    }
    return evidence;
}

}  // namespace

TEST(EvidenceFusion, ScoresFollowDempstersRuleAndSumToOne)
{
    struct Case {
        const char* name;
        std::vector<float> first;
        int best;
        std::vector<float> scores;
    };
    // The first values of each row already sum to 1, so the expected scores repeat them unchanged.
    const std::vector<Case> cases = {
        {"one page, clear", {0.9f, 0.1f}, 0, {0.9f, 0.1f}},
        {"turned page wins", {0.2f, 0.8f}, 1, {0.2f, 0.8f}},
        {"identical evidence: first wins with 1/n", {0.5f, 0.5f, 0.5f, 0.5f}, 0, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"second page", {0.1f, 0.1f, 0.7f, 0.1f}, 2, {0.1f, 0.1f, 0.7f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> scores;
        EXPECT_EQ(fuse_evidence(evidence_from_first(c.first), scores, nullptr), c.best);
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same k.
        ASSERT_EQ(scores.size(), c.scores.size());
        float sum = 0.0f;
        for (size_t k = 0; k < scores.size(); ++k) {
            EXPECT_NEAR(scores[k], c.scores[k], 1e-5);
            sum += scores[k];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5);
    }
}

TEST(EvidenceFusion, ProductOverAllTwelvePositions)
{
    // Candidate 0 is ahead by 2:1 in two positions: 4:1 overall.
    std::vector<std::vector<float>> evidence(2, std::vector<float>(EVIDENCE_LENGTH, 0.6f));
    // 0.8 / 0.4 and, at position 11, 0.6 / 0.3 are each 2:1. The equal 0.6 elsewhere cancels, so
    // the scores are 4 / 5 and 1 / 5.
    evidence[0][3] = 0.8f;
    evidence[1][3] = 0.4f;
    evidence[0][11] = 0.6f;
    evidence[1][11] = 0.3f;
    std::vector<float> scores;
    EXPECT_EQ(fuse_evidence(evidence, scores, nullptr), 0);
    EXPECT_NEAR(scores[0], 0.8f, 1e-5);
    EXPECT_NEAR(scores[1], 0.2f, 1e-5);
}

TEST(EvidenceFusion, NoNumberMeansNoCandidate)
{
    struct Case {
        const char* name;
        float value;
    };
    // A position where every candidate has similarity 0, and a similarity
    // that is not finite (an empty template hash).
    const std::vector<Case> cases = {{"all zero", 0.0f}, {"not finite", -INFINITY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the changed position candidate 0 would win with 0.9; one unusable position out
        // of all is enough to void the fusion.
        std::vector<std::vector<float>> evidence = evidence_from_first({0.9f, 0.1f});
        evidence[0][5] = c.value;
        evidence[1][5] = c.value;
        std::vector<float> scores;
        EXPECT_EQ(fuse_evidence(evidence, scores, nullptr), -1);
        // The list keeps one entry per candidate even when no candidate is chosen, so callers must
        // go by the returned index and not by the size.
        EXPECT_EQ(scores.size(), 2u);
        EXPECT_FALSE(hash_answer_conclusive(scores, -1));
    }
}

TEST(EvidenceFusion, HashAnswerNeedsBestScoreAndMargin)
{
    struct Case {
        const char* name;
        std::vector<float> scores;
        int best;
        bool conclusive;
    };
    // The best score counts from 0.8 inclusive, and the margin limit lies between 0.15, which
    // fails, and 0.25, which passes. The rows need not sum to 1, since the rule looks at the
    // scores as given. In the three-score row the margin is 0.82 - 0.7 = 0.12, not the distance to
    // the neighbouring 0.05.
    const std::vector<Case> cases = {
        {"0.9 and 0.1: margin 0.8", {0.9f, 0.1f}, 0, true},
        {"exactly 0.8 best", {0.8f, 0.2f}, 0, true},
        {"0.79 and 0.21: margin 0.58 but best too low", {0.79f, 0.21f}, 0, false},
        {"identical scores: margin 0", {0.25f, 0.25f, 0.25f, 0.25f}, 0, false},
        {"high score, margin 0.15", {0.85f, 0.7f}, 0, false},
        {"high score, margin 0.25", {0.9f, 0.65f}, 0, true},
        {"margin against the closest other candidate", {0.82f, 0.05f, 0.7f}, 0, false},
        {"one candidate: margin 1000", {1.0f}, 0, true},
        {"no candidate", {0.9f, 0.1f}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An index of -1 has to be refused before it is used to look up a score.
        EXPECT_EQ(hash_answer_conclusive(c.scores, c.best), c.conclusive);
    }
}
