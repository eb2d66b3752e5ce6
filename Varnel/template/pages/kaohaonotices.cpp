#include "kaohaonotices.h"

#include "ui_kaohaohengxiangnotice.h"
#include "ui_kaohaozongxiangnotice.h"

static void registerKaohaoPictures()
{
    Q_INIT_RESOURCE(kaohaopage);
}

void initKaohaoResources()
{
    static const bool done = (registerKaohaoPictures(), true);
    (void)done;
}

namespace {
constexpr Qt::WindowFlags kNoticeFlags = Qt::ToolTip | Qt::FramelessWindowHint;
}  // namespace

kaohaohengxiangnotice::kaohaohengxiangnotice(QWidget* parent)
    : QWidget(parent, kNoticeFlags), ui(new Ui::kaohaohengxiangnotice)
{
    initKaohaoResources();
    ui->setupUi(this);
    setWindowFlags(kNoticeFlags);
}

kaohaohengxiangnotice::~kaohaohengxiangnotice()
{
    delete ui;
}

kaohaoZongxiangNotice::kaohaoZongxiangNotice(QWidget* parent)
    : QWidget(parent, kNoticeFlags), ui(new Ui::kaohaoZongxiangNotice)
{
    initKaohaoResources();
    ui->setupUi(this);
    setWindowFlags(kNoticeFlags);
}

kaohaoZongxiangNotice::~kaohaoZongxiangNotice()
{
    delete ui;
}
