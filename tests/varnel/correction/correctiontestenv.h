#pragma once
// What the correction tests share: the application, sheet images drawn by
// the sheet generator, a question list of every kind, and a fixture whose
// program folder, stand-in marking server and cloud kit are set up for a
// commit.
#include "errorstudentpaper.h"
#include "scantestenv.h"
#include "schemarecords.h"

#include <QString>
#include <QStringList>

#include <vector>

void ensureCorrectionApplication();
// `pages` generated sheet pages (100 dpi, 827 x 1169) as PNG files in folder.
QStringList writeSheets(const QString& folder, int pages);
// A paper of the given sheet files, keys "k/<n>.png".
ErrorStudentPaper paperOf(const QString& name, const QString& code, const QString& id, const QStringList& files);
// Single choice 1, multiple choice 2, true/false 3, fill-in 4, worked answer
// 5, essay 23, and the optional group 24 (two questions, one to answer).
std::vector<TimuInfo> sampleQuestions();

class CorrectionEnv : public ScanTestEnv {
protected:
    void SetUp() override;
    void TearDown() override;
    // The object store's copy of a crop of student `student`.
    bool storedCrop(const std::string& student, const std::string& name, std::string& content) const;
    std::string keyPrefix(const std::string& student) const;
};

constexpr const char* kReportPath = "/api/upload-student-rs";
constexpr const char* kHandledPath = "/api/update-student-error-paper";
constexpr const char* kCorrectionBucket = "orvo-bucket";
