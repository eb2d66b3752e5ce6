#pragma once
// A template model of three blank pages (no images) and the sample exam of
// samplequestions.h. Folders of the test's own.
#include "areaedits.h"
#include "areamode.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class EditsTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // A new model: the three blank pages and the exam, nothing framed.
    void reset();

    SCHEMA_PAGE& page(int p = 0) { return model->schema().pages[size_t(p)]; }
    bool used(int no) const;
    // Frames an unassigned area on page p (image pixels).
    QModelIndex frame(int p, const QRect& r);
    // The element in `column` of page p at row.
    QModelIndex at(int p, int column, int row = 0) const;

    QTemporaryDir program;
    QTemporaryDir data;
    std::unique_ptr<SchemaModel> model;
};

QStringList numbers(int first, int last);
QRect storedRect(const SCHEMA_RECT& r);
