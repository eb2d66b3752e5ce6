// api_processing_images: recognition of a finished batch of scanned images.
//
// Runs on the caller's thread from start to end; the status and result
// callbacks are called on that thread. Papers are finished strictly in image
// order, one at a time, and a finished paper's aligned images are released at
// once. Images identified ahead and papers read ahead (on pools of their own,
// bounded by identification_ahead() and reading_ahead()) are the only others
// held; each is taken at its turn as if it were done there.
#include "melvar_api.h"

#include "engine_helpers.h"
#include "engine_log.h"
#include "recognition_batch.h"

#include <chrono>
#include <exception>
#include <thread>

namespace {

// How long a paused batch waits before it asks the status callback again.
constexpr std::chrono::milliseconds PAUSE_POLL_INTERVAL(200);

constexpr int32_t STATUS_STOP = -1;
constexpr int32_t STATUS_PAUSED = 1;

int32_t ask_status(batch_status_callback callback, void* context, const std::string& batch_id)
{
    if (!callback)
        return 0;
    return callback(context, &batch_id);
}

int32_t run_processing_batch(void* context, const std::string& batch_id, const std::string& output_root,
                             const std::vector<template_page>& vec_template, const std::vector<std::string>& images,
                             batch_status_callback status_callback, paper_result_callback result_callback)
{
    if (!is_plain_batch_name(batch_id)) {
        write_batch_log(context, "error : batch_id is not a plain name!");
        return -3;
    }
    recognition_batch batch(context, batch_id, output_root, vec_template, result_callback);
    batch.start(" ====================== api version : %s ===================== ");
    const std::string& subject_log = batch.subject_log();
    const int32_t n = batch.page_count();

    if (n == 0) {
        write_batch_log(context, "error : vec_template.size==0 ");
        return -3;
    }
    if (ask_status(status_callback, context, batch_id) == STATUS_STOP) {
        write_batch_log(context, "%s status==-1", batch_id.c_str());
        return -2;
    }
    if (images.empty()) {
        write_batch_log(context, "error : vec_process_imgs_path.size() == NULL");
        return -1;
    }
    if (images.size() % static_cast<size_t>(n) != 0) {
        write_batch_log(context, "%s", "error : vec_process_imgs_path.size() % vec_template.size != 0 ");
        return -4;
    }

    const int64_t batch_start = batch_tick_ms();
    if (batch.make_output() != 0)
        return -3;
    if (batch.learn_template(false) != 0)
        return -3;

    write_batch_log(context, "start process files!");
    batch.begin_papers();
    batch.reserve_slots(images.size());
    batch.identify_ahead(images);
    append_log_line(subject_log, "template init over!");

    const int count = static_cast<int>(images.size());
    for (int i = 0; i < count; ++i) {
        int32_t status = ask_status(status_callback, context, batch_id);
        if (status == STATUS_PAUSED) {
            append_log_line(subject_log, "batch_id:%s stopped when Speed of progress is : %d of %d  ", batch_id.c_str(),
                            i + 1, count);
            // A paused batch waits between questions instead of spinning a
            // core for as long as the pause lasts.
            while (status == STATUS_PAUSED) {
                std::this_thread::sleep_for(PAUSE_POLL_INTERVAL);
                status = ask_status(status_callback, context, batch_id);
            }
        }
        if (status == STATUS_STOP) {
            append_log_line(subject_log, "batch_id:%s shut down when Speed of progress is : %d of %d  ",
                            batch_id.c_str(), i + 1, count);
            return -2;
        }

        const std::string& path = images[i];
        append_log_line(subject_log, "%s start process ...", path.c_str());
        write_batch_log(context, "%s start process...  ", path.c_str());
        batch.make_paper_folder_now();

        const int64_t image_start = batch_tick_ms();
        int32_t subject_check = 0;
        const int32_t page_number = batch.identify_image(path, static_cast<size_t>(i), false, subject_check);

        const bool new_paper = i != 0 && i % n == 0;
        if (new_paper) {
            batch.finish_paper();
            batch.next_paper();
        }
        batch.add_page(path, page_number, static_cast<size_t>(i), i, subject_check);
        if (i + 1 == count)
            batch.finish_paper();

        append_log_line(subject_log, "file:%s page_number:%d time: %s", path.c_str(), page_number,
                        seconds_since_text(image_start).c_str());
    }

    append_log_line(subject_log, "batch_id:%s files number: %d process over const time : %s", batch_id.c_str(), count,
                    seconds_since_text(batch_start).c_str());
    write_batch_log(context, "step4: over !");
    batch.wait_saves();
    batch.clean_work_folders();
    write_batch_log(context, "******************************* RETURN 0 ***************************** !");
    append_log_line(subject_log, "********************************* RETURN 0 ***************************!");
    return 0;
}

}  // namespace

extern "C" MELVAR_API int32_t api_processing_images(void* context, const std::string& batch_id,
                                                    const std::string& output_root,
                                                    const std::vector<template_page>& vec_template,
                                                    const std::vector<std::string>& vec_process_imgs_path,
                                                    batch_status_callback status_callback,
                                                    paper_result_callback result_callback)
{
    try {
        return run_processing_batch(context, batch_id, output_root, vec_template, vec_process_imgs_path,
                                    status_callback, result_callback);
    } catch (const std::exception& e) {
        write_batch_log(context, "error : api_processing_images catch error: %s", e.what());
    } catch (...) {
        write_batch_log(context, "error : api_processing_images catch error!");
    }
    return -3;
}
