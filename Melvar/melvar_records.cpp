/*
 * Turns the pixel rectangles of a template page into fractions of the image size, and gathers the
 * scanned pages of one paper. Each page added puts one entry in every page list and raises the
 * count, so index i means the same page in all of them. Once the pages are in, check_status
 * compares them with the template and both stores and returns the verdict.
 */
#include "melvar_records.h"

void template_rect::normalise(double image_width, double image_height)
{
    rel_left = left / image_width;
    rel_top = top / image_height;
    rel_right = right / image_width;
    rel_bottom = bottom / image_height;
    // The right edge belongs to the rectangle, hence the + 1: left 10 and right 19 in an image 100
    // wide give 0.1.
    rel_width = (right - left + 1) / image_width;
    rel_height = (bottom - top + 1) / image_height;
}

void template_page::normalise(int32_t image_width, int32_t image_height)
{
    const double w = image_width;
    const double h = image_height;
    for (template_box& box : boxes)
        box.rect.normalise(w, h);
    for (template_rect& r : subject_points)
        r.normalise(w, h);
    for (template_rect& r : location_points)
        r.normalise(w, h);
}

void paper_result::reset()
{
    void* keep = context;
    *this = paper_result();
    // Assigning a fresh object clears the context pointer too, so it is saved before and put back
    // here.
    context = keep;
}

void paper_result::add_page(const std::string& source_file, const std::string& page_image, int32_t page_number,
                            int32_t image_index, int32_t subject_check)
{
    source_files.push_back(source_file);
    page_images.push_back(page_image);
    page_numbers.push_back(page_number);
    ++page_count;
    subject_checks.push_back(subject_check);
    image_indexes.push_back(image_index);
}

int32_t paper_result::check_status(const std::vector<template_page>& pages)
{
    const int32_t n = static_cast<int32_t>(pages.size());
    if (page_count == n) {
        // The check never reorders pages: page i must be template page i + 1.
        for (size_t i = 0; i < page_numbers.size(); ++i) {
            if (page_numbers[i] != static_cast<int32_t>(i) + 1) {
                status = PAPER_PAGES_WRONG;
                return status;
            }
        }
        status = PAPER_COMPLETE;
        for (int32_t check : subject_checks) {
            if (check != 0) {
                status = PAPER_SUBJECT_WRONG;
                break;
            }
        }
        return status;
    }
    // Reached only when the page count differs from the template's.
    if (page_count == 1 && page_numbers.size() == 1 && page_numbers[0] == 1)
        status = PAPER_FIRST_PAGE_ONLY;
    else
        status = PAPER_PAGES_WRONG;
    return status;
}
