/*
 * Cleans, cuts and joins page images, and reads the bar codes on them. A reading starts in
 * readBarcodes, which tries the grey image, then a contrast-stretched copy, then binary masks at
 * thresholds moving away from the isodata level; each goes through scanBarcodesWithOpening to the
 * decoder, and the first text found ends the search. A separate path, stripeBarcodeMargins, finds
 * the bars in a crop and paints white stripes across the outermost ones. The only state kept
 * between calls is one scan buffer per thread.
 */
#include "opencv_util.h"

#include <opencv2/imgproc.hpp>

#include <zbar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- image utilities ----

int isodataThreshold(const cv::Mat& image)
{
    if (image.empty() || image.total() == 0)
        return 0;
    CV_Assert(image.depth() == CV_8U && (image.channels() == 1 || image.channels() == 3));

    double hist[256] = {};
    for (int r = 0; r < image.rows; ++r) {
        const uchar* p = image.ptr<uchar>(r);
        if (image.channels() == 1) {
            for (int c = 0; c < image.cols; ++c)
                hist[p[c]] += 1.0;
        } else {
            for (int c = 0; c < image.cols; ++c, p += 3) {
                // The channels lie in the order blue, green, red. The weights add up to 1, so the
                // truncated grey stays a valid index from 0 to 255.
                const double grey = 0.587 * p[1] + 0.114 * p[0] + 0.299 * p[2];
                hist[static_cast<int>(grey)] += 1.0;
            }
        }
    }

    double total = 0.0;
    double sum_all = 0.0;
    for (int i = 0; i < 256; ++i) {
        total += hist[i];
        sum_all += i * hist[i];
    }
    int t = static_cast<int>(sum_all / total);
    // Each round splits the histogram at t and moves t to the midpoint of the two class means,
    // until it stands still. With 10 pixels at 20 and 90 at 200, t starts at the overall mean 182,
    // moves to (20 + 200) / 2 = 110 and stays there. An empty class counts as mean 0, so a uniform
    // image at 200 ends at 100.
    for (;;) {
        double count_low = 0.0;
        double sum_low = 0.0;
        for (int i = 0; i <= t && i < 256; ++i) {
            count_low += hist[i];
            sum_low += i * hist[i];
        }
        const double mean_low = count_low > 0.0 ? sum_low / count_low : 0.0;
        const double count_high = total - count_low;
        const double mean_high = count_high > 0.0 ? (sum_all - sum_low) / count_high : 0.0;
        const int next = static_cast<int>((mean_low + mean_high) * 0.5);
        if (next == t)
            break;
        t = next;
    }
    // An all-black image ends at 0 and gets 125 instead, so a non-empty image yields a positive
    // threshold; only an empty one returns 0.
    return t <= 0 ? 125 : t;
}

namespace {

// A speck of at most three 8-connected pixels spans at most 3 x 3, and every
// pixel of its bounding box is its own or touches one of its own: blackening
// the speck's pixels blackens exactly its box, and nothing of any other
// component. A larger speck's box could hold pixels of another component.
static_assert(SPECK_MAX_AREA <= 3, "speck removal blackens the speck's pixels, not its bounding box");

bool is_ink(const cv::Mat& image, int r, int c)
{
    // Positions outside the image count as blank, which lets the neighbour loops run over the
    // border without checks of their own.
    return r >= 0 && r < image.rows && c >= 0 && c < image.cols && image.ptr<uchar>(r)[c] != 0;
}

// Ink neighbours of (r, c) among its eight.
int ink_neighbours(const cv::Mat& image, int r, int c)
{
    if (r > 0 && r + 1 < image.rows && c > 0 && c + 1 < image.cols) {
        const uchar* up = image.ptr<uchar>(r - 1) + c;
        const uchar* row = image.ptr<uchar>(r) + c;
        const uchar* down = image.ptr<uchar>(r + 1) + c;
        return (up[-1] != 0) + (up[0] != 0) + (up[1] != 0) + (row[-1] != 0) + (row[1] != 0) + (down[-1] != 0) +
            (down[0] != 0) + (down[1] != 0);
    }
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            n += (dr != 0 || dc != 0) && is_ink(image, r + dr, c + dc);
    return n;
}

// Blackens the 8-connected component of the ink pixel (r, c) when it holds no
// more than SPECK_MAX_AREA pixels; the search stops at the first pixel more.
void blacken_if_speck(cv::Mat& image, int r, int c)
{
    // The array is both the work queue and the list of visited pixels: k walks through it while
    // newly found neighbours are appended behind.
    cv::Point pixels[SPECK_MAX_AREA];
    int count = 0;
    pixels[count++] = cv::Point(c, r);
    for (int k = 0; k < count; ++k) {
        const cv::Point p = pixels[k];
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const cv::Point q(p.x + dc, p.y + dr);
                if (!is_ink(image, q.y, q.x) || std::find(pixels, pixels + count, q) != pixels + count)
                    continue;
                // This test comes before the append, so the array cannot overflow, and it leaves
                // before any pixel has been changed.
                if (count == SPECK_MAX_AREA)
                    return;
                pixels[count++] = q;
            }
        }
    }
    // Reached only when the whole component fitted into the array, so a larger shape never loses a
    // part of itself.
    for (int k = 0; k < count; ++k)
        image.ptr<uchar>(pixels[k].y)[pixels[k].x] = 0;
}

}  // namespace

void removeSpecks(cv::Mat& image)
{
    if (image.empty())
        return;
    CV_Assert((image.depth() == CV_8U || image.depth() == CV_8S) && image.channels() == 1);
    // A pixel is looked at more closely only when it is ink and has fewer ink
    // neighbours than a speck could: a speck's pixels are blackened as soon
    // as found, and never touch another component, so what is left to scan
    // is judged as on the whole image. For the same reason the neighbours of
    // sixteen pixels may be counted at once before any of them is looked at:
    // blackening a speck changes no count but those of its own pixels, which
    // are then no longer ink.
    const int W = image.cols, H = image.rows;
    for (int r = 0; r < H; ++r) {
        uchar* row = image.ptr<uchar>(r);
        const auto look_at = [&](int c) {
            if (row[c] != 0 && ink_neighbours(image, r, c) < SPECK_MAX_AREA)
                blacken_if_speck(image, r, c);
        };
        int c = 0;
#if defined(__SSE2__)
        // A block of 16 needs a neighbour on either side, hence 18 columns, and a row above and
        // below. The first pixel and the tail go through look_at: at a width of 20 the block
        // covers columns 1 to 16, and the loop further down takes 17 to 19.
        if (r > 0 && r + 1 < H && W >= 18) {
            const uchar* up = image.ptr<uchar>(r - 1);
            const uchar* down = image.ptr<uchar>(r + 1);
            const __m128i zero = _mm_setzero_si128();
            const __m128i one = _mm_set1_epi8(1);
            const __m128i most = _mm_set1_epi8(SPECK_MAX_AREA);
            // Gives 1 for each ink byte and 0 for each blank one, so that adding eight such
            // vectors counts the neighbours of sixteen pixels at once. A sum is at most 8 and
            // cannot overflow its byte.
            const auto ink = [&](const uchar* p) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                return _mm_andnot_si128(_mm_cmpeq_epi8(v, zero), one);
            };
            look_at(0);
            // Pixels 1 .. W - 2: every neighbour lies in the image.
            for (c = 1; c + 16 <= W - 1; c += 16) {
                const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
                const int blank = _mm_movemask_epi8(_mm_cmpeq_epi8(centre, zero));
                if (blank == 0xFFFF)
                    continue;
                __m128i n = _mm_add_epi8(ink(up + c - 1), ink(up + c));
                n = _mm_add_epi8(n, ink(up + c + 1));
                n = _mm_add_epi8(n, ink(row + c - 1));
                n = _mm_add_epi8(n, ink(row + c + 1));
                n = _mm_add_epi8(n, ink(down + c - 1));
                n = _mm_add_epi8(n, ink(down + c));
                n = _mm_add_epi8(n, ink(down + c + 1));
                // One bit per pixel that is ink and has few enough ink neighbours. The comparison
                // is signed, which is harmless for counts from 0 to 8.
                unsigned few = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(n, most)) & ~blank) & 0xFFFFu;
                while (few != 0) {
                    const int at = c + __builtin_ctz(few);
                    few &= few - 1;
                    // The bits were worked out before the block was changed. A pixel blackened
                    // with an earlier one of the same speck must be skipped, since
                    // blacken_if_speck takes its starting pixel to be ink.
                    if (row[at] != 0)
                        blacken_if_speck(image, r, at);
                }
            }
        }
#endif
        // Takes the whole row when the vector path did not run, otherwise what it left over. Eight
        // blank bytes are skipped in one step; memcpy allows the read at any alignment.
        while (c < W) {
            if (c + 8 <= W) {
                uint64_t eight;
                std::memcpy(&eight, row + c, sizeof eight);
                if (eight == 0) {
                    c += 8;
                    continue;
                }
            }
            look_at(c);
            ++c;
        }
    }
}

std::vector<cv::Rect> componentBoxes(const cv::Mat& image, int minHeight)
{
    std::vector<cv::Rect> boxes;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(image, labels, stats, centroids, 8, CV_32S);
    // Label 0 is the background, so the components start at 1.
    for (int i = 1; i < n; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (box.width <= COMPONENT_MAX_SIDE && box.height >= minHeight && box.height <= COMPONENT_MAX_SIDE)
            boxes.push_back(box);
    }
    return boxes;
}

cv::Mat padCentered(const cv::Mat& image, int extraWidth, int extraHeight)
{
    cv::Mat padded = cv::Mat::zeros(image.rows + extraHeight, image.cols + extraWidth, image.type());
    // With an odd surplus the extra pixel goes to the right or bottom: 5 more columns put 2 on the
    // left and 3 on the right.
    image.copyTo(padded(cv::Rect(extraWidth / 2, extraHeight / 2, image.cols, image.rows)));
    return padded;
}

void clampRectToImage(const cv::Mat& image, cv::Rect& rect)
{
    const int w = image.cols;
    const int h = image.rows;
    if (rect.x < 0)
        rect.x = 0;
    if (rect.x > w - 1)
        rect.x = w - 1;
    if (rect.y < 0)
        rect.y = 0;
    if (rect.y > h - 1)
        rect.y = h - 1;
    // The size is limited after the corner because the limit depends on the corrected x and y: in
    // an image 100 wide, x 90 with width 20 gets width 99 - 90 = 9.
    if (rect.x + rect.width > w - 1)
        rect.width = w - 1 - rect.x;
    if (rect.y + rect.height > h - 1)
        rect.height = h - 1 - rect.y;
}

std::vector<cv::Rect> grid_tiles(const cv::Mat& image, int grid, double step_x, double step_y, int width, int height)
{
    std::vector<cv::Rect> tiles;
    for (int r = 0; r < grid; ++r) {
        for (int c = 0; c < grid; ++c) {
            // Each position is truncated from the full product, so rounding does not build up: a
            // step of 33.4 puts the columns at 0, 33, 66 and 100.
            cv::Rect tile(int(c * step_x), int(r * step_y), width, height);
            clampRectToImage(image, tile);
            tiles.push_back(tile);
        }
    }
    return tiles;
}

std::vector<cv::Rect> grid_tiles(const cv::Mat& image, int grid)
{
    if (grid <= 0)
        return {};
    // Whole-number division leaves a remainder outside the grid: 100 columns in a grid of 3 give
    // tiles 33 wide, and column 99 belongs to none.
    const int tw = image.cols / grid;
    const int th = image.rows / grid;
    return grid_tiles(image, grid, tw, th, tw, th);
}

cv::Mat stackVertically(const std::vector<cv::Mat>& images)
{
    if (images.empty())
        return cv::Mat();
    // The result shares its pixels with the input image here; with two or more images it is a new
    // canvas.
    if (images.size() == 1)
        return images.front();

    int width = 0;
    int height = 0;
    for (const cv::Mat& image : images) {
        width = std::max(width, image.cols);
        height += image.rows;
    }
    // The last image sets the type of the canvas. Narrower parts stand at the left edge, with
    // white to their right.
    const int type = images.back().type();
    cv::Mat canvas(height, width, type, cv::Scalar(255, 255, 255));
    int y = 0;
    for (const cv::Mat& image : images) {
        if (image.empty())
            continue;
        cv::Mat part = image;
        if (part.type() != type) {
            // Parts cut from pages of different kinds: bring them to the canvas type.
            cv::Mat converted;
            // convertTo changes the depth but keeps the number of channels, so a grey and colour
            // mismatch has to go through cvtColor.
            const int channels = CV_MAT_CN(type);
            if (part.channels() == 1 && channels == 3)
                cv::cvtColor(part, converted, cv::COLOR_GRAY2BGR);
            else if (part.channels() == 3 && channels == 1)
                cv::cvtColor(part, converted, cv::COLOR_BGR2GRAY);
            else
                part.convertTo(converted, type);
            part = converted;
        }
        part.copyTo(canvas(cv::Rect(0, y, part.cols, part.rows)));
        y += part.rows;
    }
    return canvas;
}

// ---- bar-code reading ----

std::vector<int> barcodeThresholdSweep(int t0, int step, int attemptLimit)
{
    std::vector<int> tried;
    int hi = t0;
    int lo = t0;
    int t = t0;
    bool upward = false;
    int attempts = 0;
    // Candidates alternate above and below t0 with growing distance: from 100 in steps of 10 come
    // 100, 110, 90, 120, 80, as far as the bounds allow. When one side has passed its bound, the
    // other takes its turn. The first value counts as attempt 0, so up to attemptLimit + 1 values
    // are returned, and none if t0 itself is not strictly between the bounds.
    while (BARCODE_SWEEP_LOW < t && t < BARCODE_SWEEP_HIGH && attempts <= attemptLimit) {
        tried.push_back(t);
        if (upward) {
            lo -= step;
            if (lo >= BARCODE_SWEEP_LOW) {
                t = lo;
            } else {
                hi += step;
                t = hi;
            }
            upward = false;
        } else {
            hi += step;
            t = hi;
            upward = true;
            if (hi > BARCODE_SWEEP_HIGH) {
                lo -= step;
                t = lo;
            }
        }
        ++attempts;
    }
    return tried;
}

std::vector<std::string> readBarcodes(const cv::Mat& image, int symbology, int step, int attemptLimit)
{
    if (image.empty() || image.total() == 0)
        return {};
    cv::Mat grey;
    if (image.channels() > 1)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else
        grey = image;

    std::vector<std::string> texts = scanBarcodesWithOpening(grey, symbology);
    if (!texts.empty())
        return texts;
    texts = scanBarcodesWithOpening(adaptiveScale(grey), symbology);
    if (!texts.empty())
        return texts;

    // The costliest stage comes last. Every image handed to scanBarcodesWithOpening takes up to
    // four scans, so an unreadable image with an attemptLimit of 10 can need 4 * (2 + 11) = 52.
    for (int t : barcodeThresholdSweep(isodataThreshold(grey), step, attemptLimit)) {
        cv::Mat mask;
        cv::threshold(grey, mask, t, 255, cv::THRESH_BINARY);
        texts = scanBarcodesWithOpening(mask, symbology);
        if (!texts.empty())
            break;
    }
    return texts;
}

std::vector<std::string> scanBarcodesWithOpening(const cv::Mat& grey, int symbology)
{
    std::vector<std::string> texts = scanBarcodes(grey, symbology);
    for (int k = 1; k <= 3 && texts.empty(); ++k) {
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
        cv::Mat opened;
        // Opening removes light spots smaller than the kernel, such as pinholes in dark bars. The
        // default border value keeps the area outside the image from eating into its edge.
        cv::morphologyEx(grey, opened, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                         cv::morphologyDefaultBorderValue());
        texts = scanBarcodes(opened, symbology);
    }
    return texts;
}

namespace {

// Keeps at most BARCODE_TEXT_MAX bytes, ending before the first zero byte and
// never inside a UTF-8 sequence.
std::string symbol_text(const std::string& data)
{
    std::string text = data.substr(0, data.find('\0'));
    if (text.size() > BARCODE_TEXT_MAX) {
        // text[cut] is the first byte to be dropped. If it continues a UTF-8 sequence, cut moves
        // back to the lead byte, so the split character goes as a whole: a lead byte in the last
        // permitted place is dropped too.
        size_t cut = BARCODE_TEXT_MAX;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

}  // namespace

std::vector<std::string> scanBarcodes(const cv::Mat& grey, int symbology)
{
    std::vector<std::string> texts;
    if (grey.empty() || grey.total() == 0)
        return texts;
    CV_Assert(grey.type() == CV_8UC1);

    // The decoder reads a continuous buffer and must not free it. A view is
    // copied into this thread's buffer, kept from one scan to the next: a
    // fresh one for every scan costs more than the copy itself.
    cv::Mat pixels = grey;
    if (!grey.isContinuous()) {
        thread_local std::vector<uchar> buffer;
        buffer.resize(grey.total());
        pixels = cv::Mat(grey.size(), CV_8UC1, buffer.data());
        // pixels already has the size and type of grey, so copyTo fills the buffer instead of
        // allocating. The header over the buffer is used only within this call, before another
        // resize could move the data.
        grey.copyTo(pixels);
    }
    zbar::ImageScanner scanner;
    scanner.set_config(static_cast<zbar::zbar_symbol_type_t>(symbology), zbar::ZBAR_CFG_ENABLE, 1);
    // Y800 is plain 8-bit grey. The length passed is width times height with no room for row
    // padding, which is why the buffer has to be continuous.
    zbar::Image frame(static_cast<unsigned>(pixels.cols), static_cast<unsigned>(pixels.rows), "Y800", pixels.data,
                      static_cast<unsigned long>(pixels.cols) * static_cast<unsigned long>(pixels.rows));
    if (scanner.scan(frame) == 0)
        return texts;
    for (zbar::Image::SymbolIterator symbol = frame.symbol_begin(); symbol != frame.symbol_end(); ++symbol)
        texts.push_back(symbol_text(symbol->get_data()));
    return texts;
}

cv::Mat adaptiveScale(const cv::Mat& src)
{
    if (!(src.data && src.type() == CV_8UC1))
        cv::error(cv::Error::StsAssert, "src.data && src.type() == CV_8UC1", "adaptiveScale", "opencv_util", __LINE__);
    double lo = 0.0;
    double hi = 0.0;
    cv::minMaxLoc(src, &lo, &hi);
    // A uniform image has no range to stretch, and going on would divide by zero.
    if (hi <= lo)
        return src.clone();
    cv::Mat shifted;
    src.convertTo(shifted, CV_64F, 1.0, -lo);
    cv::Mat scaled;
    // Maps lo to 0 and hi to 255: with 50 and 150 the factor is 2.55, so a grey of 70 becomes 51.
    shifted.convertTo(scaled, CV_8UC1, 255.0 / (hi - lo));
    return scaled;
}

namespace {

// Stripes painted over each outer bar, and their height.
constexpr int STRIPE_COUNT = 3;
constexpr int STRIPE_HEIGHT = 20;
// Bars must be at least this tall to be counted.
constexpr int BAR_MIN_HEIGHT = 50;
// A bar is at least this many times longer than thick.
constexpr double BAR_MIN_ELONGATION = 5.0;
// Fewer bars than this is not a bar code.
constexpr size_t BAR_MIN_COUNT = 10;
// The band reaches this far beyond the box on either side.
constexpr int BAND_MARGIN = 10;

// Returns 0 once the stripes are painted, and -1 when no bars or no usable band are found. left
// and width are columns of the upright picture, that is, after any quarter turn.
int stripe_margins(cv::Mat& crop, int width, int left)
{
    if (crop.empty() || crop.total() == 0)
        return -1;

    cv::Mat mask;
    // Inverted, so that dark bars become 255: both the component search and the row counts below
    // treat nonzero pixels as ink.
    cv::threshold(crop, mask, isodataThreshold(crop), 255, cv::THRESH_BINARY_INV);

    std::vector<cv::Rect> bars;
    for (const cv::Rect& box : componentBoxes(mask, BAR_MIN_HEIGHT)) {
        const double longer = std::max(box.width, box.height);
        const double shorter = std::min(box.width, box.height);
        if (shorter > 0 && longer / shorter >= BAR_MIN_ELONGATION)
            bars.push_back(box);
    }
    if (bars.size() < BAR_MIN_COUNT)
        return -1;

    int horizontal = 0;
    int vertical = 0;
    int thickness = 0;
    for (const cv::Rect& bar : bars) {
        if (bar.height <= bar.width) {
            ++horizontal;
            thickness += bar.height;
        } else {
            ++vertical;
            thickness += bar.width;
        }
    }

    // Bars lying on their side: work on the crop turned a quarter clockwise
    // and turn the painted result back into the caller's crop at the end.
    const bool turned = vertical < horizontal;
    // Without a turn this shares the pixels of crop, so painting on work paints the caller's image
    // directly.
    cv::Mat work = crop;
    if (turned) {
        cv::rotate(crop, work, cv::ROTATE_90_CLOCKWISE);
        cv::rotate(mask, mask, cv::ROTATE_90_CLOCKWISE);
    }

    // A row crossing the whole code holds about as much ink as all bar thicknesses together; one
    // with less than a third of that counts as empty. Thirty bars 4 thick give 120 and a limit of
    // 40, so a line of print with 25 ink pixels drops out.
    const int limit = thickness / 3;
    std::vector<int> profile(static_cast<size_t>(mask.rows));
    for (int r = 0; r < mask.rows; ++r) {
        const int count = cv::countNonZero(mask.row(r));
        profile[static_cast<size_t>(r)] = count < limit ? 0 : count;
    }

    int best_start = -1;
    int best_end = -1;
    int start = -1;
    for (int r = 0; r < mask.rows; ++r) {
        const bool on = profile[static_cast<size_t>(r)] != 0;
        if (on && start < 0)
            start = r;
        // Looks for the longest run of rows with bars. The end is exclusive when a blank row
        // closes the run: rows 40 to 139 give 40 and 140. A run reaching the bottom is closed at
        // the last row, as no blank one follows. Of equal runs the first is kept.
        int end = -1;
        if (!on && start >= 0)
            end = r;
        else if (on && r == mask.rows - 1)
            end = r;
        if (end >= 0) {
            if (best_start < 0 || end - start > best_end - best_start) {
                best_start = start;
                best_end = end;
            }
            start = -1;
        }
    }
    if (best_start < 0)
        return -1;

    const int x0 = left - BAND_MARGIN > 0 ? left - BAND_MARGIN : 0;
    const int x1 = std::min(left + width + BAND_MARGIN, mask.cols - 1);
    cv::Mat band = mask(cv::Range(best_start, best_end), cv::Range(x0, x1));
    // One pixel wide and a tenth of the band high, the kernel closes breaks along a bar without
    // joining it to its neighbours: in a band of 100 rows, gaps of up to 9 rows are filled.
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, std::max(band.rows / 10, 1)));
    cv::morphologyEx(band, band, cv::MORPH_CLOSE, kernel);

    // Only components at least two thirds of the band high count as bars here, 66 rows in a band
    // of 100, so print and specks beside the code are not taken for its outer bars.
    std::vector<cv::Rect> tall = componentBoxes(band, (2 * band.rows) / 3);
    if (tall.empty())
        return -1;
    // Components come in label order, not from left to right, so they are sorted before the first
    // and last are taken as the outer bars.
    std::sort(tall.begin(), tall.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    const cv::Rect first = tall.front();
    const cv::Rect last = tall.back();

    // Spreads the stripes evenly: a band of 150 rows gives off = (150 - 60) / 3 = 30, so they
    // start at rows 0, 50 and 100 and the bar stays visible between them.
    const int off = (band.rows - STRIPE_COUNT * STRIPE_HEIGHT) / STRIPE_COUNT;
    // Stripe positions are counted from the band's corner; this moves them to the coordinates of
    // work.
    const cv::Point shift(x0, best_start);
    for (int k = 0; k < STRIPE_COUNT; ++k) {
        const int y = k * (off + STRIPE_HEIGHT);
        // Runs from the left edge of the band through the full width of the first bar; the second
        // loop mirrors this from the last bar to the right edge.
        cv::rectangle(work, cv::Rect(0, y, first.x + first.width, STRIPE_HEIGHT) + shift, cv::Scalar(255), cv::FILLED,
                      cv::LINE_8);
    }
    for (int k = 0; k < STRIPE_COUNT; ++k) {
        const int y = k * (off + STRIPE_HEIGHT);
        cv::rectangle(work, cv::Rect(last.x, y, band.cols - last.x, STRIPE_HEIGHT) + shift, cv::Scalar(255), cv::FILLED,
                      cv::LINE_8);
    }

    if (turned) {
        cv::Mat back;
        cv::rotate(work, back, cv::ROTATE_90_COUNTERCLOCKWISE);
        // Size and type match again after turning back, so the copy goes into the existing pixels
        // of crop, and an image that crop is a view of changes with it.
        back.copyTo(crop);
    }
    return 0;
}

}  // namespace

int stripeBarcodeMargins(cv::Mat& crop, int width, int left)
{
    // An exception, such as a failed check on the image type or a column range outside the
    // picture, is reported as -1, just like a crop without a bar code.
    try {
        return stripe_margins(crop, width, left);
    } catch (...) {
        return -1;
    }
}
