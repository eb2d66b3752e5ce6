// Compares what the engine read from a generated paper with the answers the
// sheet generator filled in: the demo's summary, the benchmark's check that
// speed was not bought with wrong readings, and the field count of the
// reading-accuracy program.
#pragma once

#include "melvar_records.h"
#include "sheetgen.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sheet_check {

// Name of an ink style, for reports.
inline const char* ink_name(sheetgen::ink k)
{
    switch (k) {
    case sheetgen::ink::normal:
        return "normal";
    case sheetgen::ink::light:
        return "light";
    case sheetgen::ink::heavy:
        return "heavy";
    case sheetgen::ink::partial:
        return "partial";
    case sheetgen::ink::erased:
        return "erased";
    case sheetgen::ink::pen:
        return "pen";
    case sheetgen::ink::faint:
        return "faint";
    case sheetgen::ink::tick:
        return "tick";
    case sheetgen::ink::cross:
        return "cross";
    }
    return "?";
}

// Option positions (A = 0) of an answer text; "-1" (no answer) has none.
inline std::set<int> positions_of(const std::string& letters)
{
    std::set<int> out;
    if (letters == "-1")
        return out;
    for (char c : letters)
        if (c >= 'A' && c <= 'Z')
            out.insert(c - 'A');
    return out;
}

// The expected reading of a whole paper: its pages' readings merged.
inline sheetgen::expected_reading merge_pages(const std::vector<sheetgen::expected_reading>& pages)
{
    sheetgen::expected_reading paper;
    for (const sheetgen::expected_reading& page : pages) {
        if (page.page_number == 1) {
            paper.exam_number = page.exam_number;
            paper.absent = page.absent;
            paper.bar_code = page.bar_code;
        }
        paper.choices.insert(page.choices.begin(), page.choices.end());
        paper.multiple.insert(page.multiple.begin(), page.multiple.end());
        paper.judges.insert(page.judges.begin(), page.judges.end());
        paper.optional.insert(page.optional.begin(), page.optional.end());
    }
    return paper;
}

struct paper_score {
    int fields = 0;
    int correct = 0;
    std::vector<std::string> misses;  // "field: read X, expected Y"

    void check(const std::string& field, const std::string& read, const std::string& expected)
    {
        ++fields;
        if (read == expected)
            ++correct;
        else
            misses.push_back(field + ": read \"" + read + "\", expected \"" + expected + "\"");
    }
};

// Field by field: exam number, absent mark, bar code (when the sheet has a
// sticker), each choice question, each true/false question and whether each
// optional question was taken as chosen.
inline paper_score score_paper(const paper_result& result, const sheetgen::expected_reading& expected)
{
    paper_score score;
    score.check("exam number", result.exam_number, expected.exam_number);
    score.check("absent", result.absent ? "Y" : "N", expected.absent ? "Y" : "N");
    if (!expected.bar_code.empty())
        score.check("bar code", result.bar_code, expected.bar_code);

    std::map<int, std::string> choices;
    for (const choice_answer& answer : result.choice_answers)
        choices[answer.question] = answer.letters;
    for (const auto& [question, letters] : expected.choices) {
        const auto read = choices.find(question);
        score.check("choice " + std::to_string(question), read == choices.end() ? "(none)" : read->second, letters);
    }
    for (const auto& [question, value] : expected.judges) {
        const auto read = result.judge_answers.find(question);
        score.check("judge " + std::to_string(question),
                    read == result.judge_answers.end() ? "(none)" : std::to_string(read->second),
                    std::to_string(value));
    }
    for (const auto& [question, chosen] : expected.optional) {
        const auto read = result.optional_answers.find(question);
        const bool taken = read != result.optional_answers.end() && !read->second.text.empty();
        score.check("optional " + std::to_string(question), taken ? "chosen" : "not chosen",
                    chosen ? "chosen" : "not chosen");
    }
    return score;
}

}  // namespace sheet_check
