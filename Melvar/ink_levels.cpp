#include "ink_levels.h"

#include "engine_log.h"

#include <algorithm>
#include <cmath>

namespace {

// Doubt line: a sixth of the way from the blank level to the mark level,
// or four spreads of the blank bubbles above the blank level.
constexpr double kDoubtShare = 0.1;
constexpr double kDoubtSpreads = 4.0;
// Firm line: half the way from blank to mark.
constexpr double kFirmShare = 0.5;
// The median absolute deviation of a normal spread, as its deviation.
constexpr double kDeviationPerMad = 1.4826;
// Between the blank and the mark level there must be this much ink mass
// for the levels to tell anything.
constexpr double kMinContrast = 0.3;
// The marks' grey must lie this far below the paper for the greys to tell
// how dark a bubble's ink is; otherwise (never on a sheet read at all) ink
// counts by its share alone.
constexpr int kMinGreyContrast = 40;
// How far past the marks' grey a darker ink (pen beside pencil) still adds.
constexpr double kDarknessCap = 1.5;
// A question's own blank options give the level beside it when it has at
// least this many.
constexpr int kLocalBlankMin = 2;
// Coverage: a bubble covering this much more than the blank ones (or this
// many spreads of them, where they vary more) with ink darker than
// kErasureDarkness of the way from paper to marks.
constexpr double kCoverMargin = 0.2;
constexpr double kCoverSpreads = 5.0;
constexpr double kErasureDarkness = 0.25;

const option_stats* entry_of(const option_table& table, const std::vector<int>& options, size_t i)
{
    const int index = i < options.size() ? options[i] : -1;
    return index >= 0 && index < table.count && table.entries[size_t(index)].area > 0 ? &table.entries[size_t(index)]
                                                                                      : nullptr;
}

}  // namespace

double median_ink(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(mid), v.end());
    return v[mid];
}

namespace {

// How far a bubble's dark pixels lie from the paper around it toward the
// marks' grey (1 where the greys tell nothing).
double darkness_of(const option_stats& o, const ink_levels& levels, int paper)
{
    const int contrast = levels.paper_grey - levels.mark_grey;
    if (contrast < kMinGreyContrast)
        return 1.0;
    const int around = paper > 0 ? paper : levels.paper_grey;
    return std::max(0.0, std::min(double(around - o.dark_mean) / contrast, kDarknessCap));
}

int paper_of(const option_table& table, int question)
{
    const auto it = table.question_paper.find(question);
    return it == table.question_paper.end() ? 0 : it->second;
}

}  // namespace

double ink_mass(const option_stats& o, const ink_levels& levels, int paper)
{
    return o.dark_count == 0 ? 0.0 : o.dark_ratio * darkness_of(o, levels, paper);
}

ink_levels measure_ink_levels(const option_table& table)
{
    ink_levels levels;
    std::vector<std::pair<const option_stats*, int>> blank, marked;  // bubble, paper around it
    for (const auto& [question, marks] : table.question_marks) {
        const auto options = table.question_options.find(question);
        if (options == table.question_options.end())
            continue;
        for (size_t i = 0; i < marks.size(); ++i)
            if (const option_stats* o = entry_of(table, options->second, i))
                (marks[i] ? marked : blank).emplace_back(o, paper_of(table, question));
    }
    if (int(blank.size()) < INK_LEVELS_MIN_BLANK)
        return levels;
    // A printed bubble always shows its outline; a page on which most blank
    // bubbles show no dark pixel at all has lost its print.
    const auto empty =
        std::count_if(blank.begin(), blank.end(), [](const auto& b) { return b.first->dark_count == 0; });
    levels.print_lost = 2 * size_t(empty) > blank.size();
    if (int(marked.size()) < INK_LEVELS_MIN_MARKED)
        return levels;
    std::vector<double> greys, shares;
    for (const auto& [o, paper] : marked)
        greys.push_back(o->dark_mean);
    for (const auto& [o, paper] : blank)
        shares.push_back(o->dark_ratio);
    levels.paper_grey = table.reference;
    levels.mark_grey = int(median_ink(greys));
    levels.blank_share = median_ink(shares);
    std::vector<double> share_deviations;
    for (double r : shares)
        share_deviations.push_back(std::fabs(r - levels.blank_share));
    levels.share_spread = kDeviationPerMad * median_ink(share_deviations);

    std::vector<double> blank_mass, mark_mass;
    for (const auto& [o, paper] : blank)
        blank_mass.push_back(ink_mass(*o, levels, paper));
    for (const auto& [o, paper] : marked)
        mark_mass.push_back(ink_mass(*o, levels, paper));
    levels.blank = median_ink(blank_mass);
    levels.mark = median_ink(mark_mass);
    const double range = levels.mark - levels.blank;
    if (range < kMinContrast)
        return levels;
    std::vector<double> deviations;
    deviations.reserve(blank_mass.size());
    for (double m : blank_mass)
        deviations.push_back(std::fabs(m - levels.blank));
    levels.spread = kDeviationPerMad * median_ink(deviations);
    levels.doubt = levels.blank + std::max(kDoubtShare * range, kDoubtSpreads * levels.spread);
    levels.firm = std::max(levels.doubt, levels.blank + kFirmShare * range);
    levels.known = true;
    return levels;
}

ink_verdict judge_bubble(const option_stats& bubble, const ink_levels& levels, blank_beside beside, int paper)
{
    const double mass = ink_mass(bubble, levels, paper);
    if (mass >= levels.firm)
        return ink_verdict::marked;
    // Above the paper's blank level, and above the blank bubbles beside it
    // (a crease or a darker patch of paper lifts a whole row).
    const double above = beside.mass >= 0.0 ? std::min(mass - levels.blank, mass - beside.mass) : mass - levels.blank;
    if (above >= levels.doubt - levels.blank)
        return ink_verdict::doubtful;
    const double share = bubble.dark_ratio;
    const double covers =
        beside.share >= 0.0 ? std::min(share - levels.blank_share, share - beside.share) : share - levels.blank_share;
    if (covers >= std::max(kCoverMargin, kCoverSpreads * levels.share_spread) &&
        darkness_of(bubble, levels, paper) >= kErasureDarkness)
        return ink_verdict::doubtful;
    // Beside marks of its own question: ink that stands out of the paper's
    // blank bubbles (and of the question's own blank ones) by more than their
    // own spread allows, in ink mass and in coverage alike, is measurably
    // there however far it lies below a mark (a faint fill as grey as the
    // print).
    // An erasure's smudge covers but carries no ink mass; a speck carries ink
    // but covers little. Blank bubbles differ by their print (a "B" holds
    // more ink than an "A"): the bubble is judged against those printed as it
    // is, and their spread about their own level, where they are measured. No
    // spread is taken finer than the bubble's pixels allow: drawn at the
    // blank share p of its print, its share varies by sqrt(p (1 - p) / area),
    // and by at least one pixel.
    if (beside.by_marks && bubble.area > 0) {
        const blank_alike& alike = beside.alike;
        const bool measured = alike.mass >= 0.0;
        const double level = measured ? alike.mass : levels.blank;
        const double level_share = measured ? alike.share : levels.blank_share;
        const double p = level_share;
        const double share_floor = std::max(std::sqrt(p * (1.0 - p) / bubble.area), 1.0 / bubble.area);
        const double mass_floor = p > 0.0 ? share_floor * level / p : share_floor;
        const double above_alike = beside.mass >= 0.0 ? std::min(mass - level, mass - beside.mass) : mass - level;
        const double covers_alike =
            beside.share >= 0.0 ? std::min(share - level_share, share - beside.share) : share - level_share;
        if (above_alike >= kDoubtSpreads * std::max(measured ? alike.spread : levels.spread, mass_floor) &&
            covers_alike >= kDoubtSpreads * std::max(measured ? alike.share_spread : levels.share_spread, share_floor))
            return ink_verdict::doubtful;
    }
    return ink_verdict::blank;
}

std::vector<blank_alike> measure_blank_alike(const option_table& table, const ink_levels& levels)
{
    // Ink mass and share of the blank bubbles at each place.
    std::vector<std::vector<std::pair<double, double>>> places;
    for (const auto& [question, marks] : table.question_marks) {
        const auto options = table.question_options.find(question);
        if (options == table.question_options.end())
            continue;
        const int paper = paper_of(table, question);
        for (size_t i = 0; i < marks.size(); ++i)
            if (!marks[i])
                if (const option_stats* o = entry_of(table, options->second, i)) {
                    if (places.size() <= i)
                        places.resize(i + 1);
                    places[i].emplace_back(ink_mass(*o, levels, paper), o->dark_ratio);
                }
    }
    std::vector<blank_alike> alike(places.size());
    std::vector<double> deviations, share_deviations;
    double inkiest = -1.0;
    size_t inkiest_place = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        if (int(places[i].size()) < INK_LEVELS_MIN_ALIKE)
            continue;
        std::vector<double> masses, shares;
        for (const auto& [mass, share] : places[i]) {
            masses.push_back(mass);
            shares.push_back(share);
        }
        alike[i].mass = median_ink(masses);
        alike[i].share = median_ink(shares);
        for (const auto& [mass, share] : places[i]) {
            deviations.push_back(std::fabs(mass - alike[i].mass));
            share_deviations.push_back(std::fabs(share - alike[i].share));
        }
        if (alike[i].mass > inkiest) {
            inkiest = alike[i].mass;
            inkiest_place = i;
        }
    }
    if (inkiest < 0.0)
        return {};
    // The spread about each print's own level, taken over all of them.
    const double spread = kDeviationPerMad * median_ink(deviations);
    const double share_spread = kDeviationPerMad * median_ink(share_deviations);
    for (blank_alike& a : alike) {
        if (a.mass < 0.0)
            a = alike[inkiest_place];  // a print not measured may hold as much ink as the inkiest
        a.spread = spread;
        a.share_spread = share_spread;
    }
    return alike;
}

void leave_doubtful_questions_unread(option_table& table, const ink_levels& levels, void* log_handle,
                                     bool answers_may_vanish)
{
    if (answers_may_vanish && levels.print_lost)
        for (auto& [question, marks] : table.question_marks) {
            const auto multi = table.question_multi.find(question);
            if (multi == table.question_multi.end() || !multi->second ||
                std::find(marks.begin(), marks.end(), true) == marks.end())
                continue;
            write_batch_log(log_handle,
                            " decide marks : question %d left unread, the page shows none of its bubbles' print: a "
                            "light mark beside the others would not show",
                            question);
            std::fill(marks.begin(), marks.end(), false);
        }
    if (!levels.known)
        return;
    const std::vector<blank_alike> alike = measure_blank_alike(table, levels);
    for (auto& [question, marks] : table.question_marks) {
        const auto options = table.question_options.find(question);
        if (options == table.question_options.end())
            continue;
        if (std::find(marks.begin(), marks.end(), true) == marks.end())
            continue;  // already unread
        const auto multi = table.question_multi.find(question);
        const bool several = multi != table.question_multi.end() && multi->second;
        const int paper = paper_of(table, question);
        for (size_t i = 0; i < marks.size(); ++i) {
            const option_stats* o = entry_of(table, options->second, i);
            if (!o)
                continue;
            // The question's other blank options, the level beside this one.
            std::vector<double> masses, shares;
            for (size_t j = 0; j < marks.size(); ++j)
                if (j != i && !marks[j])
                    if (const option_stats* s = entry_of(table, options->second, j)) {
                        masses.push_back(ink_mass(*s, levels, paper));
                        shares.push_back(s->dark_ratio);
                    }
            blank_beside beside;
            if (int(masses.size()) >= kLocalBlankMin) {
                beside.mass = median_ink(masses);
                beside.share = median_ink(shares);
            }
            beside.by_marks = true;
            if (i < alike.size())
                beside.alike = alike[i];
            const ink_verdict verdict =
                marks[i] ? judge_bubble(*o, levels, {}, paper) : judge_bubble(*o, levels, beside, paper);
            // Of two marks on a single-answer question the decision keeps the
            // darker, as ever: ink beside its mark is a second mark.
            const char* why = nullptr;
            if (marks[i] && verdict == ink_verdict::blank)
                why = "read as a mark, no more ink than a blank bubble";
            else if (!marks[i] && verdict == ink_verdict::doubtful && several)
                why = "more ink than a blank bubble, less than a mark";
            else if (!marks[i] && verdict == ink_verdict::marked && several)
                why = "a mark of its own, dropped beside the others";
            if (!why)
                continue;
            write_batch_log(log_handle,
                            " decide marks : question %d left unread, option %d %s (ink %.2f; paper blank %.2f, "
                            "mark %.2f)",
                            question, int(i), why, ink_mass(*o, levels, paper), levels.blank, levels.mark);
            std::fill(marks.begin(), marks.end(), false);
            break;
        }
    }
}
