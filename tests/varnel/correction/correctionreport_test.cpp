// The commit's pure steps: crop files, cutting and stacking, the report.
#include "correctionreport.h"
#include "correctiontestenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

// Reduces a plan to its file names in plan order, so one comparison checks names, count and order
// together.
std::vector<std::string> names(const std::vector<CropFile>& files)
{
    std::vector<std::string> out;
    for (const CropFile& f : files)
        out.push_back(f.name);
    return out;
}

}  // namespace

TEST(CorrectionCrops, FilesFollowTheQuestionKinds)
{
    std::vector<TimuHandleInfo> entries = buildTimuList(sampleQuestions());
    // Blocks of a fill-in share a file even when they lie on different pages, here 0 and 1.
    entries[3].addCutBlock(3, 0, QRect(0, 0, 10, 10), 0);  // fill-in "4": two blocks, one file
    entries[3].addCutBlock(3, 1, QRect(0, 0, 10, 10), 0);
    for (int i = 0; i < 3; ++i)
        entries[5].addCutBlock(5, i, QRect(0, 0, 10, 10), 0);  // essay 23 in three files
    entries[6].subTimus[1].chosen = true;                      // optional: only "25" chosen
    // The first block belongs to the sub-question that is not chosen, so it must yield no file;
    // the second yields "25.jpg".
    entries[6].addCutBlock(6, 0, QRect(0, 0, 10, 10), 0);
    entries[6].addCutBlock(6, 0, QRect(0, 0, 10, 10), 1);
    std::vector<CropFile> files;
    std::map<std::string, int> essays;
    std::string bad;
    ASSERT_TRUE(planCropFiles(entries, files, essays, bad));
    // Files come in entry order, and entries without blocks add none. The essay's parts are
    // numbered from 1.
    EXPECT_EQ(names(files), (std::vector<std::string>{"4.jpg", "23_1.jpg", "23_2.jpg", "23_3.jpg", "25.jpg"}));
    EXPECT_EQ(files[0].blocks.size(), 2u);
    // The flag joins the essay's order and its number of files, then ends with "#": order 23 with
    // three files gives "23_3#".
    EXPECT_EQ(picFlagOf(essays), "23_3#");

    // One essay block: "23.jpg" and no flag.
    entries[5].cutBlocks.resize(1);
    // Both outputs are emptied before the next plan, so the checks below see its results alone.
    files.clear();
    essays.clear();
    ASSERT_TRUE(planCropFiles(entries, files, essays, bad));
    EXPECT_EQ(files[1].name, "23.jpg");
    EXPECT_EQ(picFlagOf(essays), "");

    // The order becomes the file name, so a path separator in it, or no text at all, has to stop
    // the whole plan; bad then holds the offending order.
    for (const char* name : {"../x", "a/b", "a\\b", ""}) {
        SCOPED_TRACE(name);
        entries[3].timuOrder = name;
        files.clear();
        EXPECT_FALSE(planCropFiles(entries, files, essays, bad));
        EXPECT_EQ(bad, name);
    }
}

TEST(CorrectionCrops, BlocksAreCutGreyAndStackedOnWhite)
{
    QTemporaryDir dir;
    // cv::Mat takes rows before columns, so the page is 400 wide and 600 high.
    cv::Mat page(600, 400, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(page, cv::Rect(0, 0, 100, 50), cv::Scalar(80, 80, 80), cv::FILLED);
    // PNG is lossless, so the page read back from disk equals the one in memory from which the
    // expected images are cut.
    const std::string path = (dir.path() + "/p.png").toStdString();
    ASSERT_TRUE(cv::imwrite(path, page));
    const ErrorStudentPaper paper = paperOf("a", "1", "s", {QString::fromStdString(path)});

    struct Case {
        const char* name;
        std::vector<QRect> rects;
        int quality;  // 0: nothing left to cut
    };
    // The quality depends on the height: 500 still gets 60, while 501 drops to 40.
    const std::vector<Case> cases = {
        {"two stacked, the narrower on white", {QRect(0, 0, 100, 50), QRect(200, 300, 60, 30)}, 60},
        {"500 high", {QRect(0, 0, 50, 500)}, 60},
        {"501 high", {QRect(0, 0, 50, 501)}, 40},
        {"partly outside", {QRect(380, 590, 40, 40)}, 60},
        {"wholly outside", {QRect(500, 700, 10, 10)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CutBlock> blocks;
        for (const QRect& r : c.rects)
            blocks.push_back({0, 0, 0, 0, r, QRect()});
        std::vector<unsigned char> jpeg;
        QString error;
        const CropResult result = makeCropJpeg(blocks, paper, jpeg, error);
        // A block that misses the page entirely gives Empty, which is kept apart from Failed;
        // there is no image to compare.
        if (c.quality == 0) {
            EXPECT_EQ(result, CropResult::Empty);
            continue;
        }
        ASSERT_EQ(result, CropResult::Made);
        // The expected composite, encoded at the expected quality, byte for byte.
        int width = 0, height = 0;
        std::vector<cv::Rect> inside;
        for (const QRect& r : c.rects) {
            // On cv::Rect, & is the intersection. The partly outside block at (380, 590), 40 by
            // 40, shrinks to 20 by 10 at the page's corner. The result is as wide as the widest
            // clipped block and as high as all of them together.
            inside.push_back(cv::Rect(r.x(), r.y(), r.width(), r.height()) & cv::Rect(0, 0, 400, 600));
            width = std::max(width, inside.back().width);
            height += inside.back().height;
        }
        // Starting from white fills the space beside narrower blocks: in the first case the image
        // is 100 by 80, and columns 60 to 99 stay white from row 50 down.
        cv::Mat expected(height, width, CV_8UC1, cv::Scalar(255));
        int y = 0;
        for (const cv::Rect& r : inside) {
            cv::Mat grey;
            cv::cvtColor(page(r), grey, cv::COLOR_BGR2GRAY);
            // The target is a view into expected with the same size and type as grey, so copyTo
            // writes through it. With a different size it would allocate new memory and leave
            // expected untouched.
            grey.copyTo(expected(cv::Rect(0, y, r.width, r.height)));
            y += r.height;
        }
        std::vector<unsigned char> want;
        cv::imencode(".jpg", expected, want, {cv::IMWRITE_JPEG_QUALITY, c.quality});
        EXPECT_EQ(jpeg, want);
        // IMREAD_UNCHANGED keeps the stored channel count; the default mode would turn a grey file
        // into three channels and make the next check useless.
        const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_UNCHANGED);
        EXPECT_EQ(decoded.channels(), 1);
        EXPECT_EQ(decoded.size(), expected.size());
    }

    // The paper has one page, so page index 3 does not exist. That is a failure, not an empty
    // crop.
    std::vector<CutBlock> missingPage{{0, 0, 0, 3, QRect(0, 0, 5, 5), QRect()}};
    std::vector<unsigned char> jpeg;
    QString error;
    EXPECT_EQ(makeCropJpeg(missingPage, paper, jpeg, error), CropResult::Failed);
    const ErrorStudentPaper unreadable = paperOf("a", "1", "s", {dir.path() + "/none.png"});
    std::vector<CutBlock> one{{0, 0, 0, 0, QRect(0, 0, 5, 5), QRect()}};
    EXPECT_EQ(makeCropJpeg(one, unreadable, jpeg, error), CropResult::Failed);
    // The error text has to name the file that could not be read.
    EXPECT_TRUE(error.contains("none.png"));
}

TEST(CorrectionReport, MembersInOrderAndAnswersByKind)
{
    std::vector<TimuHandleInfo> entries = buildTimuList(sampleQuestions());
    entries[1].answer = {0, 2};  // multiple choice: A,C
    entries[2].answer = {0};     // true/false, first button: right
    entries[3].addCutBlock(3, 0, QRect(0, 0, 5, 5), 0);
    entries[6].subTimus[0].chosen = true;
    ReportInput input;
    // The quote in the id checks that the hand-ordered text is still escaped into valid JSON.
    input.studentId = "st\"1";
    input.studentCode = "00123";
    input.picFlag = "23_3#";
    input.images = {{"4.jpg", "https://cdn/4.jpg"}, {"1.png", "k/1.png"}};
    // The input holds a pointer, so entries must outlive it, and later changes to entries show up
    // in the second report.
    input.entries = &entries;
    // One flag per entry, at the same index as in entries.
    input.cropped = std::vector<bool>(entries.size(), false);
    input.cropped[3] = true;
    const std::string text = buildReport(input);

    // The members stand in their fixed order.
    size_t last = 0;
    // The order is checked on the raw text because QJsonObject sorts its keys and would hide it.
    // The opening brace puts the first member above position 0.
    for (const char* member :
         {"\"studentId\"", "\"studentCode\"", "\"quekaoFlag\"", "\"picFlag\"", "\"imgList\"", "\"questionList\""}) {
        const size_t at = text.find(member);
        ASSERT_NE(at, std::string::npos) << member;
        EXPECT_GT(at, last) << member;
        last = at;
    }
    // Leading zeros are not allowed in a JSON number, so this code stays a quoted string; "123"
    // further down goes out as a number.
    EXPECT_NE(text.find("\"studentCode\":\"00123\""), std::string::npos);  // not a plain number
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    ASSERT_TRUE(doc.isObject()) << text;
    const QJsonObject report = doc.object();
    EXPECT_EQ(report["studentId"].toString(), "st\"1");
    // The default of -1 tells a missing member from a real 0.
    EXPECT_EQ(report["quekaoFlag"].toInt(-1), 0);
    EXPECT_EQ(report["picFlag"].toString(), "23_3#");
    EXPECT_EQ(report["imgList"].toArray().size(), 2);
    EXPECT_EQ(report["imgList"].toArray()[0].toObject()["key"].toString(), "https://cdn/4.jpg");

    const QJsonArray questions = report["questionList"].toArray();
    ASSERT_EQ(questions.size(), 8);  // seven entries, the group giving two
    struct Row {
        int type, num, flag, handler;  // handler -1: no member
        const char* answer;
    };
    // The three choice kinds carry flag 4 and no handlerIndex. The fill-in, with its block and
    // cropped flag, has handlerIndex 1, while the worked question and the essay have 0. In the
    // optional group, 24 is chosen and gets 1, 25 gets 0, and both give their own number as the
    // answer.
    const std::vector<Row> rows = {
        {1, 1, 4, -1, ""}, {11, 2, 4, -1, "A,C"}, {4, 3, 4, -1, "T"},   {5, 4, 6, 1, ""},
        {7, 5, 7, 0, ""},  {18, 23, 7, 0, ""},    {17, 24, 5, 1, "24"}, {17, 25, 5, 0, "25"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject q = questions[int(i)].toObject();
        EXPECT_EQ(q["questionTypeId"].toInt(), rows[i].type);
        EXPECT_TRUE(q["questionNum"].isDouble());
        EXPECT_EQ(q["questionNum"].toInt(), rows[i].num);
        EXPECT_EQ(q["reportFlag"].toInt(), rows[i].flag);
        // Checks presence both ways, since toInt would read a missing member as 0.
        EXPECT_EQ(q.contains("handlerIndex"), rows[i].handler >= 0);
        if (rows[i].handler >= 0)
            EXPECT_EQ(q["handlerIndex"].toInt(), rows[i].handler);
        EXPECT_EQ(q["answer"].toString(), QString::fromUtf8(rows[i].answer));
    }

    // The second true/false button has index 1 and reports "F".
    entries[2].answer = {1};
    entries[0].timuOrder = "1a";
    input.studentCode = "123";
    const QJsonObject second = QJsonDocument::fromJson(QByteArray::fromStdString(buildReport(input))).object();
    EXPECT_EQ(second["questionList"].toArray()[2].toObject()["answer"].toString(), "F");
    // An order that is not a plain number is sent as text; toString would return an empty string
    // for a number.
    EXPECT_EQ(second["questionList"].toArray()[0].toObject()["questionNum"].toString(), "1a");
    // toInt gives 0 for a JSON string, so 123 shows that the code was written as a number.
    EXPECT_EQ(second["studentCode"].toInt(), 123);
}
