// Sheet generator: answer-sheet templates and filled, scanned copies with
// known answers, drawn at run time for the engine's tests, benchmark and demo.
//
// A template page looks like a printed answer sheet: four location marks in
// the corners, two subject marks, a printed heading and instructions, an
// exam-number grid with write-in boxes, a bar-code sticker area, an absent
// mark, choice and true/false bubbles, optional-question bubbles with their
// answer area, fill-in lines, a subjective answer area and an essay grid.
// make_template returns the page image together with its template_page
// record (boxes with the engine's kind keys, location and subject points,
// location areas and option groups), exactly as the client would hand it in.
//
// make_scan fills a copy with known answers (normal, light, heavy, partial
// and double marks, erasures, the absent mark, a bar-code sticker, handwriting
// in the written areas) and then distorts it like a scanner would (shift,
// rotation, 180-degree turn, scale, noise, blur, JPEG quality, resolution).
// Each copy carries its expected reading; write_scan stores the image and a
// JSON file with that reading beside it.
//
// Typical use in a test:
//
//   sheetgen::sheet_options options;              // one A4 page at 200 dpi
//   options.image_path = dir + "/template1.png";
//   sheetgen::template_sheet sheet = sheetgen::make_template(options);
//   sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, 7);
//   sheetgen::scan_options scan;                   // clean 200-dpi scan
//   scan.rotation_degrees = 1.5;
//   sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, scan, 7);
//   sheetgen::write_scan(copy, dir + "/scan_0001.jpg");   // + scan_0001.json
//   std::vector<template_page> pages{sheet.page};
//
// Everything is deterministic for a given seed. Nothing here keeps state;
// all functions may be called from several threads at once.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sheetgen {

// A4 portrait, in millimetres.
constexpr double PAGE_WIDTH_MM = 210.0;
constexpr double PAGE_HEIGHT_MM = 297.0;

// Question numbering of a first page with the default options (further
// pages continue from `first_question`):
//   choices 1..choice_count, then judges, then the optional pair, then two
//   fill-in questions, one subjective question and (with `essay`) the essay.
struct sheet_options {
    int dpi = 200;                        // resolution of the template image
    int page = 1;                         // 1: objective page; 2 and more: written-answer page
    std::string subject = "Mathematics";  // printed in the heading
    int first_question = 1;               // id of the first question on this page
    int choice_count = 20;                // choice questions, 4 per row (0..60)
    int options_per_choice = 4;           // bubbles per choice question (2..8)
    std::set<int> multiple_answer;        // choice questions that accept several answers
    bool judges = true;                   // five true/false questions
    int exam_digits = 8;                  // columns of the exam-number grid (0: no grid)
    bool bar_code = true;                 // bar-code sticker area ("barCode" box)
    bool absent = true;                   // absent mark ("absent" box)
    bool optional_pair = true;            // two optional questions, one to answer
    bool grouped_optional = false;        // optional bubbles as one grouped box
    bool essay = true;                    // essay grid ("zuoWen")
    // Print "Page N" in the heading. Without it, the written-answer pages of
    // one template differ only by their question numbers.
    bool page_label = true;
    // Exam-number columns printed on a grey band (grey level; 255: none),
    // the digit glyphs in the bubbles as always.
    int digit_shading = 255;
    // Location marks printed as L shapes twice the mark's side, whose corner
    // square (the one toward the page corner) alone is the recorded
    // location point, as some sheet designs do.
    bool l_marks = false;
    std::string image_path;  // where the template image is written (PNG); empty: not written
};

// Where the questions of a generated page lie; filled by make_template.
struct question_ids {
    std::vector<int> choices;  // in box order
    std::vector<int> judges;
    std::vector<int> optional;    // the optional pair (one must be answered)
    std::vector<int> fill_in;     // "tianKongTi"
    std::vector<int> subjective;  // "zhuGuanti"
    std::vector<int> essay;       // "zuoWen"
    int next_question = 1;        // first id free for a following page
};

struct template_sheet {
    sheet_options options;
    cv::Mat image;       // 8-bit grey template page
    template_page page;  // the page's records; rel_* values normalised for `image`
    question_ids questions;
};

// Draws a template page; writes it to options.image_path when that is set.
template_sheet make_template(const sheet_options& options);

// A template of `pages` pages: page 1 from `first`, the further pages as
// written-answer pages whose questions continue the numbering. Each page
// image is written as `folder`/template_<n>.png when `folder` is not empty.
std::vector<template_sheet> make_templates(const sheet_options& first, int pages, const std::string& folder);

// The template pages as the engine receives them.
std::vector<template_page> pages_of(const std::vector<template_sheet>& sheets);

// How one bubble is marked.
enum class ink {
    normal,   // pencil fill over the whole bubble
    light,    // the same, clearly lighter
    heavy,    // dark, slightly over the bubble's edge
    partial,  // about two thirds of the bubble
    erased,   // filled, then rubbed out: a faint smudge that does not count
    pen,      // black pen, the bubble filled exactly
    faint,    // a light pencil fill, well lighter than `light`, over the whole bubble
    tick,     // a pencil tick through the bubble instead of a fill (the student's mark all the same)
    cross,    // a pencil cross over the bubble instead of a fill (the student's mark all the same)
};

struct sheet_answers {
    std::string exam_number;  // one digit per column; ' ' leaves a column blank
    // Digits written above the columns without their bubbles filled (a
    // student who wrote the number but forgot to fill it in); empty: the
    // digits of exam_number are written.
    std::string written_exam_number;
    bool absent = false;  // fill the absent mark
    // Question -> marked positions (0 = A). Two marks on a single-answer
    // question are read as the darker one (heavy > normal > partial > light,
    // the first on a tie): give them different inks for a certain reading.
    std::map<int, std::vector<int>> choices;
    // Question -> 1 true, 0 false, 2 both bubbles marked (missing: blank).
    // Both marked is no answer: it reads as none (-1).
    std::map<int, int> judges;
    std::set<int> optional_chosen;  // optional questions whose bubble is filled
    std::string bar_code;           // sticker text (Code 128); empty: no sticker
    ink default_ink = ink::normal;
    // Per-bubble inks, keyed by (question, position); the exam number uses
    // (-1 - column, digit) and the absent mark (0, 0).
    std::map<std::pair<int, int>, ink> inks;
    // Bubbles filled and rubbed out again, keyed like `inks`; they count as blank.
    std::set<std::pair<int, int>> erasures;
    bool handwriting = true;  // scribbles in the written areas
    // Notes in pen beside the bubbles, none of them a mark: a circle round
    // a question number, a word just after a row of bubbles, a line under a
    // row, initials beside the absent mark.
    bool pen_notes = false;
};

// Random answers for a template: a valid exam number, every choice answered
// (some left blank, multiple-answer questions with one to three marks), the
// judges, one optional question chosen and a bar code of digits.
sheet_answers random_answers(const template_sheet& sheet, unsigned seed);

struct scan_options {
    int dpi = 200;                  // scan resolution (150..300)
    double shift_x_mm = 0.0;        // page content moved right
    double shift_y_mm = 0.0;        // page content moved down
    double rotation_degrees = 0.0;  // skew, counter-clockwise (about -3..3)
    bool upside_down = false;       // sheet fed the wrong way round (180 degrees)
    double scale = 1.0;             // feed-speed error (0.97..1.03)
    double noise_sigma = 0.0;       // Gaussian noise, grey levels
    double blur_sigma = 0.0;        // Gaussian blur, pixels at scan resolution
    int jpeg_quality = 90;          // 30..95; the copy carries the JPEG artefacts
    bool colour = false;            // three-channel scan
    // A copy of a copy: white paper comes out at this grey level (255: a
    // clean original), mottled by +- paper_mottle grey levels in blotches of
    // a few millimetres.
    int paper_grey = 255;
    int paper_mottle = 0;
    bool dither = false;  // 1-bit output by error diffusion (fax-like)
    // Grey level at which the scanner sees solid black print (0: black).
    // Dithered, a print seen at 80 comes out as about 70 % black dots.
    int print_black = 0;
    // Keystone of a sheet pulled through the feeder at a slight angle: the
    // page foot comes out this fraction wider than its head (negative:
    // narrower), a perspective image of the page rather than an affine one.
    // 0.01 widens the foot of an A4 page at 200 dpi by about 16 pixels.
    double keystone = 0.0;

    // The worst copies (every one off by default):
    // Photocopied this many times before the scan: each generation softens
    // the print, pushes middle greys apart (light pencil lighter, dark
    // darker) and scatters its own toner specks.
    int copy_generations = 0;
    double toner_speckle = 0.0;  // specks per square centimetre and generation
    // Fold lines across the sheet: a thin dark line with a shaded band on
    // one side, wavering a little.
    int creases = 0;
    // The feeder's backing where the sheet does not cover the scan area, and
    // how far the scan area reaches beyond the sheet on every side.
    int backing_grey = 255;
    double backing_margin_mm = 0.0;
    // A corner folded over to the front along a line this many millimetres
    // from the corner along both edges (0: none): the corner shows the
    // backing, the folded flap lies blank over the page beside it. 11 mm
    // hides about half of a corner location mark.
    double dog_ear_mm = 0.0;
    int dog_ear_corner = 0;  // 0 upper left, 1 upper right, 2 lower left, 3 lower right
    // 1-bit output by a fixed threshold at this grey level (0: none): a poor
    // threshold drops light pencil and thin print, or blackens grey paper.
    int one_bit_threshold = 0;
    // 1-bit output by an 8 x 8 ordered (Bayer) dither.
    bool ordered_dither = false;
    // Stored losslessly as PNG, as bilevel scanners store their pages.
    bool lossless = false;
};

// What a correct reading of a scanned copy gives.
struct expected_reading {
    int page_number = 1;  // template page shown
    bool upside_down = false;
    std::string exam_number;  // one character per column, ' ' blank
    bool absent = false;
    std::string bar_code;
    std::map<int, std::string> choices;  // question -> "A,C"; "-1" none
    std::map<int, int> multiple;         // question -> 1 for multiple-answer questions
    std::map<int, int> judges;           // question -> 1, 0, -1 none
    std::map<int, bool> optional;        // question -> its bubble is filled
};

struct scan_copy {
    cv::Mat image;            // the scanned copy (after the JPEG round trip)
    std::vector<uchar> jpeg;  // the encoded copy as write_scan stores it (PNG when the scan is lossless)
    expected_reading expected;
    scan_options scan;
};

// Scanner settings drawn from the ranges a real feeder shows: shift up to
// 3 mm either way, skew up to 3 degrees, scale 0.97..1.03, noise up to 6
// grey levels, blur up to 1 pixel, JPEG quality 30..95, 150, 200 or 300 dpi,
// and one sheet in ten fed upside down (never when `allow_upside_down` is
// false).
scan_options random_scan(unsigned seed, bool allow_upside_down = true);

// Fills a copy of the template and scans it.
scan_copy make_scan(const template_sheet& sheet, const sheet_answers& answers, const scan_options& scan, unsigned seed);

// The expected reading of answers on a template, without drawing anything.
expected_reading expected_for(const template_sheet& sheet, const sheet_answers& answers);

// Writes the encoded copy to `jpeg_path` and the expected reading to the
// same path with the extension ".json". False when a file could not be
// written.
bool write_scan(const scan_copy& copy, const std::string& jpeg_path);

// A stored batch as the scanner feeder leaves it: `papers` papers of all
// template pages in page order, each with random answers (seed + paper
// number) and its own random_scan settings, written as
// folder/scaner_0000001.jpg, scaner_0000002.jpg, ... with a JSON file
// beside each image. Returns the image paths in scanning order and fills
// `expected` (when given) with one reading per image.
std::vector<std::string> write_batch(const std::vector<template_sheet>& sheets, int papers, unsigned seed,
                                     const std::string& folder, std::vector<expected_reading>* expected = nullptr,
                                     bool allow_upside_down = true);

// Settings of the worst copies, drawn from the ranges the degraded series
// measure (each sheet at 150 or 200 dpi, grey and JPEG unless it is one of
// the 1-bit kinds):
enum class degradation {
    copied,     // a copy of a copy of a copy: grey mottled paper, toner specks, creases
    threshold,  // 1-bit at a poor threshold
    ordered,    // 1-bit by ordered dither
    diffused,   // 1-bit by error diffusion
    dog_eared,  // a dog-eared corner over part of a mark, on dark backing
    mixed,      // any of the above together, with keystone
};
scan_options degraded_scan(degradation kind, unsigned seed);
// Answers for a degraded sheet: faint pencil fills, ticks and crosses on
// some questions, pen notes near the bubbles on most sheets.
sheet_answers degraded_answers(const template_sheet& sheet, unsigned seed);
const char* degradation_name(degradation kind);
// A template of its own for the k-th kind of worst copy, so that no reading
// fits one design: four or five options, grouped or separate optional
// bubbles, L-shaped marks, a shaded exam-number band, the true / false row
// high or near the page foot.
sheet_options degraded_template(int kind);

// The expected reading as JSON text.
std::string to_json(const expected_reading& expected, const scan_options& scan);

// A Code 128 symbol drawn by the zint program: black bars on white, each
// module `module_px` pixels wide and the bars `height_px` high, with a
// quiet zone of 10 modules on either side. Empty when zint fails.
cv::Mat code128_image(const std::string& text, int module_px, int height_px);

// Millimetres to pixels at a resolution.
int mm_to_px(double mm, int dpi);

}  // namespace sheetgen
