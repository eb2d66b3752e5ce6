// The screenshot check finds each fault a teacher would see, and only those.
#include "screencheck.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A small form of a label and a button in a layout: whole as it stands.
struct Form {
    // The window owns the other two: label and button start without a parent, and adding them to
    // the window's layout makes them its children, so they are deleted with it.
    QWidget window;
    QLabel* label = new QLabel(QString::fromUtf8("考号"));
    QPushButton* button = new QPushButton(QString::fromUtf8("保存"));
    Form()
    {
        window.setStyleSheet("background:#ffffff;");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        layout->addWidget(button);
        window.resize(240, 120);
    }
};

// Each call builds a fresh form, so one case's change cannot leak into the next. The change comes
// before the show, so the first layout already includes it.
QStringList faultsOf(const std::function<void(Form&)>& change)
{
    Form form;
    change(form);
    form.window.show();
    // The layout and show events queued by show() must run before the grab, or the picture could
    // be taken with stale widget sizes.
    QApplication::processEvents();
    return screencheck::faults(form.window, form.window.grab().toImage());
}

}  // namespace

TEST(ScreenCheck, FindsWhatATeacherWouldSee)
{
    const QString longText = QString::fromUtf8("请在答题卡上框选全部考号区域后再保存模板");
    const struct {
        const char* name;
        std::function<void(Form&)> change;
        const char* fault;  // a word of the one fault expected, or nothing for a whole form
    } cases[] = {
        {"whole form", [](Form&) {}, nullptr},
        {"a long text wrapped in room enough",
         [&](Form& f) {
             f.label->setWordWrap(true);
             f.label->setText(longText);
         },
         nullptr},
        {"blank", [](Form& f) { f.label->hide(), f.button->hide(); }, "blank"},
        {"label narrower than its text", [&](Form& f) { f.label->setFixedWidth(40), f.label->setText(longText); },
         "QLabel"},
        {"wrapped label lower than its lines",
         [&](Form& f) {
             // Doubled text at 80 pixels wide needs several lines, while the fixed height of 20
             // leaves room for about one, so the fault is in height and not in width.
             f.label->setWordWrap(true);
             f.label->setText(longText + longText);
             f.label->setFixedSize(80, 20);
         },
         "height"},
        {"button narrower than its text", [](Form& f) { f.button->setFixedWidth(12); }, "QPushButton"},
        {"picture that does not load", [](Form& f) { f.label->setPixmap(QPixmap(":/no/such.png")); }, "picture"},
        {"style naming a missing picture", [](Form& f) { f.button->setStyleSheet("border-image:url(:/no/such.png);"); },
         ":/no/such.png"},
        {"plain button showing nothing", [](Form& f) { f.button->setText(QString()); }, "neither"},
        {"hidden label is not looked at",
         [&](Form& f) { f.label->setFixedWidth(40), f.label->setText(longText), f.label->hide(); }, nullptr},
    };
    for (const auto& c : cases) {
        const QStringList found = faultsOf(c.change);
        // A null word means no fault may be found, and the list itself is the failure message.
        if (!c.fault) {
            EXPECT_TRUE(found.isEmpty()) << c.name << ": " << found.join("; ").toStdString();
            continue;
        }
        // ASSERT rather than EXPECT, because first() below needs a non-empty list. A wrong count
        // therefore ends the whole test and the later cases do not run.
        ASSERT_EQ(found.size(), 1) << c.name << ": " << found.join("; ").toStdString();
        EXPECT_TRUE(found.first().contains(QString::fromUtf8(c.fault)))
            << c.name << ": " << found.first().toStdString();
    }
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    // It lets the test run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
