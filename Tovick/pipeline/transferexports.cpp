// Exports that move files: the template package download, the upload
// scheduler's commands, and the error-paper re-upload and download.
#include "tovick.h"

#include "pipeline/downloaderrorstudent.h"
#include "pipeline/exportcall.h"
#include "pipeline/uploaderrorpaper.h"
#include "pipeline/widetext.h"

#include <cstdio>
#include <memory>

namespace {

// Creates or truncates path and writes bytes into it; false when the file
// cannot be written whole.
bool writeWholeFile(const std::string& path, const std::vector<char>& bytes)
{
    // Opening truncates the file at once, so after a failed write the earlier content is gone and
    // a partial file may remain.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // An empty body skips fwrite, as data() of an empty vector may be null, and still counts as
    // written: the result is an empty file.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // buffered bytes, so a full disk may show only in its result.
    return std::fclose(file) == 0 && written;
}

// One command of the upload scheduler's process-wide facade.
template <typename Call>
int uploadCommand(const char* name, Call&& call)
{
    return exportCall(name, -1, [&] {
        // The shared pointer is held for the whole call, so the manager cannot be destroyed while
        // the command runs on it.
        std::shared_ptr<CImgUploadManager> manager = CImgUploadManager::GetInstance();
        return call(*manager);
    });
}

}  // namespace

// Returns 1 for a download and 0 for a failure, so 0 does not mean success here as it does for
// StartUpLoadPaper.
int HttpDownloadTemplate(std::string url, std::string path)
{
    return exportCall("HttpDownloadTemplate", 0, [&] {
        std::shared_ptr<CMyHttpClient> client = CMyHttpClient::GetInstance();
        const std::wstring wideUrl = localToWide(url);
        std::vector<char> body;
        const int result = client->HttpDownload(wideUrl.c_str(), L"", body);
        // The file is replaced in every case, as the caller expects; only a
        // body that arrived whole counts as a download.
        if (!writeWholeFile(path, body)) {
            WriteLog("HttpDownloadTemplate: cannot write " + path);
            return 0;
        }
        // Even a written file can give 0: a non-zero result from the client or an empty body is a
        // failure. A result of 0 with 2000 bytes gives 1; a result of 0 with no bytes gives 0 and
        // leaves an empty file.
        return result == 0 && !body.empty() ? 1 : 0;
    });
}

int SetUploadHwnd(HWND hwnd)
{
    return uploadCommand("SetUploadHwnd", [&](CImgUploadManager& m) { return m.SetHandlerWndForImg(hwnd); });
}

// Works on the manager as a whole, while the paper commands below pass a subject on to it. What
// the manager returns goes back to the client unchanged.
int StartUploadSever()
{
    return uploadCommand("StartUploadSever", [](CImgUploadManager& m) { return m.StartUploadePaperSever(); });
}

int StopUploadSever()
{
    return uploadCommand("StopUploadSever", [](CImgUploadManager& m) { return m.StopUploadePaperSever(); });
}

int StartUploadPaper(int subject)
{
    return uploadCommand("StartUploadPaper", [&](CImgUploadManager& m) { return m.StartUploadePaperImg(subject); });
}

int PauseUploadPaper(int subject)
{
    return uploadCommand("PauseUploadPaper", [&](CImgUploadManager& m) { return m.PauseUploadePaperImg(subject); });
}

int ResumeUploadPaper(int subject)
{
    return uploadCommand("ResumeUploadPaper", [&](CImgUploadManager& m) { return m.ResumeUploadePaperImg(subject); });
}

int StopUploadPaper(int subject)
{
    return uploadCommand("StopUploadPaper", [&](CImgUploadManager& m) { return m.StopUploadePaperImg(subject); });
}

int GetUploadPaperStatus(int subject)
{
    return uploadCommand("GetUploadPaperStatus",
                         [&](CImgUploadManager& m) { return m.GetUploadePaperImgStatus(subject); });
}

// Not the scheduler's StartUploadPaper, whose name differs only in one capital letter: this one
// starts the error-paper run. Start's codes pass through, so -2 asks for StopUpLoadPaper first and
// -3 means that no row is waiting.
int StartUpLoadPaper(HWND notify, int subject)
{
    return exportCall("StartUpLoadPaper", -1, [&] {
        std::shared_ptr<CUpLoadErrorPaper> worker = CUpLoadErrorPaper::GetInstance();
        return worker->Start(notify, subject);
    });
}

// Blocks while the row in progress finishes, because Stop joins the run's thread; then returns
// Stop's 1.
int StopUpLoadPaper()
{
    return exportCall("StopUpLoadPaper", -1, [] {
        std::shared_ptr<CUpLoadErrorPaper> worker = CUpLoadErrorPaper::GetInstance();
        return worker->Stop();
    });
}

int StartDownStudentsPaper(HWND notify, std::string serverUrl, std::string schoolId, std::string examId, int subject,
                           std::string token, std::string saveFolder)
{
    return exportCall("StartDownStudentsPaper", 0, [&] {
        std::shared_ptr<CDownLoadErrorStudent> worker = CDownLoadErrorStudent::GetInstance();
        // The folder, server, token, exam and window are handed over before Start, so that they
        // are in place when the run begins. Start's outcome is not passed on: 0 says only that the
        // calls were made.
        worker->setDownloadInfo(saveFolder, serverUrl, token);
        worker->setExamInfo(examId, subject, schoolId);
        worker->setHwnd(notify);
        worker->Start();
        return 0;
    });
}

int StopDownStudentsPaper()
{
    return exportCall("StopDownStudentsPaper", 0, [] {
        std::shared_ptr<CDownLoadErrorStudent> worker = CDownLoadErrorStudent::GetInstance();
        worker->Stop();
        return 0;
    });
}
