#pragma once
// Generated answer sheets for the scan road's tests: a two-page template and
// a batch of filled, scanned papers with known exam numbers, some of them
// made wrong on purpose (a page missing, a sheet of another subject, an exam
// number left unfilled).
#include "sheetgen.h"

#include "platform/system.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace scanroad {

enum class PaperKind {
    normal,
    missingPage,      // the second sheet never came (a blank sheet in its place)
    otherSubject,     // both pages of another subject's sheet
    blankExamNumber,  // the exam number left unfilled
};

struct RoadPaper {
    PaperKind kind = PaperKind::normal;
    std::string examNumber;     // as filled in; blanks when unfilled
    std::string studentNumber;  // the student's own number, written on the sheet also when unfilled
};

struct RoadBatch {
    std::vector<sheetgen::template_sheet> sheets;
    std::vector<template_page> pages;
    std::vector<RoadPaper> papers;
    std::vector<std::string> images;  // in feeding order
};

constexpr int kRoadDpi = 150;

// How the road's sheets are made beyond their kinds.
struct RoadSheets {
    bool optionalPair = true;                 // the template has the optional pair
    bool everyQuestionAnswered = false;       // no choice or true/false left blank
    bool secondOptionalOnEvenPapers = false;  // even papers answer the pair's second question
};

inline std::vector<sheetgen::template_sheet> roadTemplates(const std::string& subject, const std::string& folder,
                                                           bool optionalPair = true)
{
    sheetgen::sheet_options first;
    first.dpi = kRoadDpi;
    first.subject = subject;
    first.essay = false;
    first.optional_pair = optionalPair;
    return sheetgen::make_templates(first, 2, folder);
}

// Writes the batch's images into folder, named "page_%05d.jpg" in feeding
// order. With `streaming` a missing page is left out (a scanner simply
// delivers one sheet fewer); otherwise a blank sheet takes its place, so that
// a stored batch keeps whole papers.
inline RoadBatch makeRoadBatch(const std::string& folder, int papers, const std::map<int, PaperKind>& kinds,
                               bool streaming = false, const RoadSheets& made = RoadSheets())
{
    const bool optionalPair = made.optionalPair;
    RoadBatch batch;
    platform::makeFolders(folder + "/template");
    platform::makeFolders(folder + "/other");
    batch.sheets = roadTemplates("Mathematics", folder + "/template", optionalPair);
    batch.pages = sheetgen::pages_of(batch.sheets);
    // A subject whose marks lie elsewhere on the same layout.
    std::vector<sheetgen::template_sheet> other;
    for (const char* name : {"Physics", "Chemistry", "Biology", "History", "Geography"}) {
        other = roadTemplates(name, folder + "/other", optionalPair);
        if (other[0].page.subject_points[0].left != batch.pages[0].subject_points[0].left)
            break;
    }

    int image = 0;
    auto write = [&](const sheetgen::template_sheet& sheet, const sheetgen::sheet_answers& a, unsigned seed) {
        sheetgen::scan_options scan;
        scan.dpi = kRoadDpi;
        scan.rotation_degrees = (int(seed * 37 % 11) - 5) / 10.0;
        scan.noise_sigma = 2.0;
        char name[32];
        std::snprintf(name, sizeof name, "/page_%05d.jpg", ++image);
        const std::string path = folder + name;
        sheetgen::write_scan(sheetgen::make_scan(sheet, a, scan, seed), path);
        batch.images.push_back(path);
    };
    for (int p = 1; p <= papers; ++p) {
        RoadPaper paper;
        auto kind = kinds.find(p);
        if (kind != kinds.end())
            paper.kind = kind->second;
        const std::vector<sheetgen::template_sheet>& sheets =
            paper.kind == PaperKind::otherSubject ? other : batch.sheets;
        char number[16];
        std::snprintf(number, sizeof number, "2024%04d", p);
        paper.studentNumber = number;
        paper.examNumber = paper.kind == PaperKind::blankExamNumber ? std::string(8, ' ') : number;
        for (size_t s = 0; s < sheets.size(); ++s) {
            sheetgen::sheet_answers a = sheetgen::random_answers(sheets[s], 100u + unsigned(p));
            a.exam_number = paper.examNumber;
            a.written_exam_number = paper.studentNumber;
            a.bar_code.clear();
            // Plain, firm marks: the road's tests are about the road, not
            // about reading faint ones.
            a.default_ink = sheetgen::ink::normal;
            a.inks.clear();
            a.erasures.clear();
            if (!sheets[s].questions.optional.empty())
                a.optional_chosen = {
                    sheets[s].questions.optional[made.secondOptionalOnEvenPapers && p % 2 == 0 ? 1 : 0]};
            if (made.everyQuestionAnswered) {
                for (int id : sheets[s].questions.choices)
                    if (a.choices[id].empty())
                        a.choices[id] = {id % sheets[s].options.options_per_choice};
                for (int id : sheets[s].questions.judges)
                    a.judges.emplace(id, id % 2);
            }
            if (s == 1 && paper.kind == PaperKind::missingPage) {
                if (streaming)
                    continue;
                cv::Mat blank(sheets[s].image.size(), CV_8UC1, cv::Scalar(250));
                char name[32];
                std::snprintf(name, sizeof name, "/page_%05d.jpg", ++image);
                cv::imwrite(folder + name, blank);
                batch.images.push_back(folder + name);
                continue;
            }
            write(sheets[s], a, 1000u * unsigned(p) + unsigned(s));
        }
        batch.papers.push_back(paper);
    }
    return batch;
}

}  // namespace scanroad
