/*
 * Joins ids into slash-separated storage keys through one helper, so paper folders and template
 * packages share one layout. Parts go in unescaped and unchecked; an empty one leaves two slashes
 * in a row.
 */
#include "objectkeys.h"

namespace {

std::string keyOf(const char* root, const std::string& a, const std::string& b, const std::string& c)
{
    return std::string(root) + "/" + a + "/" + b + "/" + c + "/";
}

}  // namespace

std::string uploadKeyPrefix(const char* root, const std::string& examId, const std::string& schoolId,
                            const std::string& subject, const std::string& studentId)
{
    return keyOf(root, examId, schoolId, subject) + studentId + "/";
}

std::string uploadKeyPrefix(const char* root, const std::string& examId, const std::string& schoolId, int subject,
                            const std::string& studentId)
{
    // Subject 7 becomes "7" and takes the string overload, so both overloads give the same key.
    return uploadKeyPrefix(root, examId, schoolId, std::to_string(subject), studentId);
}

std::string templateObjectKey(const std::string& examId, const std::string& templateId, const std::string& subjectId,
                              const std::string& fileName)
{
    return keyOf(kPaperKeyRoot, examId, templateId, subjectId) + fileName;
}
