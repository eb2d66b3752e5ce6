#pragma once
// The statements of the upload road: what the paper upload worker reads from
// and writes to a subject's result.db3, and what the upload scheduler reads
// from and writes to file.db3.
//
// Every function throws CppSQLite3Exception on a database error and leaves
// the logging to its caller. The caller holds the lock of the connection it
// passes (the subject holder's lock, or the manager's file lock) around the
// call. Writes run in their own immediate transaction, so a failure leaves the
// row as it was. All values are bound, never pasted into the text.
#include "store/cppsqlite3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The exception bits of a paper's state that still let its images count
// (bit 8 waiting for the match and every exception bit but "not recognised").
constexpr int kUploadExceptionMask = 1016;
// The same with "not recognised" (bit 1): such a paper is never counted.
constexpr int kUploadIgnoreMask = 1017;
// The most papers one run of a batch takes.
constexpr int kUploadPapersPerRun = 1000;

// The progress counts of a batch.
struct UploadCounts {
    int total = 0;
    int uploaded = 0;  // ret_upload 2
    int failed = 0;    // ret_upload 3
};

// One paper ready to upload, with its student.
struct UploadPaperRow {
    int paperId = 0;
    std::string paperCode;
    std::string studentCode;
    std::string studentId;
    std::string studentName;
    int64_t classId = 0;
    double scoreTotal = 0;
    int quekaoFlag = 0;
    std::string picFlag;
};

// One answer of a paper, with its question's type.
struct UploadAnswerRow {
    std::string questionCode;
    int type = 0;
    std::string answer;
    int questionType = 0;
};

namespace uploadqueries {

// The batch's counts: normal papers by their result, then exception papers
// once they have a result.
UploadCounts countBatch(CppSQLite3DB& db, int folderId);

// The batch's papers waiting to be uploaded (ret_upload 0, paper_state 0,
// with a student row), in paper order, at most limit of them.
std::vector<UploadPaperRow> selectPapers(CppSQLite3DB& db, int folderId, int limit = kUploadPapersPerRun);
bool hasPapersToUpload(CppSQLite3DB& db, int folderId);

// The paper's image folder (file_name) when the paper with that exam number
// and id exists.
bool findImageFolder(CppSQLite3DB& db, const std::string& studentCode, int paperId, std::string& folder);

// The answers of one paper that have a question standard, in result order.
// Prepared once per run and bound again for each paper.
class AnswerQuery {
public:
    explicit AnswerQuery(CppSQLite3DB& db);
    std::vector<UploadAnswerRow> answers(int paperId);

private:
    CppSQLite3Statement stmt_;
};

// Records a paper's outcome: ret_upload 2 (success) or 3, its upload_info,
// and img_upload 1 when its images are in the cloud.
void recordOutcome(CppSQLite3DB& db, int paperId, bool success, const std::string& info, bool imagesUploaded);

// ---- file.db3 ---------------------------------------------------------------
// The subject's first batch whose upload_state is 0 or 2 (not uploaded, or
// interrupted while uploading); false when none is left.
bool nextBatch(CppSQLite3DB& fileDb, int subject, int& folderId, std::string& tempPath);
void setBatchUploadState(CppSQLite3DB& fileDb, int folderId, int state);

}  // namespace uploadqueries
