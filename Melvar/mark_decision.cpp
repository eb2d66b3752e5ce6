#include "mark_decision.h"

#include "engine_log.h"

#include <algorithm>

namespace {

enum mark_class { kBlank = 0, kFaint = 1, kMarked = 2 };

// Classification: shares of the bubble area and margins over the expected
// unmarked level.
constexpr double kBlankShare = 0.2;
constexpr double kEmptyMargin = 35.0;
constexpr double kEmptyFactor = 1.3;
constexpr double kSolidShare = 0.6;
constexpr double kFilledShare = 0.3;
constexpr double kWideRange = 0.5, kWideReach = 0.2;
constexpr double kMidRange = 0.3, kMidReach = 0.28;
constexpr double kNarrowRange = 0.2, kNarrowReach = 0.23;
constexpr double kFaintReach = 0.2;
// Ink well below the paper (darker than the faint band just under the dark
// limit) must cover this share of a bubble for a mark. The print of a blank
// bubble, softened by blur or lightened on a copy of a copy, lies in that
// band, as an erasure's smudge does; on uneven paper its share of the band
// varies from bubble to bubble enough to look like a mark beside a lighter one.
constexpr double kFirmInkShare = 0.2;

// Demotion: a mark that a blank option's own ink explains is no mark.
constexpr double kDemoteDarkShare = 0.7;
constexpr double kDemoteNetShare = 0.45;
constexpr double kBlankNetVsDark = 1.5;
constexpr double kBlankNetVsNet = 1.3;
constexpr double kBlankMargin = 35.0;
constexpr double kBlankFactor = 1.2;

// Rescue of a question left without a mark.
constexpr double kRescueSpread = 1.7;
constexpr int kRescueMargin = 100;
constexpr double kRescueShare = 0.35;
constexpr double kRescueContrast = 2.0;
constexpr double kRescueOverPrev = 1.4;
constexpr double kRescueOverMin = 1.6;

// Multiple answers: a mark with less than half the strongest net ink, or whose
// mean is this much lighter than the darkest mark, is dropped.
constexpr float kNetHalf = 2.0f;
constexpr int kMeanSpread = 50;
// The mean rule is for erasures and smudges beside a mark, whose grey lies
// near the paper's. A bubble with firm ink (below the faint band) over at
// least half of it, clearly darker than the paper, is a mark of its own (a
// pencil fill beside a pen fill) and is not dropped for being lighter.
constexpr double kOwnMarkFirmShare = 0.5;
constexpr int kOwnMarkContrast = 60;

// The undecided band: a bubble whose ink covers most of it and lies clearly
// below the paper, yet is not judged a mark (a light pencil fill whose grey
// lies in the faint band with the print of a blank bubble and the smudge of an
// erasure). An erasure lies within kUndecidedContrast of the paper and stays
// blank; such a fill does not, and its question is left unread for a teacher
// rather than read as a confident answer with one mark less.
constexpr double kUndecidedCover = 0.7;
constexpr int kUndecidedContrast = 50;

constexpr int kMinStart = 16777215;

std::vector<bool> decide_question(const option_table& table, int question, const std::vector<int>& indexes, bool multi,
                                  void* log_handle)
{
    const int n = std::min<int>(static_cast<int>(indexes.size()), kMaxJudgedOptions);
    std::vector<const option_stats*> opt;
    opt.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int idx = indexes[i];
        opt.push_back(idx >= 0 && idx < static_cast<int>(table.entries.size()) ? &table.entries[idx] : nullptr);
    }
    static const option_stats kNone;
    for (auto& p : opt)
        if (!p)
            p = &kNone;

    int max1 = 0, minDark = kMinStart, prev = -1;
    for (const option_stats* o : opt) {
        const int d = o->dark_count;
        if (d > max1) {
            if (max1 > 0)
                prev = max1;
            max1 = d;
        }
        minDark = std::min(minDark, d);
    }
    const int range = max1 - minDark;

    std::vector<int> cls(n, kBlank);
    auto faint_only = [&](int i) { return opt[i]->dark_count - opt[i]->light_tail < kFirmInkShare * opt[i]->area; };
    for (int i = 0; i < n; ++i) {
        const option_stats& o = *opt[i];
        const double dark = o.dark_count, area = o.area, empty = o.empty_level;
        if (dark < kBlankShare * area || faint_only(i))
            cls[i] = kBlank;
        else if (dark < std::max(empty + kEmptyMargin, kEmptyFactor * empty))
            cls[i] = kBlank;
        else if (dark > kSolidShare * area)
            cls[i] = kMarked;
        else if (dark > kFilledShare * area &&
                 ((range > kWideRange * area && dark > max1 - kWideReach * area) ||
                  (range > kMidRange * area && dark > max1 - kMidReach * area) ||
                  (range > kNarrowRange * area && dark > max1 - kNarrowReach * area)))
            cls[i] = kMarked;
        else
            cls[i] = (max1 - dark <= kFaintReach * area) ? kFaint : kBlank;
    }

    auto net = [&](int i) { return opt[i]->dark_count - opt[i]->edge_count; };

    for (int i = 0; i < n; ++i) {
        if (cls[i] != kMarked)
            continue;
        const double darkI = opt[i]->dark_count, areaI = opt[i]->area;
        const double netI = net(i);
        if (!(darkI <= kDemoteDarkShare * areaI && netI < kDemoteNetShare * areaI))
            continue;
        for (int j = 0; j < n; ++j) {
            if (cls[j] != kBlank)
                continue;
            const double netJ = net(j), darkJ = opt[j]->dark_count;
            if ((kBlankNetVsDark * netJ > darkI && kBlankNetVsNet * netJ > netI) ||
                std::max(darkJ + kBlankMargin, kBlankFactor * darkJ) > darkI) {
                cls[i] = kBlank;
                break;
            }
        }
    }

    auto marked_count = [&] { return static_cast<int>(std::count(cls.begin(), cls.end(), static_cast<int>(kMarked))); };

    // Judged against the paper: a fill in the undecided band leaves the
    // question unread, whatever the relative rules would make of it.
    const bool paperKnown = table.reference > 0;
    auto in_band = [&](int i) {
        const option_stats& o = *opt[i];
        return paperKnown && o.area > 0 && o.dark_count >= kUndecidedCover * o.area &&
            o.dark_mean <= table.reference - kUndecidedContrast;
    };
    for (int i = 0; i < n; ++i) {
        const option_stats& o = *opt[i];
        if (cls[i] != kMarked && in_band(i)) {
            write_batch_log(log_handle,
                            " decide marks : question %d left unread, option %d is a fill neither clear nor blank "
                            "(grey %d on paper %d)",
                            question, i, o.dark_mean, table.reference);
            return std::vector<bool>(n, false);
        }
    }

    if (marked_count() == 0 && max1 > kRescueSpread * minDark && max1 > minDark + kRescueMargin) {
        for (int i = 0; i < n; ++i) {
            const option_stats& o = *opt[i];
            const double dark = o.dark_count;
            if (dark > kRescueShare * o.area && o.contrast < kRescueContrast && dark > kRescueOverPrev * prev &&
                dark > kRescueOverMin * minDark && !faint_only(i))
                cls[i] = kMarked;
        }
    }

    if (marked_count() > 1) {
        if (!multi) {
            int best = -1, bestScore = 0;
            for (int i = 0; i < n; ++i) {
                if (cls[i] != kMarked)
                    continue;
                const int score = opt[i]->dark_count - opt[i]->light_tail;
                if (best < 0 || score > bestScore) {
                    best = i;
                    bestScore = score;
                }
            }
            for (int i = 0; i < n; ++i)
                if (cls[i] == kMarked && i != best)
                    cls[i] = kBlank;
        } else {
            float maxNet = 0.0f;
            for (int i = 0; i < n; ++i)
                if (cls[i] == kMarked)
                    maxNet = std::max(maxNet, static_cast<float>(net(i)));
            auto own_mark = [&](int i) {
                return opt[i]->dark_count - opt[i]->light_tail >= kOwnMarkFirmShare * opt[i]->area &&
                    opt[i]->dark_mean <= table.reference - kOwnMarkContrast;
            };
            // Erasures and smudges beside a mark are dropped; a mark of its
            // own that the relative rules would drop leaves the question
            // unread instead of read with one mark less.
            bool ownMarkDropped = false;
            auto drop = [&](int i) {
                cls[i] = kBlank;
                if ((own_mark(i) || in_band(i)) && !ownMarkDropped) {
                    ownMarkDropped = true;
                    write_batch_log(log_handle,
                                    " decide marks : question %d left unread, option %d covers its bubble but is "
                                    "much lighter than the other marks",
                                    question, i);
                }
            };
            for (int i = 0; i < n; ++i)
                if (cls[i] == kMarked && kNetHalf * static_cast<float>(net(i)) < maxNet)
                    drop(i);
            if (marked_count() > 1) {
                int minMean = 999;
                for (int i = 0; i < n; ++i)
                    if (cls[i] == kMarked)
                        minMean = std::min(minMean, opt[i]->dark_mean);
                for (int i = 0; i < n; ++i)
                    if (cls[i] == kMarked && opt[i]->dark_mean - kMeanSpread > minMean && !own_mark(i))
                        drop(i);
            }
            if (ownMarkDropped)
                return std::vector<bool>(n, false);
        }
    }

    std::vector<bool> marks(n);
    for (int i = 0; i < n; ++i)
        marks[i] = cls[i] == kMarked;
    return marks;
}

}  // namespace

void decide_marks(option_table& table, void* log_handle)
{
    static const std::vector<int> kNoOptions;
    for (const auto& q : table.question_multi) {
        auto it = table.question_options.find(q.first);
        const std::vector<int>& indexes = it != table.question_options.end() ? it->second : kNoOptions;
        table.question_marks.emplace(q.first, decide_question(table, q.first, indexes, q.second, log_handle));
    }
}
