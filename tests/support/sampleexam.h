#pragma once
// The sample exam of the README's run and of the main road's tests: one
// subject with a generated two-page answer-sheet template, its students and
// a folder of filled, scanned sheets, published the way the marking server
// publishes an exam.
//
// writeSampleExam() writes into a folder:
//   package.zip   the template package as the template window uploads it
//                 (schema.bytes and one "<page id>.jpg" per page);
//   routes.json   what the stand-in server answers for the exam (see
//                 tests/standin/routefile.h), "{base}" standing for its
//                 address: the exam, its questions and template, every
//                 student of the sheets, and the papers offered for
//                 correction by hand with their page images;
//   sheets/       the scanned sheets, "page_%05d.jpg" in feeding order.
// writeClientConfig() points a config.ini at a running stand-in server:
// the marking server and the cloud store are both the stand-in.
#include "scanroadfixture.h"

#include <string>
#include <vector>

namespace sampleexam {

// The launch values of the sample exam (a scanning launch).
struct ExamIds {
    std::string examName = "期中考试";
    std::string examId = "321";
    std::string userName = "Li";
    std::string schoolName = "School";
    std::string schoolId = "s4";
    std::string userId = "u5";
    std::string sessionId = "sample-session";
    int subjectId = 7;
    std::string subjectName = "数学";
};

// Where the stand-in keeps the template package and the page images.
constexpr const char* kBucket = "orvo-sample";
// Keys the stand-in's object store checks the uploads' signatures with
// (StandInServer::setCloudKeys). They open nothing but the stand-in.
constexpr const char* kCloudPublicKey = "sample-public";
constexpr const char* kCloudPrivateKey = "sample-private";
// How many of the sample's papers the stand-in offers for correction by
// hand (the first whole ones), as the marking server lists the papers whose
// answers a teacher must correct.
constexpr int kErrorPapers = 3;

struct SampleExam {
    ExamIds ids;
    scanroad::RoadBatch batch;  // the template sheets and the scanned papers
    std::string folder;
    std::string sheets;  // folder/sheets
};

// Papers: how many students' sheets the folder holds; every seventh paper
// leaves its exam number unfilled, so the road shows an exception too.
// False with error set when a file could not be written.
bool writeSampleExam(const std::string& folder, int papers, SampleExam& exam, std::string& error);

// The scanning launch URL of the sample exam against serverUrl.
std::string launchUrl(const ExamIds& ids, const std::string& serverUrl);
// The exception-handling (manual correction) launch URL of the sample exam.
std::string correctionLaunchUrl(const ExamIds& ids, const std::string& serverUrl);

// Writes the server address, the client version the stand-in reports, the
// cloud store settings (the stand-in's object store) and the folder that
// receives downloaded templates (templateParent + "OrvoMuban", the parent
// ending in "/") into configFile.
bool writeClientConfig(const std::string& serverUrl, const std::string& templateParent, const std::string& configFile);

// The launch values as the client stores them from the launch URL.
bool writeLaunchValues(const ExamIds& ids, const std::string& serverUrl, const std::string& configFile);

}  // namespace sampleexam
