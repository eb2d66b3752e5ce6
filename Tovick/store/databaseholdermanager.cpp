#include "store/databaseholdermanager.h"

#include "store/moduleresource.h"
#include "store/storelog.h"
#include "store/storetransaction.h"

#include "platform/system.h"

#include <exception>
#include <set>

// The cloud storage kit's clean-up, when the kit is linked into the process.
extern "C" void ufile_sdk_cleanup(void) __attribute__((weak));

std::shared_ptr<CDataBaseHolderManager> CDataBaseHolderManager::GetInstance()
{
    static std::shared_ptr<CDataBaseHolderManager> instance = std::make_shared<CDataBaseHolderManager>();
    return instance;
}

CDataBaseHolderManager::CDataBaseHolderManager() = default;

CDataBaseHolderManager::~CDataBaseHolderManager()
{
    shutdown();
}

void CDataBaseHolderManager::setRootFolder(const std::string& root)
{
    std::lock_guard<std::mutex> lock(rootLock_);
    root_ = root;
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

std::string CDataBaseHolderManager::rootFolder()
{
    std::lock_guard<std::mutex> lock(rootLock_);
    return root_;
}

void CDataBaseHolderManager::logFailure(const char* operation, const char* message)
{
    WriteLog(std::string("CDataBaseHolderManager::") + operation + " failed: " + (message ? message : ""));
}

bool CDataBaseHolderManager::isStoredText(const std::string& text)
{
    return text.find('\0') == std::string::npos && AnsiToUtf8(text) == text;
}

void CDataBaseHolderManager::bindSearchText(CppSQLite3Statement& stmt, const char* name, const std::string& text,
                                            bool contains)
{
    if (!isStoredText(text))
        stmt.bindNull(name);
    else
        stmt.bind(name, contains ? "%" + text + "%" : text);
}

CDataBaseHolder* CDataBaseHolderManager::holderOnFirstUse(int subject)
{
    std::lock_guard<std::mutex> lock(holdersLock_);
    auto it = holders_.find(subject);
    if (it != holders_.end())
        return it->second.get();
    // Without its root (before the exam is set up) the store has no subject
    // database: one must not be made beside the root of the file system.
    if (shutDown_ || rootFolder().empty())
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open", false);
    // A holder whose open fails is discarded, so the next use tries again.
    std::unique_ptr<CDataBaseHolder> holder(new CDataBaseHolder);
    holder->open(rootFolder(), subject);
    CDataBaseHolder* raw = holder.get();
    holders_.emplace(subject, std::move(holder));
    return raw;
}

CDataBaseHolder* CDataBaseHolderManager::getDataBaseHolder(int subject)
{
    std::lock_guard<std::mutex> lock(holdersLock_);
    auto it = holders_.find(subject);
    return it == holders_.end() ? nullptr : it->second.get();
}

CDataBaseHolder* CDataBaseHolderManager::getOrOpenDataBaseHolder(int subject)
{
    return guarded("getOrOpenDataBaseHolder", static_cast<CDataBaseHolder*>(nullptr),
                   [&] { return holderOnFirstUse(subject); });
}

void CDataBaseHolderManager::deletePaper(CppSQLite3DB& db, int paperId)
{
    static const char* const statements[] = {
        "delete from exception where student_paper_id = :id",
        "delete from result where page_id in "
        "(select page_id from page where student_paper_id = :id)",
        "delete from page where student_paper_id = :id",
        "delete from student_paper where student_paper_id = :id",
    };
    for (const char* sql : statements) {
        CppSQLite3Statement stmt = db.compileStatement(sql);
        stmt.bind(":id", paperId);
        stmt.execDML();
    }
}

int CDataBaseHolderManager::init()
{
    const std::string root = rootFolder();
    if (root.empty()) {
        logFailure("init", "no scan-data root folder");
        return -1;
    }
    const std::string path = root + "/file.db3";

    std::vector<int> subjects;
    bool otherExam;
    {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        otherExam = fileDb_.isOpen() && openedPath_ != path;
    }
    if (otherExam)
        closeForOtherExam();
    int opened = onFileDb("init", [&](CppSQLite3DB& db) {
        if (!db.isOpen()) {
            CDataBaseHolder::openStoreDatabase(db, path, IDR_DATABASE_FILE);
            openedPath_ = path;
        }
        CppSQLite3Statement stmt = db.compileStatement("select distinct subject from folder");
        CppSQLite3Query q = stmt.execQuery();
        for (; !q.eof(); q.nextRow())
            subjects.push_back(q.getIntField(0));
        return 0;
    });
    if (opened != 0)
        return -1;

    const int cleaned = guarded("init", -1, [&]() {
        for (int subject : subjects)
            holderOnFirstUse(subject);

        finishInterruptedWork();

        // Papers that still wait for their student match (state exactly 8)
        // were cut off by the end of the last run; the matcher would never see
        // them again, so they are removed with everything they own.
        std::lock_guard<std::mutex> holdersLock(holdersLock_);
        for (auto& entry : holders_) {
            CDataBaseHolder* holder = entry.second.get();
            std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
            CppSQLite3DB& db = *holder->getDB();
            std::vector<int> papers;
            {
                CppSQLite3Statement stmt =
                    db.compileStatement("select student_paper_id from student_paper where paper_state = :state");
                stmt.bind(":state", int(EXCEPTION_WAIT_MATCH));
                CppSQLite3Query q = stmt.execQuery();
                for (; !q.eof(); q.nextRow())
                    papers.push_back(q.getIntField(0));
            }
            if (papers.empty())
                continue;
            CStoreTransaction transaction(db);
            for (int paper : papers)
                deletePaper(db, paper);
            transaction.commit();
            WriteLog("CDataBaseHolderManager::init removed unmatched papers of subject " + std::to_string(entry.first) +
                     ": " + std::to_string(papers.size()));
        }
        return 0;
    });
    if (cleaned != 0)
        return cleaned;
    return guarded("init", -1, [&]() {
        reconcileStoredImages();
        reopenBatchesOfSettledPapers();
        return 0;
    });
}

void CDataBaseHolderManager::reopenBatchesOfSettledPapers()
{
    // A fix commits its paper before it reopens the batch; a crash between
    // the two leaves a ready paper in a batch marked uploaded, which the
    // uploader never takes again.
    std::vector<int> subjects;
    {
        std::lock_guard<std::mutex> lock(holdersLock_);
        for (auto& entry : holders_)
            subjects.push_back(entry.first);
    }
    for (int subject : subjects) {
        const int reopened = reopenUnsentBatches(subject);
        if (reopened > 0)
            WriteLog("CDataBaseHolderManager::init reopened " + std::to_string(reopened) +
                     " batches holding unsent papers of subject " + std::to_string(subject));
    }
}

void CDataBaseHolderManager::reconcileStoredImages()
{
    // A paper is committed to its subject's database before its images are
    // marked in file.db3; a crash between the two leaves images waiting whose
    // paper is stored. They are marked now, or the next run would read them
    // into a second paper.
    std::vector<std::pair<int, CDataBaseHolder*>> holders;
    {
        std::lock_guard<std::mutex> lock(holdersLock_);
        for (auto& entry : holders_)
            holders.emplace_back(entry.first, entry.second.get());
    }
    for (auto& entry : holders) {
        std::set<std::string> stored;
        {
            CDataBaseHolder* holder = entry.second;
            std::lock_guard<std::recursive_mutex> lock(*holder->getLock());
            CppSQLite3Query q = holder->getDB()->execQuery("select img_path from page where img_path is not null");
            for (; !q.eof(); q.nextRow())
                stored.insert(q.getStringField(0));
        }
        if (stored.empty())
            continue;
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        std::vector<std::string> settled;
        {
            CppSQLite3Statement waiting =
                fileDb_.compileStatement("select file_path_name from file where state in (:waiting, :unusable) and "
                                         "folder_id in (select folder_id from folder where subject = :subject)");
            waiting.bind(":waiting", FILE_WAITING);
            waiting.bind(":unusable", FILE_UNUSABLE);
            waiting.bind(":subject", entry.first);
            for (CppSQLite3Query q = waiting.execQuery(); !q.eof(); q.nextRow())
                if (stored.count(q.getStringField(0)))
                    settled.emplace_back(q.getStringField(0));
        }
        if (settled.empty())
            continue;
        CStoreTransaction transaction(fileDb_);
        CppSQLite3Statement mark =
            fileDb_.compileStatement("update file set state = :state where file_path_name = :path");
        for (const std::string& path : settled) {
            mark.bind(":state", FILE_RECOGNISED);
            mark.bind(":path", path);
            mark.execDML();
        }
        transaction.commit();
        WriteLog("CDataBaseHolderManager::init marked " + std::to_string(settled.size()) +
                 " images of stored papers of subject " + std::to_string(entry.first) + " recognised");
    }
}

void CDataBaseHolderManager::closeForOtherExam()
{
    // Another exam is set up in this process: nothing of the first one may be
    // written any more. The holders are closed but kept, since a worker may
    // still hold a pointer to one; its next statement then fails cleanly.
    {
        std::lock_guard<std::mutex> lock(holdersLock_);
        for (auto& entry : holders_) {
            std::lock_guard<std::recursive_mutex> holderLock(*entry.second->getLock());
            try {
                entry.second->getDB()->close();
            } catch (...) {
            }
            retired_.push_back(std::move(entry.second));
        }
        holders_.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(fileLock_);
    try {
        fileDb_.close();
    } catch (...) {
    }
    WriteLog("CDataBaseHolderManager closed the store of " + openedPath_ + " for another exam");
    openedPath_.clear();
}

void CDataBaseHolderManager::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(holdersLock_);
        if (shutDown_)
            return;
        shutDown_ = true;
    }
    if (ufile_sdk_cleanup)
        ufile_sdk_cleanup();
    {
        std::lock_guard<std::mutex> lock(holdersLock_);
        for (auto& entry : holders_) {
            entry.second.reset();  // closes the connection; a close error is ignored
            WriteLog("CDataBaseHolderManager closed result.db3 of subject " + std::to_string(entry.first));
        }
        holders_.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(fileLock_);
        if (fileDb_.isOpen()) {
            try {
                fileDb_.close();
            } catch (...) {
            }
            WriteLog("CDataBaseHolderManager closed file.db3");
        }
    }
}
