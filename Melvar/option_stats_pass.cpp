/*
 * Goes through the template's pages, turns relative boxes into pixel rectangles and measures their
 * bubbles against the paper's grey, filing the entry indexes under the question they belong to.
 * Marks are decided after the last page, when a table holds the bubbles of the whole paper. The
 * choice table is decided first, because its ink levels go into `state.levels`, against which the
 * grouped and ungrouped tables are then judged. Boxes, options and page numbers come as parallel
 * lists matched by position.
 */
#include "option_stats_pass.h"

#include "engine_helpers.h"
#include "engine_log.h"
#include "mark_decision.h"

#include <cmath>

namespace {

// Relative coordinates become pixels with this offset, not 0.5.
constexpr double kPixelOffset = 0.55;

// Measures the bubbles of one question into the next free entries, growing
// the table when the sheet has more bubbles than it was made for.
void measure_question(option_table& table, const cv::Mat& page, const std::vector<cv::Rect>& rects, int level,
                      std::vector<int>& indexes)
{
    // Must come before the loop, which writes `entries[table.count]` without a bounds check. With
    // 2040 entries in use and 12 bubbles, 2052 exceeds 2048 and the block doubles to 4096. The
    // resize may move the entries, so indexes stay valid where pointers would not.
    table.make_room(static_cast<int>(rects.size()));
    for (const cv::Rect& r : rects) {
        measure_option(page, r, level, table.entries[table.count]);
        indexes.push_back(table.count++);
    }
}

std::vector<cv::Rect> pixel_rects(const std::vector<relative_rect>& rel, const cv::Mat& page)
{
    // The order of the options is kept, so position i of the result, and of the index list made
    // from it, is option i.
    std::vector<cv::Rect> out;
    out.reserve(rel.size());
    for (const relative_rect& r : rel)
        out.push_back(pixel_rect(r.x, r.y, r.width, r.height, page.cols, page.rows));
    return out;
}

// Decides the marks of a table, or leaves all its questions unread (no mark:
// "-1") when it cannot be read, so that the paper reaches the store's checks
// instead of carrying guessed answers. Then each question is judged against
// the paper's levels: those of the table itself when `levels` is null (the
// choice bubbles, measured into `measured`), else the given ones.
void decide_table(option_table& table, const char* name, void* context, const ink_levels* levels,
                  ink_levels* measured = nullptr)
{
    // Must run before the test below, since it sets `unreliable`.
    estimate_empty_level(table);
    if (table.unreliable) {
        write_batch_log(context, " single_papers_ocr : %s not read: its lightest bubble is %.2f dark", name,
                        table.lightest_ratio);
        // `measured` is not written on this path, so the caller's levels keep their former value.
        return;
    }
    decide_marks(table, context);
    // Levels are measured here only when none were given, and after the marks have been decided;
    // otherwise `own` is just a default value.
    const ink_levels own = levels ? ink_levels() : measure_ink_levels(table);
    if (measured)
        *measured = own;
    leave_doubtful_questions_unread(table, levels ? *levels : own, context, levels == nullptr);
}

}  // namespace

// Adding 0.55 and cutting off the fraction rounds up from about .45: 10.4 gives 10 and 10.5 gives
// 11. Position and size are rounded apart, so a left of 10.5 with a width of 20.5 gives 11 and 21,
// a right edge of 32 although the exact sum is 31. Nothing is clipped to the page here.
cv::Rect pixel_rect(double x, double y, double width, double height, int columns, int rows)
{
    return cv::Rect(static_cast<int>(kPixelOffset + x * columns), static_cast<int>(kPixelOffset + y * rows),
                    static_cast<int>(kPixelOffset + width * columns), static_cast<int>(kPixelOffset + height * rows));
}

group_key box_group_key(const template_box& box)
{
    // The key holds a single pair, id list to tag, so boxes with the same ids but another tag
    // belong to different groups.
    group_key key;
    key.emplace(box.ids, box.group_tag);
    return key;
}

void option_statistics_pass(paper_reading_state& state, const std::vector<cv::Mat>& pages, int template_page_count,
                            std::chrono::steady_clock::time_point start)
{
    void* ctx = state.context();
    const template_layout& layout = state.layout;
    option_table& choice = *state.choice_table;
    option_table& grouped = *state.grouped_table;
    option_table& ungrouped = *state.ungrouped_table;

    for (int p = 0; p < template_page_count; ++p) {
        if (state.result.status == PAPER_FIRST_PAGE_ONLY && p > 0) {
            write_batch_log(ctx, " single_papers_ocr : status==-4  miss 2st paper");
            break;
        }
        // With fewer pages than the template has, the bubbles of the absent pages simply get no
        // entries.
        if (p >= static_cast<int>(pages.size()))
            break;
        const cv::Mat& page = pages[p];
        if (!has_pixels(page))
            continue;

        std::vector<cv::Rect> whole;
        for (size_t i = 0; i < layout.choice_boxes.size() && i < layout.choice_pages.size(); ++i) {
            if (layout.choice_pages[i] != p)
                continue;
            const relative_rect& r = layout.choice_boxes[i];
            whole.push_back(pixel_rect(r.x, r.y, r.width, r.height, page.cols, page.rows));
        }
        write_batch_log(ctx, " single_papers_ocr : vec big over");

        if (!whole.empty()) {
            // This level outlives the page: a later page without choice boxes measures its
            // optional bubbles against the last level found.
            state.paper_level = paper_level(page, layout.horizontal, whole);
            choice.reference = state.paper_level;
            for (size_t h = 0; h < layout.choice_options.size() && h < layout.choice_pages.size(); ++h) {
                if (layout.choice_pages[h] != p)
                    continue;
                const int id = layout.choice_options[h].first;
                std::vector<int> indexes;
                measure_question(choice, page, pixel_rects(layout.choice_options[h].second, page), state.paper_level,
                                 indexes);
                // A question beyond the end of `choice_multi` counts as single choice.
                const bool multi = h < layout.choice_multi.size() && layout.choice_multi[h];
                choice.question_multi.emplace(id, multi);
                if (h < layout.choice_boxes.size()) {
                    const relative_rect& r = layout.choice_boxes[h];
                    const int around = paper_level(page, layout.horizontal,
                                                   {pixel_rect(r.x, r.y, r.width, r.height, page.cols, page.rows)});
                    // A level of 0 means that no paper was found beside the bubbles; the question
                    // then gets no entry of its own.
                    if (around > 0)
                        choice.question_paper.emplace(id, around);
                }
                choice.question_options.emplace(id, indexes);
            }
        }
        write_batch_log(ctx, " single_papers_ocr : fltt format over");

        {
            // Both containers are walked in step and `k` counts along in the loop header, so
            // skipping a question of another page keeps all three aligned.
            auto opt = layout.grouped_options.begin();
            auto seq = layout.grouped_sequence.begin();
            for (size_t k = 0; opt != layout.grouped_options.end() && seq != layout.grouped_sequence.end();
                 ++opt, ++seq, ++k) {
                if (k >= layout.grouped_pages.size() || layout.grouped_pages[k] != p)
                    continue;
                std::vector<int> indexes;
                measure_question(grouped, page, pixel_rects(opt->second, page), state.paper_level, indexes);
                grouped.question_multi.emplace(seq->second, false);
                // The sequence number is the question id here; read_grouped_bubble_box finds the
                // marks again through the same number.
                grouped.question_options.emplace(seq->second, indexes);
            }
        }

        {
            size_t k = 0;
            for (auto it = layout.optional_boxes.begin(); it != layout.optional_boxes.end(); ++it, ++k) {
                if (k >= layout.optional_pages.size() || layout.optional_pages[k] != p)
                    continue;
                const relative_rect& r = it->second;
                std::vector<int> indexes;
                measure_question(ungrouped, page, {pixel_rect(r.x, r.y, r.width, r.height, page.cols, page.rows)},
                                 state.paper_level, indexes);
                // One rectangle went in, so exactly one index came out and `front()` exists.
                state.ungrouped_entries[it->first] = indexes.front();
            }
        }
    }

    write_batch_log(ctx, " single_papers_ocr : format over");
    if (choice.count >= 1) {
        decide_table(choice, "choice bubbles", ctx, nullptr, &state.levels);
        write_batch_log(ctx, " single_papers_ocr : Xuan ze Ti Over");
    }
    if (grouped.count >= 1) {
        grouped.reference = state.paper_level;
        decide_table(grouped, "grouped optional bubbles", ctx, &state.levels);
        write_batch_log(ctx, " single_papers_ocr : hbtt Over");
    }
    if (ungrouped.count >= 1) {
        ungrouped.reference = state.paper_level;
        // Groups are put together only now because the ids of one group may have been measured on
        // different pages.
        for (const std::vector<int32_t>& group : layout.used_groups) {
            if (group.empty())
                continue;
            std::vector<int> indexes;
            for (int32_t id : group) {
                auto e = state.ungrouped_entries.find(id);
                if (e != state.ungrouped_entries.end())
                    indexes.push_back(e->second);
            }
            // The first id of the group stands for the whole group as question id, and several of
            // its bubbles may be marked at once.
            ungrouped.question_multi.emplace(group.front(), true);
            ungrouped.question_options.emplace(group.front(), indexes);
        }
        decide_table(ungrouped, "optional bubbles", ctx, &state.levels);
    }
    // Whole milliseconds are counted before the division, so 1234.9 ms is logged as 1.234000.
    const double seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
        1000.0;
    char text[64];
    std::snprintf(text, sizeof text, "%f", seconds);
    write_batch_log(ctx, " single_papers_ocr : fltt Over const time: %s", text);
}
