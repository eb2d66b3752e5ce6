#pragma once
// Process-wide flags of the recognition road, shared by the image scan
// worker, its engine callbacks, the scanner feeder and the result handler.
// Each is one word read and written without a lock.
#include <atomic>

struct RecognitionFlags {
    // Set when a scanner batch starts, cleared by giving up the scanner: while
    // set, an empty page queue means "wait for pages" rather than "end".
    std::atomic<bool> scannerBatchOpen{false};
    // Set when an alert ended the batch: its queued results are dropped, the
    // result handler takes none, and the feeder does not report its stop.
    std::atomic<bool> alertStop{false};
    // The previous paper met the exception-alert condition.
    std::atomic<bool> alertArmed{false};
};

RecognitionFlags& recognitionFlags();
