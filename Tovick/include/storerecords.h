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
    DATABASE_STATE_UNKNOWN = -2,  // the store failed or is not open
    DATABASE_NOT_UPLOADED = 0,
    DATABASE_UPLOADING = 2,
    DATABASE_UPLOADED = 3,
};

#include "melvar_records.h"

#include <cstdint>
#include <vector>

// The exception bits of a paper's state; each is 1 shifted left by its
// exception code. Bit 8 (no exception code) marks a paper with a valid exam
// number that waits for its student match.
enum EXCEPTION_TYPE {
    EXCEPTION_NOT_RECOGNISED = 1,     // code 0
    EXCEPTION_WAIT_MATCH = 8,         // no code
    EXCEPTION_KAOHAO_UNREAD = 16,     // code 4
    EXCEPTION_KAOHAO_NOT_FOUND = 32,  // code 5
    EXCEPTION_KAOHAO_CONFLICT = 64,   // code 6
    EXCEPTION_PAGE_MISSING = 128,     // code 7
    EXCEPTION_FILL = 256,             // code 8
    EXCEPTION_SUBJECT = 512,          // code 9
};

// Order of the template pages while scanning.
enum DIRECTION_TYPE {
    DIRECTION_STORED = 0,
    DIRECTION_REVERSED = 1,
};

// One paper in a scan-result list.
struct SCAN_RESULT_INFO {
    int student_paper_id = 0;
    std::string name;          // student name; first page image for an image exception
    std::string student_code;  // exam number of the paper
    std::string grade_name;
    int pages_count = 0;
    int ret_upload = 0;
    int kind = 0;  // 0 normal or own exception, 1 image exception, 2 missing page, 3 failed upload row
    std::string time;
};

// The papers of the students that share one exam number, ascending paper id.
struct SCAN_KAOHAOCHONGTU_RESULT {
    std::vector<SCAN_RESULT_INFO> papers;
};

// One line of a subject's exception summary.
struct EXCEPTION_TYPE_INFO {
    int type = 0;   // an EXCEPTION_TYPE bit
    int count = 0;  // distinct papers with that exception
    int extra = 0;  // type 64 only: student ids carried by more than one paper
};

// One paper in an upload-result list.
struct UPLOAD_DETAILED {
    int student_paper_id = 0;
    int ret_upload = 0;
    int quekao_flag = 0;
    int pages_count = 0;
    std::string student_name;
    std::string student_code;
    std::string grade_name;
    std::string reserved;  // never filled
    std::string scan_time;
    std::string upload_info;
};

// The state of one batch.
struct SUSSCESS_INFO {
    int upload_state = 0;  // -1 when the subject's database is not open
    int count = 0;         // normal papers of the batch
};

// One objective answer of a paper.
struct KEGUANTI_INFO {
    std::string question_code;
    std::string question_name;
    std::string answer;
    int option_count = 0;
    int question_type = 0;
};

// One scanner source as the source manager describes it.
struct SCANNER_INFO {
    uint32_t id = 0;
    char manufacturer[34] = {0};
    char product_family[34] = {0};
    char product_name[34] = {0};  // what the client shows
    uint16_t protocol_major = 0;
    uint16_t protocol_minor = 0;
};

// One question of the answer standard, as the client hands it in.
struct MY_SCHEMA_QUESTION {
    int number = 0;        // stored in decimal as question_code
    char name[152] = {0};  // zero-terminated
    std::string answer_all;
    std::string answer_std;
    char reserved1[24] = {0};
    float score_full = 0;  // summed into the exam's full score
    float score_half = 0;
    int question_type = 0;
    int reserved2 = 0;
    int option_count = 0;
};

// The kinds of image entry a template's loading checks, after the kind of
// question the entry stands for; entries of any other kind check nothing.
enum TEMPLATE_IMAGE_KIND {
    TEMPLATE_IMAGE_SUBJECTIVE = 3,      // one image
    TEMPLATE_IMAGE_FILL_IN = 4,         // one image
    TEMPLATE_IMAGE_OPTIONAL_GROUP = 5,  // `count` of the group's images
    TEMPLATE_IMAGE_ESSAY = 6,           // one image, or one per part
};

// One image entry of a template.
struct CQtImgeInfo {
    int number = 0;            // image files are named "%d.jpg" or "%d_%d.jpg" after it
    int kind = 0;              // a TEMPLATE_IMAGE_KIND
    int count = 0;             // an optional group: how many of the group's images must exist
    std::vector<int> numbers;  // an optional group: the image numbers of the group
    int page_count = 0;        // an essay: the parts the image is cut into
};

// The template pages of a subject as the engine receives them; the client
// hands it over by value with the template images, and the library keeps it
// per subject for every engine batch of that subject.
typedef std::vector<template_page> MY_MATCHER_TASK;
