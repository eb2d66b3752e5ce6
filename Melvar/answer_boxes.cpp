#include "box_readers.h"

#include "bubble_grid.h"
#include "debug_overlay.h"
#include "digit_reading.h"
#include "engine_log.h"

#include <algorithm>

namespace {
constexpr char kFirstLetter = 'A';
// A cell with more than this share of ink is clearly filled.
constexpr float kClearFillShare = 0.5f;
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
    const int value = marked.empty() ? -1 : (marked.front() == 0 ? 1 : 0);
    state.result.judge_answers.emplace(box.ids.front(), value);
}

void read_absent_box(paper_reading_state& state, template_box& box, cv::Mat& region, int option_width,
                     int option_height, int paper)
{
    grid_marks(region, option_width, option_height, box.option_count, box.horizontal, box.mutiple != 0,
               box.option_fills, nullptr, paper);
    state.result.absent = !marked_indexes(box.option_fills).empty();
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
