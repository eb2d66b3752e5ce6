/*
 * Builds the folder tree of a batch and formats its result CSV and template dump. Folders are made
 * from parent to child through one helper that logs a failure, and the first failure ends the
 * set-up. Both text outputs go out line by line through append_log_line, so nothing is kept here
 * between calls. A paper's CSV line is built as a plain string first and written in a separate
 * step.
 */
#include "batch_output.h"

#include "engine_helpers.h"
#include "engine_log.h"

#include <filesystem>
#include <system_error>

// Only the first four names stand over fixed fields. After them a paper's line grows by two fields
// per judge answer and two or three per choice answer, so later fields are found by their order,
// not by this header.
const char* const RESULT_CSV_HEADER = "files,absent,barCode,examNumber,judegQ,choiceQ,xuanZuoTi,,,,,,,,,,,";

namespace {

bool make_logged_folder(void* context, const std::string& path)
{
    if (make_folder(path))
        return true;
    write_batch_log(context, "error : create folder failed! path:%s", path.c_str());
    return false;
}

void append_rect_line(const std::string& path, const template_rect& r)
{
    append_log_line(path, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
}

}  // namespace

int32_t make_batch_folders(void* context, const std::string& output_root, const std::string& batch_name,
                           batch_folders& folders)
{
    folders = batch_folders();
    folders.output_root = output_root;
    // The empty test comes first because back() must not be called on an empty string. "out"
    // becomes "out/", "out/" stays as it is, and an empty root becomes "/".
    if (folders.output_root.empty() || folders.output_root.back() != '/')
        folders.output_root += '/';
    if (!make_logged_folder(context, folders.output_root))
        return -3;

    folders.batch_folder = folders.output_root + batch_name + "/";
    if (!make_logged_folder(context, folders.batch_folder))
        return -3;

    // All three paths are filled in before the first folder is made, so after a failure they can
    // name folders that do not exist.
    folders.analysis = folders.batch_folder + "analysis/";
    folders.error_imgs = folders.batch_folder + "error_imgs/";
    folders.compress_imgs = folders.batch_folder + "compress_imgs/";
    for (const std::string* folder : {&folders.analysis, &folders.error_imgs, &folders.compress_imgs}) {
        if (!make_logged_folder(context, *folder))
            return -3;
    }
    return 0;
}

bool make_paper_folder(void* context, const std::string& batch_folder, int32_t paper_number, std::string& paper_folder)
{
    paper_folder.clear();
    // The number is padded, not cut: 12 gives "00012/" and 123456 gives "123456/".
    const std::string name = format_path("%05d/", paper_number);
    const std::string folder = batch_folder + name;
    // An empty name would make `folder` the batch folder itself, so it is refused before the
    // folder is made.
    if (name.empty() || !make_logged_folder(context, folder))
        return false;
    paper_folder = folder;
    return true;
}

void dump_template_info(const std::vector<template_page>& pages, const std::string& exe_dir,
                        const std::string& batch_id)
{
    const std::string path = exe_dir + "logs/template_" + batch_id + ".log";
    // Lines are appended, so without the removal a second dump for the same batch_id would land
    // below the old one. The error_code form reports a file system error without throwing, and a
    // file that is not there is no error.
    std::error_code ec;
    std::filesystem::remove(to_wide_path(path), ec);

    append_log_line(path, "%s", "**************** Template Info Start ****************");
    append_log_line(path, "%d", static_cast<int>(pages.size()));
    for (const template_page& page : pages) {
        append_log_line(path, "%s", page.image_path.c_str());
        append_log_line(path, "%d", static_cast<int>(page.boxes.size()));
        for (const template_box& box : page.boxes) {
            append_rect_line(path, box.rect);
            append_log_line(path, "%s", box.type.c_str());
            append_log_line(path, "%d", box.reserved1);
            append_log_line(path, "%d", box.group_tag);
            append_log_line(path, "%d", static_cast<int>(box.ids.size()));
            for (int32_t id : box.ids)
                append_log_line(path, "%d", id);
            append_log_line(path, "%d,%d,%d,%d,%d,%d,%d,%d", box.merge_crops ? 1 : 0, box.part_index, box.option_width,
                            box.option_height, box.option_count, box.horizontal ? 1 : 0, box.grouped ? 1 : 0,
                            box.mutiple);
        }
        // These counts stand in the order in which the four lists follow, so both orders must
        // change together.
        append_log_line(path, "%d,%d,%d,%d", static_cast<int>(page.location_points.size()),
                        static_cast<int>(page.location_areas.size()), static_cast<int>(page.option_groups.size()),
                        static_cast<int>(page.subject_points.size()));
        for (const template_rect& r : page.location_points)
            append_rect_line(path, r);
        for (const template_rect& r : page.location_areas)
            append_rect_line(path, r);
        for (const auto& group : page.option_groups) {
            append_log_line(path, "%d", static_cast<int>(group.first.size()));
            for (int32_t id : group.first)
                append_log_line(path, "%d", id);
            append_log_line(path, "%d", group.second);
        }
        for (const template_rect& r : page.subject_points)
            append_rect_line(path, r);
    }
    append_log_line(path, "%s", "**************** Template Info Over  ****************");
}

void write_result_csv_header(const std::string& csv_path)
{
    append_log_line(csv_path, "%s", RESULT_CSV_HEADER);
}

// Two files a.jpg and b.jpg, not absent, bar code 123, exam number 45, judge pair 1,1 and question
// 2 with letters "A,C" and the mutiple flag set give
// "a.jpg_b.jpg,N,123,45,1,1,,2,A_C,*,xuanZuoTi,,".
std::string result_csv_line(const paper_result& result)
{
    std::string line;
    for (size_t i = 0; i < result.source_files.size(); ++i) {
        if (i > 0)
            line += '_';
        line += result.source_files[i];
    }
    line += result.absent ? ",Y," : ",N,";
    line += result.bar_code + ",";
    line += result.exam_number + ",";
    for (const auto& judge : result.judge_answers)
        line += std::to_string(judge.first) + "," + std::to_string(judge.second) + ",";
    // This empty field marks where the judge pairs end and the choices begin, since the number of
    // pairs varies.
    line += ",";
    for (const choice_answer& choice : result.choice_answers) {
        // Works on a copy because the result is const. A comma inside the letters would split them
        // over several fields.
        std::string letters = choice.letters;
        for (char& c : letters) {
            if (c == ',')
                c = '_';
        }
        line += std::to_string(choice.question) + "," + letters;
        if (choice.mutiple != 0)
            line += ",*";
        line += ",";
    }
    line += "xuanZuoTi,";
    for (const auto& optional : result.optional_answers) {
        if (!optional.second.text.empty())
            line += optional.second.text + ",";
    }
    line += ",";
    return line;
}

void write_result_csv_line(const paper_result& result, const std::string& csv_path)
{
    // The line is passed as an argument and not as the format, so a "%" in a file name is written
    // as it is.
    append_log_line(csv_path, "%s", result_csv_line(result).c_str());
}
