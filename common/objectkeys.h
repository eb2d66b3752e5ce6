#pragma once
// The layout of the object keys under which the suite puts files into cloud
// storage. The logic library's paper uploads, the client's correction commit
// and its template upload all take their keys from here, so the marking
// server finds every object where the others put theirs. Plain C++: the
// logic library links no Qt.
#include <string>

// The roots of the keys: papers, their crops and templates; error papers
// that a teacher uploaded again.
constexpr const char* kPaperKeyRoot = "orvo/upload-rs";
constexpr const char* kErrorPaperKeyRoot = "orvo/upload-error-rs";

// The key folder of a paper's images and crops in the bucket:
// "<root>/<examId>/<schoolId>/<subject>/<studentId>/". An image's key is
// this folder followed by its file name.
std::string uploadKeyPrefix(const char* root, const std::string& examId, const std::string& schoolId,
                            const std::string& subject, const std::string& studentId);
std::string uploadKeyPrefix(const char* root, const std::string& examId, const std::string& schoolId, int subject,
                            const std::string& studentId);

// The key of a template package:
// "orvo/upload-rs/<examId>/<templateId>/<subjectId>/<fileName>".
std::string templateObjectKey(const std::string& examId, const std::string& templateId, const std::string& subjectId,
                              const std::string& fileName);
