// The steps of the template window: the next button with its data checks
// and the save, and the step bar's jumps.
#include "varnel.h"

#include "adjustpage.h"
#include "imglistpage.h"
#include "kaohaoeditview.h"
#include "qmessagedialog.h"
#include "schemamodel.h"
#include "setkaohaopage.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "settimuareapage.h"
#include "settimuareaview.h"
#include "showdatikapage.h"
#include "writelog.h"

#include <QPushButton>
#include <QStackedWidget>

#include <cstdlib>

namespace {

// The single %1 takes a picture's file name in markStep through QString::arg. This look and
// kOtherLook differ only in text colour, blue against near white.
const char* const kCurrentLook =
    "background-color: rgba(255, 255, 255, 0);\nimage: url(:/Varnel/Resources/%1);\ncolor: rgb(50, 150, 250);";
const char* const kOtherLook =
    "background-color: rgba(255, 255, 255, 0);\nimage: url(:/Varnel/Resources/%1);\ncolor: rgb(250, 250, 250);";
// Indexed by step minus one, like kOtherPictures and the button array in markStep. The three must
// keep the same order and length, or a step gets another step's picture.
const char* const kCurrentPictures[] = {"jiantou1.svg", "jiantou2.svg", "jiantou3.svg",
                                        "jiantou4.svg", "jiantou5.svg", "jiantou6.png"};
const char* const kOtherPictures[] = {"no1-white.svg", "no2-white.svg", "no3-white.svg",
                                      "no4-white.svg", "no5-white.svg", "no6-white.png"};

// Takes any callable that accepts a page and stops at the first page that satisfies it. With no
// pages the answer is false, so every check built on it fails for an empty template.
template <class T>
bool anyPageHas(const std::vector<SCHEMA_PAGE>& pages, T has)
{
    for (const SCHEMA_PAGE& p : pages)
        if (has(p))
            return true;
    return false;
}

void notify(QWidget* parent, const char* text)
{
    QMap<int, QString> labels;
    labels.insert(2, QStringLiteral("知道了"));
    // The callers pass Chinese text as plain char literals, so it must be read as UTF-8;
    // fromLatin1, good enough for the style sheets, would garble it.
    QMessageDialog::information(parent, QStringLiteral("Kitra"), QString::fromUtf8(text), 2, labels);
}

}  // namespace

// Restyles one button and leaves the other five alone, so a step change needs two calls, one for
// the step left and one for the step entered. The step must lie between 1 and 6, because step - 1
// indexes the arrays directly.
void Varnel::markStep(int step, bool current)
{
    QPushButton* buttons[] = {ui.pushButton_switchShangChuanDaTiKa,
                              ui.pushButton_2,
                              ui.pushButton_3,
                              ui.pushButton_4,
                              ui.pushButton_5,
                              ui.pushButton_6};
    const int i = step - 1;
    buttons[i]->setStyleSheet(QString::fromLatin1(current ? kCurrentLook : kOtherLook)
                                  .arg(QString::fromLatin1(current ? kCurrentPictures[i] : kOtherPictures[i])));
}

// Repaints all six buttons, so the result is right whichever step was shown before. The jumps need
// that; SaveHandler moves between neighbouring steps and gets by with a pair of markStep calls.
void Varnel::setStepLooks(int current, bool backgroundImageForStep3)
{
    for (int step = 1; step <= 6; ++step)
        markStep(step, step == current);
    // This has to come after the loop, as it replaces the style sheet that markStep has just given
    // button 3.
    if (current == 3 && backgroundImageForStep3)
        ui.pushButton_3->setStyleSheet(
            QStringLiteral("background-color: rgba(255, 255, 255, 0);\nbackground-image: "
                           "url(:/Varnel/Resources/jiantou3.svg);\ncolor: rgb(50, 150, 250);"));
}

// Checks the data of the step being left. One page with the data is enough; the others may lack
// it. Step 6 runs all three checks without stopping at the first failure, so the user may see up
// to three notices in a row. Steps below 3 have nothing to check and pass.
bool Varnel::checkStepData(const std::vector<SCHEMA_PAGE>& pages, int step)
{
    bool ok = true;
    if (step == 3 || step == 6) {
        // Either kind of exam number area will do; a page needs only one of the two lists filled.
        if (!anyPageHas(pages, [](const SCHEMA_PAGE& p) { return !p.codes.empty() || !p.tiantukaohao.empty(); })) {
            notify(this, "当前未检测到您设置的考号信息,请完成考号设置!");
            ok = false;
        }
    }
    if (step == 4 || step == 6) {
        if (!anyPageHas(pages, [](const SCHEMA_PAGE& p) { return !p.subjectPoints.empty(); })) {
            notify(this, "当前未检测到设置的学科标识信息，请完成学科标识设置！");
            ok = false;
        }
    }
    if (step == 5 || step == 6) {
        // Only areas tied to a question count: a frame still waiting for its
        // question (model columns 5 and 17) never reaches the package.
        if (!anyPageHas(pages, [](const SCHEMA_PAGE& p) {
                return !p.keguantiMatrix.empty() || !p.matrixsXuanZuoTi.empty() || !p.clips.empty() ||
                    !p.clips2.empty();
            })) {
            notify(this, "当前未检测到题目区域，请完成题目区域设置！");
            ok = false;
        }
    }
    return ok;
}

// Refuses the template at the first choice block that cannot work: one whose xuantishu exceeds its
// ids in use, or one naming an id without a question in the model. With xuantishu 3 and two ids, 3
// > 2 refuses the block; with xuantishu 2 and three known ids it passes.
bool Varnel::optionalQuestionsValid()
{
    const std::vector<TimuInfo>& questions = schemaModel->getTimuInfoList();
    // The first question with the number wins. atoi gives 0 for text that does not start with a
    // number, so id 0 would match such a question. The pointer leads into the list held above and
    // is good only while that list is.
    auto find = [&](int id) -> const TimuInfo* {
        for (const TimuInfo& t : questions)
            if (std::atoi(t.topic_order.c_str()) == id)
                return &t;
        return nullptr;
    };
    for (const SCHEMA_PAGE& page : schemaModel->schema().pages) {
        for (const SCHEMA_MATRIX_XUANZUOTI& block : page.matrixsXuanZuoTi) {
            const std::vector<int> ids = idsInUse(block.question_ids, block.idCount);
            bool wrong = block.xuantishu > int(ids.size());
            for (int id : ids)
                wrong = wrong || !find(id);
            if (!wrong)
                continue;
            // The first id that does belong to a question lends its large_topic_no to the message.
            // When none does, the loop ends with a null pointer and the message goes without a
            // number.
            const TimuInfo* named = nullptr;
            for (int id : ids)
                if ((named = find(id)))
                    break;
            const QString text = named ? QStringLiteral("选做题框选区域有误，请检查第%1题!")
                                             .arg(QString::fromUtf8(named->large_topic_no.c_str()))
                                       : QStringLiteral("选做题框选区域有误，请检查!");
            QMessageDialog::information(this, QStringLiteral("提示"), text, 2, QMap<int, QString>());
            return false;
        }
    }
    return true;
}

// Serves the next button for whichever page is showing: it checks that page's data, moves one step
// on, resets the page left, prepares the page entered and records the step as reached, which later
// lets the step bar jump there. On the last page it uploads the template instead; on a page
// without a case nothing happens.
void Varnel::SaveHandler()
{
    writeLog("SaveHandler");
    // The button can be clicked again while the upload runs its nested event loop; this return
    // keeps a second save from starting inside the first.
    if (loading)
        return;
    const int cur = ui.stackedWidget->currentIndex();
    const int n = ui.imgListPage->getImgList().size();
    // A copy, so the checks below work on the pages as they stood when the button was pressed.
    const std::vector<SCHEMA_PAGE> pages = schemaModel->schema().pages;
    // The widget's page index is passed on as the step number, so the indexes of Kaohao,
    // SubjectLabel, TimuArea and Quekao must stay 3, 4, 5 and 6 for the right check to run.
    if (cur > 2 && !checkStepData(pages, cur))
        return;
    switch (cur) {
    case ImgList:
        if (n == 0) {
            QMessageDialog::information(this, QStringLiteral("提示"), QStringLiteral("请先上传答题卡"), 2,
                                        QMap<int, QString>());
            return;
        }
        markStep(2, true);
        markStep(1, false);
        ui.stackedWidget->setCurrentIndex(Adjust);
        ui.pushButton_shangchuandatika->hide();
        ui.imgListPage->resetView();
        if (!ui.adjustPage->getImgList().isEmpty())
            ui.adjustPage->listViewChange(0);
        writeLog("AdjustPage *pPage = (AdjustPage *)ui.stackedWidget->currentWidget();");
        ui.adjustPage->initPageList();
        // stepsReached asks for this flag before the bar opens step 2 again. The flag is set on
        // entering a step, not on finishing it.
        schemaModel->setStepReached(2, true);
        break;
    case Adjust:
        ui.stackedWidget->setCurrentIndex(Kaohao);
        markStep(2, false);
        markStep(3, true);
        ui.adjustPage->resetView();
        ui.setKaoHaoPage->initPageList();
        ui.setKaoHaoPage->getView()->selectPage(0);
        // The number given to setCurType must match the one in the step's own jump function: 11
        // for Kaohao and TimuArea, 1 for SubjectLabel, 0 for Quekao. Otherwise the same page would
        // start differently depending on how it was reached.
        ui.setKaoHaoPage->getView()->setCurType(11);
        schemaModel->setStepReached(3, true);
        break;
    case Kaohao:
        // The page left is reset, and the one the next step's edits share
        // their tools with.
        ui.stackedWidget->setCurrentIndex(SubjectLabel);
        markStep(4, true);
        markStep(3, false);
        ui.setTimuAreaPage->resetView();
        ui.setKaoHaoPage->resetView();
        ui.SetSubjectLabepage->initPageList();
        ui.SetSubjectLabepage->getView()->selectPage(0);
        ui.SetSubjectLabepage->getView()->setCurType(1);
        schemaModel->setStepReached(4, true);
        break;
    case SubjectLabel:
        ui.stackedWidget->setCurrentIndex(TimuArea);
        markStep(5, true);
        markStep(4, false);
        ui.setKaoHaoPage->resetView();
        ui.SetSubjectLabepage->resetView();
        ui.setTimuAreaPage->initPageList();
        ui.setTimuAreaPage->getView()->selectPage(0);
        ui.setTimuAreaPage->getView()->setCurType(11);
        schemaModel->setStepReached(5, true);
        break;
    case TimuArea:
        ui.stackedWidget->setCurrentIndex(Quekao);
        markStep(6, true);
        markStep(5, false);
        ui.setTimuAreaPage->resetView();
        ui.page_setQuekao->initPageList();
        ui.page_setQuekao->getView()->selectPage(0);
        ui.page_setQuekao->getView()->setCurType(0);
        schemaModel->setStepReached(6, true);
        break;
    case Quekao:
        // Disabled before the validation, so the early return below has to enable the button again
        // itself; it leaves before showLoading and hideLoading come into play.
        ui.pushButton_save->setEnabled(false);
        if (!optionalQuestionsValid()) {
            ui.pushButton_save->setEnabled(true);
            return;
        }
        // The upload waits for the server in a nested loop: the loading page
        // keeps edits out of a package that is already on its way.
        showLoading(QStringLiteral("模板保存中。。。"));
        schemaModel->uploadTemplate();
        hideLoading(Quekao);
        break;
    default:
        break;
    }
}

// Every step from 2 up to last must have been reached, so one gap closes the later steps too: last
// = 4 needs steps 2, 3 and 4. Step 1 has no flag to ask for.
bool Varnel::stepsReached(int last) const
{
    for (int step = 2; step <= last; ++step)
        if (!schemaModel->isStepReached(step))
            return false;
    return true;
}

// The one refusal of a jump that the user is told about. The jumps call it last in their
// condition, so the dialog appears only when nothing is loading and the steps have been reached.
bool Varnel::needImages()
{
    if (!ui.imgListPage->getImgList().isEmpty())
        return true;
    QMessageDialog::information(this, QStringLiteral("Kitra"), QStringLiteral("请先上传答题卡"), 2,
                                QMap<int, QString>());
    return false;
}

// Going back to step 1 needs no step reached and no images; only loading stops it. Without images
// it shows the first page rather than an empty list.
void Varnel::switchAddDatikaPage()
{
    if (loading)
        return;
    ui.stackedWidget->setCurrentIndex(ui.imgListPage->getImgList().isEmpty() ? FirstPageIndex : ImgList);
    ui.pushButton_shangchuandatika->show();
    setStepLooks(1);
    ui.adjustPage->resetView();
    ui.setKaoHaoPage->resetView();
    ui.SetSubjectLabepage->resetView();
    ui.setTimuAreaPage->resetView();
    ui.page_setQuekao->resetView();
    for (ShowDatikaPage* t : ui.imgListPage->getThumbnails())
        t->showImg();
}

// A jump may start from any step, so this function and the four after it reset the five other
// pages before setting up their own. A new step page has to be added to each of these reset lists.
void Varnel::switchToAdjustPage2()
{
    if (loading || !stepsReached(2) || !needImages())
        return;
    setStepLooks(2);
    ui.pushButton_2->setText(QStringLiteral("    图片水平矫正"));
    ui.stackedWidget->setCurrentIndex(Adjust);
    ui.pushButton_shangchuandatika->hide();
    ui.imgListPage->resetView();
    ui.setKaoHaoPage->resetView();
    ui.SetSubjectLabepage->resetView();
    ui.setTimuAreaPage->resetView();
    ui.page_setQuekao->resetView();
    ui.adjustPage->initPageList();
    if (!ui.adjustPage->getImgList().isEmpty())
        ui.adjustPage->listViewChange(0);
}

void Varnel::switchToSetKaohaoPage3()
{
    if (loading || !stepsReached(3) || !needImages())
        return;
    setStepLooks(3, true);
    ui.stackedWidget->setCurrentIndex(Kaohao);
    // "上传答题卡" belongs to step 1 only: images added from here would
    // show the list while the bar names this step.
    ui.pushButton_shangchuandatika->hide();
    ui.imgListPage->resetView();
    ui.adjustPage->resetView();
    ui.SetSubjectLabepage->resetView();
    ui.setTimuAreaPage->resetView();
    ui.page_setQuekao->resetView();
    ui.setKaoHaoPage->initPageList();
    ui.setKaoHaoPage->getView()->selectPage(0);
    ui.setKaoHaoPage->getView()->setCurType(11);
}

void Varnel::switchToSetSubjectLabel4()
{
    if (loading || !stepsReached(4) || !needImages())
        return;
    ui.stackedWidget->setCurrentIndex(SubjectLabel);
    setStepLooks(4);
    ui.pushButton_shangchuandatika->hide();
    ui.imgListPage->resetView();
    ui.adjustPage->resetView();
    ui.setKaoHaoPage->resetView();
    ui.setTimuAreaPage->resetView();
    ui.page_setQuekao->resetView();
    ui.SetSubjectLabepage->initPageList();
    ui.SetSubjectLabepage->getView()->setCurType(1);
    // The adjust page's list can stand for this page's images because prepareTemplateFolders fills
    // both in the same call and delPage shortens both.
    if (!ui.adjustPage->getImgList().isEmpty())
        ui.SetSubjectLabepage->getView()->selectPage(0);
}

void Varnel::switchToSetTimuPage5()
{
    if (loading || !stepsReached(5) || !needImages())
        return;
    ui.stackedWidget->setCurrentIndex(TimuArea);
    setStepLooks(5);
    ui.pushButton_shangchuandatika->hide();
    ui.imgListPage->resetView();
    ui.adjustPage->resetView();
    ui.SetSubjectLabepage->resetView();
    ui.setKaoHaoPage->resetView();
    ui.page_setQuekao->resetView();
    ui.setTimuAreaPage->initPageList();
    ui.setTimuAreaPage->setCurrentPage(0);
    ui.setTimuAreaPage->getView()->selectPage(0);
    ui.setTimuAreaPage->getView()->setCurType(11);
}

// The jump checks no data, only that the steps were once reached. Areas removed since then are
// caught when SaveHandler runs all the checks of step 6 before the upload.
void Varnel::switchToOtherSetPage6()
{
    if (loading || !stepsReached(6) || !needImages())
        return;
    ui.stackedWidget->setCurrentIndex(Quekao);
    setStepLooks(6);
    ui.pushButton_shangchuandatika->hide();
    ui.imgListPage->resetView();
    ui.adjustPage->resetView();
    ui.SetSubjectLabepage->resetView();
    ui.setKaoHaoPage->resetView();
    ui.setTimuAreaPage->resetView();
    ui.page_setQuekao->initPageList();
    ui.page_setQuekao->getView()->setCurType(0);
    if (!ui.adjustPage->getImgList().isEmpty())
        ui.page_setQuekao->getView()->selectPage(0);
}
