// The template road end to end: a teacher loads two generated sample pages
// into the template window, levels the skewed one, frames every mark and
// area through the step pages, and saves. The package lands in the object
// store and the server hears of it; then the scanning side downloads that
// package, hands it over as the logic library gets it, and the engine reads
// filled, scanned sheets of the same template as they were filled in.
#include "screencheck.h"
#include "templatetestenv.h"
#include "templateupload.h"

#include "clientstartup.h"

#include "adjustpage.h"
#include "imglistpage.h"
#include "kaohaoeditview.h"
#include "kaohaopropertydlg.h"
#include "lianxukuangcontent.h"
#include "logiclibrary.h"
#include "melvar_api.h"
#include "packageinfo.h"
#include "propertybottom.h"
#include "propertykeguanticontent.h"
#include "propertyselectdatihao.h"
#include "qbasedialog.h"
#include "schemamodel.h"
#include "selectkaohaotype2.h"
#include "setkaohaopage.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "settimuareapage.h"
#include "settimuareaview.h"
#include "sheetgen.h"
#include "varnel.h"
#include "xuanzuotiproperty.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <map>

namespace {

constexpr int kDpi = 150;
constexpr int kSubject = 7;

QRect rectOf(const template_rect& r, int margin = 0)
{
    return QRect(r.left, r.top, r.width(), r.height()).adjusted(-margin, -margin, margin, margin);
}

// What the scanning side hands the logic library, kept for the engine.
struct HandOverRecorder : LogicLibrary {
    MY_MATCHER_TASK pages;
    std::vector<MY_SCHEMA_QUESTION> questions;
    std::vector<CQtImgeInfo> images;
    int SetConfig(std::string, std::string, std::string, std::string) override { return 0; }
    int InitQuillet(std::string) override { return 0; }
    int SetScanType(int) override { return 0; }
    int ResetUploadingStatus(std::vector<int>) override { return 0; }
    int SaveQuestionStd(long, int, std::string, long, std::string, std::vector<MY_SCHEMA_QUESTION>& q) override
    {
        questions = q;
        return 0;
    }
    int LoadTemplate(int, MY_MATCHER_TASK p, int, std::vector<CQtImgeInfo>& list) override
    {
        pages = std::move(p);
        images = list;
        return 0;
    }
    int HttpDownloadTemplate(std::string, std::string) override { return 0; }
};

std::vector<paper_result>& papersRead()
{
    static std::vector<paper_result> papers;
    return papers;
}

int32_t goOn(void*, const std::string*)
{
    return 0;
}

int32_t keepPaper(paper_result* paper)
{
    papersRead().push_back(*paper);
    return 0;
}

// The server's question list of the generated exam: one big question per
// kind and page, in page order.
std::string questionListOf(const std::vector<sheetgen::template_sheet>& sheets, const std::set<int>& multiple)
{
    std::string big;
    int bigNo = 0;
    auto add = [&](const char* title, const std::vector<int>& ids, const char* type, int options,
                   const char* extra = "") {
        if (ids.empty())
            return;
        std::string topics;
        for (int id : ids) {
            const std::string t = multiple.count(id) ? "11" : type;
            topics += std::string(topics.empty() ? "" : ",") + R"({"topic_order":")" + std::to_string(id) +
                R"(","topic_no_text":")" + std::to_string(id) + R"(","topic_no":")" + std::to_string(id) +
                R"(","topic_type":")" + t + R"(","topic_option":")" + std::to_string(options) + R"("})";
        }
        big += std::string(big.empty() ? "" : ",") + R"({"large_topic_no":")" + std::to_string(++bigNo) +
            R"(","large_topic_no_text":")" + title + "\"" + extra + R"(,"topic":[)" + topics + "]}";
    };
    for (const sheetgen::template_sheet& s : sheets) {
        add("choices", s.questions.choices, "1", s.options.options_per_choice);
        add("judges", s.questions.judges, "4", 2);
        add("optional", s.questions.optional, "17", 0, R"(,"required":"1")");
        add("fill-in", s.questions.fill_in, "5", 0);
        add("subjective", s.questions.subjective, "7", 0);
    }
    return R"({"message":"success","data":[)" + big + "]}";
}

}  // namespace

class TemplateRoad : public TemplateTestEnv {
protected:
    // A drag over a view's viewport, page pixels at zoom 1 (the views show
    // the page from its top-left corner).
    static void drag(QAbstractItemView* view, const QRect& r)
    {
        QWidget* viewport = view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, r.topLeft());
        QMouseEvent move(QEvent::MouseMove, r.bottomRight(), viewport->mapToGlobal(r.bottomRight()), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, r.bottomRight());
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
    static void shoot(QWidget& widget, const QString& name)
    {
        QDir().mkpath(SCREENSHOT_DIR);
        settle();
        EXPECT_TRUE(screencheck::save(widget, QDir(SCREENSHOT_DIR).filePath(name + ".png"))) << name.toStdString();
    }
    // Big question row of the picker for question `id`.
    static int bigRowOf(const std::vector<TimuInfo>& list, int id)
    {
        std::vector<std::string> bigs;
        for (const TimuInfo& t : list) {
            if (bigs.empty() || bigs.back() != t.large_topic_no)
                bigs.push_back(t.large_topic_no);
            if (t.topic_order == std::to_string(id))
                return int(bigs.size());
        }
        return -1;
    }
};

TEST_F(TemplateRoad, ATeacherFramesEverythingAndTheScanRoadReadsTheSheets)
{
    // Two sample pages; the first has a multiple-choice question and is
    // skewed by 2 degrees, as a careless scan of the blank sheet would be.
    sheetgen::sheet_options first;
    first.dpi = kDpi;
    first.choice_count = 8;
    first.multiple_answer = {3};
    first.essay = false;
    first.bar_code = false;
    const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(first, 2, "");
    const std::set<int> multiple = first.multiple_answer;
    cv::Mat skewed;
    const cv::Mat page1 = sheets[0].image;
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(page1.cols) / 2, float(page1.rows) / 2), 2.0, 1.0);
    cv::warpAffine(page1, skewed, turn, page1.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    const QString sample1 = writeImage("sample1.jpg", skewed);
    const QString sample2 = writeImage("sample2.jpg", sheets[1].image);

    server.setRoute(standin::makeRoute("GET", "/api/paper", questionListOf(sheets, multiple)));
    server.setRoute(
        standin::makeRoute("GET", "/pemrin/iointerface_v2/getVersion",
                           R"({"success":1,"object":{"version_number":"1.4.1","force_update":0,"change_log":""}})"));

    // The school's installation: config.ini names the stand-in as the marking
    // server and the object store, and holds no launch value yet.
    ASSERT_TRUE(templatetest::serveTemplateUpload(server, folder()));
    for (const settings::Key* launchValue : {&settings::paperInfo::exam_id, &settings::createTemplate::subject_id,
                                             &settings::createTemplate::templateID, &settings::SESSIONID::session_id})
        removeSetting(*launchValue);

    // The client's start-up as main runs it: cloud initialisation from
    // config.ini, then the launch link that the marking server's page opens,
    // then the window of its mode.
    initCloudStorage();
    const QByteArray link = QUrl::toPercentEncoding(
        QString::fromUtf8("orvo:createTemplate,期中考试,321,数学,%1,模板一,李老师,u5,55,sess-road/").arg(kSubject),
        ":/,");
    const StartupResult start = runLaunch(link, network.get());
    ASSERT_TRUE(start.openWindow);
    std::unique_ptr<Varnel> window(Varnel::openFromLaunch(start));
    window->setWindowState(Qt::WindowNoState);
    window->resize(1263, 720);
    ASSERT_TRUE(runUntil([&] { return !window->isLoading(); }));
    EXPECT_EQ(window->form().label_8->text(), QString::fromUtf8("当前模板:模板一"));

    // Steps 1 and 2: load, then level the first page by two 1-degree turns.
    auto& ui = window->form();
    SchemaModel* model = window->model();
    const std::vector<TimuInfo>& questions = model->getTimuInfoList();
    ASSERT_FALSE(questions.empty());
    choose(*window, {sample1, sample2});
    window->SaveHandler();
    ASSERT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::Adjust));
    ui.adjustPage->rightRotate1();
    ui.adjustPage->rightRotate1();
    EXPECT_EQ(ui.adjustPage->turnOf(0), 2);
    cv::Mat levelled = cv::imread(window->levelledImages()[0].toStdString(), cv::IMREAD_GRAYSCALE);
    // The turn keeps the whole image on a canvas grown to hold it, the
    // page in its middle: frames on page 1 shift by the margin.
    const QPoint shift[2] = {QPoint((levelled.cols - page1.cols) / 2, (levelled.rows - page1.rows) / 2), QPoint()};
    ASSERT_GE(shift[0].x(), 0);
    ASSERT_GE(shift[0].y(), 0);
    cv::Mat difference;
    cv::absdiff(levelled(cv::Rect(shift[0].x(), shift[0].y(), page1.cols, page1.rows)), page1, difference);
    cv::Mat before;
    cv::absdiff(skewed, page1, before);
    EXPECT_LT(cv::mean(difference)[0], cv::mean(before)[0] / 2);
    auto on = [&](size_t page, const QRect& r) { return r.translated(shift[page]); };
    window->SaveHandler();
    ASSERT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::Kaohao));

    // Step 3, the exam number: the grid framed on the page, made 手写填涂 in
    // the type chooser, then set 纵向 (digits in columns) with 8 digits and
    // the printed bubble size in the format panel, and saved.
    {
        SetKaohaoPage* kaohao = ui.setKaoHaoPage;
        kaoHaoEditView* examView = kaohao->getView();
        ASSERT_EQ(examView->curType(), 11);
        const template_box* grid = nullptr;
        for (const template_box& box : sheets[0].page.boxes)
            if (box.type == "xueHao")
                grid = &box;
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->group_tag, 8);
        const QRect r = on(0, rectOf(grid->rect));
        drag(examView, r);
        selectKaohaoType2* chooser = examView->findChild<selectKaohaoType2*>();
        ASSERT_TRUE(chooser);
        ASSERT_TRUE(chooser->handwrittenFits());
        chooser->findChild<QRadioButton*>("radioButton_shouxietiantu")->click();
        chooser->findChild<QPushButton*>("pushButton_2")->click();
        ASSERT_TRUE(runUntil([&] { return !examView->findChild<selectKaohaoType2*>(); }));
        const std::vector<SCHEMA_MATRIX>& blocks = model->schema().pages[0].tiantukaohao;
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(
            QRect(QPoint(int(blocks[0].centerx - blocks[0].width / 2), int(blocks[0].centery - blocks[0].height / 2)),
                  QSize(int(blocks[0].width), int(blocks[0].height))),
            r);

        // "编辑" under the block, then "设置格式" in its row of buttons.
        const QModelIndex block = examView->kuangXuan()->currentIndex();
        ASSERT_TRUE(block.isValid());
        const QRect shown = examView->visualRect(block);
        auto pressButton = [&](int leftEdgeFromRight) {
            QTest::mouseClick(examView->viewport(), Qt::LeftButton, {},
                              QPoint(shown.x() + shown.width() - leftEdgeFromRight + 5, shown.bottom() + 10));
            settle();
        };
        pressButton(50);
        ASSERT_EQ(model->getAreaEditMode(block), 1);
        pressButton(240);
        KaoHaoPropertyDlg* format = kaohao->propertyDlg();
        ASSERT_FALSE(format->isHidden());
        format->findChild<QRadioButton*>("radioButton_zongxiang")->click();
        format->findChild<QSpinBox*>("spinBox_weishu")->setValue(8);
        format->findChild<QSpinBox*>("spinBox_width")->setValue(grid->option_width);
        format->findChild<QSpinBox*>("spinBox_height")->setValue(grid->option_height);
        shoot(*window, "window_step3_exam_number_format");
        format->findChild<QPushButton*>("pushButton_save")->click();
        settle();
        EXPECT_TRUE(format->isHidden());
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].direction, 1);
        EXPECT_EQ(blocks[0].nCols, 8);
        EXPECT_EQ(blocks[0].nRows, 10);
        EXPECT_FLOAT_EQ(blocks[0].optionWidth, float(grid->option_width));
        EXPECT_FLOAT_EQ(blocks[0].optionHeight, float(grid->option_height));
        EXPECT_EQ(blocks[0].editMode, 0);
        shoot(*window, "window_step3_exam_number");
    }
    window->SaveHandler();
    ASSERT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::SubjectLabel));

    // Step 4: the subject marks of both pages, framed with the point tool.
    SetSubjectLablePage* subjectPage = ui.SetSubjectLabepage;
    for (int p = 0; p < 2; ++p) {
        subjectPage->pageList()->setCurrentRow(p);
        settle();
        for (const template_rect& mark : sheets[size_t(p)].page.subject_points)
            drag(subjectPage->getView(), on(size_t(p), rectOf(mark, 6)));
        EXPECT_EQ(model->schema().pages[size_t(p)].subjectPoints.size(), sheets[size_t(p)].page.subject_points.size());
    }
    shoot(*window, "window_step4_subject_labels");
    window->SaveHandler();
    ASSERT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::TimuArea));

    // Step 5: each objective question as a block of its own, the written
    // areas, tied to their questions through the picker and saved.
    SetTimuAreaPage* timu = ui.setTimuAreaPage;
    setTimuAreaView* view = timu->getView();
    QComboBox* bigChoice = timu->picker()->findChild<QComboBox*>("comboBox_datihao");
    // The framed area now current becomes question `id`, chosen in the picker.
    auto tieCurrent = [&](int id) {
        const QModelIndex area = view->kuangXuan()->currentIndex();
        ASSERT_TRUE(area.isValid());
        view->addTimu(area);
        settle();
        bigChoice->setCurrentIndex(bigRowOf(questions, id));
        for (QPushButton* b : timu->picker()->buttons())
            if (PropertySelectDatihao::numberOf(b) == std::to_string(id))
                b->click();
        settle();
    };
    auto frameAndTie = [&](const QRect& r, int id) {
        SCOPED_TRACE(id);
        QRect frame = r;
        view->createObj(&frame);
        settle();
        tieCurrent(id);
    };
    auto save = [&] {
        timu->saveBar()->findChild<QPushButton*>("pushButton_save")->click();
        settle();
        EXPECT_TRUE(timu->propertyPanel()->isHidden()) << timu->saveBar()->noticeText().toStdString();
    };
    for (int p = 0; p < 2; ++p) {
        timu->pageList()->setCurrentRow(p);
        settle();
        ASSERT_EQ(view->currentPageRow(), p);
        for (const template_box& box : sheets[size_t(p)].page.boxes) {
            const bool objective = box.type == "xuanZheTi" || box.type == "panDuanTi";
            if (!objective && box.type != "tianKongTi")
                continue;
            frameAndTie(on(size_t(p), rectOf(box.rect, objective ? 3 : 0)), box.ids.at(0));
            if (objective) {
                timu->keguantiPanel()->findChild<QSpinBox*>("spinBox_width")->setValue(box.option_width);
                timu->keguantiPanel()->findChild<QSpinBox*>("spinBox_height")->setValue(box.option_height);
            }
            save();
        }
    }
    // The optional pair on page 1: its shared answer area tied to the group,
    // merged filling, and the choice-mark row framed over both bubbles.
    timu->pageList()->setCurrentRow(0);
    settle();
    {
        const template_box* answer = nullptr;
        QRect row;
        QSize bubble;
        for (const template_box& box : sheets[0].page.boxes) {
            if (box.type == "xuanZuoTi")
                answer = &box;
            if (box.type == "xuanZuoTiTiantu") {
                row = row.united(on(0, rectOf(box.rect)));
                bubble = QSize(box.option_width, box.option_height);
            }
        }
        ASSERT_NE(answer, nullptr);
        const std::vector<int>& pair = sheets[0].questions.optional;
        frameAndTie(on(0, rectOf(answer->rect)), pair.at(0));
        for (QPushButton* b : timu->picker()->buttons())
            if (PropertySelectDatihao::numberOf(b) == std::to_string(pair.at(1)) && !b->isChecked())
                b->click();
        settle();
        xuanZuoTiProperty* optional = timu->xuanzuotiPanel();
        ASSERT_FALSE(optional->isHidden());
        EXPECT_EQ(optional->findChild<QLabel*>("label_6")->text(), QString::fromUtf8("2选1"));
        EXPECT_EQ(optional->getFillMode(), 0);
        QPushButton* framing = optional->findChild<QPushButton*>("pushButton");
        framing->click();
        settle();
        QRect frame = row;
        view->createObj(&frame);
        settle();
        ASSERT_TRUE(optional->getTudianIndex().isValid());
        optional->findChild<QSpinBox*>("spinBox_width")->setValue(bubble.width());
        optional->findChild<QSpinBox*>("spinBox_height")->setValue(bubble.height());
        framing->click();
        settle();
        save();
        EXPECT_EQ(model->schema().pages[0].xuanzuoti.size(), 1u);
        EXPECT_EQ(model->schema().pages[0].matrixsXuanZuoTi.size(), 1u);
    }

    // A continuous box over both pages: the subjective question of page 1
    // answered in its own area and on in the written area of page 2. The
    // first block is framed and left; the second, framed next, is tied.
    const int continued = sheets[0].questions.subjective.at(0);
    auto writtenArea = [&](size_t page) {
        for (const template_box& box : sheets[page].page.boxes)
            if (box.type == "zhuGuanti")
                return on(page, rectOf(box.rect));
        return QRect();
    };
    for (size_t page = 0; page < 2; ++page) {
        timu->pageList()->setCurrentRow(int(page));
        settle();
        QRect frame = writtenArea(page);
        view->createObj(&frame);
        settle();
    }
    {
        ASSERT_NO_FATAL_FAILURE(tieCurrent(continued));
        save();
        for (size_t page = 0; page < 2; ++page) {
            const std::vector<SCHEMA_CLIP>& clips = model->schema().pages[page].clips;
            ASSERT_EQ(clips.size(), 1u) << page;
            EXPECT_EQ(clips[0].tihao, continued);
            EXPECT_TRUE(clips[0].lianxuKuang);
            EXPECT_EQ(clips[0].unitId, int(page) + 1);
        }
    }

    const SCHEMA_PAGE& p0 = model->schema().pages[0];
    EXPECT_EQ(p0.keguantiMatrix.size(), sheets[0].questions.choices.size() + sheets[0].questions.judges.size());
    EXPECT_EQ(p0.clips2.size() + model->schema().pages[1].clips2.size(), 4u);
    timu->pageList()->setCurrentRow(0);
    shoot(*window, "window_step5_question_areas");
    window->SaveHandler();
    ASSERT_EQ(ui.stackedWidget->currentIndex(), int(Varnel::Quekao));

    // Step 6: the absent mark, the locating points and a locating area.
    SetQuekaoPage* other = ui.page_setQuekao;
    for (int p = 0; p < 2; ++p) {
        other->pageList()->setCurrentRow(p);
        settle();
        const template_page& tp = sheets[size_t(p)].page;
        if (p == 0) {
            other->findChild<QToolButton*>("toolButton")->click();
            for (const template_box& box : tp.boxes)
                if (box.type == "absent")
                    drag(other->getView(), on(size_t(p), rectOf(box.rect, 2)));
        }
        other->findChild<QToolButton*>("toolButton_2")->click();
        for (const template_rect& mark : tp.location_points)
            drag(other->getView(), on(size_t(p), rectOf(mark, 5)));
        other->findChild<QToolButton*>("toolButton_4")->click();
        drag(other->getView(), on(size_t(p), rectOf(tp.location_areas.at(0))));
        const SCHEMA_PAGE& rec = model->schema().pages[size_t(p)];
        EXPECT_EQ(rec.locatePoints.size(), tp.location_points.size());
        EXPECT_EQ(rec.locateAreas.size(), 1u);
        EXPECT_EQ(rec.quekaobiaoji.size(), p == 0 ? 1u : 0u);
    }

    other->pageList()->setCurrentRow(0);
    shoot(*window, "window_step6_other_settings");

    // The save: package in the store, the server told.
    messages().clear();
    QBaseDialog::presetAnswer(2);
    window->SaveHandler();
    EXPECT_EQ(messages(), QStringList(QString::fromUtf8("Kitra:模板保存成功!")));
    ASSERT_EQ(server.requestsTo("/api/upload-template").size(), 1u);
    const QStringList names = QDir(SchemaModel::privateTempDir()).entryList({"*.schema"}, QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const std::string key = templatetest::storedPackage("321", "55", "7", names[0].toStdString());
    std::string stored;
    ASSERT_TRUE(server.upload(key, stored));
    const auto registered = server.requestsTo("/api/upload-template");
    EXPECT_EQ(registered[0].param("zipUrl"), server.baseUrl() + key);
    EXPECT_EQ(registered[0].header("token"), "sess-road");
    EXPECT_FALSE(window->model()->isModified());
    {
        // The package names the exam and the subject as the launch did.
        const QJsonObject info = templateInfoOf(stored, folder() + "/stored.zip");
        EXPECT_EQ(info["examId"].toInt(), 321);
        EXPECT_EQ(info["examCourseId"].toInt(), kSubject);
        EXPECT_FALSE(info["examName"].toString().isEmpty());
        EXPECT_NE(info["examName"].toString(), "321");
    }
    templatetest::stopServingTemplateUpload();

    // The scanning side: the stand-in serves the package; the model loads it
    // and hands the template over as the logic library receives it.
    setSetting(settings::scanAnswerCard::uploadUrl, QString::fromStdString(server.baseUrl()) + "/upload");
    setSetting(settings::SESSIONID::user_id, "u5");
    SchemaModel scanning;
    scanning.setNetworkManager(network.get());
    HandOverRecorder library;
    scanning.setLogicLibrary(&library);
    SubjectInfo subject;
    subject.subject_id = kSubject;
    subject.templateOk = true;
    scanning.loadSchemaFromURL(QString::fromStdString(server.baseUrl() + key), subject);
    ASSERT_TRUE(subject.templateLoaded);
    scanning.getSubjects() = {subject};
    scanning.getSubjectTimuInfos()[kSubject] = questions;
    scanning.initParams();
    ASSERT_EQ(library.pages.size(), 2u);

    // Sheets filled and scanned: the engine reads them against the handed
    // template as they were filled in.
    QTemporaryDir scans;
    std::vector<std::string> files;
    std::vector<std::vector<sheetgen::expected_reading>> expected;
    for (unsigned paperNo = 0; paperNo < 3; ++paperNo) {
        std::vector<sheetgen::expected_reading> pages;
        for (size_t p = 0; p < 2; ++p) {
            sheetgen::sheet_answers answers = sheetgen::random_answers(sheets[p], 40 + paperNo);
            answers.absent = paperNo == 1;
            answers.bar_code.clear();
            if (p == 0)
                answers.choices[3] = {0, 2};  // two answers to the multiple-choice question
            sheetgen::scan_options scan;
            scan.dpi = kDpi;
            scan.rotation_degrees = paperNo == 2 ? -1.0 : 0.5;
            const sheetgen::scan_copy copy = sheetgen::make_scan(sheets[p], answers, scan, 40 + paperNo);
            const std::string file =
                scans.filePath(QString("scaner_%1.jpg").arg(paperNo * 2 + p + 1, 7, 10, QChar('0'))).toStdString();
            ASSERT_TRUE(sheetgen::write_scan(copy, file));
            files.push_back(file);
            pages.push_back(copy.expected);
        }
        expected.push_back(pages);
    }
    papersRead().clear();
    ASSERT_EQ(api_processing_images(nullptr, "road-1", scans.filePath("out").toStdString(), library.pages, files, goOn,
                                    keepPaper),
              0);
    ASSERT_EQ(papersRead().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const paper_result& read = papersRead()[i];
        EXPECT_EQ(read.status, PAPER_COMPLETE);
        EXPECT_EQ(read.exam_number, expected[i][0].exam_number);
        EXPECT_EQ(read.absent, expected[i][0].absent);
        std::map<int, std::string> choices;
        std::map<int, int> multipleRead;
        for (const choice_answer& c : read.choice_answers) {
            choices[c.question] = c.letters;
            multipleRead[c.question] = c.mutiple;
        }
        for (const sheetgen::expected_reading& page : expected[i]) {
            for (const auto& [question, letters] : page.choices)
                EXPECT_EQ(choices[question], letters) << "choice " << question;
            for (const auto& [question, flag] : page.multiple)
                EXPECT_EQ(multipleRead[question] != 0, flag != 0) << "multiple " << question;
            for (const auto& [question, value] : page.judges) {
                const auto found = read.judge_answers.find(question);
                ASSERT_NE(found, read.judge_answers.end()) << "judge " << question;
                EXPECT_EQ(found->second, value) << "judge " << question;
            }
        }
        for (const sheetgen::expected_reading& page : expected[i])
            for (const auto& [question, chosen] : page.optional) {
                const auto found = read.optional_answers.find(question);
                const bool readChosen = found != read.optional_answers.end() && found->second.mark != 0;
                EXPECT_EQ(readChosen, chosen) << "optional " << question;
            }
        // Each framed written area gives its crop.
        for (const sheetgen::template_sheet& s : sheets) {
            for (int id : s.questions.fill_in)
                EXPECT_TRUE(read.fill_in_crops.count(id)) << "fill-in " << id;
        }
        EXPECT_TRUE(read.other_crops.count(continued));
        const auto parts = read.crop_part_counts.find(continued);
        ASSERT_NE(parts, read.crop_part_counts.end());
        EXPECT_EQ(parts->second, 2);
    }
}
