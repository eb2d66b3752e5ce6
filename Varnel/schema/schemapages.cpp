// The template's pages and their sample images in the work folder, and the
// small lookups over the exam's question and subject lists.
#include "imagefile.h"
#include "schemalog.h"
#include "schemamodel.h"
#include "writelog.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

namespace {

// Paths go in as UTF-8 bytes, the same form addPages gives cv::imwrite, so writing and reading
// name the same file.
cv::Mat readColour(const QString& path)
{
    return viewer::readColour(path, viewer::PathBytes::Utf8);
}

}  // namespace

// The file name comes from the page's object id, not from its row, so removing or adding pages
// never renames an image. The id is padded to five digits: 42 gives 00042.jpg, while 10000003 is
// longer already and gives 10000003.jpg.
QString SchemaModel::pageImagePath(int nID) const
{
    return QStringLiteral("%1/%2.jpg").arg(workDir).arg(nID, 5, 10, QLatin1Char('0'));
}

// Paths come in page order, one per page, without a look at whether the file exists.
QStringList SchemaModel::getPageImagePaths() const
{
    QStringList paths;
    for (const SCHEMA_PAGE& p : curSchema.pages)
        paths << pageImagePath(p.nID);
    return paths;
}

// Images are read before any row is announced, so that a file that is no
// image is refused without leaving a page behind.
void SchemaModel::addPages(const QStringList& files)
{
    if (files.isEmpty())
        return;
    if (workDir.isEmpty()) {
        schemaLog("addPages refused: no work folder");
        return;
    }
    std::vector<std::pair<SCHEMA_PAGE, cv::Mat>> pages;
    // Taken before anything is appended. Refused files leave no gap in the numbering: with two
    // pages present and the files good, bad, good, the new pages get index 2 and 3.
    const int first = int(curSchema.pages.size());
    for (const QString& file : files) {
        cv::Mat image = readColour(file);
        if (image.empty()) {
            schemaLog("addPages: not an image, page refused: " + file.toStdString());
            continue;
        }
        SCHEMA_PAGE page;
        // The id is taken only once the image has been read, so a refused file uses none up. It
        // must be set before pageImagePath is asked for the target.
        page.nID = curSchema.takeObjectId();
        page.angle = 0.0;
        page.index = first + int(pages.size());
        page.width = image.cols;
        page.height = image.rows;
        pages.emplace_back(std::move(page), std::move(image));
    }
    if (pages.empty())
        return;
    // The number of new rows must be known here, which is why the pages were collected first. The
    // last row is inclusive: two new pages after two old ones announce rows 2 to 3 below the pages
    // node.
    beginInsertRows(index(0, 1, QModelIndex()), first, first + int(pages.size()) - 1);
    for (auto& entry : pages) {
        const QString target = pageImagePath(entry.first.nID);
        writeLog("addPages");
        writeLog(target.toStdString());
        bool written = false;
        // cv::imwrite reports failure by its result or by throwing. Both end as false here, and an
        // exception must not escape between beginInsertRows and endInsertRows.
        try {
            written = cv::imwrite(target.toUtf8().toStdString(), entry.second);
        } catch (const cv::Exception&) {
        }
        if (!written)
            schemaLog("addPages: cannot write " + target.toStdString());
        curSchema.pages.push_back(std::move(entry.first));
    }
    endInsertRows();
    modified = true;
}

void SchemaModel::updatePageImage(int page, const QString& path)
{
    if (path.isEmpty() || page < 0 || size_t(page) >= curSchema.pages.size())
        return;
    SCHEMA_PAGE& p = curSchema.pages[size_t(page)];
    const QString target = pageImagePath(p.nID);
    // QFile::copy does not overwrite, so an image already stored under this page's id has to go
    // first.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    if (!QFile::copy(path, target))
        schemaLog("updatePageImage: cannot copy " + path.toStdString());
    // The size is read from the stored copy rather than from the source, so that it describes the
    // file pageImagePath names.
    const cv::Mat image = readColour(target);
    p.width = image.cols;
    p.height = image.rows;
    modified = true;
}

// First clears the used flags of the exam questions that the page's areas hold, then removes the
// page row. The numbers must be gathered while the page is still in the model, since the indexes
// made below name it by its row.
void SchemaModel::deletePage(int page)
{
    if (page < 0 || size_t(page) >= curSchema.pages.size())
        return;
    const SCHEMA_PAGE copy = curSchema.pages[size_t(page)];
    QStringList nos;
    for (size_t i = 0; i < copy.keguantiMatrix.size(); ++i)
        nos << getQuestionIds(createAreaIndex(int(i), 0, page, 11));
    markQuestionsUnused(nos);
    nos.clear();
    for (const SCHEMA_CLIP& c : copy.clips)
        nos << QString::number(c.tihao);
    markQuestionsUnused(nos);
    nos.clear();
    for (const SCHEMA_CLIP& c : copy.clips2)
        nos << QString::number(c.tihao);
    markQuestionsUnused(nos);
    nos.clear();
    // One matrix can hold several questions, so its whole id list is taken, where a clip gives
    // just its one number.
    for (const SCHEMA_MATRIX_XUANZUOTI& x : copy.matrixsXuanZuoTi)
        for (int id : idsInUse(x.question_ids, x.idCount))
            nos << QString::number(id);
    markQuestionsUnused(nos);
    // This arrives in removeRows with the pages node as parent, which also drops the template's
    // question rows that no remaining page uses.
    removeRow(page, index(0, 1, QModelIndex()));
}

// The number is compared as text, so "07" does not find "7", and the first match wins. An unknown
// number gives -1, because 0 is the value a record starts with.
int SchemaModel::findQuestionTypeCode(const std::vector<TimuInfo>& list, const std::string& no)
{
    for (const TimuInfo& t : list)
        if (t.topic_order == no)
            return t.kind;
    return -1;
}

// Zero means either an unknown number or a question whose count was never set; the two cannot be
// told apart here.
int SchemaModel::findOptionCount(const std::vector<TimuInfo>& list, const std::string& no)
{
    for (const TimuInfo& t : list)
        if (t.topic_order == no)
            return t.topic_option;
    return 0;
}

// An id that is not in the list gives a null string, not an error.
QString SchemaModel::getSubjectName(int subject) const
{
    for (const SubjectInfo& s : subjects)
        if (s.subject_id == subject)
            return s.subject_name;
    return QString();
}
