/*
 * Turns the two radio buttons into one number for the logic library and lets the user drag the
 * panel. The three buttons all end in window()->close(), which closes the overlay around the panel
 * and not the panel alone. Dragging runs through an event filter on the title bar: a press stores
 * the cursor and the panel's corner, and later moves are measured from that pair until the
 * release.
 */
#include "scandirectionpage.h"
#include "ui_scandirectionpage.h"

#include "scanlogic.h"

#include <QMouseEvent>
#include <QPainter>

ScanDirectionPage::ScanDirectionPage(QWidget* parent) : QWidget(parent), ui(new Ui::ScanDirectionPage)
{
    ui->setupUi(this);
    ui->radioButton->setChecked(true);
    ui->widget_head->installEventFilter(this);
    connect(ui->pushButton, &QPushButton::clicked, this, &ScanDirectionPage::closeIt);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &ScanDirectionPage::clickOK);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &ScanDirectionPage::clickCancel);
}

ScanDirectionPage::~ScanDirectionPage()
{
    delete ui;
}

void ScanDirectionPage::closeIt()
{
    window()->close();
}

void ScanDirectionPage::clickOK()
{
    // The library keeps the order for its scan workers; the call cannot fail.
    if (logic_)
        logic_->SetScanType(ui->radioButton->isChecked() ? 0 : 1);
    window()->close();
}

void ScanDirectionPage::clickCancel()
{
    window()->close();
}

bool ScanDirectionPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->widget_head)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            dragging = true;
            pressGlobal = mouse->globalPos();
            pressPosition = frameGeometry().topLeft();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Measured from the press and not from the last move, so no error adds up: with the panel
        // at (100, 80) and a press at (500, 300), a cursor at (520, 310) puts it at (120, 90).
        if (dragging && (mouse->buttons() & Qt::LeftButton))
            move(pressPosition + mouse->globalPos() - pressGlobal);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ScanDirectionPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
