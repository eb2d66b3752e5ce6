// Path, text, clamp and morphology helpers shared by the engine's stages.
//
// Engine paths are UTF-8 texts with "/" as the only separator. Every name the
// engine composes with a format goes through format_path, which limits it to
// MAX_PATH_CHARS - 1 characters.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// True when an image holds at least one pixel.
inline bool has_pixels(const cv::Mat& image)
{
    return image.data != nullptr && image.total() != 0;
}

// Milliseconds since a tick of the image library's tick counter.
inline double elapsed_ms(int64 start_tick)
{
    return double(cv::getTickCount() - start_tick) / cv::getTickFrequency() * 1000.0;
}

// Size of the buffers into which the engine formats paths (one is the end
// zero), so a composed name holds at most 259 characters.
constexpr int MAX_PATH_CHARS = 260;

// Formats into the buffer and returns the number of characters written. A name
// that would not fit is never cut short (a cut name would silently designate
// another file): the buffer is left empty and the result is -1.
int format_path(char (&buffer)[MAX_PATH_CHARS], const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same as a text: empty when the name would exceed 259 characters.
std::string format_path(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Folder of the running program's executable, ending in "/". Computed once
// (thread-safe) and kept for the life of the process.
const std::string& get_exe_dir();

// The file-system path through which the engine tests existence, makes
// folders and copies files; engine texts are UTF-8.
std::filesystem::path to_wide_path(const std::string& path);

// True when the file exists and can be opened for reading.
bool file_can_open(const std::string& path);

// The engine's output holds the students' pages and answers, and its logs
// their exam numbers: every folder it makes is its user's alone (0700), and
// so is every file it writes (0600).

// Makes one folder level; an existing folder counts as made. False when the
// folder neither exists nor could be made.
bool make_folder(const std::string& path);

// Copies a file, replacing an existing target. False when the copy failed.
bool copy_file_over(const std::string& from, const std::string& to);

// Writes the bytes as the file, replacing it. False when that failed.
bool write_private_file(const std::string& path, const void* data, size_t size);
// Encodes the image with the encoder the file name's extension picks (as
// cv::imwrite does) and writes it. False when either failed.
bool write_image_file(const std::string& path, const cv::Mat& image, const std::vector<int>& params = {});

// Text after the last "/"; the whole path when it has none.
std::string file_name_of(const std::string& path);
// file_name_of cut before its last "."; the whole name when it has none.
std::string file_stem_of(const std::string& path);
// From the last "." of file_name_of on, dot included; empty without a dot.
std::string file_extension_of(const std::string& path);

// Deletes every file of the folder whose name does not begin with ".".
// Sub-folders stay; the folder itself stays; no recursion.
void clear_folder(std::string folder);

// Appends folder + name for each image file of the folder (jpg, jpeg, bmp,
// tif, png in any case; names beginning with "." are skipped), sorted by
// name.
void list_image_files(std::string folder, std::vector<std::string>& files);

// Appends the non-empty pieces between separators, in order.
void split_text(const std::string& text, char separator, std::vector<std::string>& pieces);

// Decimal forms of the numbers, concatenated without separator.
std::string join_ids(const std::vector<int32_t>& ids);

// True when the list holds the value.
bool list_contains(int32_t value, const std::vector<int32_t>& list);

// Clamps (x, y, width, height) to an image of W x H so that it never reaches
// the last column or row: x and y to at least 0; a width or height of 0 or
// less means "to the edge"; the exclusive right edge ends at most at W - 1.
// A rectangle that starts beyond the usable part of the image comes out empty
// (width or height 0, start inside the image) instead of negative.
void clamp_to_image(cv::Rect& rect, int image_width, int image_height);

// Kernel side of the mark clean-ups for a requested side: 3 * (side / 3),
// and 3 more when that is even (10 -> 9, 12 -> 15, 2 -> 3, 5 -> 3).
int morph_kernel_side(int requested);

// Morphological opening / closing with a rectangular kernel of
// morph_kernel_side(width) x morph_kernel_side(height), one iteration.
void morph_open(const cv::Mat& src, cv::Mat& dst, int width, int height);
void morph_close(const cv::Mat& src, cv::Mat& dst, int width, int height);
