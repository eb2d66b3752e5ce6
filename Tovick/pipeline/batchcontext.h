#pragma once
// The record of one recognition batch. The image scan worker allocates one
// per engine batch and passes it as the engine's context; the engine hands it
// back to every callback unchanged. Each recognised paper, and the end of
// the batch, is queued for the result handler as a copy of it (SCAN_TASK).
#include "platform/wintypes.h"

struct paper_result;

struct batch_context {
    int subject = 0;   // its decimal text is the engine's batch id
    int folderId = 0;  // the store's batch
    // In an end-of-batch entry: 1 normal end, -2 and -3 engine failures, 0 a
    // batch abandoned because it was deleted. 0 while the batch runs.
    int status = 0;
    HWND window = nullptr;  // receives the callbacks' messages
    // The library's copy of the last paper; the queued task owns it.
    paper_result* result = nullptr;
};
