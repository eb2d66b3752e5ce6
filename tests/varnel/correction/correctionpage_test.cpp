// The correction page in the scanning window's exception mode, against the
// stand-in marking server and object store: papers arrive, a teacher answers,
// frames blocks, picks a sub-question and commits.
#include "backyichangitem.h"
#include "correctiontestenv.h"
#include "keguantiitem.h"
#include "keguantioption.h"
#include "manualshibieyichang.h"
#include "manuashibielimgcut.h"
#include "markingroutes.h"
#include "qregionselectdlg.h"
#include "rawcapture.h"
#include "rawserver.h"
#include "scanmainwnd.h"

#include "ucloudsdk.h"
#include "windowmessages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const char* const kPaperReply =
    R"j({"message":"get success","data":[{"large_topic_no":"1","large_topic_no_text":"一","required":"1","topic":[)j"
    R"j({"topic_order":"1","topic_no_text":"1","topic_type":"1","topic_option":"4"},)j"
    R"j({"topic_order":"2","topic_no_text":"2","topic_type":"11","topic_option":"4"},)j"
    R"j({"topic_order":"3","topic_no_text":"3","topic_type":"4"},)j"
    R"j({"topic_order":"4","topic_no_text":"4","topic_type":"5"},)j"
    R"j({"topic_order":"5","topic_no_text":"5","topic_type":"7"},)j"
    R"j({"topic_order":"23","topic_no_text":"23","topic_type":"18"},)j"
    R"j({"topic_order":"24","topic_no_text":"24(1)","topic_no":"24","topic_type":"17"},)j"
    R"j({"topic_order":"25","topic_no_text":"24(2)","topic_no":"24","topic_type":"17"}]}]})j";

class CorrectionPage : public CorrectionEnv {
protected:
    void openWindow()
    {
        answer("/api/paper", kPaperReply);
        window = recordedWindow(1);
        window->show();
        page = window->findChild<manualshibieyichang*>("page_manual_shibie");
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(runUntil([&] {
            return std::any_of(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("StartDownStudentsPaper", 0) == 0; });
        }));
        sheets = writeSheets(programFolder() + "/handleYichangImg/a", 3);
        deliver("张三", "123", "st1");
        deliver("李四", "00456", "st2");
        ASSERT_TRUE(runUntil([&] { return page->paperCount() == 2; }));
    }
    void deliver(const char* name, const char* code, const char* id)
    {
        auto* record = new ERROR_STUDENT_INFO;
        record->name = name;
        record->studentCode = code;
        record->studentId = id;
        for (int n = 0; n < sheets.size(); ++n)
            record->images.push_back(
                {"k/" + std::to_string(n + 1) + ".png", std::to_string(n + 1) + ".png", sheets[n].toStdString()});
        postRecord(window->hwnd(), WM_ERROR_STUDENTS_DOWNLOADED, record);
    }
    template <typename Row>
    Row* rowOf(const char* list, int n)
    {
        auto* widget = page->findChild<QListWidget*>(list);
        return qobject_cast<Row*>(widget->itemWidget(widget->item(n)));
    }
    QToolButton* button(const char* name) { return page->findChild<QToolButton*>(name); }
    // Handles the subjective question at row n of the subjective list.
    void handleSubjective(int n) { rowOf<keguantiItem>("listWidget_zhuguanti", n)->findChild<QToolButton*>()->click(); }
    void cut(QPoint from, QPoint to)
    {
        manuashibielimgcut* editor = page->editor();
        QTest::mousePress(editor, Qt::LeftButton, {}, from);
        QTest::mouseMove(editor, to);
        QTest::mouseRelease(editor, Qt::LeftButton, {}, to);
    }
    // The teacher's work on paper 0: answers, a fill-in block on page 2, the
    // essay in three blocks, the second optional sub-question with a block.
    void correctFirstPaper()
    {
        paperRowButton(0)->click();
        rowOf<keguantioption>("listWidget_option", 0)->buttons[1]->click();  // 1: B
        rowOf<keguantioption>("listWidget_option", 2)->buttons[0]->click();  // 3: right
        button("toolButton_2")->click();
        handleSubjective(0);  // fill-in 4
        cut({20, 20}, {120, 60});
        handleSubjective(2);  // essay 23
        for (int i = 0; i < 3; ++i) {
            handleSubjective(2);
            cut({20, 100 + 60 * i}, {200, 140 + 60 * i});
        }
        handleSubjective(3);  // optional 24
        page->grab();
        std::vector<TimuHandleInfo>& entries = page->timuList(0);
        QTest::mouseClick(page, Qt::LeftButton, {}, entries[6].subTimus[1].buttonRect.center());
        page->grab();
        ASSERT_TRUE(entries[6].subTimus[1].chosen);
        QTest::mouseClick(page, Qt::LeftButton, {}, entries[6].subTimus[1].cutButtonRect.center());
        cut({30, 300}, {150, 350});
    }
    QPushButton* paperRowButton(int n) { return page->paperRow(n)->findChild<QPushButton*>("pushButton"); }
    // Commits the open paper and waits until the commit has ended, whatever
    // its outcome: the button is given back.
    bool commitToItsEnd(int timeoutMs = 8000)
    {
        return page->commit() && runUntil([&] { return button("toolButton_commit")->isEnabled(); }, timeoutMs);
    }
    // Transfers end after 2 s in all, or after 1 s below 100 bytes a second,
    // instead of the minutes of the defaults.
    void shortTransferLimits()
    {
        setSetting(settings::network::requestDeadline, "2");
        setSetting(settings::network::lowSpeedLimit, "100");
        setSetting(settings::network::lowSpeedTime, "1");
    }
    bool handled(int n) { return page->paperRow(n)->isHandled(); }

    std::unique_ptr<ScanMainWnd> window;
    manualshibieyichang* page = nullptr;
    QStringList sheets;
};

}  // namespace

TEST_F(CorrectionPage, ACorrectedPaperIsUploadedReportedAndMarked)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_EQ(page->findChild<QListWidget*>("listWidget")->count(), 2);
    EXPECT_FALSE(handled(0));
    ASSERT_NO_FATAL_FAILURE(correctFirstPaper());
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(button(QStringLiteral("toolButton_%1").arg(n).toLatin1())->isHidden());
    EXPECT_TRUE(button("toolButton_4")->isHidden());
    std::vector<TimuHandleInfo>& entries = page->timuList(0);
    EXPECT_EQ(entries[0].answer, std::vector<int>{1});
    ASSERT_EQ(entries[3].cutBlocks.size(), 1u);
    EXPECT_EQ(entries[3].cutBlocks[0].page, 1);
    EXPECT_EQ(entries[5].cutBlocks.size(), 3u);
    ASSERT_EQ(entries[6].cutBlocks.size(), 1u);
    EXPECT_EQ(entries[6].cutBlocks[0].subIndex, 1);

    button("toolButton_commit")->click();
    EXPECT_FALSE(button("toolButton_commit")->isEnabled());
    ASSERT_TRUE(runUntil([&] { return handled(0); })) << boxes.join(";").toStdString();
    EXPECT_FALSE(handled(1));
    EXPECT_TRUE(button("toolButton_commit")->isEnabled());
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("上传成功!")));
    EXPECT_EQ(page->currentPaper(), 0);  // the page stays on the paper

    std::string content;
    for (const char* name : {"4.jpg", "23_1.jpg", "23_2.jpg", "23_3.jpg", "25.jpg"})
        EXPECT_TRUE(storedCrop("st1", name, content)) << name;
    const auto posts = server.requestsTo(kReportPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].param("exam_id"), "321");
    EXPECT_EQ(posts[0].param("subject_id"), "9");
    EXPECT_EQ(posts[0].param("school_id"), "s4");
    EXPECT_EQ(posts[0].header("token"), "sess-1");
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(posts[0].param("json"))).object();
    EXPECT_EQ(report["studentId"].toString(), "st1");
    EXPECT_EQ(report["studentCode"].toInt(), 123);
    EXPECT_EQ(report["picFlag"].toString(), "23_3#");
    const QJsonArray images = report["imgList"].toArray();
    ASSERT_EQ(images.size(), 5 + 3);
    EXPECT_EQ(images[0].toObject()["name"].toString(), "23_1.jpg");  // the folder's listing, by name
    EXPECT_EQ(images[0].toObject()["key"].toString(),
              QString::fromStdString("https://cdn.example.invalid/" + keyPrefix("st1") + "23_1.jpg"));
    EXPECT_EQ(images[7].toObject()["key"].toString(), "k/3.png");
    const QJsonArray questions = report["questionList"].toArray();
    EXPECT_EQ(questions[0].toObject()["answer"].toString(), "B");
    EXPECT_EQ(questions[2].toObject()["answer"].toString(), "T");
    EXPECT_EQ(questions[3].toObject()["handlerIndex"].toInt(), 1);
    EXPECT_EQ(questions[4].toObject()["handlerIndex"].toInt(), 0);
    EXPECT_EQ(questions[7].toObject()["handlerIndex"].toInt(), 1);

    const auto gets = server.requestsTo(kHandledPath);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].param("student_id"), "st1");
    EXPECT_EQ(gets[0].param("exam_id"), "321");
    EXPECT_EQ(gets[0].header("token"), "sess-1");
}

TEST_F(CorrectionPage, RepliesBelongToTheCommittedPaperWhileAnotherIsOpened)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    server.setRoute(standin::makeRoute("POST", kReportPath, R"({"status":1})", 200, standin::kJsonType, 800));
    paperRowButton(0)->click();
    ASSERT_TRUE(page->commit());
    EXPECT_FALSE(page->commit());  // one post per commit
    page->back();
    paperRowButton(1)->click();
    EXPECT_EQ(page->currentPaper(), 1);
    ASSERT_TRUE(runUntil([&] { return handled(0); })) << boxes.join(";").toStdString();
    EXPECT_FALSE(handled(1));
    const auto gets = server.requestsTo(kHandledPath);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].param("student_id"), "st1");
    EXPECT_EQ(server.requestsTo(kReportPath).size(), 1u);
    // The paper without blocks reports only its sheet images.
    const QJsonObject report =
        QJsonDocument::fromJson(QByteArray::fromStdString(server.requestsTo(kReportPath)[0].param("json"))).object();
    EXPECT_EQ(report["imgList"].toArray().size(), 3);
    EXPECT_EQ(report["picFlag"].toString(), "");
}

TEST_F(CorrectionPage, FailuresAreToldAndNothingIsPosted)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    paperRowButton(0)->click();
    std::vector<TimuHandleInfo>& entries = page->timuList(0);
    entries[3].addCutBlock(3, 0, QRect(10, 10, 50, 20), 0);

    // The store refuses the crop: one retry, then the commit stops.
    const std::string key = "/" + keyPrefix("st1") + "4.jpg";
    server.setRoute(standin::makeRoute("PUT", key, "{}", 404));
    ASSERT_TRUE(commitToItsEnd());
    EXPECT_EQ(server.requestsTo(key).size(), 2u);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("上传失败")));
    server.removeRoute("PUT", key);

    // An unreadable sheet, and a question number that is no file name.
    const QString sheet = page->paper(0).images[0].path;
    QFile::rename(sheet, sheet + ".gone");
    ASSERT_TRUE(commitToItsEnd());
    EXPECT_TRUE(boxes.last().contains("template_1.png"));
    QFile::rename(sheet + ".gone", sheet);
    entries[3].timuOrder = "../4";
    ASSERT_TRUE(commitToItsEnd());
    EXPECT_TRUE(boxes.last().contains("../4"));
    EXPECT_TRUE(server.requestsTo(kReportPath).empty());

    // A refused report is shown and leaves the row as it was.
    entries[3].timuOrder = "4";
    server.setRoute(standin::makeRoute("POST", kReportPath, R"({"status":0,"message":"考生不存在"})"));
    ASSERT_TRUE(page->commit());
    ASSERT_TRUE(runUntil([&] { return button("toolButton_commit")->isEnabled(); }));
    EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("考生不存在")));
    EXPECT_FALSE(handled(0));
    EXPECT_TRUE(server.requestsTo(kHandledPath).empty());
}

TEST_F(CorrectionPage, PanelSquaresSelectBlocksAndLimitTheChosenSubQuestions)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    paperRowButton(0)->click();
    EXPECT_TRUE(button("toolButton_1")->isChecked());
    std::vector<TimuHandleInfo>& entries = page->timuList(0);
    button("toolButton_3")->click();
    handleSubjective(0);
    cut({20, 20}, {120, 60});
    ASSERT_EQ(entries[3].cutBlocks.size(), 1u);
    EXPECT_EQ(entries[3].cutBlocks[0].page, 2);

    // Back on page 1, the block's square brings its page back.
    button("toolButton_1")->click();
    EXPECT_EQ(page->currentPage(), 0);
    handleSubjective(0);
    page->grab();
    QTest::mouseClick(page, Qt::LeftButton, {}, entries[3].cutBlocks[0].buttonRect.center());
    EXPECT_EQ(page->currentPage(), 2);
    EXPECT_TRUE(button("toolButton_3")->isChecked());
    EXPECT_FALSE(page->editor()->selectionBox()->isHidden());

    // One sub-question to answer: choosing the second unchooses the first.
    handleSubjective(3);
    page->grab();
    SubTimu* subs = entries[6].subTimus.data();
    QTest::mouseClick(page, Qt::LeftButton, {}, subs[0].buttonRect.center());
    QTest::mouseClick(page, Qt::LeftButton, {}, subs[1].buttonRect.center());
    EXPECT_FALSE(subs[0].chosen);
    EXPECT_TRUE(subs[1].chosen);

    // Back to the list and in again: what was done is still there.
    page->back();
    EXPECT_FALSE(page->findChild<QWidget*>("widget_stuList")->isHidden());
    paperRowButton(0)->click();
    EXPECT_EQ(entries[3].cutBlocks.size(), 1u);
    EXPECT_TRUE(entries[6].subTimus[1].chosen);
}

TEST_F(CorrectionPage, TheSessionGoesOnlyToTheMarkingServer)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    // Another host name for the same stand-in: not the server's address.
    setSetting(settings::scanAnswerCard::uploadUrl,
               QStringLiteral("http://localhost:%1%2").arg(server.port()).arg(kReportPath));
    paperRowButton(0)->click();
    ASSERT_TRUE(page->commit());
    ASSERT_TRUE(runUntil([&] { return handled(0); })) << boxes.join(";").toStdString();
    const auto posts = server.requestsTo(kReportPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("token"), "");
    EXPECT_EQ(server.requestsTo(kHandledPath)[0].header("token"), "sess-1");

    // As it goes on the wire: the token header and the parts in their order,
    // the three ids and then the report.
    standin::RawCapture raw;
    ASSERT_TRUE(raw.start());
    raw.setReply(200, R"({"status":0,"message":"x"})");
    setSetting(settings::scanAnswerCard::uploadUrl, QString::fromStdString(raw.baseUrl()) + kReportPath);
    ASSERT_TRUE(page->commit());
    ASSERT_TRUE(runUntil([&] { return button("toolButton_commit")->isEnabled(); }));
    ASSERT_EQ(raw.requests().size(), 1u);
    const standin::RawRequest wire = raw.requests()[0];
    EXPECT_EQ(wire.header("token"), "sess-1");
    size_t last = 0;
    for (const char* part : {"name=\"exam_id\"", "name=\"subject_id\"", "name=\"school_id\"", "name=\"json\""}) {
        const size_t at = wire.body.find(part);
        ASSERT_NE(at, std::string::npos) << part;
        EXPECT_GT(at, last) << part;
        last = at;
    }
    EXPECT_NE(wire.body.find("form-data; name=\"exam_id\"\r\n\r\n321\r\n"), std::string::npos) << wire.body;
}

TEST_F(CorrectionPage, PapersArrivingWhileOneIsOpenOnlyAddRows)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    paperRowButton(0)->click();
    handleSubjective(0);
    cut({20, 20}, {120, 60});
    // Enough arrivals that the page's lists grow past their first capacity.
    for (int i = 0; i < 9; ++i)
        deliver("王五", "9", ("x" + std::to_string(i)).c_str());
    ASSERT_TRUE(runUntil([&] { return page->paperCount() == 11; }));
    EXPECT_TRUE(page->findChild<QWidget*>("widget_stuList")->isHidden());
    EXPECT_EQ(page->currentPaper(), 0);
    // The editor still works on the open paper's own entries.
    handleSubjective(0);
    cut({20, 100}, {120, 160});
    QregionSelectDlg* box = page->editor()->selectionBox();
    box->move(box->x() + 10, box->y());
    emit box->poschange();
    const std::vector<TimuHandleInfo>& entries = page->timuList(0);
    ASSERT_EQ(entries[3].cutBlocks.size(), 2u);
    EXPECT_EQ(entries[3].cutBlocks[1].rect.left(), 18 + 10 + 2);  // the box, moved, less its margin
    EXPECT_EQ(page->editor()->pageImage().isNull(), false);
}

// A paper with questions left unanswered is committed only once the teacher
// confirmed it; the question counts them. A paper answered whole goes
// without a question.
TEST_F(CorrectionPage, AnIncompletePaperIsCommittedOnlyWhenConfirmed)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    paperRowButton(1)->click();  // nothing answered: 8 questions, 7 entries
    boxAnswer = 1;               // cancel
    boxes.clear();
    button("toolButton_commit")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("本卷共7道题，还有7道题未作答，确定要提交吗？")))
        << boxes[0].toStdString();
    EXPECT_TRUE(button("toolButton_commit")->isEnabled());
    EXPECT_TRUE(server.requestsTo(kReportPath).empty());

    boxAnswer = 2;
    button("toolButton_commit")->click();
    ASSERT_TRUE(runUntil([&] { return handled(1); })) << boxes.join(";").toStdString();
    EXPECT_EQ(server.requestsTo(kReportPath).size(), 1u);

    // Every question answered: no question before the commit.
    paperRowButton(0)->click();
    std::vector<TimuHandleInfo>& entries = page->timuList(0);
    for (TimuHandleInfo& e : entries) {
        if (e.kind <= KindTrueFalse)
            e.answer = {0};
        else if (e.kind == KindOptional)
            e.subTimus[0].chosen = true;
        else
            e.addCutBlock(e.index, 0, QRect(10, 10, 50, 20), 0);
    }
    boxes.clear();
    button("toolButton_commit")->click();
    ASSERT_TRUE(runUntil([&] { return handled(0); })) << boxes.join(";").toStdString();
    EXPECT_TRUE(boxes.filter(QString::fromUtf8("未作答")).isEmpty());
}

// The toolbar changes the view, not the task: zoom, a turn and another page
// keep the editor cutting, the hand toggles panning and back, and a line
// above the image says what a drag does.
TEST_F(CorrectionPage, TheToolbarKeepsTheCropModeAndSaysWhatADragDoes)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    paperRowButton(0)->click();
    handleSubjective(0);  // fill-in 4
    manuashibielimgcut* editor = page->editor();
    auto* hint = page->findChild<QLabel*>("label_modeHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(editor->mode(), manuashibielimgcut::ModeCut);
    EXPECT_TRUE(hint->isVisibleTo(page));
    EXPECT_EQ(hint->text(), QString::fromUtf8("切图：在图片上按住鼠标拖出第4题的作答区域"));
    for (const char* tool : {"toolButton_roomin", "toolButton_roomout", "toolButton_roomno", "toolButton_rotate",
                             "toolButton_2", "toolButton_1"}) {
        SCOPED_TRACE(tool);
        button(tool)->click();
        EXPECT_EQ(editor->mode(), manuashibielimgcut::ModeCut);
        EXPECT_TRUE(hint->text().startsWith(QString::fromUtf8("切图")));
    }
    button("toolButton_drag")->click();
    EXPECT_EQ(editor->mode(), manuashibielimgcut::ModePan);
    EXPECT_TRUE(hint->text().startsWith(QString::fromUtf8("拖动")));
    button("toolButton_drag")->click();
    EXPECT_EQ(editor->mode(), manuashibielimgcut::ModeCut);
    // An objective question is answered by its buttons: no drag, no line.
    rowOf<keguantiItem>("listWidget_keguanti", 0)->findChild<QToolButton*>()->click();
    EXPECT_EQ(editor->mode(), manuashibielimgcut::ModeSelect);
    EXPECT_FALSE(hint->isVisibleTo(page));
}

// A crop store that stalls, or drips 2 bytes a second: the commit returns at
// once and the window goes on while the store holds the put; the put ends
// within the transfer limits of config.ini, and the teacher is told.
TEST_F(CorrectionPage, AStoreThatStallsOrDripsNeverHoldsTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    shortTransferLimits();
    paperRowButton(0)->click();
    page->timuList(0)[3].addCutBlock(3, 0, QRect(10, 10, 50, 20), 0);
    struct Case {
        const char* name;
        standin::RawServer::Behaviour behaviour;
    } cases[] = {
        {"stalls", standin::stallFor(120000)},
        {"drips 2 bytes a second",
         standin::trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "xx", 100000, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::RawServer store(c.behaviour);
        const std::string host = "http://localhost:" + std::to_string(store.port());
        ufile_config config{"correction-public", "correction-private", host.c_str(), "api.example.invalid", 0, "", 0};
        ASSERT_EQ(ufile_sdk_initialize(config, 0).code, 0);
        boxes.clear();
        ASSERT_TRUE(page->commit());
        // The window's event loop runs while the store has the put.
        EXPECT_TRUE(runUntil([&] { return store.requests() >= 1; }));
        ASSERT_TRUE(runUntil([&] { return button("toolButton_commit")->isEnabled(); }, 30000));
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.last().contains(QString::fromUtf8("上传失败"))) << boxes.join(";").toStdString();
    }
    EXPECT_TRUE(server.requestsTo(kReportPath).empty());
    EXPECT_FALSE(handled(0));
}

// The report's reply, or the second request's, trickles a byte at a time or
// floods 300 MB: the commit ends within the deadline of config.ini, reads at
// most the bound of a JSON answer, tells the teacher why, and leaves the row
// unmarked.
TEST_F(CorrectionPage, RepliesThatTrickleOrFloodEndTheCommitWithinItsBounds)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    shortTransferLimits();
    paperRowButton(0)->click();
    const std::string standinBase = server.baseUrl();
    const auto trickle = [] {
        return standin::trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "{", 1000, 500);
    };
    const auto flood = [] { return standin::flood("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", size_t(300) << 20); };
    struct Case {
        const char* name;
        bool secondRequest;  // the fault answers the request that marks the paper handled
        standin::RawServer::Behaviour behaviour;
        const char* told;
    } cases[] = {
        {"report trickles", false, trickle(), "服务器响应超时"},
        {"report floods", false, flood(), "服务器回复过长"},
        {"second request trickles", true, trickle(), "服务器响应超时"},
        {"second request floods", true, flood(), "服务器回复过长"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::RawServer hostile(c.behaviour);
        const std::string hostileBase = "http://127.0.0.1:" + std::to_string(hostile.port());
        setSetting(settings::GLOBAL::server_url, QString::fromStdString(c.secondRequest ? hostileBase : standinBase));
        setSetting(settings::scanAnswerCard::uploadUrl,
                   QString::fromStdString((c.secondRequest ? standinBase : hostileBase) + kReportPath));
        boxes.clear();
        ASSERT_TRUE(commitToItsEnd(30000));
        EXPECT_EQ(hostile.requests(), 1);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.last().contains(QString::fromUtf8(c.told))) << boxes.join(";").toStdString();
        // The client stopped taking the reply: what got onto the wire is what
        // the sockets of both ends hold, far from the whole flood.
        EXPECT_LT(hostile.bytesSent(), int64_t(100) << 20);
        EXPECT_FALSE(handled(0));
    }
}

// The crop folder holds the student's written answers: after a commit it
// and its crops are the user's alone, also where an earlier folder was
// readable by all; so is the folder the downloaded papers go to.
TEST_F(CorrectionPage, CropsAndDownloadedPapersAreTheUsersAlone)
{
    const mode_t umaskAtStart = ::umask(022);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ::umask(umaskAtStart);
    const QString folder = programFolder() + "/uploadYichangImg";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther);
    const mode_t umaskBefore = ::umask(022);
    paperRowButton(0)->click();
    page->timuList(0)[3].addCutBlock(3, 0, QRect(10, 10, 50, 20), 0);
    page->timuList(0)[4].addCutBlock(4, 1, QRect(10, 10, 80, 30), 0);
    ASSERT_TRUE(commitToItsEnd());
    ::umask(umaskBefore);
    ASSERT_TRUE(runUntil([&] { return handled(0); })) << boxes.join(";").toStdString();
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(folder) & others, QFile::Permissions());
    const QFileInfoList crops = QDir(folder).entryInfoList(QDir::Files);
    EXPECT_EQ(crops.size(), 2);
    for (const QFileInfo& crop : crops)
        EXPECT_EQ(crop.permissions() & others, QFile::Permissions()) << crop.fileName().toStdString();
    EXPECT_EQ(QFile::permissions(programFolder() + "/handleYichangImg") & others, QFile::Permissions());
}
