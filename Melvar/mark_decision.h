// Decides which option bubbles of each question of a measured table are marked.
#pragma once

#include "option_stats.h"

// Only this many options of one question are judged.
constexpr int kMaxJudgedOptions = 64;

// Fills question_marks for every question of question_multi (ascending id),
// judging each option against its question's other options and the table's
// empty_level. Run after estimate_empty_level. A full mark dropped on a
// multiple-answer question is reported to the batch log of log_handle.
void decide_marks(option_table& table, void* log_handle = nullptr);
