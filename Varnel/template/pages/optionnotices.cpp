/*
 * Implements four hint windows that differ only in their form. Each constructor registers the
 * shared pictures, builds its form, which looks those pictures up, and then applies the hint
 * window settings.
 */
#include "optionnotices.h"

#include "ui_hengxiangnotice.h"
#include "ui_xuanzuonotice1.h"
#include "ui_xuanzuonotice2.h"
#include "ui_zongxiangnotice.h"

// Kept at global scope because Q_INIT_RESOURCE may not be used inside a namespace.
static void registerPages()
{
    Q_INIT_RESOURCE(pages);
}

void initPagesResources()
{
    // A static local is initialized once, so repeated calls register the pictures a single time.
    static const bool done = (registerPages(), true);
    (void)done;
}

// Name must be both the widget class and its form class in Ui, and the widget needs a ui member of
// that form type, which the destructor deletes.
#define NOTICE_CLASS(Name)                                                                                             \
    Name::Name(QWidget* parent) : QWidget(parent), ui(new Ui::Name)                                                    \
    {                                                                                                                  \
        initPagesResources();                                                                                          \
        ui->setupUi(this);                                                                                             \
        makeHintWindow(this);                                                                                          \
    }                                                                                                                  \
    Name::~Name()                                                                                                      \
    {                                                                                                                  \
        delete ui;                                                                                                     \
    }

NOTICE_CLASS(hengXiangNotice)
NOTICE_CLASS(zongXiangNotice)
NOTICE_CLASS(xuanzuoNotice1)
NOTICE_CLASS(xuanzuoNotice2)
