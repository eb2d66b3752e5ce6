/*
 * Gives the engine's stages common ways to compose paths, reach files and folders, take texts
 * apart, and prepare rectangles and kernels for OpenCV. Path texts become file-system paths in
 * to_wide_path, and both writers end in write_private_file, while a copied file has its
 * permissions set after the copy. File-system errors come back as false or as a shorter listing
 * instead of being thrown. The only state kept between calls is the executable's folder, computed
 * on first use.
 */
#include "engine_helpers.h"

#include "grey_encoding.h"
#include "privatefiles.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <system_error>

namespace {

int vformat_path(char (&buffer)[MAX_PATH_CHARS], const char* format, va_list args)
{
    const int n = std::vsnprintf(buffer, MAX_PATH_CHARS, format, args);
    // vsnprintf returns the length the whole text would need, not what it stored, so a cut shows
    // as n >= MAX_PATH_CHARS: 259 characters pass, 260 fail. A negative n is a formatting error.
    if (n < 0 || n >= MAX_PATH_CHARS) {
        buffer[0] = '\0';
        return -1;
    }
    return n;
}

std::string with_trailing_slash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

int format_path(char (&buffer)[MAX_PATH_CHARS], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vformat_path(buffer, format, args);
    va_end(args);
    return n;
}

std::string format_path(const char* format, ...)
{
    char buffer[MAX_PATH_CHARS];
    va_list args;
    va_start(args, format);
    const int n = vformat_path(buffer, format, args);
    va_end(args);
    // An empty result stands for failure, but a format that produces no characters gives the same.
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

const std::string& get_exe_dir()
{
    // A function-local static is initialised once even when worker threads
    // race for the first call. Never destroyed: the batch log names its file
    // from it on any thread, also while the process ends.
    static const std::string& dir = *new std::string([] {
        std::string exe;
        std::vector<char> buffer(4096);
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        // readlink adds no end zero, so the length has to come from its return value.
        if (n > 0)
            exe.assign(buffer.data(), static_cast<size_t>(n));
        const size_t slash = exe.rfind('/');
        // "/opt/app/run" gives "/opt/app/". If the link could not be read, "./" makes the paths
        // relative to the working directory.
        return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    }());
    return dir;
}

std::filesystem::path to_wide_path(const std::string& path)
{
    // Native paths on Linux are byte strings, so the UTF-8 text goes through unchanged despite the
    // function's name.
    return std::filesystem::u8path(path);
}

bool file_can_open(const std::string& path)
{
    std::ifstream file(to_wide_path(path), std::ios::binary);
    return file.is_open();
}

bool make_folder(const std::string& path)
{
    return privatefiles::makeFolder(to_wide_path(path).c_str());
}

bool copy_file_over(const std::string& from, const std::string& to)
{
    std::error_code ec;
    const std::filesystem::path target = to_wide_path(to);
    if (!std::filesystem::copy_file(to_wide_path(from), target, std::filesystem::copy_options::overwrite_existing,
                                    ec) ||
        ec)
        return false;
    // The copy takes the source's permissions; the engine's output is private.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    return true;
}

bool write_private_file(const std::string& path, const void* data, size_t size)
{
    // The temporary path lives until the full expression ends, so the pointer from c_str() stays
    // valid during the call.
    return privatefiles::writeFile(to_wide_path(path).c_str(), data, size);
}

// Tries encode_grey_jpeg first and falls back to OpenCV's encoder when that returns false. Both
// encode in memory and the file is written last, so a failed encoding leaves an existing file
// untouched.
bool write_image_file(const std::string& path, const cv::Mat& image, const std::vector<int>& params)
{
    const std::string extension = file_extension_of(path);
    encoded_jpeg jpeg;
    if (encode_grey_jpeg(extension, image, params, jpeg))
        return write_private_file(path, jpeg.data, jpeg.size);
    std::vector<uchar> bytes;
    try {
        if (!cv::imencode(extension, image, bytes, params))
            return false;
    } catch (const cv::Exception&) {
        // imencode throws when it has no encoder for the extension; this turns that into the same
        // false as a failed encoding.
        return false;
    }
    return write_private_file(path, bytes.data(), bytes.size());
}

std::string file_name_of(const std::string& path)
{
    // A path that ends in "/" gives an empty name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string file_stem_of(const std::string& path)
{
    const std::string name = file_name_of(path);
    // The last dot counts, so "scan.01.jpg" has the stem "scan.01".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string file_extension_of(const std::string& path)
{
    // Searching only the name keeps a dot in a folder from counting: "a.b/page" has no extension.
    const std::string name = file_name_of(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

namespace {

// Entries of a folder whose names do not begin with "."; none when the folder
// cannot be listed.
std::vector<std::filesystem::directory_entry> visible_entries(const std::string& folder)
{
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(to_wide_path(folder), ec), end;
    // An error while opening or advancing ends the loop, and the entries collected so far are
    // returned.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        if (!name.empty() && name[0] != '.')
            entries.push_back(*it);
    }
    return entries;
}

}  // namespace

void clear_folder(std::string folder)
{
    folder = with_trailing_slash(std::move(folder));
    // The listing is complete before the first removal, so deleting cannot disturb the directory
    // iteration. A file that cannot be removed is passed over and the rest are still tried.
    for (const std::filesystem::directory_entry& entry : visible_entries(folder)) {
        std::error_code ec;
        // is_directory follows symbolic links, so a link to a folder stays too.
        if (entry.is_directory(ec))
            continue;  // only files are deleted
        std::filesystem::remove(entry.path(), ec);
    }
}

void list_image_files(std::string folder, std::vector<std::string>& files)
{
    static const char* const kImageExtensions[] = {"jpg", "jpeg", "bmp", "tif", "png"};
    folder = with_trailing_slash(std::move(folder));
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : visible_entries(folder)) {
        const std::string name = entry.path().filename().u8string();
        std::string ext = file_extension_of(name);
        if (ext.empty())
            continue;
        ext.erase(0, 1);
        // The lambda takes unsigned char because tolower is undefined for negative values, which
        // bytes of UTF-8 names can be as plain char.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const char* known : kImageExtensions) {
            if (ext == known) {
                names.push_back(name);
                break;
            }
        }
    }
    // The folder listing of the original platform comes sorted by name;
    // Linux lists in no useful order, and scans are named in scanning order.
    std::sort(names.begin(), names.end());
    // Names are sorted in a list of their own, so entries already in files keep their place. The
    // order is bytewise: "page10.jpg" comes before "page2.jpg".
    for (const std::string& name : names)
        files.push_back(folder + name);
}

void split_text(const std::string& text, char separator, std::vector<std::string>& pieces)
{
    size_t start = 0;
    // For "a,,b," the pieces are "a" and "b". The last round starts at text.size(), finds nothing,
    // and moves start past the end, which stops the loop.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string join_ids(const std::vector<int32_t>& ids)
{
    std::string text;
    // The result cannot be split back: {1, 23} and {12, 3} both give "123".
    for (int32_t id : ids)
        text += std::to_string(id);
    return text;
}

bool list_contains(int32_t value, const std::vector<int32_t>& list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void clamp_to_image(cv::Rect& rect, int image_width, int image_height)
{
    // The start is fixed first because the sizes below are computed from it. Raising a negative x
    // keeps the width, so the right edge moves along.
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    if (rect.width <= 0)
        rect.width = image_width - rect.x - 1;
    if (rect.height <= 0)
        rect.height = image_height - rect.y - 1;
    // In an image 100 wide, x 90 with width 20 would end at 110, so the width becomes 9 and the
    // edge 99.
    if (rect.x + rect.width > image_width - 1)
        rect.width = image_width - rect.x - 1;
    if (rect.y + rect.height > image_height - 1)
        rect.height = image_height - rect.y - 1;
    // A start beyond the usable part of the image would leave a negative size,
    // which no image read can take: keep it inside and empty instead.
    if (rect.width < 0) {
        // With image width 100, x 120 has reached here with width -21 and becomes x 99, width 0.
        // The outer max keeps x at 0 for an image without columns.
        rect.x = std::max(std::min(rect.x, image_width - 1), 0);
        rect.width = 0;
    }
    if (rect.height < 0) {
        rect.y = std::max(std::min(rect.y, image_height - 1), 0);
        rect.height = 0;
    }
}

int morph_kernel_side(int requested)
{
    // Integer division rounds down to a multiple of 3, and adding 3 to an even one gives the next
    // odd one: 20 becomes 18, then 21. An odd side gives the kernel a centre pixel.
    int side = 3 * (requested / 3);
    if (side % 2 == 0)
        side += 3;
    // A non-positive request still gets the smallest odd kernel.
    return std::max(side, 3);
}

namespace {

void morph_apply(const cv::Mat& src, cv::Mat& dst, int op, int width, int height)
{
    const cv::Mat kernel =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(morph_kernel_side(width), morph_kernel_side(height)));
    // The point (-1, -1) anchors the kernel at its centre. With the default border value, pixels
    // outside the image never win the minimum or maximum, so marks at the edge are not eroded from
    // outside.
    cv::morphologyEx(src, dst, op, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
}

}  // namespace

// Erodes and then dilates, so bright marks too small to hold the kernel vanish and larger ones
// regain roughly their size.
void morph_open(const cv::Mat& src, cv::Mat& dst, int width, int height)
{
    morph_apply(src, dst, cv::MORPH_OPEN, width, height);
}

// Dilates and then erodes, which fills dark gaps narrower than the kernel between bright marks.
void morph_close(const cv::Mat& src, cv::Mat& dst, int width, int height)
{
    morph_apply(src, dst, cv::MORPH_CLOSE, width, height);
}
