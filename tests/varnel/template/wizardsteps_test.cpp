// The wizard's steps: the step-reached flags, the next button's data checks,
// the optional-question check, and the whole road to a saved template.
#include "templatetestenv.h"
#include "templateupload.h"

#include "clientstartup.h"
#include "qmessagedialog.h"
#include "shellglobals.h"
#include "updatedlg.h"

#include "adjustpage.h"
#include "imglistpage.h"
#include "kaohaoeditview.h"
#include "qbasedialog.h"
#include "schemamodel.h"
#include "setkaohaopage.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "settimuareapage.h"
#include "settimuareaview.h"
#include "varnel.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <opencv2/imgcodecs.hpp>

namespace {

// Pages are the rows under the model's index (0, 1), and the column picks the kind of area: the
// helpers here use 13 for the exam number, 21 for the subject label and 3 for locating points.
QModelIndex pageCell(SchemaModel* model, int page, int column)
{
    return model->index(page, column, model->index(0, 1));
}

void addExamNumber(SchemaModel* model)
{
    model->addCodeArea(pageCell(model, 0, 13), QRect(10, 10, 80, 30));
}

void addSubjectLabel(SchemaModel* model)
{
    model->addSubjectPoints(pageCell(model, 0, 21), {QRect(200, 10, 20, 20)});
}

// Writes straight into the schema instead of calling an add method of the model, so nothing here
// sets the modified flag. A test that needs the flag sets it itself.
void addQuestionArea(SchemaModel* model)
{
    SCHEMA_MATRIX_KEGUANTI area;
    area.centerx = 100;
    area.centery = 200;
    area.width = 120;
    area.height = 60;
    model->schema().pages[0].keguantiMatrix.push_back(area);
}

// Every page's locating points, as step 6 frames them.
void addLocatingPoints(SchemaModel* model)
{
    for (int p = 0; p < int(model->schema().pages.size()); ++p)
        model->addLocatePoints(pageCell(model, p, 3), {QRect(5, 5, 12, 12), QRect(300, 5, 12, 12)});
}

}  // namespace

class WizardSteps : public TemplateTestEnv {
protected:
    // Makes a window and loads count images into it through the file chooser. Each image gets a
    // different third argument, so the pages are not all drawn from the same value. The window
    // stays on the first page; the caller moves on with SaveHandler.
    std::unique_ptr<Varnel> withPages(int count)
    {
        auto window = makeWindow();
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << writeImage(QString("w%1.png").arg(i), pageImage(300, 420, i + 1));
        choose(*window, files);
        return window;
    }
    static int current(Varnel& w) { return w.form().stackedWidget->currentIndex(); }
    void TearDown() override
    {
        // Closed without asking: what a test leaves is no teacher's work.
        if (window_)
            window_->model()->setModified(false);
        // The window goes before the base class tears down the environment it was made in.
        window_.reset();
        TemplateTestEnv::TearDown();
    }
    // Used by the tests that close the window or need it cleaned up in TearDown; the others keep
    // their window in a local variable.
    std::unique_ptr<Varnel> window_;
};

// Walks from an empty window to step 2 and back, checking that a step button works only when its
// step has been reached. Steps are reached by the next button, SaveHandler, and not by clicking
// the bar.
TEST_F(WizardSteps, TheStepBarOpensOnlyStepsReached)
{
    auto window = makeWindow();
    auto& ui = window->form();
    // The next button on the first page does nothing.
    window->SaveHandler();
    EXPECT_EQ(current(*window), int(Varnel::FirstPageIndex));
    // With nothing reached, a click on a later step is ignored silently: the page stays and no
    // message box appears, which the check after the loop confirms.
    for (QPushButton* b : {ui.pushButton_2, ui.pushButton_3, ui.pushButton_4, ui.pushButton_5, ui.pushButton_6}) {
        b->click();
        EXPECT_EQ(current(*window), int(Varnel::FirstPageIndex));
    }
    EXPECT_TRUE(messages().isEmpty());
    choose(*window, {writeImage("a.png", pageImage())});
    window->SaveHandler();
    EXPECT_EQ(current(*window), int(Varnel::Adjust));
    EXPECT_TRUE(window->model()->isAdjustDone());
    EXPECT_FALSE(window->model()->isKaohaoDone());
    EXPECT_FALSE(ui.pushButton_shangchuandatika->isVisible());
    // The arrow picture marks the step being shown, the white number a step that is reached but
    // not shown. Step 2 has just become current, so step 1 falls back to its number.
    EXPECT_TRUE(ui.pushButton_2->styleSheet().contains("jiantou2.svg"));
    EXPECT_TRUE(ui.pushButton_switchShangChuanDaTiKa->styleSheet().contains("no1-white.svg"));
    // Step 3 is not reached yet, so this click must leave step 2 in place, while the click on step
    // 1 that follows does go back.
    ui.pushButton_3->click();
    EXPECT_EQ(current(*window), int(Varnel::Adjust));
    ui.pushButton_switchShangChuanDaTiKa->click();
    EXPECT_EQ(current(*window), int(Varnel::ImgList));
    EXPECT_TRUE(ui.pushButton_shangchuandatika->isVisible());
    ui.pushButton_2->click();
    EXPECT_EQ(current(*window), int(Varnel::Adjust));
    // The four leading spaces belong to the button's text and the comparison is exact.
    EXPECT_EQ(ui.pushButton_2->text(), QString::fromUtf8("    图片水平矫正"));
}

// Puts a two-page schema into the model, calls the loaded handler directly and then jumps between
// steps without ever using the next button.
TEST_F(WizardSteps, ALoadedTemplateOpensEveryStep)
{
    auto window = makeWindow();
    auto& ui = window->form();
    SCHEMA body;
    for (int i = 0; i < 2; ++i) {
        SCHEMA_PAGE p;
        // Each page takes its id from the schema's own counter, so the two ids differ.
        p.nID = body.takeObjectId();
        body.pages.push_back(p);
    }
    window->model()->setSchema(body);
    // The model decides where it looks for the page images. The files are written to those paths
    // before the handler runs, because the handler reads them to fill the list and the levelled
    // images.
    const QStringList images = window->model()->getPageImagePaths();
    for (int i = 0; i < images.size(); ++i)
        ASSERT_TRUE(cv::imwrite(images[i].toStdString(), pageImage(300, 420, i + 1)));
    window->loadSchemaSuccessedHandler();
    EXPECT_EQ(current(*window), int(Varnel::ImgList));
    EXPECT_EQ(ui.imgListPage->getThumbnails().size(), 2);
    EXPECT_EQ(window->levelledImages().size(), 2);
    // Each row gives a button, the page it must open and the area type the view must then be set
    // to. The order is 6, 3, 5, 4, 2 and not the step order, so no jump can rely on the step
    // before it. The -1 for step 2 only fills the column.
    const struct {
        QPushButton* button;
        int page;
        int type;
    } jumps[] = {{ui.pushButton_6, Varnel::Quekao, 0},
                 {ui.pushButton_3, Varnel::Kaohao, 11},
                 {ui.pushButton_5, Varnel::TimuArea, 11},
                 {ui.pushButton_4, Varnel::SubjectLabel, 1},
                 {ui.pushButton_2, Varnel::Adjust, -1}};
    for (const auto& j : jumps) {
        j.button->click();
        EXPECT_EQ(current(*window), j.page);
        // The subject-label page and the absent-mark page share this base class, so one cast
        // covers both. The view still has to come from the concrete page, chosen by the current
        // index.
        if (auto* page = qobject_cast<MarkStepPage*>(ui.stackedWidget->currentWidget())) {
            RegionView* view = ui.stackedWidget->currentIndex() == Varnel::SubjectLabel
                ? static_cast<RegionView*>(ui.SetSubjectLabepage->getView())
                : ui.page_setQuekao->getView();
            EXPECT_EQ(view->curType(), j.type);
            EXPECT_EQ(view->currentPageRow(), 0);
            EXPECT_EQ(page->pageList()->count(), 2);
        }
        if (auto* page = qobject_cast<SetKaohaoPage*>(ui.stackedWidget->currentWidget())) {
            EXPECT_EQ(page->getView()->curType(), j.type);
            EXPECT_EQ(page->getView()->currentPageRow(), 0);
            EXPECT_EQ(page->pageList()->count(), 2);
        }
        if (auto* page = qobject_cast<SetTimuAreaPage*>(ui.stackedWidget->currentWidget())) {
            EXPECT_EQ(page->getView()->curType(), j.type);
            EXPECT_EQ(page->getView()->currentPageRow(), 0);
            EXPECT_EQ(page->pageList()->count(), 2);
        }
    }
    // The last jump went to step 2, so step 3 is reached but not current and shows its white
    // number.
    EXPECT_TRUE(ui.pushButton_3->styleSheet().contains("no3-white.svg"));
    EXPECT_TRUE(messages().isEmpty());
    // A template that is not the main one offers no sensitive areas.
    EXPECT_FALSE(ui.page_setQuekao->minganquButton()->isHidden());
    // The signal is emitted by hand in place of loading such a template. The check uses isHidden,
    // which reports an explicit hide; isVisible would be false anyway, because step 6 is not the
    // page on show.
    emit window->model()->hideMinganqu();
    EXPECT_TRUE(ui.page_setQuekao->minganquButton()->isHidden());
}

// For steps 3 to 5 in turn, tries to leave without the area, expects one message and no move, then
// adds the area and expects the next step.
TEST_F(WizardSteps, EachStepNeedsItsAreasBeforeItIsLeft)
{
    auto window = withPages(1);
    SchemaModel* model = window->model();
    window->SaveHandler();  // to step 2
    window->SaveHandler();  // to step 3
    ASSERT_EQ(current(*window), int(Varnel::Kaohao));
    // Pairs each step with its exact message and the helper that satisfies it. The rows follow the
    // step order, and s.page + 1 below relies on the page values being consecutive.
    const struct {
        int page;
        const char* message;
        void (*add)(SchemaModel*);
    } steps[] = {
        {Varnel::Kaohao, "Kitra:当前未检测到您设置的考号信息,请完成考号设置!", addExamNumber},
        {Varnel::SubjectLabel, "Kitra:当前未检测到设置的学科标识信息，请完成学科标识设置！", addSubjectLabel},
        {Varnel::TimuArea, "Kitra:当前未检测到题目区域，请完成题目区域设置！", addQuestionArea},
    };
    for (const auto& s : steps) {
        messages().clear();
        // Answers the next box in advance; without it the modal box would wait for a click that
        // never comes.
        QBaseDialog::presetAnswer(2);
        window->SaveHandler();
        EXPECT_EQ(current(*window), s.page);
        EXPECT_EQ(messages(), QStringList(QString::fromUtf8(s.message)));
        s.add(model);
        window->SaveHandler();
        EXPECT_EQ(current(*window), s.page + 1);
        EXPECT_TRUE(model->isStepReached(s.page + 1));
    }
    // Leaving steps 3 and 4 resets the page left as well.
    EXPECT_TRUE(window->form().setKaoHaoPage->getView()->getLabelImg()->pixmap(Qt::ReturnByValue).isNull());
    // This overload returns a pointer that is null when the label has no pixmap, so both a null
    // pointer and an empty pixmap count as reset.
    const QPixmap* shown = window->form().SetSubjectLabepage->getView()->getLabelImg()->pixmap();
    EXPECT_TRUE(!shown || shown->isNull());

    // A save without any area names all three, in order, and sends nothing.
    SCHEMA_PAGE bare;
    // The page keeps its id, so it is still the same page to the model but has lost all its areas.
    bare.nID = model->schema().pages[0].nID;
    model->schema().pages[0] = bare;
    messages().clear();
    // Three boxes will follow one another, so three answers are queued, one for each.
    for (int i = 0; i < 3; ++i)
        QBaseDialog::presetAnswer(2);
    window->SaveHandler();
    EXPECT_EQ(messages(),
              QStringList({QString::fromUtf8(steps[0].message), QString::fromUtf8(steps[1].message),
                           QString::fromUtf8(steps[2].message)}));
    // The refused save must stop before the network: the server has seen no upload request.
    EXPECT_TRUE(server.requestsTo("/api/upload-template").empty());
}

// Saves with one optional-question block at a time, each of which must be refused with its own
// message and without a request to the server.
TEST_F(WizardSteps, OptionalQuestionBlocksMustNameQuestionsOfTheExam)
{
    auto window = withPages(1);
    SchemaModel* model = window->model();
    addExamNumber(model);
    addSubjectLabel(model);
    addQuestionArea(model);
    // With all three areas already present no step holds the window back, so five calls lead from
    // step 1 to step 6.
    for (int i = 0; i < 5; ++i)
        window->SaveHandler();
    ASSERT_EQ(current(*window), int(Varnel::Quekao));
    // Each row holds the number of questions to choose, the question ids of the block and the
    // message expected. Two rows expect the second question to be named, the middle one a general
    // message.
    const struct {
        int choose;
        std::vector<int> ids;
        const char* message;
    } table[] = {
        {3, {9, 3}, "提示:选做题框选区域有误，请检查第二题!"},
        {1, {8, 9}, "提示:选做题框选区域有误，请检查!"},
        {1, {3, 12}, "提示:选做题框选区域有误，请检查第二题!"},
    };
    for (const auto& row : table) {
        SCHEMA_MATRIX_XUANZUOTI block;
        block.xuantishu = row.choose;
        // idCount tells how many entries of question_ids are filled, so it has to agree with the
        // loop below.
        block.idCount = int(row.ids.size());
        for (size_t i = 0; i < row.ids.size(); ++i)
            block.question_ids[i] = row.ids[i];
        // Assigning a new list drops the previous row's block, so each message can come only from
        // the current row.
        model->schema().pages[0].matrixsXuanZuoTi = {block};
        messages().clear();
        QBaseDialog::presetAnswer(2);
        window->SaveHandler();
        EXPECT_EQ(messages(), QStringList(QString::fromUtf8(row.message)));
        // A refused save must leave the button usable for another attempt.
        EXPECT_TRUE(window->form().pushButton_save->isEnabled());
    }
    EXPECT_TRUE(server.requestsTo("/api/upload-template").empty());
}

// Goes through all six steps with two pages, saves, and compares the package in the storage with
// the file the model kept on disk.
TEST_F(WizardSteps, TheRoadEndsInAStoredAndRegisteredTemplate)
{
    setSetting(settings::createTemplate::templateID, "55");
    ASSERT_TRUE(templatetest::serveTemplateUpload(server, folder(), 200));
    initCloudStorage();

    auto window = withPages(2);
    SchemaModel* model = window->model();
    window->SaveHandler();
    // Turns a page in step 2, so the saved template includes a levelling change as well.
    window->form().adjustPage->rightRotate90();
    window->SaveHandler();
    addExamNumber(model);
    window->SaveHandler();
    addSubjectLabel(model);
    window->SaveHandler();
    addQuestionArea(model);
    window->SaveHandler();
    ASSERT_EQ(current(*window), int(Varnel::Quekao));
    for (int step = 2; step <= 6; ++step)
        EXPECT_TRUE(model->isStepReached(step)) << step;
    addLocatingPoints(model);

    // The save shows the loading page while it waits for the server.
    int pageDuringSave = -1;
    // The page is sampled when the model emits its signal. Once SaveHandler returns, step 6 is
    // back and the loading page could no longer be observed.
    QObject::connect(model, &SchemaModel::sgnSaveMubanFinished, window.get(),
                     [&] { pageDuringSave = current(*window); });
    messages().clear();
    QBaseDialog::presetAnswer(2);
    window->SaveHandler();
    EXPECT_EQ(pageDuringSave, int(Varnel::Loading));
    EXPECT_EQ(current(*window), int(Varnel::Quekao));
    EXPECT_TRUE(window->form().pushButton_save->isEnabled());
    EXPECT_EQ(messages(), QStringList(QString::fromUtf8("Kitra:模板保存成功!")));
    const auto posts = server.requestsTo("/api/upload-template");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].param("bar_code"), "1");
    EXPECT_EQ(posts[0].param("exam_id"), "321");
    std::string stored;
    const QString packages = SchemaModel::privateTempDir();
    // Exactly one package may lie in the folder, since its name is used to find the stored copy.
    const QStringList names = QDir(packages).entryList({"*.schema"}, QDir::Files);
    ASSERT_EQ(names.size(), 1);
    // The storage key is built from exam 321, template 55, subject 7 and the package's file name,
    // so a wrong id in the upload makes this lookup fail.
    ASSERT_TRUE(server.upload(templatetest::storedPackage("321", "55", "7", names[0].toStdString()), stored));
    QFile saved(packages + "/" + names[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compares the bytes, which shows that the upload was neither cut short nor altered.
    EXPECT_EQ(QByteArray::fromStdString(stored), saved.readAll());
    templatetest::stopServingTemplateUpload();
}

// A frame still waiting for its question (the question-area view's model
// columns 5 and 17) is no question area: the package would drop it, so step
// 5 is not left with such frames alone.
TEST_F(WizardSteps, AFrameWithoutItsQuestionDoesNotCompleteStepFive)
{
    auto window = withPages(1);
    SchemaModel* model = window->model();
    window->SaveHandler();  // to step 2
    window->SaveHandler();  // to step 3
    addExamNumber(model);
    window->SaveHandler();
    addSubjectLabel(model);
    window->SaveHandler();
    ASSERT_EQ(current(*window), int(Varnel::TimuArea));
    // Pointers to the two members let one loop body test both lists, first column 5 and then
    // column 17.
    for (auto list : {&SCHEMA_PAGE::matrixsColumn5, &SCHEMA_PAGE::matrixsColumn17}) {
        SCHEMA_PAGE& page = model->schema().pages[0];
        // Both lists are emptied first, so the single default frame added next is the only one on
        // the page and the second round does not inherit the first one's.
        page.matrixsColumn5.clear();
        page.matrixsColumn17.clear();
        (page.*list).resize(1);
        messages().clear();
        QBaseDialog::presetAnswer(2);
        window->SaveHandler();
        EXPECT_EQ(current(*window), int(Varnel::TimuArea));
        EXPECT_EQ(messages(), QStringList(QString::fromUtf8("Kitra:当前未检测到题目区域，请完成题目区域设置！")));
    }
}

// Work not saved to the server is never thrown away without a question:
// not after edits, not after a save that failed (the template stays for the
// next attempt); once it is saved, the window closes at once.
TEST_F(WizardSteps, ClosingWithUnsavedWorkAsksFirst)
{
    setSetting(settings::createTemplate::templateID, "55");
    ASSERT_TRUE(templatetest::serveTemplateUpload(server, folder()));
    initCloudStorage();
    const QString ask = QString::fromUtf8("Kitra:模板尚未保存，关闭后本次的修改将丢失，确定要关闭吗？");
    // Returns what close() reports: false when the window refused to close. Messages are cleared
    // first, so the checks after a call see only the boxes of that call.
    auto closeAnswering = [&](int answer) {
        messages().clear();
        QBaseDialog::presetAnswer(answer);
        return window_->close();
    };

    // Kept in the member because the lambda closes window_, and so that TearDown clears the
    // modified flag if an assertion ends the test early.
    window_ = withPages(2);
    SchemaModel* model = window_->model();
    // Adding the images alone already counts as unsaved work.
    EXPECT_FALSE(closeAnswering(QMessageDialog::Cancel));
    EXPECT_EQ(messages(), QStringList(ask));
    EXPECT_TRUE(window_->isVisible());

    for (int i = 0; i < 2; ++i)
        window_->SaveHandler();
    addExamNumber(model);
    window_->SaveHandler();
    addSubjectLabel(model);
    window_->SaveHandler();
    addQuestionArea(model);
    window_->SaveHandler();
    ASSERT_EQ(current(*window_), int(Varnel::Quekao));
    addLocatingPoints(model);

    // The store refuses the keys: the save fails and says why; the template
    // and the save button stay for another attempt.
    server.setCloudKeys("other-public", "other-private");
    messages().clear();
    QBaseDialog::presetAnswer(2);
    window_->SaveHandler();
    EXPECT_EQ(messages(),
              QStringList(QString::fromUtf8("Kitra:模板上传失败：云存储拒绝了上传（密钥或权限有误）（403）")));
    EXPECT_EQ(current(*window_), int(Varnel::Quekao));
    EXPECT_TRUE(window_->form().pushButton_save->isEnabled());
    // The failed save must not have emptied the template; both pages are still there.
    EXPECT_EQ(model->schema().pages.size(), 2u);
    EXPECT_FALSE(closeAnswering(QMessageDialog::Cancel));
    EXPECT_EQ(messages(), QStringList(ask));

    // Restores the matching keys and saves again without touching the template, which shows that a
    // retry needs nothing to be entered anew.
    server.setCloudKeys(sampleexam::kCloudPublicKey, sampleexam::kCloudPrivateKey);
    messages().clear();
    QBaseDialog::presetAnswer(2);
    window_->SaveHandler();
    EXPECT_EQ(messages(), QStringList(QString::fromUtf8("Kitra:模板保存成功!")));
    messages().clear();
    // No answer is preset here, because after a successful save no box may appear.
    EXPECT_TRUE(window_->close());
    EXPECT_TRUE(messages().isEmpty());

    // Changed again after the save: asked again, and "确定" closes.
    window_->show();
    addQuestionArea(model);
    // addQuestionArea bypasses the model's own methods, so the change has to be flagged by hand.
    model->setModified(true);
    EXPECT_TRUE(closeAnswering(QMessageDialog::Ok));
    EXPECT_EQ(messages(), QStringList(ask));
    templatetest::stopServingTemplateUpload();
}

// The window the start-up opens shows the server's version text, also when
// the teacher put the offered update off.
TEST_F(WizardSteps, TheLaunchedWindowShowsTheServersVersion)
{
    // Offers version 2.2.0 with force_update 0. The same number must later appear in the window's
    // header.
    server.setRoute(
        standin::makeRoute("GET", "/pemrin/iointerface_v2/getVersion",
                           R"({"success":1,"object":{"version_number":"2.2.0","force_update":0,"change_log":"x"}})"));
    setSetting(settings::GLOBAL::server_url_update, QString::fromStdString(server.baseUrl()));
    // "稍后提醒我" in the update dialog as soon as it shows.
    QTimer later;
    // The dialog opens inside runLaunch, which does not return until it is answered. The timer
    // therefore has to run beforehand and look through the top-level widgets for it.
    QObject::connect(&later, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<UpdateDlg*>(w))
                if (d->isVisible())
                    d->done(UpdateDlg::Later);
    });
    later.start(20);
    // The marking server's exam reply names neither the template nor the
    // version: the header keeps the launch's.
    server.setRoute(standin::makeRoute("GET", "/api/get-exam",
                                       R"({"data":{"examName":"期中考试","subjectName":"数学","userName":"李老师"}})"));
    // The launch text is a comma-separated list. Percent-encoding covers the Chinese text but
    // leaves colon, slash and comma as they are, so the fields can still be split.
    const StartupResult start =
        runLaunch(QUrl::toPercentEncoding(
                      QString::fromUtf8("orvo:createTemplate,期中考试,321,数学,7,模板一,李老师,u5,55,s1"), ":/,"),
                  network.get());
    later.stop();
    ASSERT_TRUE(start.openWindow);
    // window_ takes ownership of the new window, while the global templateWnd only points to it.
    window_.reset(Varnel::openFromLaunch(start));
    EXPECT_EQ(templateWnd, window_.get());
    const auto& ui = window_->form();
    EXPECT_EQ(ui.label_2->text(), "KitraV2.2.0");
    EXPECT_EQ(ui.label_4->text(), QString::fromUtf8("考试名称:期中考试"));
    EXPECT_EQ(ui.label_8->text(), QString::fromUtf8("当前模板:模板一"));
    EXPECT_EQ(ui.label_10->text(), QString::fromUtf8("李老师"));
    // The header was checked once from the launch data alone. After the exam reply has arrived the
    // same labels are read again, since the reply must not blank the version or the template name.
    EXPECT_TRUE(runUntil([&] { return !window_->isLoading(); }));
    ASSERT_EQ(server.requestsTo("/api/get-exam").size(), 1u);
    EXPECT_EQ(ui.label_2->text(), "KitraV2.2.0");
    EXPECT_EQ(ui.label_8->text(), QString::fromUtf8("当前模板:模板一"));
    // TearDown deletes the window, so the global is cleared first and does not point to a
    // destroyed object.
    templateWnd = nullptr;
}

// After any jump the step bar and the page agree: "上传答题卡" shows in step 1
// only, and images added show the list under step 1's mark.
TEST_F(WizardSteps, TheStepBarAndThePageAgreeAfterAJump)
{
    auto window = withPages(1);
    auto& ui = window->form();
    SchemaModel* model = window->model();
    window->SaveHandler();  // to step 2
    window->SaveHandler();  // to step 3
    addExamNumber(model);
    window->SaveHandler();  // to step 4
    addSubjectLabel(model);
    window->SaveHandler();  // to step 5
    addQuestionArea(model);
    window->SaveHandler();  // to step 6
    struct Jump {
        QPushButton* button;
        int page;
        const char* look;
    };
    // Each row gives the button, its page and the picture that marks it as current. Step 6 has a
    // PNG picture where the other three have SVG.
    const Jump jumps[] = {{ui.pushButton_3, Varnel::Kaohao, "jiantou3.svg"},
                          {ui.pushButton_4, Varnel::SubjectLabel, "jiantou4.svg"},
                          {ui.pushButton_5, Varnel::TimuArea, "jiantou5.svg"},
                          {ui.pushButton_6, Varnel::Quekao, "jiantou6.png"}};
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.look);
        // Every round starts from step 1, so the upload button is first seen visible and then
        // hidden by the jump. Jumping straight from step to step would not test that change.
        ui.pushButton_switchShangChuanDaTiKa->click();
        ASSERT_EQ(current(*window), int(Varnel::ImgList));
        ASSERT_TRUE(ui.pushButton_shangchuandatika->isVisible());
        j.button->click();
        EXPECT_EQ(current(*window), j.page);
        EXPECT_TRUE(j.button->styleSheet().contains(j.look));
        EXPECT_FALSE(ui.pushButton_shangchuandatika->isVisible());
    }
    // Images added while another step is shown: the list, marked as step 1.
    window->imgSelectedHandler({writeImage("more.png", pageImage(300, 420, 9))});
    EXPECT_EQ(current(*window), int(Varnel::ImgList));
    EXPECT_TRUE(ui.pushButton_switchShangChuanDaTiKa->styleSheet().contains("jiantou1.svg"));
    EXPECT_TRUE(ui.pushButton_6->styleSheet().contains("no6-white.png"));
    EXPECT_TRUE(ui.pushButton_shangchuandatika->isVisible());
}

// The sample exam's published template opens in the window with its pages:
// the package names its page images as the window reads them.
TEST_F(WizardSteps, TheSampleExamsTemplateOpensWithItsPages)
{
    sampleexam::SampleExam exam;
    std::string error;
    // Writes the exam's files to disk; the package served below is one of them, so nothing can go
    // on if this fails.
    ASSERT_TRUE(sampleexam::writeSampleExam((folder() + "/exam").toStdString(), 1, exam, error)) << error;
    standin::Route package;
    package.method = "GET";
    package.path = "/templates/7.zip";
    package.file = exam.folder + "/package.zip";
    package.contentType = "application/zip";
    server.setRoute(package);
    server.setRoute(
        standin::makeRoute("GET", "/api/get-template",
                           R"({"message":"success","data":{"template_src":")" + server.baseUrl() +
                               R"(/templates/7.zip","template_name":"样卷模板","open_scan":"1","isMainTemplate":1}})"));
    // Both routes are set before this call, because the pages are expected to be loaded as soon as
    // makeWindow returns.
    auto window = makeWindow();
    const QStringList pages = window->model()->getPageImagePaths();
    // The template must have as many page images as the exam's batch has sheets. A fatal check,
    // since with an empty list the loop below would pass without testing anything.
    ASSERT_EQ(pages.size(), int(exam.batch.sheets.size()));
    // imread returns an empty image for a missing or unreadable file instead of throwing, so
    // emptiness is what has to be checked.
    for (const QString& page : pages)
        EXPECT_FALSE(cv::imread(page.toStdString(), cv::IMREAD_GRAYSCALE).empty()) << page.toStdString();
    EXPECT_EQ(window->form().imgListPage->getThumbnails().size(), pages.size());
}
