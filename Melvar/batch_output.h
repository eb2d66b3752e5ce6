// Output files of a batch besides its logs: the folder tree under the
// caller's output root, the result CSV (one line per paper) and the dump of
// the template as it was handed in. The CSV and the dump are for people
// tracing a batch; the caller reads only the paper folders and images.
#pragma once

#include "melvar_records.h"

#include <cstdint>
#include <string>
#include <vector>

// Header line of the result CSV.
extern const char* const RESULT_CSV_HEADER;

// The folders of one batch, each ending in "/".
struct batch_folders {
    std::string output_root;    // caller's root, "/" appended when missing
    std::string batch_folder;   // output_root + batch name + "/"
    std::string analysis;       // debug drawings of identified pages
    std::string error_imgs;     // stays empty
    std::string compress_imgs;  // quality-30 copies of identified pages
};

// Makes the output root (one level), the batch folder and its "analysis",
// "error_imgs" and "compress_imgs" folders, each when missing. A folder that
// can be made neither exists nor can be made ends the set-up: the batch log
// gets "error : create folder failed! path:%s" and the result is -3 (0 on
// success), so that no result later names a file in a missing folder.
int32_t make_batch_folders(void* context, const std::string& output_root, const std::string& batch_name,
                           batch_folders& folders);

// Makes the paper folder "%05d/" under the batch folder and stores it in
// `paper_folder` (with its trailing "/"). False, after the same log line,
// when it cannot be made; `paper_folder` is then left empty.
bool make_paper_folder(void* context, const std::string& batch_folder, int32_t paper_number, std::string& paper_folder);

// Deletes "logs/template_<batch_id>.log" under exe_dir and writes the template
// pages into it as handed in (integers only), one value group per line.
void dump_template_info(const std::vector<template_page>& pages, const std::string& exe_dir,
                        const std::string& batch_id);

// Writes the CSV header line.
void write_result_csv_header(const std::string& csv_path);

// The paper's CSV line, without time prefix and line end.
std::string result_csv_line(const paper_result& result);

// Appends the paper's CSV line; written whether or not the paper was read.
void write_result_csv_line(const paper_result& result, const std::string& csv_path);
