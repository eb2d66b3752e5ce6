/*
 * Draws the sample pages once for the whole suite, then gives each test a new model over them and
 * a timer that answers message boxes. The suite set-up writes three PNG files into a temporary
 * folder and keeps their paths in file-level variables. SetUp loads those paths into a fresh
 * SchemaModel, so the suite set-up has to run first and the folder must last until the suite's
 * tear-down deletes it.
 */
#include "viewstestenv.h"

#include "platform/system.h"
#include "qmessagedialog.h"
#include "sheetgen.h"

#include <QApplication>
#include <QLabel>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

QTemporaryDir* images = nullptr;
sheetgen::template_sheet* firstSheet = nullptr;
QStringList files;

// Blank paper with a printed cross (5 px strokes).
void printCross(cv::Mat& page)
{
    // The white square clears the generator's print around the cross: it reaches 60 px from the
    // centre and the arms only 28.
    cv::rectangle(page, cv::Rect(kCrossX - 60, kCrossY - 60, 120, 120), cv::Scalar(255), cv::FILLED);
    cv::rectangle(page, cv::Rect(kCrossX - 2, kCrossY - kCrossArm, 5, 2 * kCrossArm + 1), cv::Scalar(0), cv::FILLED);
    cv::rectangle(page, cv::Rect(kCrossX - kCrossArm, kCrossY - 2, 2 * kCrossArm + 1, 5), cv::Scalar(0), cv::FILLED);
}

}  // namespace

void settle()
{
    // Handling one event can post another, so a single pass may leave follow-up layouts waiting.
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

BoxWatch::BoxWatch()
{
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        // A modal box spins its own event loop, in which this timer still fires while the test is
        // blocked.
        auto* box = qobject_cast<QMessageDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        const QLabel* title = box->findChild<QLabel*>("label_title");
        const QLabel* text = box->findChild<QLabel*>("label_msg");
        boxes << (title ? title->text() : QString()) + "|" + (text ? text->text() : QString());
        int value = answer;
        if (!answers.empty()) {
            value = answers.front();
            answers.erase(answers.begin());
        }
        box->done(value);
    });
    timer.start();
}

BoxWatch::~BoxWatch()
{
    timer.stop();
}

void ViewsTest::SetUpTestSuite()
{
    images = new QTemporaryDir();
    sheetgen::sheet_options options;
    options.dpi = 100;
    std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(options, 2, "");
    firstSheet = new sheetgen::template_sheet(sheets[0]);
    files.clear();
    for (size_t i = 0; i < sheets.size(); ++i) {
        cv::Mat page = sheets[i].image.clone();
        printCross(page);
        const QString file = images->filePath(QString("page%1.png").arg(i));
        cv::imwrite(file.toStdString(), page);
        files << file;
    }
    // Turned from the generator's image, not the clone, so page 2 has no added cross.
    cv::Mat landscape;
    cv::rotate(sheets[0].image, landscape, cv::ROTATE_90_CLOCKWISE);
    const QString file = images->filePath("page2.png");
    cv::imwrite(file.toStdString(), landscape);
    files << file;
}

void ViewsTest::TearDownTestSuite()
{
    delete firstSheet;
    firstSheet = nullptr;
    delete images;
    images = nullptr;
}

const sheetgen::template_sheet& ViewsTest::sheet()
{
    return *firstSheet;
}

QStringList ViewsTest::pageFiles()
{
    return files;
}

void ViewsTest::SetUp()
{
    ASSERT_TRUE(program.isValid() && data.isValid());
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    model = std::make_unique<SchemaModel>();
    int number = -1;
    QString path;
    ASSERT_GE(model->createWorkDir(number, path), 1);
    model->setWorkDir(number, path);
    model->addPages(files);
    ASSERT_EQ(model->schema().pages.size(), size_t(3));
    // Adding the pages must not count as an edit in the tests.
    model->setModified(false);
    watch = std::make_unique<BoxWatch>();
}

void ViewsTest::TearDown()
{
    watch.reset();
    model.reset();
    platform::setProgramFolder("");
}
