// Readers of the template boxes of one page, called by the box pass of
// single_papers_ocr in template order. Each writes what it reads into the
// paper_result of the state; errors reach the box pass's guard.
#pragma once

#include "paper_reading_state.h"

#include <string>

// A bar code of the sheet is a student or paper number: decimal digits only.
// An empty text says nothing about the paper and is not taken.
bool barcode_text_accepted(const std::string& text);
// Bar code of a "barCode" box: the first decoded text of digits only.
void read_barcode_box(paper_reading_state& state, cv::Mat& page, const cv::Rect& rect);

// "xuanZheTi": looks the decided marks up and appends the choice answer.
void read_choice_box(paper_reading_state& state, template_box& box, const cv::Rect& rect);
// "panDuanTi": 1 when the first bubble is filled, 0 another, -1 none, and
// -1 too when two cells are clearly filled. `paper` is the paper's grey
// measured around the box (0: unknown), against which each cell's ink counts.
// Where the paper's blank and mark levels are known, the cells are measured
// as the choice bubbles are and judged against them as well: a cell the
// grid read must be the one cell with more than blank ink, else the
// question is unread; a lone clear mark the grid missed is read.
void read_judge_box(paper_reading_state& state, template_box& box, cv::Mat& region, int option_width, int option_height,
                    int paper);
// "absent": set when any bubble of the box is filled, judged against `paper`
// and, where the paper's levels are known, against them: the bubble the
// grid read must hold more than blank ink, and a clear mark the grid missed
// counts.
void read_absent_box(paper_reading_state& state, template_box& box, cv::Mat& region, int option_width,
                     int option_height, int paper);
// "xueHao": appends one character per digit column to the exam number.
void read_exam_number_box(paper_reading_state& state, template_box& box, cv::Mat& page, const cv::Rect& rect,
                          int option_width, int option_height);

// Letters of the set positions: "A,C"; "-1" when none is set.
std::string choice_letters(const std::vector<uint8_t>& fills);

// Grouped optional-bubble box: records the chosen question of its group.
void read_grouped_bubble_box(paper_reading_state& state, template_box& box);
// Ungrouped optional-bubble box: records whether its question was chosen.
// False when the box belongs to no group (its step ends early).
bool read_ungrouped_bubble_box(paper_reading_state& state, template_box& box, const cv::Rect& rect);
// Grouped answer area: records the name of its crop.
void record_grouped_answer_area(paper_reading_state& state, const template_box& box);
// After all crop jobs: names the grouped crops after the chosen questions.
void settle_grouped_crops(paper_reading_state& state, const std::vector<template_page>& pages);
// After all crop jobs: settles every option group to its number of answers
// and deletes the crops of the questions not chosen.
void reconcile_optional_questions(paper_reading_state& state, const std::vector<template_page>& pages);

// Any other box: records the cropped question and the parts of a split one.
void record_question_crop(paper_reading_state& state, const template_box& box);
// After all crop jobs: stacks the part files of every combined crop.
void combine_merged_crops(paper_reading_state& state);
// After all crop jobs: the number of parts of every split question.
void record_part_counts(paper_reading_state& state);
