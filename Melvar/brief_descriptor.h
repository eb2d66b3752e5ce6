// BRIEF binary descriptors (Calonder et al.) for FAST keypoints. The
// distribution of the image library we build against has no contrib module,
// so the engine carries this small extractor of its own.
//
// Each descriptor bit compares the smoothed intensity at two points of a
// fixed sampling pattern inside a 48 x 48 patch around the keypoint. The
// pattern is drawn once from a seeded isotropic Gaussian, so descriptors are
// the same from run to run and machine to machine. Keypoints whose patch
// would leave the image are dropped from the keypoint list.
//
// The extractor holds no per-call state: one object may serve several
// threads at once.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

class brief_descriptor_extractor : public cv::Feature2D {
public:
    static constexpr int kPatchSize = 48;
    static constexpr int kKernelSize = 9;
    // A keypoint is kept when its rounded centre lies at least this far from
    // every image edge.
    static constexpr int kBorder = kPatchSize / 2 + kKernelSize / 2;

    // bytes: 16, 32 or 64 (the engine uses 32). With use_orientation the
    // pattern is turned by each keypoint's angle.
    static cv::Ptr<brief_descriptor_extractor> create(int bytes = 32, bool use_orientation = false);

    brief_descriptor_extractor(int bytes, bool use_orientation);

    int descriptorSize() const override;
    int descriptorType() const override;
    int defaultNorm() const override;
    bool empty() const override;
    cv::String getDefaultName() const override;

    // Describes the given keypoints only (an extractor, not a detector):
    // useProvidedKeypoints must be true, which compute() passes.
    void detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint>& keypoints,
                          cv::OutputArray descriptors, bool useProvidedKeypoints = false) override;

private:
    int bytes_;
    bool use_orientation_;
};
