#pragma once
// Shared by the upload tests: a window on a thread of its own that records
// every message it gets (with copies of the records that travel with them,
// freeing the posted ones as the client does), and waiting helpers.
#include "windowmessages.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace uploadtest {

struct Received {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    IMG_UPLOAD_TASK progress;    // 1093
    bool sent = false;           // 1093 sent (the worker's record) rather than posted
    ERROR_STUDENT_INFO student;  // 1107
};

class RecordingWindow {
public:
    RecordingWindow()
    {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            queue_ = std::make_shared<platform::MessageQueue>();
            hwnd_ = platform::RegisterReceiver(queue_, [this](UINT m, WPARAM w, LPARAM l) { return handle(m, w, l); });
            ready.set_value();
            queue_->run();
        });
        ready.get_future().wait();
    }
    ~RecordingWindow()
    {
        platform::DestroyReceiver(hwnd_);
        queue_->quit();
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

    std::vector<Received> messages()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }
    std::vector<Received> messages(UINT msg)
    {
        std::vector<Received> out;
        for (const Received& r : messages())
            if (r.msg == msg)
                out.push_back(r);
        return out;
    }
    // Waits until pred holds for the messages received; false on time-out.
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& pred, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return pred(received_); });
    }
    bool waitForCount(UINT msg, size_t count, int timeoutMs = 20000)
    {
        return waitFor(
            [&](const std::vector<Received>& all) {
                size_t n = 0;
                for (const Received& r : all)
                    n += r.msg == msg;
                return n >= count;
            },
            timeoutMs);
    }
    // Runs while the window handles a sent progress message (the worker waits).
    std::function<void(const IMG_UPLOAD_TASK&)> onProgress;

private:
    LRESULT handle(UINT msg, WPARAM w, LPARAM l)
    {
        Received r;
        r.msg = msg;
        r.wParam = w;
        r.lParam = l;
        if (msg == WM_IDENTIFOR_UPLOAD_TASK_PROGRESS) {
            // A sent record is the worker's own; a posted one is ours to free.
            r.sent = InSendMessage() != FALSE;
            r.progress = *reinterpret_cast<IMG_UPLOAD_TASK*>(w);
            if (!r.sent)
                delete takeRecord<IMG_UPLOAD_TASK>(w);
            else if (onProgress)
                onProgress(r.progress);
        } else if (msg == WM_ERROR_STUDENTS_DOWNLOADED) {
            std::unique_ptr<ERROR_STUDENT_INFO> s(takeRecord<ERROR_STUDENT_INFO>(w));
            r.student = *s;
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            received_.push_back(r);
        }
        changed_.notify_all();
        return 0;
    }

    std::thread thread_;
    std::shared_ptr<platform::MessageQueue> queue_;
    HWND hwnd_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Received> received_;
};

}  // namespace uploadtest
