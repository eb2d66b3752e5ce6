#include "pipeline/storeexports.h"

#include "store/databaseholdermanager.h"

namespace {

// One forwarder: the manager's handle for the call, the operation's result,
// and nothing thrown out of the library.
template <typename Result, typename Call>
Result forward(Result failure, Call&& call)
{
    try {
        std::shared_ptr<CDataBaseHolderManager> manager = CDataBaseHolderManager::GetInstance();
        return call(*manager);
    } catch (...) {
        return failure;
    }
}

}  // namespace

int DeleteScanFile(int subject, long folderId, bool force)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.deleteScanFile(subject, int(folderId), force); });
}

int openReUploadPaper(int subject, long folderId)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.openReUploadPaper(subject, int(folderId)); });
}

int GetFilesInfo(int subject, std::vector<FILE_INFO>& list)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) { return m.getFilesInfo(subject, list); });
}

int GetUpLoadFileInfo(int subject, std::vector<FILE_UPLOAD_INFO>& list)
{
    return forward(STORE_FAILED,
                   [&](CDataBaseHolderManager& m) { return m.getUpLoadFileInfo(subject, list); });
}

DATABASE_STATE GetPiciUploadState(int subject, long folderId)
{
    return DATABASE_STATE(forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getPiciUploadState(subject, int(folderId));
    }));
}

int GetSusscessInfo(int subject, long folderId, SUSSCESS_INFO& info)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getSusscessInfo(subject, int(folderId), info);
    });
}

int GetUnUploadPaperCountBySubject(int subject, int& count)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUnUploadPaperCountBySubject(subject, count);
    });
}

int GetUploadClassNameListByFolderID(int subject, long folderId, std::vector<std::string>& list)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadClassNameListByFolderID(subject, int(folderId), list);
    });
}

int GetUploadSussceeClassNameList(int subject, std::vector<std::string>& list)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadSussceeClassNameList(subject, list);
    });
}

int GetUploadRusult(int subject, int page, int pageSize, std::vector<UPLOAD_DETAILED>& list,
                    int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadRusult(subject, page, pageSize, list, total);
    });
}

int GetUploadRusultByFolderID(int subject, long folderId, int page, int pageSize,
                              std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadRusultByFolderID(subject, int(folderId), page, pageSize, list, total);
    });
}

int GetUploadRusultByKey(int subject, std::string key, int page, int pageSize,
                         std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadRusultByKey(subject, key, page, pageSize, list, total);
    });
}

int GetUploadRusultByKeyAndFolderID(int subject, long folderId, std::string className,
                                    std::string key, int page, int pageSize,
                                    std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.GetUploadRusultByKeyAndFolderID(subject, int(folderId), className, key, page,
                                                 pageSize, list, total);
    });
}

int GetUploadSuccessByKey(int subject, std::string className, std::string key, int page,
                          int pageSize, std::vector<UPLOAD_DETAILED>& list, int& total)
{
    return forward(STORE_FAILED, [&](CDataBaseHolderManager& m) {
        return m.getUploadSuccessByKey(subject, className, key, page, pageSize, list, total);
    });
}
