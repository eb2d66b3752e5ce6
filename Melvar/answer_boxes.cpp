#include "box_readers.h"

#include "bubble_grid.h"
#include "debug_overlay.h"
#include "digit_reading.h"
#include "engine_log.h"
#include "ink_levels.h"

#include <algorithm>

namespace {
constexpr char kFirstLetter = 'A';
// A cell with more than this share of ink is clearly filled.
constexpr float kClearFillShare = 0.5f;

// The cells of a bubble box judged against the paper's blank and mark
// levels (measured as the choice bubbles are), one verdict per cell; empty
// when the paper's levels are not known.
std::vector<ink_verdict> cell_verdicts(const paper_reading_state& state, const cv::Mat& region, int option_width,
                                       int option_height, const template_box& box, int paper)
{
    std::vector<ink_verdict> verdicts;
    // A box without a bubble size has no cells to judge.
    if (!state.levels.known || region.empty() || region.type() != CV_8UC1 || option_width <= 0 || option_height <= 0)
        return verdicts;
    option_stats stats;
    for (const cv::Rect& cell :
         grid_cells(region.cols, region.rows, option_width, option_height, box.option_count, box.horizontal)) {
        measure_option(region, cell, state.paper_level, stats);
        verdicts.push_back(stats.area > 0 ? judge_bubble(stats, state.levels, {}, paper) : ink_verdict::blank);
    }
    return verdicts;
}

// The cells of the verdicts that hold more than blank ink: marked or
// doubtful ones, and among them the marked ones.
struct inked_cells {
    std::vector<int> inked;
    std::vector<int> marked;
};

inked_cells inked_cells_of(const std::vector<ink_verdict>& verdicts)
{
    inked_cells cells;
    for (size_t i = 0; i < verdicts.size(); ++i) {
        if (verdicts[i] != ink_verdict::blank)
            cells.inked.push_back(int(i));
        if (verdicts[i] == ink_verdict::marked)
            cells.marked.push_back(int(i));
    }
    return cells;
}
}  // namespace

std::string choice_letters(const std::vector<uint8_t>& fills)
{
    const std::vector<int> marked = marked_indexes(fills);
    if (marked.empty())
        return "-1";
    std::string letters;
    for (size_t i = 0; i < marked.size(); ++i) {
        if (i > 0)
            letters += ",";
        letters += static_cast<char>(kFirstLetter + marked[i]);
    }
    return letters;
}

void read_choice_box(paper_reading_state& state, template_box& box, const cv::Rect& rect)
{
    if (box.ids.empty())
        return;
    const int32_t id = box.ids.front();
    box.option_fills.clear();
    auto marks = state.choice_table->question_marks.find(id);
    if (marks != state.choice_table->question_marks.end())
        box.option_fills.assign(marks->second.begin(), marks->second.end());

    choice_answer answer;
    answer.question = id;
    answer.mutiple = box.mutiple;
    answer.letters = choice_letters(box.option_fills);
    state.result.choice_answers.push_back(answer);

    if (state.overlay_on)
        draw_answer_label(state.overlay, rect, box.horizontal, answer.letters);
}

void read_judge_box(paper_reading_state& state, template_box& box, cv::Mat& region, int option_width, int option_height,
                    int paper)
{
    std::vector<float> ratios;
    grid_marks(region, option_width, option_height, box.option_count, box.horizontal, box.mutiple != 0,
               box.option_fills, &ratios, paper);
    write_batch_log(state.context(), " panDuanTi panduan in!");
    if (box.ids.empty())
        return;
    // Two clearly filled cells are two answers: no answer the store could
    // take, and never a silent choice of one of them.
    const long clear = std::count_if(ratios.begin(), ratios.end(), [](float r) { return r > kClearFillShare; });
    if (box.mutiple == 0 && clear >= 2) {
        write_batch_log(state.context(), " panDuanTi question %d left unread: %ld cells filled", box.ids.front(),
                        clear);
        state.result.judge_answers.emplace(box.ids.front(), -1);
        return;
    }
    const std::vector<int> marked = marked_indexes(box.option_fills);
    int value = marked.empty() ? -1 : (marked.front() == 0 ? 1 : 0);
    // Against the paper's own levels: the cell the grid read must be the one
    // cell that holds more than blank ink; a lone clear mark the grid missed
    // (its ink broken into dots on a dithered page) is read; anything else
    // leaves the question unread.
    const std::vector<ink_verdict> verdicts = cell_verdicts(state, region, option_width, option_height, box, paper);
    if (!verdicts.empty()) {
        const inked_cells cells = inked_cells_of(verdicts);
        const int grid_cell = marked.empty() ? -1 : marked.front();
        if (grid_cell >= 0 && !(cells.inked.size() == 1 && cells.inked.front() == grid_cell)) {
            write_batch_log(state.context(),
                            " panDuanTi question %d left unread: %zu cells hold ink against the "
                            "paper's levels",
                            box.ids.front(), cells.inked.size());
            value = -1;
        } else if (grid_cell < 0 && cells.inked.size() == 1 && cells.marked.size() == 1) {
            value = cells.marked.front() == 0 ? 1 : 0;
            write_batch_log(state.context(), " panDuanTi question %d read by the paper's levels: %d", box.ids.front(),
                            value);
        }
    }
    state.result.judge_answers.emplace(box.ids.front(), value);
}

void read_absent_box(paper_reading_state& state, template_box& box, cv::Mat& region, int option_width,
                     int option_height, int paper)
{
    grid_marks(region, option_width, option_height, box.option_count, box.horizontal, box.mutiple != 0,
               box.option_fills, nullptr, paper);
    state.result.absent = !marked_indexes(box.option_fills).empty();
    // Against the paper's own levels: an absent paper takes no answers and
    // no exception for its blanks, so what the grid read must hold more than
    // blank ink (else the paper's blanks reach the store's checks), and a
    // clear mark the grid missed counts.
    const std::vector<ink_verdict> verdicts = cell_verdicts(state, region, option_width, option_height, box, paper);
    if (!verdicts.empty()) {
        const inked_cells cells = inked_cells_of(verdicts);
        const bool absent = state.result.absent ? !cells.inked.empty() : !cells.marked.empty();
        if (absent != state.result.absent)
            write_batch_log(state.context(), " absent mark taken as %s by the paper's levels",
                            absent ? "filled" : "blank");
        state.result.absent = absent;
    }
    write_batch_log(state.context(), " absent panduan in! %d", state.result.absent ? 1 : 0);
}

void read_exam_number_box(paper_reading_state& state, template_box& box, cv::Mat& page, const cv::Rect& rect,
                          int option_width, int option_height)
{
    // With the overlay on, the digits' debug cells land on the overlay.
    cv::Mat region = state.overlay_on ? state.overlay(rect) : page(rect);
    read_digits(region, option_width, option_height, box.option_count, box.group_tag, box.horizontal,
                state.result.exam_number);
    write_batch_log(state.context(), "single_papers_ocr:the exam_number :%s ", state.result.exam_number.c_str());
    if (state.overlay_on && !state.result.exam_number.empty())
        draw_exam_number_label(state.overlay, rect, state.result.exam_number);
}
