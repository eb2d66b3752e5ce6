// The recognition engine's exports: the two batch calls, the levelling of
// one image and the developer test.
//
// Every export is found by its plain name (the logic library links both batch
// calls and may also look them up with dlsym), so they have C linkage; their
// arguments are the engine records of melvar_records.h passed by reference,
// which both libraries share. No exception leaves an export: each catches
// what it does not handle itself and reports a result code.
//
// Threads: a batch call runs wholly on its caller's thread and calls every
// callback on that thread, from inside the call; the engine's own worker
// pools are joined before the call returns.
#pragma once

#include "melvar_records.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// Recognises a finished batch of scanned images against the template pages
// and hands each paper to `result_callback`. `status_callback` is asked
// before the batch and before each image: -1 stops the batch, 1 pauses it
// (asked again until it says something else), any other value goes on.
// Results: 0 every image processed; -1 no image; -2 stopped by the status
// callback; -3 set-up failed (no template page, unreadable template image,
// template analysis failed, output folders could not be made) or an
// unexpected error ended the batch; -4 the image count is not a multiple of
// the template page count.
MELVAR_API int32_t api_processing_images(void* context, const std::string& batch_id, const std::string& output_root,
                                         const std::vector<template_page>& vec_template,
                                         const std::vector<std::string>& vec_process_imgs_path,
                                         batch_status_callback status_callback, paper_result_callback result_callback);

// Recognises pages while a scanner delivers them: asks `next_image_callback`
// for one path at a time (1 a path, 0 none ready yet, 2 last page of a
// feeding run, -1 stop) and reports each finished paper through
// `result_callback`. Returns 0 when the callback said stop, -3 for the
// set-up failures of api_processing_images.
MELVAR_API int32_t api_scanner_images(void* context, const std::string& batch_id, const std::string& output_root,
                                      const std::vector<template_page>& vec_template, next_image_callback next_callback,
                                      paper_result_callback result_callback);

// Turns the image at `source_path` by `angle` degrees (clockwise positive),
// or by the angle of its dominant near-horizontal lines when `auto_detect` is
// set, and writes it to `destination_path`. Results: 0 written; 1 no
// qualifying line found (auto-detect); 255 the source cannot be read.
MELVAR_API unsigned char api_img_rotate(const std::string& src_path, const std::string& dst_path, bool auto_detect,
                                        float angle);

// Developer check of the bubble-grid preprocessing on a folder of sample
// images (`folder`, or when it is null or empty the folder named by the
// environment variable MELVAR_SAMPLE_DIR); nothing in the suite calls it.
// -1 when the folder yields no image, -2 after a caught error, else 0.
MELVAR_API int api_test_fun(const char* folder);

}  // extern "C"
