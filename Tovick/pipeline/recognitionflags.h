#pragma once
// Process-wide flags of the recognition road, shared by the image scan
// worker, its engine callbacks and the scanner exports. Each is one word read
// and written without a lock. (The batch hold that an alert sets is the scan
// task queue's.)
#include <atomic>

struct RecognitionFlags {
    // Set when a scanner batch starts, cleared by giving up the scanner: while
    // set, an empty page queue means "wait for pages" rather than "end".
    std::atomic<bool> scannerBatchOpen{false};
    // The previous paper met the exception-alert condition.
    std::atomic<bool> alertArmed{false};
};

RecognitionFlags& recognitionFlags();
