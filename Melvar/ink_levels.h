// The paper's own blank and mark levels, measured over its choice bubbles
// once their marks are decided, and the verdict on one bubble against them.
//
// A copy of a copy, a 1-bit page at a poor threshold or a dithered one moves
// every bubble's measured ink: the print of a blank bubble comes out darker
// or lighter, a pencil fill lighter, and dither dots spread over the paper.
// The relative rules of the mark decision judge a bubble against its own
// question; these levels judge it against the whole paper as well, so that a
// bubble no rule can settle (a tick, a faint fill beside firm ones, a blank
// that came out as dark as a light mark) leaves its question unread rather
// than read as a confident answer.
//
// A bubble's ink is its ink mass: the share of it below the dark limit
// times how far its dark pixels lie from the paper toward the marks' grey.
// A blank bubble's thin print, an erasure's smudge and the dots of dithered
// paper carry little of it however much of the bubble they cover; a pencil
// fill carries about as much as the paper's marks.
#pragma once

#include "option_stats.h"

#include <vector>

// Levels of one paper, from its decided choice table.
struct ink_levels {
    bool known = false;    // enough blank and marked bubbles to measure
    int paper_grey = 255;  // the paper beside the bubbles
    int mark_grey = 0;     // median grey of the marks' dark pixels
    double blank = 0.0;    // median ink mass of the bubbles not marked
    double mark = 0.0;     // median ink mass of the marked bubbles
    double spread = 0.0;   // spread of the blank bubbles' ink mass (median absolute deviation, as a deviation)
    // Ink mass from which a bubble is more than blank: the blank level plus
    // a sixth of the way to the mark level, or plus four spreads of the
    // blank bubbles where they vary more.
    double doubt = 0.0;
    // Ink mass from which a bubble is a mark on its own (a pencil fill).
    double firm = 0.0;
    // Median share of the blank bubbles below the dark limit, whatever its
    // grey, and its spread.
    double blank_share = 0.0;
    double share_spread = 0.0;
    // Most blank bubbles show none of their printed outline: the page (a
    // 1-bit copy at a threshold darker than the print) keeps only ink darker
    // than print, so a light mark on it vanishes as the print does. Measured
    // whenever there are enough blank bubbles, known or not.
    bool print_lost = false;
};

enum class ink_verdict { blank, doubtful, marked };

// Ink mass of a measured bubble against the paper's greys; `paper` is the
// grey of the paper around the bubble where it was measured (0: the
// paper's own level).
double ink_mass(const option_stats& bubble, const ink_levels& levels, int paper = 0);

// Measures the levels of a table whose question_marks are decided; unknown
// with fewer than INK_LEVELS_MIN_BLANK blank or INK_LEVELS_MIN_MARKED marked
// bubbles, or too little ink between them.
ink_levels measure_ink_levels(const option_table& table);

// The paper's blank bubbles printed as one bubble is: those at its place in
// their questions, which carry the same letter. Their ink mass and share
// (negative: not measured), and how much they vary about them.
struct blank_alike {
    double mass = -1.0;
    double share = -1.0;
    double spread = 0.0;
    double share_spread = 0.0;
};

// The blank bubbles next to one: their ink mass and share (negative: none),
// whether the bubble lies beside marks of its own question, and the paper's
// blank bubbles printed alike.
struct blank_beside {
    double mass = -1.0;
    double share = -1.0;
    bool by_marks = false;
    blank_alike alike;
};

// One measured bubble against the levels: blank below the doubt line, a
// mark from the firm line, doubtful in between. A light fill on a copy of a
// copy carries little ink mass but covers its bubble: a bubble that covers
// clearly more than the blank ones with ink darker than an erasure's smudge
// is doubtful too. With `beside`, the bubble must stand out over the blank
// bubbles next to it as well as over the paper's levels. Beside marks of its
// own question, a bubble whose ink mass and coverage both lie beyond four
// spreads of the paper's blank bubbles printed alike (of all its blank
// bubbles where those are not measured) is doubtful however light it is.
ink_verdict judge_bubble(const option_stats& bubble, const ink_levels& levels, blank_beside beside = {}, int paper = 0);

// Leaves unread (every option false) each decided question with a mark that
// holds no more ink than a blank bubble, or, on a question that takes
// several answers, with ink beside its marks that no rule settles (doubtful,
// or a mark of its own dropped); beside the mark of a single-answer question
// it is a second mark, which the decision settles by darkness. With
// `answers_may_vanish` (choice questions, not the pick-one optional bubbles),
// a question that takes several answers on a page whose print is lost is left
// unread as well: a light mark beside its firm ones left no trace to judge.
// Logs each to the batch log of log_handle.
void leave_doubtful_questions_unread(option_table& table, const ink_levels& levels, void* log_handle,
                                     bool answers_may_vanish = false);

// The median of a list of values (0 for none).
double median_ink(std::vector<double> values);

// The blank bubbles printed alike at each place of a question of `table`
// (choice letters: a "B" holds more ink than an "A"), for the places with at
// least INK_LEVELS_MIN_ALIKE blank bubbles; a place with fewer is judged
// against the inkiest print measured. None when no place has enough.
std::vector<blank_alike> measure_blank_alike(const option_table& table, const ink_levels& levels);

constexpr int INK_LEVELS_MIN_BLANK = 8;
constexpr int INK_LEVELS_MIN_ALIKE = 4;
constexpr int INK_LEVELS_MIN_MARKED = 3;
