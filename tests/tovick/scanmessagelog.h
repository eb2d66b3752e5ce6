#pragma once
// A scan window for tests: a receiver on the test's own thread that records
// every message in arrival order, keeps what its record said, and frees the
// record as the client does.
#include "waituntil.h"
#include "windowmessages.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scantest {

struct Received {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // From the record, when the message carried one.
    int subject = 0;
    int folderId = 0;
    int count = 0;  // pages, images saved, papers taken
    std::string text;
};

class ScanMessageLog {
public:
    ScanMessageLog()
    {
        queue_ = std::make_shared<platform::MessageQueue>();
        hwnd = platform::RegisterReceiver(queue_, [this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            record(m, w, l);
            return 0;
        });
    }
    ~ScanMessageLog()
    {
        platform::DestroyReceiver(hwnd);
        queue_->processPending();
    }

    // Handles what has arrived so far.
    void pump() { queue_->processPending(); }
    // Handles messages until pred holds; false after timeoutMs.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs = 20000)
    {
        return testwait::waitUntil(
            [&] {
                queue_->processPending();
                return pred();
            },
            timeoutMs, [&] { queue_->waitAndProcess(10); });
    }
    int count(UINT msg) const
    {
        int n = 0;
        for (const Received& r : seen)
            n += r.msg == msg;
        return n;
    }
    std::vector<Received> only(UINT msg) const
    {
        std::vector<Received> out;
        for (const Received& r : seen)
            if (r.msg == msg)
                out.push_back(r);
        return out;
    }
    // The message numbers in arrival order, each run of one number shown once.
    std::vector<UINT> order() const
    {
        std::vector<UINT> out;
        for (const Received& r : seen)
            if (out.empty() || out.back() != r.msg)
                out.push_back(r.msg);
        return out;
    }

    HWND hwnd = nullptr;
    std::vector<Received> seen;

private:
    void record(UINT m, WPARAM w, LPARAM l)
    {
        Received r;
        r.msg = m;
        r.wParam = w;
        r.lParam = l;
        switch (m) {
        case WM_SCANER_PAGE_SAVED: {
            SCANER_INFO_PROGRESS* p = takeRecord<SCANER_INFO_PROGRESS>(w);
            r.subject = p->subject;
            r.folderId = p->folderId;
            r.count = p->pages;
            delete p;
            break;
        }
        case WM_IDENTIFOR_PAPER_SAVED:
        case WM_IDENTIFOR_BATCH_TAKEN: {
            SCAN_FILE_PROGRESS* p = takeRecord<SCAN_FILE_PROGRESS>(w);
            r.subject = p->subject;
            r.folderId = p->folderId;
            r.count = p->count;
            delete p;
            break;
        }
        case WM_SCAN_ERROR_NOTICE: {
            ScanNoticeInfo* n = takeRecord<ScanNoticeInfo>(w);
            r.text = n->text;
            r.count = n->kind;
            delete n;
            break;
        }
        case WM_SCANER_BATCH_BEGIN: {
            FILE_INFO_MSG* f = takeRecord<FILE_INFO_MSG>(w);
            r.subject = f->subject;
            r.folderId = f->folder_id;
            r.count = f->state;
            r.text = f->file_path;
            delete f;
            break;
        }
        case WM_STUDENT_MATCH_RESULT:
            delete takeRecord<FILE_UPLOAD_INFO>(w);
            break;
        case WM_IDENTIFOR_UPLOAD_TASK_PROGRESS:
            // Sent after each paper with the worker's own record; posted
            // once at the end of a batch with one the window owns.
            if (!InSendMessage())
                delete takeRecord<IMG_UPLOAD_TASK>(w);
            break;
        default:
            break;
        }
        seen.push_back(r);
    }

    std::shared_ptr<platform::MessageQueue> queue_;
};

}  // namespace scantest
