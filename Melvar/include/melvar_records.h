// Records that cross the recognition engine's batch interface.
//
// The engine (libMelvar) and its caller (libTovick) are separate shared
// libraries built by the same compiler, so both include this one header and
// agree on one layout: field order, widths and signedness as declared here,
// texts as std::string (UTF-8), lists as std::vector, maps as std::map
// (ordered by ascending key). Nothing in these records is freed by the
// receiver: every record owns its strings, lists and maps, and a copy owns its
// own (plain member-wise copy and move).
//
// Ownership across the interface:
//  - the caller's list of template_page is read only; every batch call works
//    on its own copy (normalised, location points extended by subject points);
//  - the paper_result handed to the result callback belongs to the batch call
//    and is valid only during the callback; a caller that needs it later
//    copies the whole record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define MELVAR_API __attribute__((visibility("default")))
#else
#define MELVAR_API
#endif

// One rectangle of a template page: inclusive pixel bounds, which the caller
// fills, plus their relative form, which the engine derives (normalise) and
// which overwrites whatever the caller put there.
struct MELVAR_API template_rect {
    int32_t left = 0;         // leftmost column, inclusive
    int32_t top = 0;          // topmost row, inclusive
    int32_t right = 0;        // rightmost column, inclusive
    int32_t bottom = 0;       // bottom row, inclusive
    double rel_left = 0.0;    // left / image width
    double rel_top = 0.0;     // top / image height
    double rel_right = 0.0;   // right / image width
    double rel_bottom = 0.0;  // bottom / image height
    double rel_width = 0.0;   // (right - left + 1) / image width
    double rel_height = 0.0;  // (bottom - top + 1) / image height

    int32_t width() const { return right - left + 1; }
    int32_t height() const { return bottom - top + 1; }

    // Recomputes the six relative values from the four integers for an image
    // of the given pixel size.
    void normalise(double image_width, double image_height);
};

// One answer area of a template page. `type` is one of the kind keys
// "xueHao", "barCode", "absent", "xuanZheTi", "mutipleXuanZheTi",
// "panDuanTi", "xuanZuoTiTiantu", "xuanZuoTi", "zhuGuanti", "zuoWen",
// "tianKongTi"; unknown keys are cropped like "zhuGuanti".
struct template_box {
    template_rect rect;
    std::string type;
    int32_t reserved1 = 0;  // carried and dumped only; nothing reads it
    // "xueHao": number of digit columns; optional-question boxes: how many
    // questions of the group must be answered (with `ids` it names the group).
    int32_t group_tag = 0;
    std::vector<int32_t> ids;  // covered question ids; ids[0] is the answered one
    bool merge_crops = false;  // crops with coinciding names are stacked into one image
    int32_t part_index = 0;    // part number of a question split over several areas
    // One 0/1 entry per bubble, in bubble order: the fill results for the paper
    // being read. Empty as the caller sends it; paper reading fills it.
    std::vector<uint8_t> option_fills;
    int32_t option_width = 0;   // width of one bubble, template pixels
    int32_t option_height = 0;  // height of one bubble, template pixels
    int32_t option_count = 0;   // bubbles in the box ("xueHao": per digit column)
    bool horizontal = false;    // bubbles run left to right (clear: top to bottom)
    bool grouped = false;       // optional-question box: all of `ids` form one group
    int32_t mutiple = 0;        // non-zero: choice question with several answers
};

// One page of the answer-sheet template; the first page of the list is page 1.
struct MELVAR_API template_page {
    std::string image_path;  // template page image, read as 8-bit grey
    std::vector<template_box> boxes;
    std::vector<template_rect> location_points;  // printed alignment marks
    std::vector<template_rect> subject_points;   // marks that prove the subject
    std::vector<template_rect> location_areas;   // larger areas for feature alignment
    // Optional-question groups: question ids of one group -> how many of them
    // must be answered (the group's group_tag).
    std::map<std::vector<int32_t>, int32_t> option_groups;

    // Recomputes the relative values of every box, subject point and location
    // point (in that order) for the template image's pixel size. Called once
    // per page per batch, before box parsing.
    void normalise(int32_t image_width, int32_t image_height);
};

// One objective question's reading.
struct choice_answer {
    int32_t question = 0;  // the box's first id
    int32_t mutiple = 0;   // copied from the box; non-zero: multiple answers
    std::string letters;   // "A,C"; "-1" when no bubble was found filled
};

// One optional question's choice.
struct optional_answer {
    // 0 not chosen; 65 ("A") plus the chosen bubble's position when chosen;
    // -1 when taken as chosen although no mark was found.
    int32_t mark = 0;
    std::string text;  // the question id in decimal when chosen, else empty
};

// Paper status codes of the status check.
enum paper_status : int32_t {
    PAPER_COMPLETE = 1,          // all pages, in order, subject checks passed
    PAPER_PAGES_WRONG = -3,      // wrong count, wrong order or unidentified page
    PAPER_FIRST_PAGE_ONLY = -4,  // a lone page 1 of a multi-page sheet
    PAPER_SUBJECT_WRONG = -5,    // complete and in order, a subject check failed
};

// The reading of one paper (one sheet, all its pages). A default-constructed
// record is the initialised state: texts empty, numbers 0, flags false, lists
// and maps empty, context null.
struct MELVAR_API paper_result {
    void* context = nullptr;                    // the caller's batch_context, opaque to the engine
    std::string paper_folder;                   // this paper's output folder, ends with "/"
    int32_t paper_number = 0;                   // 1 for the first paper of the batch
    int32_t page_count = 0;                     // images grouped into this paper
    int32_t status = 0;                         // paper_status
    bool absent = false;                        // the absent mark is filled
    bool reserved_flag = false;                 // always false
    std::string bar_code;                       // digits only; empty when none
    std::string exam_number;                    // one character per column, blank when unread
    std::vector<choice_answer> choice_answers;  // in box order
    std::map<int32_t, optional_answer> optional_answers;
    std::map<int32_t, std::string> fill_in_crops;  // "tianKongTi" crops written
    std::map<int32_t, std::string> other_crops;    // "zhuGuanti", "zuoWen" crops
    std::map<int32_t, int32_t> judge_answers;      // 1 true, 0 false, -1 empty
    std::vector<std::string> source_files;         // scanned files, in grouping order
    std::vector<std::string> page_images;          // one per source file
    std::vector<int32_t> page_numbers;             // 1-based template page, -1 unidentified
    std::vector<int32_t> image_indexes;            // 0-based position in the batch
    std::vector<int32_t> subject_checks;           // 0 = passed
    std::map<int32_t, int32_t> crop_part_counts;   // crop parts of a split question

    // Empties everything except `context`.
    void reset();
    // Appends one image; the five per-image lists always hold page_count entries.
    void add_page(const std::string& source_file, const std::string& page_image, int32_t page_number,
                  int32_t image_index, int32_t subject_check);
    // Computes the status against the template pages, stores and returns it.
    int32_t check_status(const std::vector<template_page>& pages);
};

// Callbacks of the batch calls; all are called on the caller's own thread,
// from inside the call.
// Status: -1 stop the batch, 1 paused, anything else go on.
typedef int32_t (*batch_status_callback)(void* context, const std::string* batch_id);
// Result: once per finished paper; the record is valid only during the call.
typedef int32_t (*paper_result_callback)(paper_result* result);
// Next image of a scanning batch: fills buffer (size bytes) with the next path.
typedef int32_t (*next_image_callback)(void* context, char* buffer, int32_t size);
