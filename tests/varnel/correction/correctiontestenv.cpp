/*
 * Builds the data and surroundings that correction tests run on: drawn sheet files, papers that
 * refer to them, a mixed question list, and a server that takes both reports and uploaded crops.
 * CorrectionEnv first lets its base class bring the server up, then points the upload setting and
 * the cloud kit at that server's address. Crops sent by a commit therefore end up where storedCrop
 * can read them back under keyPrefix. The bucket name and URL prefix are globals, so TearDown
 * clears them for the next test.
 */
#include "correctiontestenv.h"
#include "testapp.h"

#include "markingroutes.h"
#include "sheetgen.h"
#include "shellglobals.h"
#include "ucloudsdk.h"

#include "qapplicationconfig.h"

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>

namespace {

const char* const kPublicKey = "correction-public";
const char* const kPrivateKey = "correction-private";

// Without `no` the question's spareText equals its number. The two parts "24(1)" and "24(2)" both
// pass "24" instead, so they share one spareText while keeping distinct numbers.
TimuInfo question(const char* order, const char* number, int type, int options = 0, const char* no = nullptr)
{
    TimuInfo q;
    q.large_topic_no = "1";
    q.large_topic_no_text = "一";
    q.topic_order = order;
    q.topic_no_text = number;
    q.spareText = no ? no : number;
    q.topic_type = type;
    q.topic_option = options;
    return q;
}

}  // namespace

void ensureCorrectionApplication()
{
    // Web view preparation has to precede the creation of the application, so it is skipped once
    // an instance exists. The network manager comes last and is created once, which makes repeated
    // calls from several fixtures harmless.
    if (!QApplication::instance())
        testapp::prepareWebViews();
    testapp::ensureApplication<QApplication>("varnel_correction_tests");
    if (!manager)
        manager = new QNetworkAccessManager;
}

QStringList writeSheets(const QString& folder, int pages)
{
    QDir().mkpath(folder);
    sheetgen::sheet_options options;
    options.dpi = 100;
    sheetgen::make_templates(options, pages, folder.toStdString());
    QStringList files;
    for (int n = 1; n <= pages; ++n)
        files << QStringLiteral("%1/template_%2.png").arg(folder).arg(n);
    return files;
}

ErrorStudentPaper paperOf(const QString& name, const QString& code, const QString& id, const QStringList& files)
{
    ErrorStudentPaper paper{name, code, id, {}};
    // Keys and names count from 1 while the list counts from 0: files[0] becomes key "k/1.png"
    // with name "1.png".
    for (int n = 0; n < files.size(); ++n)
        paper.images.append({QStringLiteral("k/%1.png").arg(n + 1), QStringLiteral("%1.png").arg(n + 1), files[n]});
    return paper;
}

std::vector<TimuInfo> sampleQuestions()
{
    return {question("1", "1", 1, 4),
            question("2", "2", 11, 4),
            question("3", "3", 4),
            question("4", "4", 5),
            question("5", "5", 7),
            question("23", "23", 18),
            question("24", "24(1)", 17, 1, "24"),
            question("25", "24(2)", 17, 1, "24")};
}

void CorrectionEnv::SetUp()
{
    ScanTestEnv::SetUp();
    ensureCorrectionApplication();
    server.setCloudKeys(kPublicKey, kPrivateKey);
    server.setRoute(standin::makeRoute("POST", kReportPath, R"({"status":1,"message":"ok"})"));
    server.setRoute(standin::makeRoute("GET", kHandledPath, R"({"status":1,"message":"ok"})"));
    setSetting(settings::scanAnswerCard::uploadUrl, QString::fromStdString(server.baseUrl()) + kReportPath);
    set_upload_company(0);
    const std::string host = "http://localhost:" + std::to_string(server.port());
    ufile_config config{kPublicKey, kPrivateKey, host.c_str(), "api.example.invalid", 0, "cn-bj", 0};
    // A failed start of the kit ends SetUp here, and the test body is then not run.
    ASSERT_EQ(ufile_sdk_initialize(config, 0).code, 0);
    bucketName = kCorrectionBucket;
    objectUrlPrefix = "https://cdn.example.invalid/";
}

void CorrectionEnv::TearDown()
{
    ufile_sdk_cleanup();
    bucketName.clear();
    objectUrlPrefix.clear();
    ScanTestEnv::TearDown();
}

std::string CorrectionEnv::keyPrefix(const std::string& student) const
{
    // exam 321, school s4, subject 9 (the exception mode's subject setting)
    return "orvo/upload-rs/321/s4/9/" + student + "/";
}

bool CorrectionEnv::storedCrop(const std::string& student, const std::string& name, std::string& content) const
{
    return server.upload(std::string("/") + kCorrectionBucket + "/" + keyPrefix(student) + name, content);
}
