/*
 * Joins the exam-number view, the format panel and the thumbnail list into one wizard step.
 * Signals carry the user's actions from the list, the panel and the buttons to the view; the view
 * answers through the KaohaoStepHooks methods, which show or hide the panel, size the list and
 * open the type chooser. The image list has to be set before initPageList, which fills the rows
 * from it and so selects the first page.
 */
#include "setkaohaopage.h"

#include "kaohaoeditview.h"
#include "kaohaonotices.h"
#include "kaohaopropertydlg.h"
#include "selectkaohaotype2.h"
#include "steppagelist.h"
#include "ui_setkaohaopage.h"
#include "varnelresources.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>

SetKaohaoPage::SetKaohaoPage(QWidget* parent) : QWidget(parent), ui(new Ui::SetKaohaoPage)
{
    initVarnelResources();
    initKaohaoResources();
    ui->setupUi(this);

    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(248, 248, 248));
    ui->property_widget->setPalette(grey);
    // A plain child widget does not paint its Window colour by itself, so the grey would not show
    // without this.
    ui->property_widget->setAutoFillBackground(true);

    kaoHaoEditView* view = ui->widget_img;
    KaoHaoPropertyDlg* panel = ui->property_widget;
    view->setStepPage(this);
    // Connected before there are rows, so that the first row chosen by initPageList already
    // reaches the view.
    connect(ui->listWidget, &QListWidget::currentRowChanged, view, &kaoHaoEditView::selectPage);
    connect(panel, &KaoHaoPropertyDlg::cancelSetFormat, view, &kaoHaoEditView::cancelSetFormat);
    connect(panel, &KaoHaoPropertyDlg::setFormatOver, view, &kaoHaoEditView::setFormatOk);
    connect(panel, &KaoHaoPropertyDlg::modifyKaohao, view, &kaoHaoEditView::modifyKaohao);
    connect(ui->pushButton_zoomin, &QPushButton::clicked, view, &kaoHaoEditView::zommInImg);
    connect(ui->pushButton_zoomout, &QPushButton::clicked, view, &kaoHaoEditView::zommOutImg);
    connect(ui->pushButton_orgion, &QPushButton::clicked, view, &kaoHaoEditView::originalImg);
    connect(ui->pushButton_reset, &QPushButton::clicked, view, &kaoHaoEditView::originalImg_2);
    panel->hide();
}

SetKaohaoPage::~SetKaohaoPage()
{
    // The view outlives this part of the page by a moment; it must not call
    // back into it.
    ui->widget_img->setStepPage(nullptr);
    delete ui;
}

kaoHaoEditView* SetKaohaoPage::getView() const
{
    return ui->widget_img;
}

KaoHaoPropertyDlg* SetKaohaoPage::propertyDlg() const
{
    return ui->property_widget;
}

QListWidget* SetKaohaoPage::pageList() const
{
    return ui->listWidget;
}

void SetKaohaoPage::initPageList()
{
    fillStepPageList(ui->listWidget, images);
}

void SetKaohaoPage::delPage(int n)
{
    removeStepPage(ui->listWidget, images, n);
}

// isHidden looks at the panel's own state, whereas isVisible would also be false while the whole
// step is off screen; a format mode left open is thus cancelled even when another step is showing.
void SetKaohaoPage::resetView()
{
    kaoHaoEditView* view = getView();
    if (view->getLabelImg())
        view->getLabelImg()->clear();
    // The panel's cancel sends back the values it was opened with; should
    // the view refuse them, its own cancel still ends format mode.
    if (!ui->property_widget->isHidden())
        ui->property_widget->cancel();
    if (!ui->property_widget->isHidden())
        view->cancelSetFormat();
}

// The values are filled in only when both flags are set; show without fill hides the panel just as
// show = false does.
void SetKaohaoPage::showPropertyDlg(bool show, bool fill, int direction, int digitCount, int boxWidth, int boxHeight)
{
    if (show && fill) {
        ui->property_widget->show();
        ui->property_widget->setFormatValues(direction, digitCount, boxWidth, boxHeight);
    } else {
        ui->property_widget->hide();
    }
}

void SetKaohaoPage::setListWidth(int minimum, int maximum)
{
    ui->listWidget->setMinimumWidth(minimum);
    ui->listWidget->setMaximumWidth(maximum);
}

void SetKaohaoPage::setPropertySize(const QModelIndex&, const SCHEMA_MATRIX& block)
{
    ui->property_widget->setBlockSize(int(block.width), int(block.height));
}

void SetKaohaoPage::openTypeChooser(const MatrixInfo& block, int preselected, const QModelIndex& element)
{
    kaoHaoEditView* view = getView();
    selectKaohaoType2* chooser = element.isValid() ? new selectKaohaoType2(element, block, true, preselected, view)
                                                   : new selectKaohaoType2(block, preselected, view);
    if (element.isValid())
        chooser->setWindowTitle(QString::fromUtf8("选择考号类型"));
    chooser->setAttribute(Qt::WA_ShowModal);
    // Centres the chooser: a main window at (100, 50) of 1000 by 600 has its centre at (599, 349),
    // a chooser of 400 by 200 has its own at (199, 99), so it moves to (400, 250).
    chooser->move(view->window()->geometry().center() - chooser->rect().center());
    chooser->show();
}
