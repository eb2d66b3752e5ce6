#include "selectkaohaotype2.h"

#include "kaohaoeditview.h"
#include "kaohaonotices.h"
#include "qmessagedialog.h"
#include "ui_selectkaohaotype2.h"
#include "varnelresources.h"

selectKaohaoType2::selectKaohaoType2(const MatrixInfo& m, int type, QWidget* parent)
    : QWidget(parent), ui(new Ui::selectKaohaoType2), block(m)
{
    build(type);
    if (parent)
        connect(this, SIGNAL(sendKaohaoType(int, MatrixInfo&)), parent, SLOT(selectKaohaoType(int, MatrixInfo&)));
}

selectKaohaoType2::selectKaohaoType2(const QModelIndex& i, const MatrixInfo& m, bool changing, int type,
                                     QWidget* parent)
    : QWidget(parent), ui(new Ui::selectKaohaoType2), block(m), change(changing), index(i)
{
    build(type);
    if (parent)
        connect(this, SIGNAL(changeKaoHaoType(int, MatrixInfo&, QModelIndex)), parent,
                SLOT(changeKaohaoType(int, MatrixInfo&, QModelIndex)));
}

selectKaohaoType2::~selectKaohaoType2()
{
    delete ui;
}

void selectKaohaoType2::build(int type)
{
    initVarnelResources();
    initKaohaoResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // A window of its own: its white ground comes from the style sheet.
    setAttribute(Qt::WA_StyledBackground);
    // Each opening is a window of its own; closing it frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    MatrixInfo probe = block;
    fits = kaoHaoEditView::layoutHandwritten(probe, !change);
    // Handwritten asked for but the frame cannot hold the bubbles: the one
    // choice left is preselected instead.
    if (type == 0 && fits)
        ui->radioButton_shouxietiantu->setChecked(true);
    else if (type == 0 || type == 1)
        ui->radioButton_bar->setChecked(true);
    if (!fits) {
        ui->radioButton_shouxietiantu->setEnabled(false);
        ui->radioButton_shouxietiantu->setStyleSheet(QStringLiteral("color: rgb(190, 190, 190);"));
        ui->radioButton_shouxietiantu->setToolTip(QString::fromUtf8("你选择的区域太小，无法设置为考号填涂区域"));
    }
    connect(ui->pushButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &selectKaohaoType2::choose);
}

void selectKaohaoType2::choose()
{
    const bool handwritten = ui->radioButton_shouxietiantu->isChecked();
    const bool bar = ui->radioButton_bar->isChecked();
    if (handwritten && !kaoHaoEditView::layoutHandwritten(block, !change)) {
        // Bubbles of no size cannot be read: the teacher frames again or
        // takes the bar code.
        QMessageDialog::information(this, QString::fromUtf8("提示"),
                                    QString::fromUtf8("你选择的区域太小，无法设置为考号填涂区域"), 2,
                                    QMap<int, QString>());
        return;
    }
    if (handwritten || bar) {
        const int type = handwritten ? 0 : 1;
        if (change)
            emit changeKaoHaoType(type, block, index);
        else
            emit sendKaohaoType(type, block);
    }
    close();
}
