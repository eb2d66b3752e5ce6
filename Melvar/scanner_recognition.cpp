// api_scanner_images: recognition of pages while a scanner delivers them.
//
// The call pulls one page path at a time through the next-image callback on
// the caller's thread, groups the pages of each feeding run into papers and
// finishes each paper as soon as it is complete; it lasts until the callback
// says stop. The aligned-image list grows by one entry per page received;
// the images of finished papers are released, their entries stay empty.
#include "melvar_api.h"

#include "engine_helpers.h"
#include "engine_log.h"
#include "recognition_batch.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// How long the call waits when no page is ready yet.
constexpr std::chrono::milliseconds NEXT_IMAGE_POLL_INTERVAL(500);
// Size of the buffer handed to the next-image callback.
constexpr int32_t PATH_BUFFER_SIZE = 260;

constexpr int32_t NEXT_STOP = -1;
constexpr int32_t NEXT_NONE_YET = 0;
constexpr int32_t NEXT_LAST_PAGE = 2;

int32_t run_scanning_batch(void* context, const std::string& batch_id, const std::string& output_root,
                           const std::vector<template_page>& vec_template, next_image_callback next_callback,
                           paper_result_callback result_callback)
{
    if (!is_plain_batch_name(batch_id)) {
        write_batch_log(context, "error : batch_id is not a plain name!");
        return -3;
    }
    recognition_batch batch(context, batch_id, output_root, vec_template, result_callback);
    batch.start(" ====================== api version : %s =====================");
    const std::string& subject_log = batch.subject_log();
    const int32_t n = batch.page_count();

    if (n == 0) {
        write_batch_log(context, "error : vec_template.size==0 ");
        return -3;
    }
    write_batch_log(context, " vec_template.size==%d ", n);
    const int64_t batch_start = batch_tick_ms();
    write_batch_log(context, "create save directory ");
    if (batch.make_output() != 0)
        return -3;
    write_batch_log(context, "create save directory over!");
    if (batch.learn_template(true) != 0)
        return -3;

    append_log_line(subject_log, "template init over!");
    write_batch_log(context, "start process files!");
    batch.begin_papers();

    char buffer[PATH_BUFFER_SIZE];
    std::memset(buffer, 0, sizeof buffer);
    int32_t run_counter = 0;

    for (;;) {
        const int32_t next = next_callback ? next_callback(context, buffer, PATH_BUFFER_SIZE) : NEXT_STOP;
        if (next == NEXT_STOP)
            break;
        if (next == NEXT_NONE_YET) {
            std::this_thread::sleep_for(NEXT_IMAGE_POLL_INTERVAL);
            continue;
        }
        if (next == NEXT_LAST_PAGE) {
            write_batch_log(context, "last page msg come in !");
            // A signal with no page in hand ends nothing: reporting it would
            // hand the caller a paper without a single page.
            if (!batch.paper_slots().empty()) {
                batch.finish_paper();
                batch.next_paper(false);
            }
            run_counter = 0;
            continue;
        }

        // The callback may fill the whole buffer; only its text up to the
        // terminator, or to the buffer's end, is the path.
        const std::string path(buffer, strnlen(buffer, sizeof buffer));
        const int64_t image_start = batch_tick_ms();
        append_log_line(subject_log, "%s start process ...", path.c_str());
        write_batch_log(context, "%s start process...  ", path.c_str());
        batch.make_paper_folder_now();

        const size_t slot = batch.add_slot();
        int32_t subject_check = 0;
        const int32_t page_number = batch.identify_image(path, slot, true, subject_check);
        append_log_line(subject_log, " splite page const time: %s", seconds_since_text(image_start).c_str());

        if (run_counter != 0 && run_counter % n == 0) {
            batch.finish_paper();
            batch.next_paper();
        }
        batch.add_page(path, page_number, slot, run_counter, subject_check);
        ++run_counter;
        append_log_line(subject_log, "file:%s page_number:%d time: %s", path.c_str(), page_number,
                        seconds_since_text(image_start).c_str());
    }

    append_log_line(subject_log, "batch_id:%s files number: %d process over const time : %s", batch_id.c_str(),
                    run_counter, seconds_since_text(batch_start).c_str());
    write_batch_log(context, "step4: over !");
    batch.wait_saves();
    write_batch_log(context, "******************************* RETURN 0 ***************************** !");
    append_log_line(subject_log, "********************************* RETURN 0 ***************************!");
    return 0;
}

}  // namespace

extern "C" MELVAR_API int32_t api_scanner_images(void* context, const std::string& batch_id,
                                                 const std::string& output_root,
                                                 const std::vector<template_page>& vec_template,
                                                 next_image_callback next_callback,
                                                 paper_result_callback result_callback)
{
    try {
        return run_scanning_batch(context, batch_id, output_root, vec_template, next_callback, result_callback);
    } catch (const std::exception& e) {
        write_batch_log(context, "error : api_scanner_images catch error: %s", e.what());
    } catch (...) {
        write_batch_log(context, "error : api_scanner_images catch error!");
    }
    return -3;
}
