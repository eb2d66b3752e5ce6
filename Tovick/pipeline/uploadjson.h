#pragma once
// The texts the upload road sends to the marking server and the judging of
// the server's replies. Pure functions: no store, no network, no log.
//
// The JSON texts are JsonCpp's compact form: one line, members in ascending
// key order, a line feed at the end; text stays UTF-8 (not \u-escaped). The
// client's manual-correction report sends the same keys as the paper result.
#include "objectkeys.h"
#include "pipeline/httpclient.h"
#include "pipeline/uploadqueries.h"

#include <string>
#include <utility>
#include <vector>

// (file name, public URL) of one uploaded image, in upload order.
using UploadedImage = std::pair<std::string, std::string>;

// The result of one present paper.
std::string paperResultJson(const std::string& examId, const UploadPaperRow& paper,
                            const std::vector<UploadedImage>& images, const std::vector<UploadAnswerRow>& answers);

// The description of one re-uploaded error paper.
std::string errorPaperJson(const std::string& studentId, const std::string& studentCode, const std::string& name,
                           const std::vector<UploadedImage>& images);

// The URL-encoded body that reports an absent student. Every value is
// percent-encoded, so a value cannot add or change a field.
std::string missExamBody(const std::string& schoolId, int subject, const std::string& examId,
                         const std::string& studentId);

// What a server reply says about one upload.
struct ReplyVerdict {
    bool success = false;
    // The reply carries a usable status (a number or a boolean) ...
    bool hasStatus = false;
    // ... that is not 0.
    bool statusOk = false;
    // For a failure: the reason to store in upload_info (the server's message,
    // or the whole reply); empty for a success.
    std::string reason;
    // The reply's message when it is a JSON string (converted to the local
    // code page), else empty; hasMessage tells an empty message from none.
    std::string message;
    bool hasMessage = false;
};

// Judges a reply by its JSON "status": present and not 0 is a success, unless
// the reply text contains "object" anywhere: such a reply is not taken as an
// acceptance. A missing, unreadable or non-numeric status is a failure. A
// failure never carries the success text as its reason.
ReplyVerdict judgeReply(const std::string& reply);

// Whether the reply parses with a status that is present and not 0: the test
// the error-paper requests apply.
bool replyStatusOk(const std::string& reply);
