#pragma once
// A template model with sample pages drawn by the sheet generator, and a
// watch that answers the suite's message boxes while a test runs.
//
// Pages: 0 and 1 are the generator's objective and written-answer pages
// (portrait, 100 dpi), each with a printed cross added on blank paper at
// kCross; page 2 is page 0 turned to landscape.
#include "schemamodel.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace sheetgen {
struct template_sheet;
}

// Centre of the printed cross (page pixels) and its arm length.
constexpr int kCrossX = 560;
constexpr int kCrossY = 1080;
constexpr int kCrossArm = 28;

// Answers every modal QMessageDialog with `answer` (or the next of
// `answers`) and records "caption|text" of each.
class BoxWatch {
public:
    BoxWatch();
    ~BoxWatch();
    QStringList boxes;
    int answer = 2;
    std::vector<int> answers;

private:
    QTimer timer;
};

class ViewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The generator's first page (its records give the printed marks).
    static const sheetgen::template_sheet& sheet();
    static QStringList pageFiles();

    QTemporaryDir program;
    QTemporaryDir data;
    std::unique_ptr<SchemaModel> model;
    std::unique_ptr<BoxWatch> watch;
};

// Runs the event loop until pending layouts have run.
void settle();
