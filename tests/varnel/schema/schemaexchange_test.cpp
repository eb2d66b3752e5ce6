// The template's exchanges with the marking server and the object store:
// the template window's download road, the exam's questions and subjects,
// and the template upload.
#include "packageinfo.h"
#include "rawcapture.h"
#include "schemajson.h"
#include "schemaservertest.h"
#include "ucloudsdk.h"

#include "clientstartup.h"
#include "cloudtarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>

#include <functional>

#include <opencv2/imgcodecs.hpp>

namespace {

// Fixture for one launch of the template window. It fixes template 55, subject 7 and user u1 and
// gives the model a working directory. The exam id 321, school s4 and token sess-1 that the tests
// expect are not set here; they come with SchemaServerTest.
class Exchange : public SchemaServerTest {
protected:
    void SetUp() override
    {
        SchemaServerTest::SetUp();
        setSetting(settings::createTemplate::templateID, "55");
        setSetting(settings::scanAnswerCard::subject_id, "7");
        setSetting(settings::SESSIONID::user_id, "u1");
        // The model picks the directory: createWorkDir leaves its number and path in these two
        // variables, and setWorkDir then makes them current. Downloads are unpacked there, so a
        // test without this step would have no image folder to look into.
        int number = -1;
        QString path;
        model->createWorkDir(number, path);
        model->setWorkDir(number, path);
    }
    // Joins every day log file into one text and reads the files afresh on each call, so it can
    // serve as a condition inside runUntil. With no log file yet the result is empty.
    QString dayLog() const
    {
        QString all;
        for (const QFileInfo& f : QDir(programFolder() + "/log1").entryInfoList({"*_*_*_log.txt"})) {
            QFile file(f.filePath());
            file.open(QIODevice::ReadOnly);
            all += QString::fromUtf8(file.readAll());
        }
        return all;
    }
    std::vector<standin::RecordedRequest> requestsOf(const std::string& method, const std::string& path) const
    {
        std::vector<standin::RecordedRequest> out;
        for (const auto& r : server.requestsTo(path))
            if (r.method == method)
                out.push_back(r);
        return out;
    }
    // A package of one page with nID 123.
    QByteArray package() const
    {
        // The page's nID and the image's name belong together: 123 is padded to five digits,
        // 00123.jpg. The image holds plain text rather than a picture, so the package only suits
        // tests that check for the file and never decode it.
        SCHEMA body;
        body.pages.resize(1);
        body.pages[0].nID = 123;
        std::string text;
        writeSchemaJson(text, body, SCHEMA_VERSION(0, 11, "Sorvani"));
        return zipOf({{"schema.bytes", QByteArray::fromStdString(text)}, {"00123.jpg", "image"}});
    }
    // Sets the reply to a POST. Tests call it again for a path that already has one and count on
    // the newest reply being served.
    void answerPost(const std::string& path, const std::string& body, int status = 200)
    {
        server.setRoute(standin::makeRoute("POST", path, body, status));
    }
};

}  // namespace

// Which template-record replies lead to a download, and what the window is told.
TEST_F(Exchange, TemplateRecordReplies)
{
    // The returned address goes into the first row's template_src, which makes that row the only
    // one with a real package behind it.
    const QString src = storeObject("tpl/p.zip", package());
    // loaded, failure and hide say whether each signal comes once or not at all. The number 1 in
    // isMainTemplate loads without hiding anything, while the text "1" brings hideMinganqu. The
    // message must be exactly "success": neither "unsuccessful" nor "Success" passes.
    const struct {
        const char* name;
        QString body;
        int status;
        bool loaded;
        bool failure;
        bool hide;
        const char* message;
    } cases[] = {
        {"main template", QString(R"({"message":"success","data":{"template_src":"%1","isMainTemplate":1}})").arg(src),
         200, true, false, false, ""},
        {"\"1\" as text is not main",
         QString(R"({"message":"success","data":{"template_src":"","isMainTemplate":"1"}})"), 200, false, true, true,
         ""},
        {"no template_src", R"({"message":"success","data":{"isMainTemplate":1}})", 200, false, true, false, ""},
        {"success inside a word", R"({"message":"unsuccessful","data":{"template_src":"x"}})", 200, false, true, false,
         ""},
        {"capital Success", R"({"message":"Success","data":{"template_src":"x"}})", 200, false, true, false, ""},
        {"no object", "[]", 200, false, true, false, ""},
        // Every road ends in one of the two signals.
        {"server failure", "{}", 500, false, true, false, "提示:网络错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/api/get-template", c.body.toStdString(), c.status);
        // Messages and requests outlive a row, so they are emptied before each one; the spies
        // start at zero because they are created anew.
        messages.clear();
        server.clearRequests();
        QSignalSpy loaded(model.get(), &SchemaModel::loadSchemaSuccessed);
        QSignalSpy failed(model.get(), &SchemaModel::loadSchemaFailure);
        QSignalSpy hidden(model.get(), &SchemaModel::hideMinganqu);
        model->requestTemplate();
        // Any one of the three outcomes ends the wait. The server failure row expects both a
        // signal and a message, so both must have arrived by the time the condition is seen.
        runUntil([&] { return !loaded.isEmpty() || !failed.isEmpty() || !messages.isEmpty(); });
        // Exact counts, so a signal sent twice for one reply fails as surely as one that never
        // comes.
        EXPECT_EQ(loaded.size(), c.loaded ? 1 : 0);
        EXPECT_EQ(failed.size(), c.failure ? 1 : 0);
        EXPECT_EQ(hidden.size(), c.hide ? 1 : 0);
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.message)));
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(',').toStdString();
        }
        // One request per row, whatever the reply: a refused or failed record is not asked for
        // again.
        const auto asked = server.requestsTo("/api/get-template");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].param("template_id"), "55");
        EXPECT_EQ(asked[0].param("subject_id"), "7");
        EXPECT_EQ(asked[0].param("school_id"), "s4");
        EXPECT_EQ(asked[0].header("token"), "sess-1");
    }
    // Checked after all rows on purpose. Only the first row loaded a package, so its page and
    // image must have survived the six failures that followed.
    ASSERT_EQ(model->schema().pages.size(), 1u);
    EXPECT_TRUE(QFileInfo(model->getImgDir() + "/00123.jpg").isFile());
    EXPECT_FALSE(QFileInfo::exists("D:/1111.zip"));
}

// The template id carries characters that have a meaning in a URL. Put in raw, "5&exam_id=9 #x"
// would arrive as template_id 5 plus a second exam_id of 9, and the # would cut off what follows.
TEST_F(Exchange, LaunchValuesAreEncoded)
{
    setSetting(settings::createTemplate::templateID, "5&exam_id=9 #x");
    // A refusal is enough here: it ends the exchange with loadSchemaFailure and no package is
    // needed.
    answer("/api/get-template", R"({"message":"fail"})");
    QSignalSpy failed(model.get(), &SchemaModel::loadSchemaFailure);
    model->requestTemplate();
    ASSERT_TRUE(failed.wait(5000));
    const auto asked = server.requestsTo("/api/get-template");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].param("template_id"), "5&exam_id=9 #x");
    // The value check alone could be satisfied by whichever exam_id is found first; the count
    // proves that no second one slipped in.
    EXPECT_EQ(asked[0].params.count("exam_id"), 1u);
    EXPECT_EQ(asked[0].param("exam_id"), "321");
}

// Two failures in a row on the same model: a package that arrives but is empty, then one that
// cannot be fetched. The second half uses the state the first one leaves.
TEST_F(Exchange, PackageDownloadFailures)
{
    // An empty package is fetched once more before the reader refuses it.
    const QString empty = storeObject("tpl/empty.zip", QByteArray());
    // The sig=SECRET1 query, like SECRET2 further down, is there for the last check of the test,
    // which looks for "SECRET" in the day log.
    answer("/api/get-template",
           QString(R"({"message":"success","data":{"template_src":"%1?sig=SECRET1","isMainTemplate":1}})")
               .arg(empty)
               .toStdString());
    QSignalSpy loaded(model.get(), &SchemaModel::loadSchemaSuccessed);
    QSignalSpy failed(model.get(), &SchemaModel::loadSchemaFailure);
    model->requestTemplate();
    // Waits for both the message and the signal, so the test does not depend on which of them
    // comes first.
    runUntil([&] { return !messages.isEmpty() && !failed.isEmpty(); });
    EXPECT_EQ(messages, QStringList(QString::fromUtf8("提示:模板格式不正确")));
    EXPECT_EQ(failed.size(), 1);
    // Two fetches: the first and its one repetition. The log line checked next shows that the
    // repetition itself succeeded, so the refusal comes from the content and not from the network.
    EXPECT_EQ(server.requestsTo("/tpl/empty.zip").size(), 2u);
    EXPECT_TRUE(dayLog().contains(QString::fromUtf8("\r\n重新下载模板成功")));

    // A download that fails leaves the model as it was and tells the user nothing.
    messages.clear();
    // The loaded spy is not cleared, because it has to stay empty through both halves.
    failed.clear();
    const QString workDir = model->getImgDir();
    // Nothing was stored under gone.zip, so the record is accepted and only the download fails.
    answer("/api/get-template",
           QString(R"({"message":"success","data":{"template_src":"%1/gone.zip?sig=SECRET2","isMainTemplate":1}})")
               .arg(QString::fromStdString(server.baseUrl()))
               .toStdString());
    model->requestTemplate();
    // No message comes on this road, so the log line is what shows that the download has ended.
    // runUntil by itself proves nothing, hence the same condition is asserted below.
    runUntil([&] { return dayLog().contains("Error outer:"); });
    // Delivers what is still queued. Without it a message already on its way would be missed and
    // the check for silence would pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dayLog().contains("Error outer:"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(model->getImgDir(), workDir);
    EXPECT_TRUE(dayLog().contains("loadSchemaFromURL: "));
    // Signed URLs stay out of the day log.
    EXPECT_FALSE(dayLog().contains("SECRET"));
}

// The question list comes first and the template is asked for only once the list has been
// accepted, so a rejected list must leave /api/get-template untouched.
TEST_F(Exchange, QuestionListReplies)
{
    // Refuses every template request, so rounds that get that far end in loadSchemaFailure too and
    // can be counted like the others.
    answer("/api/get-template", R"({"message":"fail"})");
    // One group of three questions: 999, 1000 and the given number. With "1000" the number appears
    // twice and both records are kept, giving 3. With "1001" reading stops at the third, so the 2
    // before it remain.
    auto questions = [](const char* last) {
        return QString(R"({"message":"success","data":[{"large_topic_no":"1","large_topic_no_text":"一",)"
                       R"("topic":[{"topic_order":"999","topic_type":"1","topic_option":"4"},)"
                       R"({"topic_order":"1000","topic_type":"7"},{"topic_order":"%1","topic_type":"1"}]}]})")
            .arg(last)
            .toStdString();
    };
    // records is the length of the list after a reply, and templateAsked says whether the reply
    // leads on to the template. An empty list is a valid answer and does lead on; a refusal or a
    // reply that is no object does not.
    const struct {
        const char* name;
        std::string body;
        size_t records;
        bool templateAsked;
        const char* message;
    } cases[] = {
        {"1000 is the last number", questions("1000"), 3, true, ""},
        {"1001 ends the list", questions("1001"), 2, false, "提示:题号异常1001"},
        {"empty list", R"({"message":"success","data":[]})", 0, true, ""},
        {"success inside a word", R"({"message":"unsuccessful","data":[]})", 0, false, "提示:获取题目信息失败"},
        {"no object", "[]", 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/api/paper", c.body);
        server.clearRequests();
        messages.clear();
        QSignalSpy failed(model.get(), &SchemaModel::loadSchemaFailure);
        // A second reply replaces what the first one listed.
        for (int round = 0; round < 2; ++round) {
            // The log grows across rounds and rows, so a plain search would find an older line at
            // once. Only a count above the earlier one shows that this round's reply has been
            // handled.
            const int before = log().count("] finished_getTimuinfo");
            model->initTimuInfo();
            runUntil([&] { return log().count("] finished_getTimuinfo") > before; });
            EXPECT_EQ(model->getTimuInfoList().size(), c.records);
        }
        // The template request may reach the server after the log line was written, so the second
        // round's request is waited for before the requests are counted.
        if (c.templateAsked)
            runUntil([&] { return server.requestsTo("/api/get-template").size() == 2; });
        EXPECT_EQ(server.requestsTo("/api/get-template").size(), c.templateAsked ? 2u : 0u);
        // No template comes of any of them, and each round says so once.
        runUntil([&] { return failed.size() >= 2; });
        EXPECT_EQ(failed.size(), 2);
        // value(0) gives an empty string when there is no message, so a missing one fails the
        // comparison instead of reading past the end of the list.
        if (*c.message)
            EXPECT_EQ(messages.value(0), QString::fromUtf8(c.message));
        else
            EXPECT_TRUE(messages.isEmpty());
    }
    EXPECT_TRUE(dayLog().contains("finished_getTimuinfo---"));
}

// The subject reply sets off the rest of the loading. The template and question replies stay
// fixed, so what differs between rows is due to the subject reply alone.
TEST_F(Exchange, SubjectReply)
{
    answer("/api/get-template",
           R"({"message":"success","data":{"template_src":"","template_name":"T","open_scan":"1"}})");
    answer("/api/paper", R"({"message":"success","data":[]})");
    // The launch asked for subject 7. In the first row 6 is passed over, the first 7 is taken and
    // the second ignored, leaving 1 subject. An id sent as a number matches nothing, yet the view
    // is still handed over with 0 subjects.
    const struct {
        const char* name;
        std::string body;
        int status;
        int subjects;
        bool handedOver;
        const char* message;
    } cases[] = {
        {"first match wins",
         R"({"message":"success","data":[{"subject_id":"6","subject_name":"数学"},)"
         R"({"subject_id":"7","subject_name":"语文"},{"subject_id":"7","subject_name":"again"}]})",
         200, 1, true, ""},
        {"id as a number", R"({"message":"success","data":[{"subject_id":7,"subject_name":"语文"}]})", 200, 0, true,
         ""},
        {"not an object", "[1]", 200, 0, false, "提示:数据类型错误"},
        {"server says no", R"({"message":"考试不存在"})", 200, 0, false, "提示:考试不存在"},
        {"network error", "{}", 500, 0, false, "提示:网络错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/api/get-subject", c.body, c.status);
        server.clearRequests();
        messages.clear();
        // Calls recorded in an earlier row would make the handover check true for a row that never
        // gets there.
        library.calls.clear();
        QSignalSpy over(model.get(), &SchemaModel::loadMubanOverAndSwitchView);
        model->getKaoshiSubjectByexamID();
        // A reply ends either in the handover or in a message to the user, so one of the two
        // always ends the wait.
        runUntil([&] { return !over.isEmpty() || !messages.isEmpty(); });
        EXPECT_EQ(over.size(), c.handedOver ? 1 : 0);
        EXPECT_EQ(int(model->getSubjects().size()), c.subjects);
        EXPECT_EQ(!library.calls.empty(), c.handedOver);
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.message))) << messages[0].toStdString();
        }
        EXPECT_EQ(server.requestsTo("/api/get-subject").at(0).param("exam_id"), "321");
        // One template request for each subject kept: 1 in the first row and 0 in the others,
        // including the row that hands over without a subject.
        EXPECT_EQ(server.requestsTo("/api/get-template").size(), size_t(c.subjects));
    }
    EXPECT_TRUE(log().contains("get subjectI id"));
}

// Follows one accepted subject to the end of loading. An empty template_src and an empty question
// list both count as answered, so both flags are set, and the text id "7" is then available as the
// number 7.
TEST_F(Exchange, SubjectLoadedAndNamed)
{
    answer("/api/get-template",
           R"({"message":"success","data":{"template_src":"","template_name":"T","open_scan":"1"}})");
    answer("/api/paper", R"({"message":"success","data":[]})");
    answer("/api/get-subject", R"({"message":"success","data":[{"subject_id":"7","subject_name":"语文"}]})");
    QSignalSpy over(model.get(), &SchemaModel::loadMubanOverAndSwitchView);
    model->getKaoshiSubjectByexamID();
    ASSERT_TRUE(over.wait(5000));
    ASSERT_EQ(model->getSubjects().size(), 1u);
    EXPECT_TRUE(model->getSubjects()[0].templateOk);
    EXPECT_TRUE(model->getSubjects()[0].questionsLoaded);
    EXPECT_EQ(model->getSubjectId(), 7);
    EXPECT_EQ(model->getSubjectName(7), QString::fromUtf8("语文"));
}

namespace {

// Adds a working cloud store and a template complete enough to be saved, so each test only changes
// what it is about. Saving puts the package into the store first and registers it with the marking
// server afterwards.
class Upload : public Exchange {
protected:
    void SetUp() override
    {
        Exchange::SetUp();
        // The installation names the stand-in's store; the client's own
        // start-up initialises the cloud library from it.
        server.setCloudKeys("pub-1", "priv-1");
        writeCloudSettings("pub-1", "priv-1");
        initCloudStorage();
        // A filled bucket name is the sign that start-up succeeded; after a failed start-up it
        // stays empty.
        ASSERT_EQ(bucketName, "orvo-tpl");
        // The default answer to the registration. Tests about other replies replace it.
        answerPost("/api/upload-template", R"({"message":"success"})");
        // Two pages of 1000 x 500 pixels, each with its locating points, and
        // one written area tied to its question: what the engine needs.
        QStringList images;
        for (int i = 0; i < 2; ++i) {
            images << programFolder() + QString("/page%1.jpg").arg(i);
            // cv::Mat takes rows before columns, so 500, 1000 makes a page 1000 wide and 500 high.
            // The files must be real images, because a save refuses a page whose image is empty or
            // gone.
            cv::imwrite(images.back().toStdString(), cv::Mat(500, 1000, CV_8UC3, cv::Scalar(255, 255, 255)));
        }
        model->addPages(images);
        ASSERT_EQ(model->schema().pages.size(), 2u);
        // Both pages need marks, since a single page without them blocks the save. Each gets one
        // near the left edge, x 10 to 30, and one near the right, x 970 to 990.
        for (int p = 0; p < 2; ++p)
            model->addLocatePoints(pageCell(p, 3), {QRect(10, 10, 20, 20), QRect(970, 10, 20, 20)});
        // Given by centre and size: 300 and 400 wide make x 100 to 500, 350 and 100 high make y
        // 300 to 400, well inside the page. The question number matters as much as the place, as
        // an area without one does not count.
        MatrixInfo written;
        written.centerX = 300;
        written.centerY = 350;
        written.width = 400;
        written.height = 100;
        written.questionNos = QStringList{"1"};
        model->addClip(pageCell(0, 14), written);
    }
    // The cloud library's state and the two names outlive the fixture, so they are reset here;
    // otherwise the next test could start with a store that is already set up. The base is taken
    // down last, in reverse order of SetUp.
    void TearDown() override
    {
        ufile_sdk_cleanup();
        bucketName.clear();
        objectUrlPrefix.clear();
        Exchange::TearDown();
    }
    // Pages are the children of the model's row 0, column 1. p counts from 0, and the column
    // selects which kind of mark or area on that page is meant.
    QModelIndex pageCell(int p, int column) const { return model->index(p, column, model->index(0, 1)); }
    // One save as the window starts it, from a clean record of requests and
    // messages; how often the model said it had finished.
    int save()
    {
        server.clearRequests();
        messages.clear();
        // The spy must exist before the upload starts, because a refusal can finish inside the
        // call itself. Returning the count lets callers insist on exactly one finish, after
        // failures as well.
        QSignalSpy finished(model.get(), &SchemaModel::sgnSaveMubanFinished);
        model->uploadTemplate();
        runUntil([&] { return !finished.isEmpty(); });
        return finished.size();
    }
    // [USER] YunService, [UCLOUD] and [GLOBAL] cloud keys as a school's
    // config.ini holds them, the store being the stand-in.
    void writeCloudSettings(const QString& publicKey, const QString& privateKey)
    {
        setSetting(settings::USER::YunService, "UCLOUD");
        setSetting(settings::UCLOUD::public_key, publicKey);
        setSetting(settings::UCLOUD::private_key, privateKey);
        setSetting(settings::UCLOUD::file_host, QString("http://localhost:%1").arg(server.port()));
        setSetting(settings::GLOBAL::bucket_name, "orvo-tpl");
        // Ends in a slash while the object key begins with one; the address sent as zipUrl must
        // contain just one of them.
        setSetting(settings::GLOBAL::ucloud_domain, "https://cdn.example/");
    }
    // The next upload's form as it goes over the wire; the stand-in's parser
    // would hide the order of its parts.
    void captureForm()
    {
        ASSERT_TRUE(raw.start());
        raw.setReply(200, R"({"message":"success"})");
        setSetting(settings::GLOBAL::server_url, QString::fromStdString(raw.baseUrl()));
    }
    // Returns the text between the part's blank line and the next boundary: from name="et_id", a
    // blank line, 55 and a boundary it gives "55". The closing quote is part of the search, so a
    // longer name with the same beginning does not match.
    static std::string field(const std::string& body, const std::string& name)
    {
        const size_t at = body.find("name=\"" + name + "\"");
        // Tells a part that was never sent from one sent with an empty value.
        if (at == std::string::npos)
            return "<none>";
        const size_t start = body.find("\r\n\r\n", at) + 4;
        return body.substr(start, body.find("\r\n--", start) - start);
    }
    // The form's field names in the order they were sent.
    static std::vector<std::string> fieldOrder(const std::string& body)
    {
        std::vector<std::string> names;
        const std::string marker = "name=\"";
        // Works for forms of plain fields. The marker is also found inside filename=", so a part
        // carrying a file would add its file name to the list.
        for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1)) {
            const size_t start = at + marker.size();
            names.push_back(body.substr(start, body.find('"', start) - start));
        }
        return names;
    }
    // Built from the launch values in the order exam 321, template 55, subject 7. The leading
    // slash makes it a request path; the log shows the key without it, hence the substr(1) where
    // the log is checked.
    const std::string key = "/orvo/upload-rs/321/55/7/mbabc.schema";
    standin::RawCapture raw;
};

}  // namespace

// A save with every optional piece present, checked from the stored bytes to the order of the
// form's parts.
TEST_F(Upload, PackageStoredAndTemplateRegistered)
{
    QModelIndex pages = model->index(0, 1);
    // Becomes the "position" part, in percent of the page: 100 of 1000 across and 50 of 500 down
    // give 10.00 for left, top, width and height. Row 1 is the second page, so PageNo is 2.
    model->addMinganArea(model->index(1, 8, pages), QRect(100, 50, 100, 50));
    MatrixInfo number;
    // Rows and columns differ so that a mix-up shows: student_card_length has to be 9, the rows,
    // and not 10.
    number.direction = 0;
    number.matrix.rows = 9;
    number.matrix.cols = 10;
    model->addMatrixColumn16(model->index(1, 16, pages), number);
    // The code area turns bar_code into "1"; the plain template sends "0".
    model->addCodeArea(model->index(0, 13, pages), QRect(0, 0, 20, 10));
    // Bears the same number as the question of the written area set up by the fixture; its other
    // fields keep their defaults.
    TimuInfo open;
    open.topic_order = "1";
    model->getTimuInfoList().push_back(open);

    captureForm();
    QSignalSpy finished(model.get(), &SchemaModel::sgnSaveMubanFinished);
    model->uploadTemplate();
    runUntil([&] { return !finished.isEmpty(); });
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(messages, QStringList(QString::fromUtf8("Kitra:模板保存成功!")));

    std::string stored;
    // upload() wants the bucket in front of the key. Comparing with the file in the temporary
    // folder shows that the package was sent byte for byte and that the local copy is still there
    // after the save.
    ASSERT_TRUE(server.upload("/orvo-tpl" + key, stored));
    QFile saved(SchemaModel::privateTempDir() + "/mbabc.schema");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray::fromStdString(stored), saved.readAll());

    const auto posts = raw.requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].requestLine, "POST /api/upload-template HTTP/1.1");
    const std::string form = posts[0].body;
    EXPECT_EQ(fieldOrder(form),
              std::vector<std::string>({"position", "subject_id", "exam_id", "et_id", "student_card_length", "bar_code",
                                        "status", "zipUrl"}));
    EXPECT_EQ(field(form, "position"),
              R"({"content":[{"PageNo":2,"left":10.00,"top":10.00,"width":10.00,"height":10.00}]})");
    EXPECT_EQ(field(form, "subject_id"), "7");
    EXPECT_EQ(field(form, "exam_id"), "321");
    EXPECT_EQ(field(form, "et_id"), "55");
    EXPECT_EQ(field(form, "student_card_length"), "9");
    EXPECT_EQ(field(form, "bar_code"), "1");
    EXPECT_EQ(field(form, "status"), "0");
    EXPECT_EQ(field(form, "zipUrl"), "https://cdn.example" + key);
    EXPECT_EQ(posts[0].header("token"), "sess-1");
    EXPECT_TRUE(dayLog().contains("statusStr---"));
    EXPECT_TRUE(log().contains(QString::fromUtf8("云服务上传成功： key = ") + QString::fromStdString(key.substr(1))));
}

// The fixture's template as it stands. Without a sensitive area the position part is left out
// altogether rather than sent empty, so the form starts with subject_id and has 7 parts instead of
// 8.
TEST_F(Upload, PlainTemplateSendsSevenParts)
{
    captureForm();
    QSignalSpy finished(model.get(), &SchemaModel::sgnSaveMubanFinished);
    model->uploadTemplate();
    runUntil([&] { return !finished.isEmpty(); });
    const auto posts = raw.requests();
    ASSERT_EQ(posts.size(), 1u);
    const std::string form = posts[0].body;
    EXPECT_EQ(fieldOrder(form).size(), 7u);
    EXPECT_EQ(fieldOrder(form).front(), "subject_id");
    EXPECT_EQ(field(form, "student_card_length"), "0");
    EXPECT_EQ(field(form, "bar_code"), "0");
    EXPECT_EQ(field(form, "status"), "1");
}

// The store's answer decides: any 2xx is stored at once, anything else is
// tried once more, and a second failure reaches the teacher.
TEST_F(Upload, CloudRetryRules)
{
    // puts counts the attempts at storing: 1 when the first is accepted, 2 when both fail. posted
    // is true only for a stored package, since the server must not be told of one the store does
    // not hold.
    const struct {
        const char* name;
        int status;
        size_t puts;
        bool posted;
        const char* message;
    } cases[] = {
        {"204 stored", 204, 1, true, "Kitra:模板保存成功!"},
        {"404 twice", 404, 2, false, "Kitra:模板上传失败：云存储中没有这个存储桶（404）"},
        {"403 twice", 403, 2, false, "Kitra:模板上传失败：云存储拒绝了上传（密钥或权限有误）（403）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The route answers every attempt alike, so the repetition fails with the same status and
        // the failure message names it.
        server.setRoute(standin::makeRoute("PUT", key, "", c.status));
        EXPECT_EQ(save(), 1);
        EXPECT_EQ(requestsOf("PUT", key).size(), c.puts);
        EXPECT_EQ(requestsOf("POST", "/api/upload-template").size(), c.posted ? 1u : 0u);
        EXPECT_EQ(messages, QStringList(QString::fromUtf8(c.message)));
    }
    // The log is not cleared between rows, so these lines may come from any of them; the last one
    // belongs to the 403 row.
    EXPECT_TRUE(log().contains(QString::fromUtf8("云服务重传")));
    EXPECT_TRUE(log().contains(QString::fromUtf8("云服务上传失败： key = ")));
    EXPECT_TRUE(log().contains("cloud library: refused by the store (403)")) << log().toStdString();
}

// A client whose start-up could not initialise the cloud library (here: no
// keys in config.ini) says why the save failed, and the log keeps what the
// library said; nothing reaches the store or the server.
TEST_F(Upload, CloudNotInitialisedAtStartUpIsNamed)
{
    // SetUp has already initialised the library with good keys, so that has to be undone before a
    // start-up without keys can be tried.
    ufile_sdk_cleanup();
    writeCloudSettings("", "");
    initCloudStorage();
    ASSERT_TRUE(bucketName.empty());
    EXPECT_EQ(save(), 1);
    // The teacher sees -2, the result of the upload attempted with an empty bucket name. The -1
    // from start-up, which names the missing keys, is found only in the log.
    EXPECT_EQ(messages,
              QStringList(QString::fromUtf8("Kitra:模板上传失败：云存储未初始化，请检查配置文件中的云存储设置（-2）")));
    EXPECT_TRUE(log().contains("cloud storage not initialised: no access keys (-1)")) << log().toStdString();
    EXPECT_TRUE(log().contains("cloud library: empty bucket, key or path (-2), bucket \"\"")) << log().toStdString();
    EXPECT_TRUE(server.requests().empty());
}

// A template the recognition cannot read with is refused before anything is
// written or sent, and the teacher is told each thing that is missing.
TEST_F(Upload, ATemplateTheEngineCannotReadIsNotSent)
{
    const QString refused = QString::fromUtf8("Kitra:模板无法保存：\n");
    // spoil damages a complete template in one way, and lines is what must follow the heading;
    // empty lines mean the save goes through. Pages are counted from 1 in the texts: two default
    // frames added to pages[1] are reported as 2 on page 2.
    const struct {
        const char* name;
        std::function<void(SchemaModel&)> spoil;
        const char* lines;
    } cases[] = {
        {"no question area", [](SchemaModel& m) { m.schema().pages[0].clips.clear(); },
         "没有关联题号的题目区域，请在“设置题目区域”中框选题目并选择题号"},
        {"a frame without its question", [](SchemaModel& m) { m.schema().pages[1].matrixsColumn17.resize(2); },
         "第2页有2个框选区域未关联题号，请关联题号或删除"},
        {"a page without locating marks", [](SchemaModel& m) { m.schema().pages[1].locatePoints.clear(); },
         "第2页没有定位点或定位区域，请在“其他设置”中框选"},
        {"a locating area is enough",
         [this](SchemaModel& m) {
             // The points are gone but an area takes their place, and either of them is enough for
             // a page.
             m.schema().pages[1].locatePoints.clear();
             m.addLocateArea(pageCell(1, 7), QRect(400, 200, 200, 100));
         },
         ""},
        {"a page image emptied", [](SchemaModel& m) { QFile(m.getPageImagePaths()[0]).resize(0); },
         "第1页的图片已丢失，请删除该页后重新添加答题卡图片"},
        {"a page image gone, and no question",
         [](SchemaModel& m) {
             // Two faults at once: both are reported in one message, one per line, with the
             // missing question area before the lost image. A deleted image gets the same wording
             // as an emptied one.
             QFile::remove(m.getPageImagePaths()[1]);
             m.schema().pages[0].clips.clear();
         },
         "没有关联题号的题目区域，请在“设置题目区域”中框选题目并选择题号\n"
         "第2页的图片已丢失，请删除该页后重新添加答题卡图片"},
    };
    // A copy, because the rows change the model's own schema in place and each must start from the
    // undamaged one.
    const SCHEMA whole = model->schema();
    QStringList images;
    for (const QString& path : model->getPageImagePaths()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Base64 keeps the image bytes intact while they are held as text in a string list.
        images << QString::fromLatin1(file.readAll().toBase64());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row's damage to the schema, and the loop below that to the images.
        // Opening for writing also creates a file again if a row has deleted it.
        model->setSchema(whole);
        for (int i = 0; i < images.size(); ++i) {
            QFile file(model->getPageImagePaths()[i]);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromBase64(images[i].toLatin1()));
        }
        c.spoil(*model);
        EXPECT_EQ(save(), 1);
        if (*c.lines) {
            EXPECT_EQ(messages, QStringList(refused + QString::fromUtf8(c.lines)));
            // Neither a PUT nor a POST: the check comes before the package is stored, so a refused
            // template leaves no trace in the store.
            EXPECT_TRUE(server.requests().empty());
        } else {
            EXPECT_EQ(messages, QStringList(QString::fromUtf8("Kitra:模板保存成功!")));
        }
    }
}

TEST_F(Upload, ServerReplies)
{
    // The package is stored in every row and only the answer to the registration differs. The
    // server's own text is passed on to the teacher; a reply that is no object gives no message,
    // but the save still finishes.
    const struct {
        const char* name;
        std::string body;
        int status;
        const char* message;
    } cases[] = {
        {"success inside a word", R"({"message":"unsuccessful"})", 200, "Kitra:unsuccessful"},
        {"refused", R"({"message":"模板已锁定"})", 200, "Kitra:模板已锁定"},
        {"no object", "[]", 200, ""},
        {"network error", "{}", 500, "提示:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerPost("/api/upload-template", c.body, c.status);
        messages.clear();
        QSignalSpy finished(model.get(), &SchemaModel::sgnSaveMubanFinished);
        model->uploadTemplate();
        runUntil([&] { return !finished.isEmpty(); });
        EXPECT_EQ(finished.size(), 1);
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            // Only the beginning is compared, as the network error row fixes no more than its
            // prefix.
            EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.message))) << messages[0].toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}

// The stored package names the exam by its id and its name, and the
// subject by its id and name, as the window gave them; a name not known is
// stood in for by the id text.
TEST_F(Upload, ThePackageNamesTheExamAndTheSubject)
{
    // With nothing known but the launch, the exam's name falls back to "321" while the subject's
    // name is expected to be empty.
    const struct {
        const char* name;
        bool windowKnows;
        int examId;
        const char* examName;
        int courseId;
        const char* courseName;
    } cases[] = {
        {"nothing known but the launch", false, 321, "321", 7, ""},
        {"the window's exam and subject", true, 321, "期中考试", 7, "数学"},
    };
    // The order of the rows matters: the exam data set in the second stays in the model, so the
    // row without it has to run first. There the subject id is passed as 0, and the expected 7 can
    // only come from the launch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window's subject id may be missing from the exam reply: the
        // launch's subject id counts.
        if (c.windowKnows)
            model->setExamData(321, QString::fromUtf8("期中考试"), 0, QString::fromUtf8("数学"), QString());
        EXPECT_EQ(save(), 1);
        std::string stored;
        // The names are read from what the store received, not from the local file, so the check
        // covers what a later download would get.
        ASSERT_TRUE(server.upload("/orvo-tpl" + key, stored));
        const QJsonObject info = templateInfoOf(stored, programFolder() + "/stored.zip");
        EXPECT_EQ(info["examId"].toInt(), c.examId);
        EXPECT_EQ(info["examName"].toString(), QString::fromUtf8(c.examName));
        EXPECT_EQ(info["examCourseId"].toInt(), c.courseId);
        EXPECT_EQ(info["courseName"].toString(), QString::fromUtf8(c.courseName));
    }
}

// Launch values that are no plain names never become steps of an object key.
TEST_F(Upload, IdsThatAreNoPlainNamesAreRefused)
{
    // Put into the key as it is, this would give /orvo/upload-rs/321/../other/7/, a path that
    // climbs out of the exam's folder.
    setSetting(settings::createTemplate::templateID, "../other");
    QSignalSpy finished(model.get(), &SchemaModel::sgnSaveMubanFinished);
    model->uploadTemplate();
    // There is no wait before this check: the refusal has to finish within the call to
    // uploadTemplate, before any request is started.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(server.requests().empty());
}
