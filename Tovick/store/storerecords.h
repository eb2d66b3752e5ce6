#pragma once
// Plain records that cross the logic library's boundary. Every record starts
// with integers 0 and texts empty; an operation fills only the fields it names.
// Store queries append to the caller's list and never clear it.
#include <string>

// One scan batch of a subject.
struct FILE_INFO {
    int folder_id = 0;     // batch id
    int total = 0;         // image files registered
    int done = 0;          // image files of the batch in state 2
    int state = 0;         // state of the batch
    int upload_state = 0;  // DATABASE_STATE
    std::string file_path;
    std::string create_time;
};

// The upload counts of one batch.
struct FILE_UPLOAD_INFO {
    int folder_id = 0;
    int total = 0;     // papers that count for upload
    int uploaded = 0;  // papers with ret_upload 2
    int failed = 0;    // papers with ret_upload 3
    std::string file_path;
    int upload_state = 0;
};

// Upload state of a batch.
enum DATABASE_STATE {
    DATABASE_NOT_UPLOADED = 0,
    DATABASE_UPLOADING = 2,
    DATABASE_UPLOADED = 3,
};
