// SchemaModel as an object: work folders, the header reset and the queries
// over the template's pages.
#include "schemafixtures.h"
#include "schemamodel.h"
#include "schematestenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

using SchemaModelObject = SchemaTestEnv;

// Creates a file with one byte, and the folders above it where they are missing, so a test can lay
// out a work folder in a single call.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

TEST_F(SchemaModelObject, ConstructionRemovesStaleWorkFoldersOnly)
{
    const QString base = SchemaModel::appDataPath();
    // Folders without a running owner, at both ends of the three-digit range and in between. The
    // constructor has to clear them with their contents.
    for (int i : {0, 1, 7, 999})
        touch(SchemaModel::workDirPath(i) + "/page/10000000.jpg");
    // Near misses that must survive: four digits, two digits, and an ordinary file. The sweep goes
    // by the three-digit form of the name, not by whether the name is a number.
    touch(base + "/1000/keep.txt");
    touch(base + "/config.ini");
    touch(base + "/01/keep.txt");
    SchemaModel model;
    for (int i : {0, 1, 7, 999})
        EXPECT_FALSE(QFileInfo::exists(SchemaModel::workDirPath(i))) << i;
    EXPECT_TRUE(QFileInfo::exists(base + "/1000/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(base + "/01/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(base + "/config.ini"));
}

// A work folder belongs to its process while that runs: a model started
// beside a running wizard (the same user's second client, a test) leaves its
// pages alone, and takes them away only once that process has died.
TEST_F(SchemaModelObject, ConstructionKeepsTheWorkFoldersOfRunningProcesses)
{
    // A second process is needed because the owner has to die without running its destructors,
    // which a model inside this test could not do.
    QProcess wizard;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child has to arrive at the same data folder as this process, so it gets the same data
    // home and application name. If it did not, the path it reports would differ from
    // workDirPath(1) below.
    env.insert("XDG_DATA_HOME", qgetenv("XDG_DATA_HOME"));
    wizard.setProcessEnvironment(env);
    wizard.start(WORKDIR_CHILD, {QCoreApplication::applicationName()});
    ASSERT_TRUE(wizard.waitForStarted(10000));
    // Waiting for output, and not just for the start, makes sure the child has reported its folder
    // before anything is checked.
    ASSERT_TRUE(wizard.waitForReadyRead(10000)) << wizard.readAllStandardError().toStdString();
    const QString held = QString::fromLocal8Bit(wizard.readLine()).trimmed();
    ASSERT_EQ(held, SchemaModel::workDirPath(1));
    const QString page = held + "/10000000.jpg";

    {
        // A second model in this process, and a work folder of its own.
        SchemaModel beside;
        EXPECT_TRUE(QFileInfo(page).isFile());
        int number = -1;
        QString path;
        // Number 1 is held by the child, so the next free one is 2.
        EXPECT_EQ(beside.createWorkDir(number, path), 2);
        beside.setWorkDir(number, path);
        // Built while beside still holds its folder: the sweep must also spare folders of other
        // models in the same process, not just those of other processes.
        SchemaModel third;
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_TRUE(QFileInfo(page).isFile());
    }

    // kill gives the child no chance to clean up, so its page is still there afterwards. Now that
    // the owner is dead, the next constructor removes the folder and the .lock file next to it.
    wizard.kill();
    ASSERT_TRUE(wizard.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo(page).isFile());  // nobody removed it on the way out
    SchemaModel after;
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_FALSE(QFileInfo::exists(held + ".lock"));
}

TEST_F(SchemaModelObject, RemovingTheOnlyWorkFolderKeepsItsParents)
{
    SchemaModel model;
    int number = -1;
    QString path;
    ASSERT_EQ(model.createWorkDir(number, path), 1);
    touch(path + "/10000000.jpg");
    // createWorkDir does not tie the folder to the model; this call does. Without it clearSchema
    // would have no folder to remove.
    model.setWorkDir(number, path);
    model.clearSchema();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo(SchemaModel::appDataPath()).isDir());  // left empty, still there
    // Once the folder is gone, the model must not go on naming it: the number returns to -1 and
    // the path becomes empty.
    EXPECT_EQ(model.getWorkDirNo(), -1);
    EXPECT_TRUE(model.getWorkDir().isEmpty());

    // A link in place of a folder goes, what it points to stays.
    QTemporaryDir outside;
    touch(outside.path() + "/precious.txt");
    const QString link = SchemaModel::appDataPath() + "/link";
    ASSERT_TRUE(QFile::link(outside.path(), link));
    // Following the link would delete the files in the outside folder, so the link itself is what
    // has to be removed.
    EXPECT_TRUE(SchemaModel::removeFolder(link));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/precious.txt"));
    // An empty path is refused with false, while a path that does not exist counts as removed and
    // gives true.
    EXPECT_FALSE(SchemaModel::removeFolder(""));
    EXPECT_TRUE(SchemaModel::removeFolder(SchemaModel::appDataPath() + "/none"));
}

TEST_F(SchemaModelObject, CreateWorkDirTakesTheFirstFreeNumber)
{
    // The model has to exist before the folders are made, because its constructor would sweep them
    // away as stale.
    SchemaModel model;
    for (int i = 1; i <= 4; ++i)
        QDir().mkpath(SchemaModel::workDirPath(i));
    touch(SchemaModel::workDirPath(5));  // a file takes the number too
    int number = 0;
    QString path;
    // The search starts at 1, not 0, and passes the folders 1 to 4 and the file 5. The number 6 is
    // both returned and stored, and is padded to three digits in the path.
    EXPECT_EQ(model.createWorkDir(number, path), 6);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(path, SchemaModel::appDataPath() + "/006");
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(model.getWorkDirNo(), -1);  // the caller keeps it with setWorkDir
}

TEST_F(SchemaModelObject, DestructionDropsTheWorkFolder)
{
    // Declared outside the block so that the path can still be checked after the model has been
    // destroyed.
    QString path;
    {
        SchemaModel model;
        int number = 0;
        model.createWorkDir(number, path);
        model.setWorkDir(number, path);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SchemaModelObject, ClearSchemaResetsOnlyTheHeader)
{
    SchemaModel model;
    SCHEMA full = fullTemplate();
    model.setSchema(full);
    // The last argument is the course code. clearSchema takes it from the exam data, so "9"
    // replaces the code that came with the full template.
    model.setExamData(5, "exam", 6, "course", "9");
    model.clearSchema();
    const SCHEMA& s = model.schema();
    EXPECT_EQ(s.nNextObjID, 10000000);
    EXPECT_EQ(s.totalScore, -1.0f);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.course_code, "9");
    // Pages, questions and the last direction stay as they were, so a caller that wants an empty
    // template cannot get it from clearSchema alone.
    EXPECT_EQ(s.pages.size(), full.pages.size());
    EXPECT_EQ(s.questions.size(), full.questions.size());
    EXPECT_EQ(s.lastKeGuanTiDirection, full.lastKeGuanTiDirection);
}

TEST_F(SchemaModelObject, FindPageByAreaId)
{
    SchemaModel model;
    const SCHEMA full = fullTemplate();
    model.setSchema(full);
    const SCHEMA_PAGE& p1 = full.pages[1];
    const struct {
        // The column selects the list that is searched: 14 for clips, 5 for matrixsColumn5, 12 for
        // xuanzuoti and 18 for matrixsXuanZuoTi. Id and column have to fit together: a clip's id
        // under column 15 gives -1, and so does a clips2 id under 14. The result is a page index.
        int id, column, page;
    } cases[] = {{p1.clips[0].nID, 14, 1},     {full.pages[0].clips[0].nID, 14, 0}, {p1.matrixsColumn5[0].nID, 5, 1},
                 {p1.xuanzuoti[0].nID, 12, 1}, {p1.matrixsXuanZuoTi[1].nID, 18, 1}, {p1.locatePoints[0].nID, 3, -1},
                 {p1.clips[0].nID, 15, -1},    {p1.clips2[0].nID, 14, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(model.findPageByAreaId(c.id, c.column), c.page) << c.id << " " << c.column;
}

// Optional-question groups: a group counts as placed when every choice
// number has both its bubble and its area.
TEST_F(SchemaModelObject, OptionalGroupsAndUsedQuestions)
{
    SchemaModel model;
    SCHEMA s;
    s.pages.resize(2);
    // Builds an entry for one choice number of a group. The same shape serves both lists, so it is
    // the list it is put in that makes it a bubble or an area.
    auto optional = [](int curId, std::vector<int> ids) {
        SCHEMA_MATRIX_XUANZUOTI x;
        x.curId = curId;
        x.xuantishu = 2;
        setIds(x.question_ids, x.idCount, ids, "t");
        return x;
    };
    // The two lists are on different pages, so the group can be recognised only by looking across
    // the whole template. Choice 1 has no entry in xuanzuoti yet, which keeps the group
    // incomplete.
    s.pages[0].matrixsXuanZuoTi = {optional(1, {22, 23}), optional(2, {22, 23})};
    s.pages[1].xuanzuoti = {optional(2, {22, 23})};
    SCHEMA_MATRIX_KEGUANTI k;
    setIds(k.question_ids, k.idCount, {1, 2}, "k");
    s.pages[0].keguantiMatrix = {k};
    SCHEMA_CLIP clip;
    clip.tihao = 21;
    s.pages[1].clips2 = {clip};
    model.setSchema(s);

    EXPECT_FALSE(model.isXuanzuoGroupComplete({"22", "23"}, 2));
    // A match needs the same choice number and the same question ids. Choice 2 is found; choice 1
    // is not, and an entry without ids matches nothing.
    EXPECT_TRUE(model.hasXuanzuotiFor(optional(2, {22, 23})));
    EXPECT_FALSE(model.hasXuanzuotiFor(optional(1, {22, 23})));
    EXPECT_FALSE(model.hasXuanzuotiFor(optional(2, {})));

    // A reference to the model's own list: what is pushed here is what refreshUsedQuestions marks,
    // and the list outlives the second setSchema below.
    auto& questions = model.getTimuInfoList();
    for (const char* order : {"1", "2", "3", "21", "22", "23"}) {
        TimuInfo t;
        t.topic_order = order;
        questions.push_back(t);
    }
    auto usedOrders = [&questions] {
        std::string used;
        for (const TimuInfo& t : questions)
            if (t.used)
                used += t.topic_order + " ";
        return used;
    };
    model.refreshUsedQuestions();
    // 1 and 2 are used through the matrix on page 0 and 21 through the clip in clips2 on page 1. 3
    // is placed nowhere, and 22 and 23 have to wait until their group is complete.
    EXPECT_EQ(usedOrders(), "1 2 21 ");

    // Adds the missing area for choice 1 and hands the template over again. The group is now
    // complete, so 22 and 23 join the used questions.
    s.pages[1].xuanzuoti.push_back(optional(1, {22, 23}));
    model.setSchema(s);
    EXPECT_TRUE(model.isXuanzuoGroupComplete({"22", "23"}, 2));
    // With zero choices there is nothing left to be missing, yet the group does not count as
    // complete.
    EXPECT_FALSE(model.isXuanzuoGroupComplete({"22", "23"}, 0));
    model.refreshUsedQuestions();
    EXPECT_EQ(usedOrders(), "1 2 21 22 23 ");
}

TEST_F(SchemaModelObject, DayLogLine)
{
    SchemaModel::writeDailyLog("initTimuInfo");
    const QDir folder(programFolder() + "/log1");
    const QStringList files = folder.entryList({"*_log.txt"});
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.filePath(files[0]));
    file.open(QIODevice::ReadOnly);
    // The pattern is anchored at both ends, so the new file must hold this one line and nothing
    // more: the text, 27 dashes, six groups of digits joined by underscores, and a CR LF ending.
    EXPECT_TRUE(
        QString(file.readAll())
            .contains(QRegularExpression("^initTimuInfo-{27}\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\r\\n$")));
}

}  // namespace

TEST_F(SchemaModelObject, TheWizardStepFlagsNameStepsTwoToSix)
{
    SchemaModel model;
    for (int step = 0; step <= 7; ++step)
        EXPECT_FALSE(model.isStepReached(step)) << step;
    // Steps outside 2 to 6 are ignored: setting 1 or 7 raises no flag, neither its own nor a
    // neighbour's.
    model.setStepReached(1, true);
    model.setStepReached(7, true);
    for (int step = 0; step <= 7; ++step)
        EXPECT_FALSE(model.isStepReached(step)) << step;
    // The numbered and the named calls reach the same flags: step 2 set by number is seen by
    // isAdjustDone, and setOtherSetDone is seen as step 6. The three flags between them stay down
    // until steps 3 to 5 are set.
    model.setStepReached(2, true);
    model.setOtherSetDone(true);
    EXPECT_TRUE(model.isAdjustDone());
    EXPECT_TRUE(model.isStepReached(6));
    EXPECT_FALSE(model.isKaohaoDone() || model.isSubjectLabelDone() || model.isTimuDone());
    for (int step = 3; step <= 5; ++step)
        model.setStepReached(step, true);
    EXPECT_TRUE(model.isKaohaoDone() && model.isSubjectLabelDone() && model.isTimuDone());
}
