// The scanning window's calls, bound to the logic library's exports.
#include "scanlogic.h"

#include "tovick.h"
#include "tovicklogiclibrary.h"

namespace {

// The template model's calls go through the model's own binding.
class TovickScanLogic : public ScanLogic {
public:
    int SetConfig(std::string serverUrl, std::string uploadUrl, std::string clientFolder,
                  std::string dataRoot) override
    {
        return model.SetConfig(serverUrl, uploadUrl, clientFolder, dataRoot);
    }
    int InitQuillet(std::string examId) override { return model.InitQuillet(examId); }
    int SetScanType(int direction) override { return model.SetScanType(direction); }
    int ResetUploadingStatus(std::vector<int> subjects) override { return model.ResetUploadingStatus(subjects); }
    int SaveQuestionStd(long examId, int subject, std::string examName, long courseId,
                        std::string courseName, std::vector<MY_SCHEMA_QUESTION>& questions) override
    {
        return model.SaveQuestionStd(examId, subject, examName, courseId, courseName, questions);
    }
    int LoadTemplate(int subject, MY_MATCHER_TASK pages, int pageImageCount,
                     std::vector<CQtImgeInfo>& images) override
    {
        return model.LoadTemplate(subject, std::move(pages), pageImageCount, images);
    }
    int HttpDownloadTemplate(std::string url, std::string path) override
    {
        return model.HttpDownloadTemplate(url, path);
    }

    void StopScanServer() override { ::StopScanServer(); }
    int StopUploadSever() override { return ::StopUploadSever(); }
    int GetExceptionInfo(int subject, std::vector<EXCEPTION_TYPE_INFO>& list) override
    {
        return ::GetExceptionInfo(subject, list);
    }
    int GetUnUploadPaperCountBySubject(int subject, int& count) override
    {
        return ::GetUnUploadPaperCountBySubject(subject, count);
    }
    int StartDownStudentsPaper(HWND notify, std::string serverUrl, std::string schoolId,
                               std::string examId, int subject, std::string token,
                               std::string saveFolder) override
    {
        return ::StartDownStudentsPaper(notify, serverUrl, schoolId, examId, subject, token,
                                        saveFolder);
    }
    int StopDownStudentsPaper() override { return ::StopDownStudentsPaper(); }

private:
    TovickLogicLibrary model;
};

}  // namespace

std::unique_ptr<ScanLogic> makeTovickScanLogic()
{
    return std::make_unique<TovickScanLogic>();
}
