/*
 * Ties the question-area view, the question picker, the three type panels and the save bar into
 * one wizard step. The view reports the area being framed or edited through the step hooks, and
 * the page keeps its index in editedIndex. When the picker announces a question type,
 * questionTypeChange reads that index and opens the matching panel, so the index must be set
 * before. The panels and the save bar then signal changes, saving or cancelling straight to the
 * view. Thumbnails and property panel take turns in the same place, and the view's editLock
 * follows that switch.
 */
#include "settimuareapage.h"

#include "lianxukuangcontent.h"
#include "optionnotices.h"
#include "propertybottom.h"
#include "propertykeguanticontent.h"
#include "schemamodel.h"
#include "settimuareaview.h"
#include "steppagelist.h"
#include "ui_settimuareapage.h"
#include "varnelresources.h"
#include "xuanzuotiproperty.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <algorithm>

SetTimuAreaPage::SetTimuAreaPage(QWidget* parent) : QWidget(parent), ui(new Ui::SetTimuAreaPage)
{
    initVarnelResources();
    initPagesResources();
    ui->setupUi(this);
    // The step starts with the thumbnails only; the panels appear when the view or the picker asks
    // for them.
    ui->property_widget->hide();
    ui->page_lianxukuang->hide();
    ui->page_xuanzuoti->hide();
    ui->widgetPropertyBottom->hide();
    ui->widgetPropertyContent->hide();
    ui->pushButton_reset->hide();

    setTimuAreaView* view = ui->widget_img;
    PropertySelectDatihao* datihao = ui->widgetPropertyHead;
    propertyBottom* bottom = ui->widgetPropertyBottom;
    propertyKeguantiContent* keguanti = ui->page_keguanti;
    xuanZuoTiProperty* xuanzuoti = ui->page_xuanzuoti;
    view->setStepPage(this);
    // The picker asks about fill modes and has panels hidden through this interface, so it needs
    // no knowledge of the other panels.
    datihao->setHooks(this);
    bottom->setPropertyWidgets(keguanti, datihao, xuanzuoti);
    keguanti->setSelectDatihao(datihao);

    connect(ui->listWidget, &QListWidget::currentRowChanged, view, &setTimuAreaView::selectPage);
    connect(datihao, &PropertySelectDatihao::setCurQuestionType, this, &SetTimuAreaPage::questionTypeChange);
    connect(bottom, &propertyBottom::saveAddTimu, view, &setTimuAreaView::saveAddtimu);
    connect(bottom, &propertyBottom::cancelSetTimuArea, view, &setTimuAreaView::cancelSetTimuArea);
    connect(xuanzuoti, &xuanZuoTiProperty::changeIndexMode, view, &setTimuAreaView::changeQmodeIndexMode);
    // View and optional panel signal each other in both directions. On the GUI thread these calls
    // run at once and nest: the panel may answer a new row with delQmodeIndex before the view's
    // emit has returned.
    connect(view, &setTimuAreaView::createXanzuoTiantuOver, xuanzuoti, &xuanZuoTiProperty::createTiantuOver);
    connect(bottom, &propertyBottom::delXuanzuotiTudianIndex, view, &setTimuAreaView::delXuanzuotiTudianInde);
    connect(xuanzuoti, &xuanZuoTiProperty::updateXuanzuotiBtn, datihao, &PropertySelectDatihao::updateXuanzuotiBtn);
    connect(bottom, &propertyBottom::saveXuanzuoti, view, &setTimuAreaView::saveXuanzuoti);
    connect(xuanzuoti, &xuanZuoTiProperty::delQmodeIndex, view, &setTimuAreaView::delQmodeIndex);
    connect(xuanzuoti, &xuanZuoTiProperty::sendDelSignal, view, &setTimuAreaView::sendDelSignal);
    connect(xuanzuoti, &xuanZuoTiProperty::createTudianFlag, view, &setTimuAreaView::createTudianFlag);
    connect(view, &setTimuAreaView::delXuanzuoTiantu, xuanzuoti, &xuanZuoTiProperty::delXuanzuoTiantu);
    connect(bottom, &propertyBottom::updateXuanzuoti, view, &setTimuAreaView::updateXuanzuoti);
    connect(xuanzuoti, &xuanZuoTiProperty::resetEditMode, view, &setTimuAreaView::resetEditMode);
    connect(ui->pushButton_zoomin, &QPushButton::clicked, view, &setTimuAreaView::zommInImg);
    connect(ui->pushButton_zoomout, &QPushButton::clicked, view, &setTimuAreaView::zommOutImg);
    connect(ui->pushButton_orgion, &QPushButton::clicked, view, &setTimuAreaView::originalImg);
    connect(xuanzuoti, &xuanZuoTiProperty::hideNotice, bottom, &propertyBottom::hideNotice);
    connect(keguanti, &propertyKeguantiContent::modifyKeguanti, view, &setTimuAreaView::modifyKeguanti);
    connect(xuanzuoti, &xuanZuoTiProperty::modifyXuanzuotiTudian, view, &setTimuAreaView::modifyXuanzuotiTudian);
    connect(xuanzuoti, &xuanZuoTiProperty::resetXuanzuoTudian, view, &setTimuAreaView::resetXuanzuoTudian);
    connect(bottom, &propertyBottom::saveKeguanti, view, &setTimuAreaView::saveKeguanti);
    connect(ui->pushButton_reset, &QPushButton::clicked, view, &setTimuAreaView::originalImg_2);
}

SetTimuAreaPage::~SetTimuAreaPage()
{
    delete ui;
}

setTimuAreaView* SetTimuAreaPage::getView() const
{
    return ui->widget_img;
}

QListWidget* SetTimuAreaPage::pageList() const
{
    return ui->listWidget;
}

PropertySelectDatihao* SetTimuAreaPage::picker() const
{
    return ui->widgetPropertyHead;
}

propertyKeguantiContent* SetTimuAreaPage::keguantiPanel() const
{
    return ui->page_keguanti;
}

lianxuKuangContent* SetTimuAreaPage::lianxuKuangPanel() const
{
    return ui->page_lianxukuang;
}

xuanZuoTiProperty* SetTimuAreaPage::xuanzuotiPanel() const
{
    return ui->page_xuanzuoti;
}

propertyBottom* SetTimuAreaPage::saveBar() const
{
    return ui->widgetPropertyBottom;
}

QWidget* SetTimuAreaPage::propertyPanel() const
{
    return ui->property_widget;
}

QWidget* SetTimuAreaPage::typePanels() const
{
    return ui->widgetPropertyContent;
}

void SetTimuAreaPage::initPageList()
{
    fillStepPageList(ui->listWidget, images);
}

// An n past the last row is ignored and leaves the current page as it is.
void SetTimuAreaPage::setCurrentPage(int n)
{
    if (n < ui->listWidget->count())
        ui->listWidget->setCurrentRow(n);
}

void SetTimuAreaPage::delPage(int n)
{
    removeStepPage(ui->listWidget, images, n);
}

// The panel is tested with isHidden, which stays false for an open panel even while the step
// itself is off screen, so its live changes are undone then too.
void SetTimuAreaPage::resetView()
{
    setTimuAreaView* view = getView();
    if (view->getLabelImg())
        view->getLabelImg()->clear();
    // An open panel goes through its cancel, which restores the block, the
    // choice-mark row and the panels' flags; otherwise the view's own cancel.
    if (!ui->property_widget->isHidden())
        ui->widgetPropertyBottom->cancel();
    else
        view->cancelSetTimuArea();
}

// The picker gets the list before its combo box is filled, because the entries come from that
// list.
void SetTimuAreaPage::setTimuInfoList(std::vector<TimuInfo>* list)
{
    ui->widgetPropertyHead->setTimuInfoList(list);
    ui->widgetPropertyHead->initDatiCombo();
}

// Panel and thumbnails swap places: with both arguments non-zero the panel shows and the view is
// locked, with either one zero the thumbnails return and the lock is lifted. showPageList is the
// exact mirror, so showPropertyPanel(0, 0) and showPageList(1, 1) have the same effect.
void SetTimuAreaPage::showPropertyPanel(int a, int b)
{
    if (a != 0 && b != 0) {
        ui->listWidget->hide();
        ui->property_widget->show();
        getView()->editLock = true;
    } else {
        ui->property_widget->hide();
        ui->listWidget->show();
        getView()->editLock = false;
    }
}

void SetTimuAreaPage::showPageList(int a, int b)
{
    if (a != 0 && b != 0) {
        ui->property_widget->hide();
        ui->listWidget->show();
        getView()->editLock = false;
    } else {
        ui->listWidget->hide();
        ui->property_widget->show();
        getView()->editLock = true;
    }
}

// The combo box is rebuilt first, so that the numbers are selected among the current questions and
// not in an outdated list.
void SetTimuAreaPage::selectTihao(const QStringList& questionNos)
{
    ui->widgetPropertyHead->initDatiCombo();
    ui->widgetPropertyHead->setEditTihao(questionNos);
}

// Puts the optional panel into editing of an existing question: it gets the row and its modify
// flag, which the save bar can read through XuanzuotiPanelState.
void SetTimuAreaPage::initXuanzuotiProperty(const QModelIndex& row)
{
    ui->page_xuanzuoti->setEditIndex(row);
    ui->page_xuanzuoti->setModify(true);
}

void SetTimuAreaPage::setXuanzuotiRect(const QModelIndex& answerArea)
{
    ui->page_xuanzuoti->setRect(answerArea);
}

void SetTimuAreaPage::setXuanzuotiMatrix(const SCHEMA_MATRIX_XUANZUOTI& row)
{
    ui->page_xuanzuoti->setXuanzuotiMatrix(row);
}

void SetTimuAreaPage::setKeguantiInfo(int w, int h, int direction, const QStringList& nos)
{
    ui->page_keguanti->setKeguantiInfo(w, h, direction, nos);
}

void SetTimuAreaPage::clearKeguantiInfo()
{
    ui->page_keguanti->clearTihaoList();
}

bool SetTimuAreaPage::isKeguantiModify()
{
    return ui->page_keguanti->isModify();
}

QStringList SetTimuAreaPage::getKeguantiTihaoList()
{
    return ui->page_keguanti->getTihaoList();
}

void SetTimuAreaPage::showSaveNotice(const QString& text)
{
    ui->widgetPropertyBottom->showNotice(text);
}

// The index is 0 for objective questions, 1 for continuous frames and 2 for optional questions.
// Stack and content area are both shown again because questionTypeChange hides the one or the
// other for some types.
void SetTimuAreaPage::showTypePanel(int index)
{
    ui->stackedWidget->show();
    ui->stackedWidget->setCurrentIndex(index);
    ui->widgetPropertyContent->show();
    ui->widgetPropertyBottom->show();
}

// Opens the panel that fits the picked type. The meaning of n depends on the type: for objective
// questions it goes into the block shape together with k, for optional ones it is the group's fill
// mode (-1, 0 or 1).
void SetTimuAreaPage::questionTypeChange(schema::QuestionType type, int n, int k, std::string datihao)
{
    if (schema::isObjective(type)) {
        showTypePanel(0);
        // The edited area in page-image pixels.
        const QRect r = getView()->viewportRectToImage(getView()->visualRect(editedIndex));
        // Without a usable n the block counts as 1 by 1 whatever k was: n = 0 and k = 4 give 1 and
        // 1.
        if (n < 1)
            n = k = 1;
        ui->page_keguanti->setBlockShape(r.width(), r.height(), n, k);
    } else if (schema::isWritten(type)) {
        const QModelIndex parent = editedIndex.parent();
        if (editedIndex.isValid() && schemaModel &&
            (parent.column() == PageColumn::Clips || parent.column() == PageColumn::FillIns)) {
            // The model hands the rows over as an untyped pointer, and the cast holds only for the
            // two columns tested above. The row of the edited index is the position in that
            // vector, checked against its size before use.
            auto* list = static_cast<std::vector<SCHEMA_CLIP>*>(schemaModel->data(parent).value<void*>());
            const bool continuous = list && editedIndex.row() >= 0 && size_t(editedIndex.row()) < list->size() &&
                (*list)[size_t(editedIndex.row())].lianxuKuang;
            if (continuous) {
                ui->stackedWidget->setCurrentIndex(1);
                ui->stackedWidget->show();
                ui->widgetPropertyContent->show();
                ui->page_lianxukuang->showBlocks(&editedIndex, schemaModel);
            } else {
                ui->widgetPropertyContent->hide();
            }
        }
        ui->widgetPropertyBottom->show();
    } else if (type == schema::Optional) {
        showTypePanel(2);
        // The page may have been hidden by hidePropertyPanels while it was the stack's current
        // one; setCurrentIndex does nothing for a page that is already current, so it is shown
        // explicitly.
        ui->page_xuanzuoti->show();
        int count = 0, required = 0;
        ui->widgetPropertyHead->getXuanzuotiCount(datihao, count, required);
        // The panel keeps the address of editedIndex, not a copy, so a later setEditedIndex
        // reaches it without another call.
        ui->page_xuanzuoti->setXuanzuotiInfo(&editedIndex, n, count, required);
        getView()->setGroupQuestionCount(count);
    } else if (type == schema::NotChosen) {
        ui->stackedWidget->hide();
        ui->widgetPropertyBottom->show();
    }
    // A notice belongs to the previous choice, so each change of type removes it.
    ui->widgetPropertyBottom->hideNotice();
}

// The first answer area that shares a number with the group decides. For numbers 12 and 13, an
// area holding both ids gives 0 (merged), one holding only 12 gives 1 (separate). An empty list
// matches nothing and gives -1. Ids are compared as decimal text, so "07" does not match id 7.
int SetTimuAreaPage::getXuanzuotiFillMode(const std::vector<std::string>& numbers) const
{
    if (!schemaModel)
        return -1;
    // Every page: a group's answer areas may lie on another page than the
    // one shown.
    for (const SCHEMA_PAGE& page : schemaModel->schema().pages)
        for (const SCHEMA_MATRIX_XUANZUOTI& m : page.matrixsXuanZuoTi) {
            const std::vector<int> ids = idsInUse(m.question_ids, m.idCount);
            for (int id : ids)
                if (std::find(numbers.begin(), numbers.end(), std::to_string(id)) != numbers.end())
                    return ids.size() == 1 ? 1 : 0;
        }
    return -1;
}

int SetTimuAreaPage::xuanzuotiFillMode(const QStringList& questionNos)
{
    std::vector<std::string> numbers;
    for (const QString& no : questionNos)
        numbers.push_back(no.toStdString());
    return getXuanzuotiFillMode(numbers);
}

int SetTimuAreaPage::chosenFillMode()
{
    return ui->page_xuanzuoti->getFillMode();
}

// Only the save bar and the type panels go; the picker stays, and the thumbnails do not come back,
// which is left to showPageList or showPropertyPanel.
void SetTimuAreaPage::hidePropertyPanels()
{
    ui->widgetPropertyBottom->hide();
    ui->widgetPropertyContent->hide();
    ui->page_xuanzuoti->hide();
}

void SetTimuAreaPage::resendKeguanti()
{
    ui->page_keguanti->sendModifyKeguanti();
}
