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
// The hint opens where the pointer rests; it lets the pointer through, or
// the choice under it would lose the pointer and hide it again at once.
constexpr Qt::WindowFlags kNoticeFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput;
}  // namespace

kaohaohengxiangnotice::kaohaohengxiangnotice(QWidget* parent)
    : QWidget(parent, kNoticeFlags), ui(new Ui::kaohaohengxiangnotice)
{
    initKaohaoResources();
    ui->setupUi(this);
    setWindowFlags(kNoticeFlags);
    setAttribute(Qt::WA_TransparentForMouseEvents);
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
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

kaohaoZongxiangNotice::~kaohaoZongxiangNotice()
{
    delete ui;
}
