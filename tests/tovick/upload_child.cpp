// A helper process for the upload crash test: uploads one subject of a store
// to a stand-in server until it is killed.
//
//   upload_child <program folder> <data root> <server base URL> <subject>
#include "pipeline/imguploader.h"
#include "pipeline/librarysettings.h"
#include "pipeline/taskpool.h"
#include "platform/system.h"
#include "store/databaseholdermanager.h"

#include "markingroutes.h"
#include "ucloudsdk.h"
#include "uploadtestvalues.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    platform::setProgramFolder(argv[1]);
    const std::string base = argv[3];
    const int subject = std::atoi(argv[4]);
    std::string host = "http://localhost:" + base.substr(base.rfind(':') + 1);
    set_upload_company(0);
    using namespace uploadtest;
    ufile_sdk_initialize({kCloudPublicKey, kCloudPrivateKey, host.c_str(), "", 0, "ap-beijing", 0}, 0);
    updateLibrarySettings([&](LibrarySettings& s) {
        auto wide = [](const std::string& t) { return std::wstring(t.begin(), t.end()); };
        s.serverUrl = wide(base);
        s.uploadUrl = wide(base + standin::kResultUploadPath);
        s.examId = wide(kExam);
        s.schoolId = wide(kSchool);
        s.sessionId = L"session-token";
        s.bucketName = kBucket;
        s.objectUrlPrefix = kUrlPrefix;
    });
    CDataBaseHolderManager store;
    store.setRootFolder(argv[2]);
    if (store.init() != 0)
        return 1;
    CImgUploader uploader;
    uploader.setStore(&store);
    uploader.Start();
    TaskPool::GetInstance()->addTask(subject);
    std::printf("running\n");
    std::fflush(stdout);
    for (;;)
        Sleep(1000);
}
