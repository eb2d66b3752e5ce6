/*
 * Turns the decided marks of optional questions into choices, then brings answers and crop files
 * into line with them. The box readers take their marks from the grouped and ungrouped tables, so
 * those must be decided beforehand; they leave choices per group key and answers per question id
 * in the shared state, while the answer areas add their crop paths. Once the boxes are read, the
 * crops of a group are renamed after its chosen question, and the number of chosen questions is
 * corrected to the number the template wants. Crops of questions left unchosen are deleted.
 */
#include "box_crops.h"
#include "box_readers.h"

#include "debug_overlay.h"
#include "engine_helpers.h"
#include "engine_log.h"

#include <algorithm>
#include <cstdio>

namespace {

// The mark of a question chosen on its own bubble: "A".
constexpr int32_t kChosenMark = 65;
// A question taken as chosen although no mark was found.
constexpr int32_t kTakenMark = -1;
// Crop parts of an unchosen question that are deleted when it has no single crop.
constexpr int kMaxDeletedParts = 3;

// Compares the ordered id list and ignores the tag, so one list matches its groups under any tag.
bool has_ids(const group_key& key, const std::vector<int32_t>& ids)
{
    return !key.empty() && key.begin()->first == ids;
}

void delete_file(const std::string& path)
{
    // The error code overload does not throw for a file system error, and the result is dropped: a
    // file that cannot be removed stays and the paper goes on.
    std::error_code ec;
    std::filesystem::remove(to_wide_path(path), ec);
}

}  // namespace

void read_grouped_bubble_box(paper_reading_state& state, template_box& box)
{
    const group_key key = box_group_key(box);
    auto seq = state.layout.grouped_sequence.find(key);
    // Without a sequence number or marks for this key, `option_fills` stays as the box brought it.
    if (seq != state.layout.grouped_sequence.end()) {
        auto marks = state.grouped_table->question_marks.find(seq->second);
        if (marks != state.grouped_table->question_marks.end())
            box.option_fills.assign(marks->second.begin(), marks->second.end());
    }
    // The first marked bubble wins. With ids 21, 22, 23 and fills 0, 1, 1, `e` becomes 1 and
    // question 22 is chosen.
    int e = -1;
    for (size_t i = 0; i < box.option_fills.size(); ++i) {
        if (box.option_fills[i]) {
            e = static_cast<int>(i);
            break;
        }
    }
    std::string idText;
    for (int32_t id : box.ids)
        idText += std::to_string(id) + "_";
    write_batch_log(state.context(), "xuanZuoTiTiantu :%s -> %d -> %d ", idText.c_str(), box.group_tag, e);
    const int32_t chosen = (e >= 0 && e < static_cast<int>(box.ids.size())) ? box.ids[e] : -1;
    // A group without a mark is recorded too, as -1, so settle_grouped_crops finds an entry and
    // does not turn to the questions' own bubbles. For a key met twice, `emplace` keeps the first
    // choice.
    state.grouped_choices.emplace(key, chosen);
}

bool read_ungrouped_bubble_box(paper_reading_state& state, template_box& box, const cv::Rect& rect)
{
    const std::vector<std::vector<int32_t>>& groups = state.layout.used_groups;
    const int gi = box.ids.empty() ? -1 : find_option_group(groups, box.ids.front());
    if (gi < 0) {
        write_batch_log(state.context(), " LOLOLOLOLOLOL vec_total_ids is empty !");
        return false;
    }
    const std::vector<int32_t>& group = groups[gi];
    const int32_t id = box.ids.front();
    const size_t g = static_cast<size_t>(std::find(group.begin(), group.end(), id) - group.begin());

    bool chosen = false;
    // The marks of the whole group are filed under its first id, as option_statistics_pass stored
    // them; `g` picks this question's place among them.
    auto marks = state.ungrouped_table->question_marks.find(group.front());
    if (marks != state.ungrouped_table->question_marks.end() && g < marks->second.size())
        chosen = marks->second[g];

    optional_answer answer;
    if (chosen) {
        answer.mark = kChosenMark;
        answer.text = std::to_string(id);
    }
    // An unmarked question is stored as well, because the reconciliation treats an id without an
    // answer as missing and then leaves its whole group uncorrected.
    state.result.optional_answers.emplace(id, answer);

    if (state.overlay_on)
        draw_answer_label(state.overlay, rect, box.horizontal, chosen ? "0" : "-1");
    return true;
}

// Only notes the path under which a crop is known; no file is written here. With folder F, joined
// ids J, tag 2 and part 1, merged crops give FJ_2_1.jpg and others FJ_2.jpg. Nothing is put
// between folder and ids, so the folder string must bring its own separator.
void record_grouped_answer_area(paper_reading_state& state, const template_box& box)
{
    const std::string joined = join_ids(box.ids);
    std::string path;
    if (box.merge_crops) {
        path = format_path("%s%s_%d_%d.jpg", state.result.paper_folder.c_str(), joined.c_str(), box.group_tag,
                           box.part_index);
    } else {
        for (int32_t id : box.ids)
            write_batch_log(state.context(), "id:%d", id);
        write_batch_log(state.context(), "single_papers_ocr:the xuanZuoTi hbtt :%s ,%s,%d",
                        state.result.paper_folder.c_str(), joined.c_str(), box.group_tag);
        path = format_path("%s%s_%d.jpg", state.result.paper_folder.c_str(), joined.c_str(), box.group_tag);
    }
    state.grouped_crop_names[box_group_key(box)].emplace(box.part_index, path);
}

namespace {
// Template pages whose option groups are settled: page 0 only for a paper of
// which only the first page was found.
size_t settled_page_count(const paper_reading_state& state, const std::vector<template_page>& pages)
{
    // The minimum keeps an empty page list at 0, so the callers' loops do not index into it.
    return state.result.status == PAPER_FIRST_PAGE_ONLY ? std::min<size_t>(1, pages.size()) : pages.size();
}
// A shared answer area of a group whose questions carry bubbles of their own:
// its crop takes the name of the question chosen on those bubbles (the lowest
// marked id, as the reconciliation keeps it), or of the question taken as
// chosen when none is marked, like a group read on one bubble box.
void gather_area_choices(const paper_reading_state& state, const std::vector<int32_t>& ids,
                         std::map<group_key, int32_t>& gathered)
{
    // -1 stands for no choice yet. With 23 and 22 marked, the result is 22 whatever the order of
    // the ids.
    int32_t chosen = -1;
    for (int32_t id : ids) {
        auto it = state.result.optional_answers.find(id);
        if (it != state.result.optional_answers.end() && it->second.mark != 0 && (chosen == -1 || id < chosen))
            chosen = id;
    }
    // The same choice goes to the matching keys of every tag. Without a recorded crop for these
    // ids, `gathered` stays empty even if a question was chosen.
    for (const auto& names : state.grouped_crop_names)
        if (has_ids(names.first, ids))
            gathered.emplace(names.first, chosen);
}
}  // namespace

void settle_grouped_crops(paper_reading_state& state, const std::vector<template_page>& pages)
{
    const size_t count = settled_page_count(state, pages);
    for (size_t j = 0; j < count; ++j) {
        for (const auto& group : pages[j].option_groups) {
            // Choices read on a bubble box come first; the questions' own bubbles are consulted
            // only when there is none for these ids.
            std::map<group_key, int32_t> gathered;
            for (const auto& choice : state.grouped_choices)
                if (has_ids(choice.first, group.first))
                    gathered.insert(choice);
            if (gathered.empty())
                gather_area_choices(state, group.first, gathered);
            if (gathered.empty()) {
                write_batch_log(state.context(), "single_papers_ocr: can not found ids !%d",
                                group.first.empty() ? 0 : group.first.front());
                continue;
            }
            rename_optional_crops(gathered, state.grouped_crop_names, state.result);
        }
    }
}

void reconcile_optional_questions(paper_reading_state& state, const std::vector<template_page>& pages)
{
    std::map<int32_t, optional_answer>& answers = state.result.optional_answers;
    const size_t count = settled_page_count(state, pages);
    for (size_t j = 0; j < count; ++j) {
        for (const auto& group : pages[j].option_groups) {
            const std::vector<int32_t>& ids = group.first;
            const int32_t wanted = group.second;
            std::vector<int32_t> missing, notChosen, chosen;
            for (int32_t id : ids) {
                auto it = answers.find(id);
                if (it == answers.end())
                    missing.push_back(id);
                else if (it->second.mark != 0)
                    chosen.push_back(id);
                else
                    notChosen.push_back(id);
            }
            // A group with an unanswered id gets default answers for the missing ones and is
            // otherwise left alone: its count is not compared with `wanted`. Answers must
            // therefore be recorded before this step, as a later `emplace` would not replace the
            // defaults.
            if (!missing.empty()) {
                for (int32_t id : missing)
                    answers.emplace(id, optional_answer());
                continue;
            }
            const int chosenCount = static_cast<int>(chosen.size());
            if (chosenCount == wanted)
                continue;
            if (chosenCount < wanted) {
                // Too few are chosen: the first unchosen ids in group order fill the gap. With ids
                // 21, 22, 23, two wanted and only 22 marked, 21 is taken. The minimum covers a
                // group with fewer ids than wanted.
                const size_t take = std::min<size_t>(static_cast<size_t>(wanted - chosenCount), notChosen.size());
                for (size_t i = 0; i < take; ++i) {
                    optional_answer& a = answers[notChosen[i]];
                    a.mark = kTakenMark;
                    a.text = std::to_string(notChosen[i]);
                }
            } else {
                // Too many are chosen: sorting makes the lowest ids the ones kept, so of 23, 21
                // and 22 with two wanted, 23 loses its mark. A negative `wanted` is raised to 0,
                // since as a size it would become a huge start index and clear nothing.
                std::sort(chosen.begin(), chosen.end());
                for (size_t i = static_cast<size_t>(std::max(wanted, 0)); i < chosen.size(); ++i)
                    answers[chosen[i]].mark = 0;
            }
        }
    }

    const std::string& folder = state.result.paper_folder;
    for (const auto& entry : answers) {
        write_batch_log(state.context(), "xzt：%d -> %d  -> %s", entry.first, entry.second.mark,
                        entry.second.text.c_str());
        // Runs after the counts are corrected, so a question taken as chosen keeps its crops and
        // one whose mark was just cleared loses them.
        if (entry.second.mark != 0)
            continue;
        const std::string single = format_path("%s%d.jpg", folder.c_str(), entry.first);
        if (!single.empty() && file_can_open(single)) {
            write_batch_log(state.context(), "xzt：%s 存在 删除 ", single.c_str());
            delete_file(single);
            continue;
        }
        // Reached only without a single crop. For question 21 the names 21_1.jpg to 21_3.jpg are
        // tried, and a gap does not end the search.
        for (int k = 1; k <= kMaxDeletedParts; ++k) {
            const std::string part = format_path("%s%d_%d.jpg", folder.c_str(), entry.first, k);
            if (!part.empty() && file_can_open(part))
                delete_file(part);
        }
    }
}
