/*
 * Builds the picture buttons: each constructor hands its name and picture to one shared helper,
 * which registers the resources before the style sheet refers to them.
 */
#include "qelementbuttons.h"

#include <QString>

namespace {

QString buttonStyle(const char* picture)
{
    return QStringLiteral("QPushButton{\nborder:0px;\nbackground-color:rgba(255,255,255,0);\n"
                          "background-image: url(%1);\nbackground-position:center;\n"
                          "background-repeat:no-repeat;\nwidth:28px;\nheight:28px\n}")
        .arg(QLatin1String(picture));
}

void setUp(QPushButton* button, const char* name, const char* picture)
{
    // Must precede the style sheet, whose picture path resolves only once the resources are
    // registered.
    initRegionViewResources();
    if (button->objectName().isEmpty())
        button->setObjectName(QLatin1String(name));
    button->setStyleSheet(buttonStyle(picture));
    button->resize(28, 28);
}

}  // namespace

void initRegionViewResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this global function outside the
    // anonymous one above.
    Q_INIT_RESOURCE(regionviews);
}

QElementDeleteButton::QElementDeleteButton(QWidget* parent) : QPushButton(parent)
{
    setUp(this, "QElementDeleteButton", ":/Varnel/template/views/2shanchu.svg");
}

QElementEditButton::QElementEditButton(QWidget* parent) : QPushButton(parent)
{
    setUp(this, "QElementEditButton", ":/Varnel/template/views/2bianji.svg");
}
