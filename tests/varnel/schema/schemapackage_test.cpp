// Template pages and their images, the template package written and read
// back, and the day log.
#include "schemajson.h"
#include "schemamodel.h"
#include "schemapackage.h"
#include "schemaservertest.h"
#include "schematestenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <functional>

namespace {

class Pages : public SchemaTestEnv {
protected:
    void SetUp() override
    {
        SchemaTestEnv::SetUp();
        model.reset(new SchemaModel);
        int number = -1;
        QString path;
        model->createWorkDir(number, path);
        model->setWorkDir(number, path);
        watch.reset(new ModelWatch(model.get()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(watch->failures.isEmpty()) << watch->failures.join('\n').toStdString();
        watch.reset();
        model.reset();
        SchemaTestEnv::TearDown();
    }
    // A colour JPEG of the given size in the test's own folder.
    QString image(const QString& name, int width, int height)
    {
        const QString path = files.path() + "/" + name;
        cv::imwrite(path.toStdString(), cv::Mat(height, width, CV_8UC3, cv::Scalar(30, 60, 90)));
        return path;
    }
    QModelIndex page(int p, int column) const { return model->index(p, column, model->index(0, 1)); }
    static std::vector<std::pair<std::string, QByteArray>> entries(const QString& zip)
    {
        std::vector<std::pair<std::string, QByteArray>> list;
        readPackageEntries(zip,
                           [&](const std::string& name, const QByteArray& bytes) { list.emplace_back(name, bytes); });
        return list;
    }
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    static QByteArray schemaBytes(const SCHEMA& body, const SCHEMA_VERSION& header)
    {
        std::string text;
        writeSchemaJson(text, body, header);
        return QByteArray::fromStdString(text);
    }
    QString writeZip(const std::vector<std::pair<std::string, QByteArray>>& list)
    {
        const QString path = files.path() + "/package.zip";
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(zipOf(list));
        return path;
    }

    std::unique_ptr<SchemaModel> model;
    std::unique_ptr<ModelWatch> watch;  // Qt's model tester over page edits and loads
    QTemporaryDir files;
};

TEST_F(Pages, AddedReimagedAndDeleted)
{
    model->addPages({image("a.jpg", 40, 30), image("b.jpg", 40, 30), image("c.jpg", 40, 30)});
    ASSERT_EQ(model->schema().pages.size(), 3u);
    QFile notImage(files.path() + "/notes.jpg");
    notImage.open(QIODevice::WriteOnly);
    notImage.write("not a picture");
    notImage.close();

    QSignalSpy inserted(model.get(), &SchemaModel::rowsInserted);
    model->addPages({image("d.jpg", 64, 48), notImage.fileName(), image("e.jpg", 20, 10)});
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 4);
    const auto& pages = model->schema().pages;
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[3].index, 3);
    EXPECT_EQ(pages[4].index, 4);
    EXPECT_EQ(pages[4].nID, pages[3].nID + 1);
    EXPECT_EQ(pages[3].width, 64);
    EXPECT_EQ(pages[3].height, 48);
    const QStringList paths = model->getPageImagePaths();
    ASSERT_EQ(paths.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(paths[i], model->getImgDir() + QString("/%1.jpg").arg(pages[size_t(i)].nID));
        EXPECT_TRUE(QFileInfo(paths[i]).isFile());
    }
    EXPECT_TRUE(model->pageImagePath(42).endsWith("/00042.jpg"));
    EXPECT_TRUE(model->pageImagePath(12345678).endsWith("/12345678.jpg"));

    inserted.clear();
    model->addPages({});
    EXPECT_TRUE(inserted.isEmpty());

    // A new image replaces the page's file and size; nothing else moves.
    const int id = pages[1].nID;
    model->updatePageImage(1, image("wide.jpg", 80, 20));
    EXPECT_EQ(pages[1].width, 80);
    EXPECT_EQ(pages[1].height, 20);
    EXPECT_EQ(pages[1].nID, id);
    const QByteArray replaced = fileBytes(paths[1]);
    EXPECT_EQ(replaced, fileBytes(files.path() + "/wide.jpg"));
    model->updatePageImage(1, QString());
    EXPECT_EQ(fileBytes(paths[1]), replaced);
    EXPECT_EQ(pages[1].width, 80);

    // Deleting a page frees its questions in the exam's list; its image stays.
    auto& exam = model->getTimuInfoList();
    for (const char* no : {"1", "2", "21", "22", "31"}) {
        TimuInfo t;
        t.topic_order = no;
        t.used = true;
        exam.push_back(t);
    }
    MatrixInfo m;
    m.questionNos = QStringList{"1"};
    m.groupSizes = {1};
    model->addKeguantiMatrix(page(0, 4), m);
    m.questionNos = QStringList{"21"};
    model->addClip(page(0, 14), m);
    m.questionNos = QStringList{"22"};
    m.markUnit = 9;
    model->addClip2(page(1, 15), m);
    m.questionNos = QStringList{"31"};
    m.idCount = 1;
    model->addXuanzuotiTiantu(page(0, 18), m);
    model->deletePage(-1);
    model->deletePage(0);
    EXPECT_EQ(pages.size(), 4u);
    std::vector<bool> used;
    for (const TimuInfo& t : exam)
        used.push_back(t.used);
    EXPECT_EQ(used, std::vector<bool>({false, true, false, true, false}));
    EXPECT_TRUE(QFileInfo(paths[0]).isFile());
    EXPECT_EQ(model->schema().questions.size(), 1u);  // only "22" of the page left
}

TEST_F(Pages, Lookups)
{
    std::vector<TimuInfo> list(2);
    list[0].topic_order = "3";
    list[0].kind = 2;
    list[0].topic_option = 4;
    list[1].topic_order = "3";
    list[1].kind = 1;
    list[1].topic_no_text = "第二";
    EXPECT_EQ(SchemaModel::findQuestionTypeCode(list, "3"), 2);
    EXPECT_EQ(SchemaModel::findOptionCount(list, "3"), 4);
    EXPECT_EQ(SchemaModel::findQuestionTypeCode(list, "9"), -1);
    model->getTimuInfoList() = list;
    EXPECT_EQ(model->getQuestionTextByNo("3"), "");
    EXPECT_EQ(model->getQuestionTextByNo("4"), "");
    model->getTimuInfoList()[0].topic_no_text = "第一";
    EXPECT_EQ(model->getQuestionTextByNo("3"), "第一");
    model->markQuestionsUsed({"3"});
    EXPECT_TRUE(model->getTimuInfoList()[0].used && model->getTimuInfoList()[1].used);
    model->markQuestionsUnused({"3"});
    EXPECT_FALSE(model->getTimuInfoList()[1].used);
    SubjectInfo s;
    s.subject_id = 5;
    s.subject_name = "数学";
    model->getSubjects().push_back(s);
    EXPECT_EQ(model->getSubjectName(5), QString("数学"));
    EXPECT_TRUE(model->getSubjectName(6).isEmpty());
}

TEST_F(Pages, PackageWrittenAndReadBack)
{
    model->addPages({image("a.jpg", 40, 30), image("b.jpg", 50, 20)});
    MatrixInfo optional;
    optional.options = QStringList{"1,2", "3"};
    optional.chooseCount = 1;
    model->addXuanzuotiMatrix(page(0, 12), optional);
    optional.options = QStringList{"5", "", "6"};
    optional.chooseCount = 2;
    model->addXuanzuotiMatrix(page(1, 12), optional);
    MatrixInfo m;
    m.questionNos = QStringList{"1", "3", "6", "9"};
    m.groupSizes = {4};
    m.scores = {2.5f};
    m.options = QStringList{"A", "B", "", "D"};
    m.type = 1;
    m.halfScores = {1.0f};
    model->addKeguantiMatrix(page(1, 4), m);
    model->schema().pages[0].index = 7;
    model->setExamData(11, "期中", 22, "语文", "YW");

    const QString path = model->saveTemplatePackage();
    EXPECT_TRUE(path.startsWith(SchemaModel::privateTempDir() + "/"));
    EXPECT_TRUE(path.endsWith("/mbabc.schema"));
    EXPECT_EQ(int(QFileInfo(SchemaModel::privateTempDir()).permissions() & (QFile::ReadOther | QFile::ReadGroup)), 0);
    EXPECT_EQ(model->schema().course_code, "2");
    EXPECT_EQ(model->schema().pages[0].index, 0);

    const auto list = entries(path);
    ASSERT_EQ(list.size(), 4u);
    const auto& pages = model->schema().pages;
    EXPECT_EQ(list[0].first, "schema.bytes");
    EXPECT_EQ(list[1].first, "templete.json");
    EXPECT_EQ(list[2].first, QString("%1.jpg").arg(pages[0].nID).toStdString());
    EXPECT_EQ(list[3].first, QString("%1.jpg").arg(pages[1].nID).toStdString());
    EXPECT_EQ(list[3].second, fileBytes(model->getPageImagePaths()[1]));
    EXPECT_EQ(list[0].second, schemaBytes(model->schema(), SCHEMA_VERSION(0, 11, "Sorvani")));

    const QJsonObject info = QJsonDocument::fromJson(list[1].second).object();
    EXPECT_EQ(info["examId"].toInt(), 11);
    EXPECT_EQ(info["examName"].toString(), QString("期中"));
    EXPECT_EQ(info["totalScore"].toInt(), 150);
    EXPECT_EQ(info["isModifyUneditable"].toInt(), 1);
    const QJsonArray questions = info["questions"].toArray();
    ASSERT_EQ(questions.size(), 4);
    const struct {
        const char* qid;
        int group;
        int choose;
        int type;
    } rows[] = {{"1", 1, 1, 5}, {"3", 2, 1, 5}, {"6", 5, 2, 5}, {"9", -1, -1, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].qid);
        const QJsonObject q = questions[i].toObject();
        EXPECT_EQ(q["qid"].toString(), QString(rows[i].qid));
        EXPECT_EQ(q["selectGroup"].toInt(), rows[i].group);
        EXPECT_EQ(q["selectNum"].toInt(), rows[i].choose);
        EXPECT_EQ(q["type"].toInt(), rows[i].type);
        EXPECT_EQ(q["isSelected"].toInt(), 1);  // bit 0 alone, multiple choice, counts too
        EXPECT_EQ(q["multiSelect"].toInt(), rows[i].type == 1 ? 1 : 0);
        EXPECT_DOUBLE_EQ(q["halfScore"].toDouble(), 1.0);
        EXPECT_EQ(q["selectCount"].toInt(), 4);
        EXPECT_DOUBLE_EQ(q["score"].toDouble(), 2.5);
        EXPECT_EQ(q["examCourseId"].toInt(), 22);
    }

    // Read back into another model: the same template, the files beside it.
    SchemaModel other;
    int number = -1;
    QString previous;
    other.createWorkDir(number, previous);
    other.setWorkDir(number, previous);
    QSignalSpy reset(&other, &SchemaModel::modelReset);
    QString message;
    ASSERT_TRUE(other.loadSchemaFromZip(path, message));
    EXPECT_EQ(message, QString("模板加载成功"));
    EXPECT_EQ(reset.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(previous));
    EXPECT_EQ(schemaBytes(other.schema(), SCHEMA_VERSION()), schemaBytes(model->schema(), SCHEMA_VERSION()));
    QStringList stored = QDir(other.getImgDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(stored,
              QStringList({QString("%1.jpg").arg(pages[0].nID), QString("%1.jpg").arg(pages[1].nID), "templete.json"}));
    EXPECT_EQ(other.getSubjectSchemas().size(), 1u);

    // An empty template: two entries and nothing that cannot be edited.
    SchemaModel empty;
    const auto two = entries(empty.saveTemplatePackage());
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(QJsonDocument::fromJson(two[1].second).object()["isModifyUneditable"].toInt(), 0);
}

// A page whose image is gone or empty would read no sheet: no package is
// written rather than one with an empty page.
TEST_F(Pages, NoPackageWithAnEmptyPage)
{
    model->addPages({image("a.jpg", 40, 30), image("b.jpg", 50, 20)});
    const QString target = files.path() + "/out.schema";
    ASSERT_EQ(model->writeTemplatePackage(target), target);
    ASSERT_TRUE(QFile::remove(target));
    const struct {
        const char* name;
        std::function<bool(const QString&)> spoil;
    } cases[] = {
        {"emptied", [](const QString& path) { return QFile(path).resize(0); }},
        {"removed", [](const QString& path) { return QFile::remove(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString second = model->getPageImagePaths()[1];
        const QByteArray kept = fileBytes(second);
        ASSERT_TRUE(c.spoil(second));
        EXPECT_TRUE(model->writeTemplatePackage(target).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(model->saveTemplatePackage().isEmpty());
        QFile restore(second);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write(kept);
    }
}

// What a package may hold and what the reader makes of it; a refused
// package leaves the template and its folder as they were.
TEST_F(Pages, PackageReader)
{
    SCHEMA body;
    body.pages.resize(1);
    body.pages[0].nID = 123;
    const QByteArray current = schemaBytes(body, SCHEMA_VERSION(0, 11, "other company"));
    const QByteArray older = schemaBytes(body, SCHEMA_VERSION(0, 10, "Sorvani"));
    const QString accepted = QString::fromUtf8("模板加载成功");
    const QString badFormat = QString::fromUtf8("模板格式不正确");
    const QString badVersion = QString::fromUtf8("模板版本已经变更,请重新创建模板");
    const struct {
        const char* name;
        std::vector<std::pair<std::string, QByteArray>> entries;
        QString message;
        QStringList files;  // in the new work folder
    } cases[] = {
        {"any company", {{"schema.bytes", current}, {"00123.jpg", "img"}}, accepted, {"00123.jpg"}},
        {"older version", {{"schema.bytes", older}}, badVersion, {}},
        {"not JSON", {{"schema.bytes", "{oops"}}, badVersion, {}},
        {"no schema", {{"templete.json", "{}"}}, badFormat, {}},
        {"leading out", {{"../../evil.jpg", "x"}, {"/abs.jpg", "x"}, {"schema.bytes", current}}, accepted, {}},
        {"base name only", {{"sub/00123.jpg", "img"}, {"schema.bytes", current}}, accepted, {"00123.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = model->getImgDir();
        const int pagesBefore = int(model->schema().pages.size());
        QString message;
        const bool ok = model->loadSchemaFromZip(writeZip(c.entries), message);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(ok, c.message == accepted);
        if (!ok) {
            EXPECT_EQ(model->getImgDir(), before);
            EXPECT_TRUE(QFileInfo(before).isDir());
            EXPECT_EQ(int(model->schema().pages.size()), pagesBefore);
            continue;
        }
        EXPECT_NE(model->getImgDir(), before);
        EXPECT_FALSE(QFileInfo::exists(before));
        EXPECT_EQ(QDir(model->getImgDir()).entryList(QDir::Files), c.files);
        EXPECT_EQ(model->schema().pages.at(0).nID, 123);
    }
    EXPECT_FALSE(QFileInfo::exists(files.path() + "/evil.jpg"));
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath("evil.jpg")));

    QString message;
    EXPECT_FALSE(model->loadSchemaFromZip(files.path() + "/missing.zip", message));
    EXPECT_EQ(message, badFormat);
    EXPECT_FALSE(QFileInfo::exists(files.path() + "/missing.zip"));
    // Only the current work folder is left over.
    EXPECT_EQ(QDir(dataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_TRUE(SchemaModel::removeFolder(files.path() + "/nothing-here"));
    EXPECT_FALSE(SchemaModel::removeFolder(QString()));
}

// A package bomb: a small file whose entry unpacks to more than any template
// holds is refused with a message, without unpacking it into memory; so is
// one whose entries add up to too much. The current template stays.
TEST_F(Pages, PackageBombIsRefused)
{
    SCHEMA body;
    body.pages.resize(1);
    const QByteArray schema = schemaBytes(body, SCHEMA_VERSION(0, 11, "other company"));
    const QByteArray zeros(65 << 20, '\0');
    const struct {
        const char* name;
        std::vector<std::pair<std::string, QByteArray>> entries;
    } cases[] = {
        {"one entry too large", {{"schema.bytes", schema}, {"bomb.jpg", zeros}}},
        {"too large together",
         {{"schema.bytes", schema},
          {"1.jpg", zeros.left(60 << 20)},
          {"2.jpg", zeros.left(60 << 20)},
          {"3.jpg", zeros.left(60 << 20)},
          {"4.jpg", zeros.left(60 << 20)},
          {"5.jpg", zeros.left(60 << 20)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = writeZip(c.entries);
        EXPECT_LT(QFileInfo(zip).size(), 2 << 20) << "the package itself is small";
        int handed = 0;
        EXPECT_FALSE(readPackageEntries(zip, [&](const std::string&, const QByteArray&) { ++handed; }));
        EXPECT_LT(handed, int(c.entries.size())) << "reading stops at the entry over the bound";
        const QString before = model->getImgDir();
        QString message;
        EXPECT_FALSE(model->loadSchemaFromZip(zip, message));
        EXPECT_EQ(message, QString::fromUtf8("模板格式不正确"));
        EXPECT_EQ(model->getImgDir(), before);
    }
}

QDateTime fakeNow;
QDateTime fakeClock()
{
    return fakeNow;
}

TEST_F(Pages, DailyLog)
{
    const QDate day(2026, 12, 31);
    fakeNow = QDateTime(day, QTime(23, 59, 59, 900));
    SchemaModel::setDailyLogClock(&fakeClock);
    SchemaModel::writeDailyLog("finished_getSchemaURL");
    SchemaModel::writeDailyLog("{\n  \"message\": \"成功\"\n}");
    SchemaModel::writeDailyLog(QString());
    fakeNow = QDateTime(day.addDays(1), QTime(0, 0, 0, 10));
    SchemaModel::writeDailyLog("after midnight");
    SchemaModel::setDailyLogClock(nullptr);

    const QString stamp = "---------------------------2026_12_31_23_59_59\r\n";
    EXPECT_EQ(fileBytes(programFolder() + "/log1/2026_12_31_log.txt"),
              QString("finished_getSchemaURL" + stamp + "{\r\n  \"message\": \"成功\"\r\n}" + stamp + stamp).toUtf8());
    EXPECT_EQ(fileBytes(programFolder() + "/log1/2027_01_01_log.txt"),
              QByteArray("after midnight---------------------------2027_01_01_00_00_00\r\n"));

    // A folder that cannot be made loses the entry quietly.
    QDir(programFolder()).removeRecursively();
    SchemaModel::writeDailyLog("lost");
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/log1"));
}

}  // namespace
