/*
 * Builds the in-memory template the edit tests run on. SetUp points the program folder and
 * XDG_DATA_HOME at temporary directories, then reset installs a fresh schema with blank pages and
 * the sample questions. The helpers frame areas and look elements up in that model by page, list
 * and row. Because reset replaces the model object, an index taken before it must not be used
 * afterwards.
 */
#include "editstestenv.h"

#include "platform/system.h"
#include "samplequestions.h"
#include "testapp.h"

#include <QCoreApplication>

QStringList numbers(int first, int last)
{
    QStringList nos;
    for (int n = first; n <= last; ++n)
        nos << QString::number(n);
    return nos;
}

QRect storedRect(const SCHEMA_RECT& r)
{
    // The record keeps a centre, so half the size comes off to get the corner: centre 250 and
    // width 300 give 250 - 150 + 0.5, cut to 100.
    return QRect(int(r.centerx - r.width / 2 + 0.5f), int(r.centery - r.height / 2 + 0.5f), int(r.width + 0.5f),
                 int(r.height + 0.5f));
}

void EditsTest::SetUp()
{
    testapp::ensureApplication<QCoreApplication>("varnel_template_edits_tests");
    ASSERT_TRUE(program.isValid() && data.isValid());
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    reset();
}

void EditsTest::reset()
{
    model = std::make_unique<SchemaModel>();
    SCHEMA body;
    for (int p = 0; p < 3; ++p) {
        SCHEMA_PAGE sheet;
        sheet.nID = body.takeObjectId();
        sheet.index = p;
        sheet.width = 1000;
        sheet.height = 1400;
        body.pages.push_back(sheet);
    }
    model->setSchema(body);
    addSampleQuestions(model->getTimuInfoList());
}

void EditsTest::TearDown()
{
    model.reset();
    platform::setProgramFolder("");
}

bool EditsTest::used(int no) const
{
    for (const TimuInfo& t : model->getTimuInfoList())
        if (t.topic_order == std::to_string(no))
            return t.used;
    return false;
}

QModelIndex EditsTest::frame(int p, const QRect& r)
{
    MatrixInfo m = oneCellBlock(float(r.x() + r.width() / 2), float(r.y() + r.height() / 2), float(r.width()),
                                float(r.height()), r.x(), r.y());
    return edits::addUnassignedArea(*model, p, m);
}

QModelIndex EditsTest::at(int p, int column, int row) const
{
    return model->index(row, 0, edits::pageColumnIndex(*model, p, column));
}
