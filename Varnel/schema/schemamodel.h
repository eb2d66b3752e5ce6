#pragma once
// SchemaModel: one answer-sheet template and what the client keeps around it
// (the exam's subjects, their loaded templates and question lists, the work
// folder of the template being edited), and the Qt item model through which
// the region views and pages read and change the template.
//
// Item tree. Every index carries an internal id: the low 8 bits the kind, the
// bits above a page number (areas only).
//   kind 0  the root row (row 0); column 0 parents the question rows,
//           column 1 the page rows
//   kind 1  a page row (row = page); columns 3-18 and 21 parent its area lists
//   kind 2  a question row (row = position in the question list)
//   kind 3-19  an area row of one list of page p (id = kind + 256 * p)
// data() hands out addresses of the model's own records (as void*) for the
// body, the page and question vectors and each area list; they stay valid
// only until that list next changes.
//
// Thread: GUI thread only. The scanning-side requests wait in nested event
// loops, so other slots of the model may run during a wait.
#include "logiclibrary.h"
#include "matrixinfo.h"
#include "schemarecords.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

class SchemaModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Removes the work folders 000 to 999 under the application data folder
    // that no running process owns (see createWorkDir).
    explicit SchemaModel(QObject* parent = nullptr);
    // Removes the current work folder.
    ~SchemaModel() override;

    // ---- item model -------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows are added only by the model's adding operations: always false.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Areas under a page cell, question rows (root column 0) and pages (root
    // column 1). Before objective matrices, subjective areas or pages go, the
    // question rows that no remaining area uses go. False, with nothing
    // changed, for another parent or a range that ends past the list.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    virtual QModelIndex indexFromId(int id) const;
    virtual QModelIndex createAreaIndex(int row, int column, int page, int kind) const;
    virtual QModelIndex createKindIndex(int row, int column, int id) const;

    // Page column of an area list kind, and the kind under a page column; -1 for none.
    static int columnOfKind(int kind);
    static int kindOfColumn(int column);
    // The kind and the page an index carries in its internal id (see above).
    static int kindOf(const QModelIndex& index) { return int(index.internalId() & 0xff); }
    static int pageOf(const QModelIndex& index) { return int(index.internalId() >> 8); }

    // ---- template and state -----------------------------------------------
    SCHEMA& schema() { return curSchema; }
    // Installs a whole template body (a model reset for the views).
    void setSchema(const SCHEMA& body);
    const SCHEMA& schema() const { return curSchema; }
    bool isModified() const { return modified; }
    void setModified(bool value) { modified = value; }
    int getEditVariant() const { return editVariant; }

    std::vector<TimuInfo>& getTimuInfoList() { return timuInfos; }
    int getSubjectId() const { return subjectId; }
    void setSubjectId(int id) { subjectId = id; }
    std::vector<SubjectInfo>& getSubjects() { return subjects; }
    std::vector<SCHEMA>& getSubjectSchemas() { return subjectSchemas; }
    std::map<int, std::vector<TimuInfo>>& getSubjectTimuInfos() { return subjectTimuInfos; }
    QString getTemplateSrc() const { return templateSrc; }

    // Step-reached flags of the template wizard's steps 2 (levelling), 3 (exam
    // number), 4 (subject labels), 5 (question areas) and 6 (other settings);
    // any other step number reads false and sets nothing.
    bool isStepReached(int step) const { return step >= 2 && step <= 6 && stepDone[step - 2]; }
    void setStepReached(int step, bool value)
    {
        if (step >= 2 && step <= 6)
            stepDone[step - 2] = value;
    }
    bool isAdjustDone() const { return isStepReached(2); }
    bool isKaohaoDone() const { return isStepReached(3); }
    bool isSubjectLabelDone() const { return isStepReached(4); }
    bool isTimuDone() const { return isStepReached(5); }
    bool isOtherSetDone() const { return isStepReached(6); }
    void setAdjustDone(bool value) { setStepReached(2, value); }
    void setKaohaoDone(bool value) { setStepReached(3, value); }
    void setSubjectLabelDone(bool value) { setStepReached(4, value); }
    void setTimuDone(bool value) { setStepReached(5, value); }
    void setOtherSetDone(bool value) { setStepReached(6, value); }

    void setExamData(int examId, const QString& examName, int examCourseId, const QString& courseName,
                     const QString& courseCode);
    QString getCourseCode() const { return courseCode; }

    // ---- work folders -----------------------------------------------------
    // The folder that holds the numbered work folders (the per-user data folder).
    static QString appDataPath();
    static QString workDirPath(int number);
    // Creates the first free work folder 001..999; its number, or -1 (and an
    // empty path) when none could be made. The model does not keep it. The
    // process owns the folder (a locked mark "<number>.lock" beside it) until
    // resetWorkDir removes it or the process ends; no other model, in this
    // process or another, removes it meanwhile.
    int createWorkDir(int& number, QString& path);
    void setWorkDir(int number, QString path);
    int getWorkDirNo() const { return workDirNo; }
    QString getWorkDir() const { return workDir; }
    // Removes the folder with its contents; sets number -1 and path empty. Always 0.
    static int resetWorkDir(int& number, QString& path);
    // Removes a folder and everything in it, never anything above it. False for
    // an empty path or a failed removal; true when it does not exist.
    static bool removeFolder(const QString& path);
    // Drops the work folder and resets the header fields of the template.
    void clearSchema();

    // ---- queries over the template -----------------------------------------
    // Page of the area with that object id in the list of page column 5, 12,
    // 14 or 18; -1 for any other column or no match.
    int findPageByAreaId(int areaId, int column) const;
    bool hasXuanzuotiFor(const SCHEMA_MATRIX_XUANZUOTI& area) const;
    bool isXuanzuoGroupComplete(QStringList questionIds, int choiceCount) const;
    void refreshUsedQuestions();

    // ---- adding areas (schemaareas.cpp) -------------------------------------
    // parent is a page index whose column selects the list; another parent
    // changes nothing and gives false or an invalid index. Each new record
    // takes the next object id; the objective and subjective adders also add
    // the question rows of their new question numbers (before the area).
    bool addLocatePoints(QModelIndex parent, const std::vector<QRect>& rects);
    bool addSubjectPoints(QModelIndex parent, const std::vector<QRect>& rects);
    bool addLocateCrosses(QModelIndex parent, const std::vector<CvCross>& crosses);
    QModelIndex addLocateArea(QModelIndex parent, const QRect& rect);
    QModelIndex addMinganArea(QModelIndex parent, const QRect& rect);
    QModelIndex addCodeArea(QModelIndex parent, const QRect& rect);
    QModelIndex addQuekaoBiaoji(QModelIndex parent, MatrixInfo& m);
    QModelIndex addMatrixColumn11(QModelIndex parent, MatrixInfo& m);
    QModelIndex addTiantuKaohao(QModelIndex parent, MatrixInfo& m);
    QModelIndex addMatrixColumn5(QModelIndex parent, MatrixInfo& m);
    QModelIndex addMatrixColumn16(QModelIndex parent, MatrixInfo& m);
    QModelIndex addMatrixColumn17(QModelIndex parent, MatrixInfo& m);
    QModelIndex addXuanzuotiTiantu(QModelIndex parent, MatrixInfo& m);
    QModelIndex addXuanzuotiMatrix(QModelIndex parent, MatrixInfo& m);
    QModelIndex addClip(QModelIndex parent, MatrixInfo& m);
    QModelIndex addClip2(QModelIndex parent, MatrixInfo& m);
    QModelIndex addKeguantiMatrix(QModelIndex parent, MatrixInfo& m);
    // Size and centre of a bubble matrix from its grid.
    static void setMatrixGeometry(SCHEMA_MATRIX& record, const IDF::MATRIX& grid);
    // The question numbers of every optional group of every page, in order.
    QStringList optionalQuestionNos() const;

    // ---- changing areas (schemamodify.cpp) ----------------------------------
    // index is an area of the modifier's own list; anything else changes nothing.
    void modifyTiantuKaohao(QModelIndex index, MatrixInfo& m);
    void modifyKeguantiMatrix(QModelIndex index, MatrixInfo& m);
    void modifyXuanzuotiMatrix(QModelIndex index, MatrixInfo& m);
    void modifyXuanzuotiTiantu(QModelIndex index, MatrixInfo& m);
    void modifyClip(QModelIndex index, MatrixInfo& m);
    // The edit mode and RectType the editors keep on an area (kinds 6-18
    // but 8); false, with nothing changed, for any other index.
    bool setAreaEditMode(const QModelIndex& index, int mode);
    int getAreaEditMode(const QModelIndex& index) const;
    bool setAreaRectType(const QModelIndex& index, int type);
    QStringList getQuestionIds(const QModelIndex& index) const;
    QStringList getQuestionNosByMarkUnit(int unit) const;
    bool isAreaSelectable(QModelIndex index) const;

    // ---- removal helpers (schemaremoval.cpp) --------------------------------
    template <class T>
    bool removeAreaRows(int row, int count, const QModelIndex& parent, std::vector<T>& list);
    bool removeQuestionsOfKeguanti(int row, int count, const QModelIndex& page);
    template <class T>
    QVariant areaData(const QModelIndex& index, const std::vector<T>& list) const;

    // ---- pages (schemapages.cpp) -------------------------------------------
    // Each image becomes a page with a new object id, copied into the image
    // folder as "<nID, 5 digits>.jpg". An image that cannot be read is refused.
    void addPages(const QStringList& files);
    void updatePageImage(int page, const QString& path);
    // Frees the page's questions in the exam's question list, then removes it.
    void deletePage(int page);
    QString getImgDir() const { return workDir; }
    QStringList getPageImagePaths() const;
    QString pageImagePath(int nID) const;
    // The first record with that number: its type code (-1 for none), its
    // option count (0 for none).
    static int findQuestionTypeCode(const std::vector<TimuInfo>& list, const std::string& no);
    static int findOptionCount(const std::vector<TimuInfo>& list, const std::string& no);
    QString getSubjectName(int subject) const;

    // ---- the template package (schemapackage.cpp) ---------------------------
    // A folder of this process only (0700), removed at exit; the template
    // package and downloads are written there. Empty when it cannot be made.
    static QString privateTempDir();
    // Writes the package to the private temporary folder; its path (empty
    // when there is no such folder or nothing could be written).
    QString saveTemplatePackage();
    // The written file's name; empty, with nothing worth sending written,
    // when a page's image is missing or empty or the archive is incomplete.
    QString writeTemplatePackage(const QString& path);
    // The first page (from 0) whose image file is missing or empty; -1 for none.
    int pageWithoutImage() const;
    void buildSchemaBytes(SCHEMA& body, std::vector<char>& bytes);
    void buildTemplateInfo(QJsonObject& info) const;
    // Unpacks into a new work folder and installs the template; message for the user.
    bool loadSchemaFromZip(const QString& path, QString& message);

    // ---- the template road of the template window (schemadownload.cpp) ----
    void requestTemplate();
    Q_INVOKABLE void finished_getSchemaURL();
    void loadSchemaFromURL(QString url);
    Q_INVOKABLE void finished_getSchema();
    QString getSchemaUrl() const { return schemaUrl; }

    // ---- the exam's questions and subjects (schemaquestions.cpp) -----------
    void getKaoshiSubjectByexamID();
    Q_INVOKABLE void finished_getSubject();
    void markQuestionsUsed(QStringList orders);
    void markQuestionsUnused(QStringList orders);
    // 0 when no record has the number.
    int getOptionCountByNo(std::string no) const;
    std::string getQuestionTextByNo(std::string no) const;

    // ---- upload (schemaupload.cpp) -----------------------------------------
    // Saves the package, puts it into the bucket that the start-up's cloud
    // initialisation kept (cloudtarget.h) and registers it with the marking
    // server; waits for the server's reply.
    void uploadTemplate();
    Q_INVOKABLE void schemaUploadFinished();
    bool isTemplateComplete() const;
    // What keeps the recognition from reading sheets with this template, one
    // line each for the teacher: no area tied to a question, frames left
    // without a question (the package would drop them), a page without a
    // locating point or area, a page whose image is gone. Empty when the
    // template can be saved.
    QStringList saveProblems() const;
    // The "position" text of the sensitive areas; empty when there are none.
    QString sensitiveAreasText() const;

    // ---- requests ---------------------------------------------------------
    // The one network access manager of the program; requests fail without one.
    void setNetworkManager(QNetworkAccessManager* manager);
    // A nested wait ends when no byte has arrived for this long (the reply is
    // then aborted and handled as a network error).
    void setReplyTimeout(int milliseconds) { replyTimeoutMs = milliseconds; }
    void initTimuInfo();
    void getSubjectSchemaURL(SubjectInfo& subject);
    void getSubjectTimuInfo(SubjectInfo& subject);
    void finished_getTemplateUrl(QNetworkReply* reply, SubjectInfo& subject);
    void finished_getSubjectTimu(QNetworkReply* reply, SubjectInfo& subject);

    // ---- stored templates -------------------------------------------------
    // Where downloaded templates are kept, from the mubanPath setting.
    static QString templateRoot();
    void loadSchemaFromURL(QString url, SubjectInfo& subject);
    void finished_getSchema(QNetworkReply* reply, SubjectInfo& subject);
    bool loadSchemaFromFile(QString zipPath, QString& error, SubjectInfo& subject);

    // ---- hand-over --------------------------------------------------------
    void setLogicLibrary(LogicLibrary* library) { logic = library; }
    void initParams();

    // The clock of the day log (tests move it across midnight); null: the system clock.
    static void setDailyLogClock(QDateTime (*clock)());
    // One entry (text, stamp, CR LF) in the day log "log1/yyyy_MM_dd_log.txt"
    // of the program folder. A file that cannot be opened loses the entry.
    static void writeDailyLog(const QString& text);

    Q_INVOKABLE void finished_getTimuinfo();

signals:
    // The outcome of the template window's road (initTimuInfo, requestTemplate):
    // every road ends in exactly one of the two.
    void loadSchemaFailure();
    void loadSchemaSuccessed();
    void showSpecificBtn(int, bool);
    void getAnswerSheetQuestionQuality(bool);
    void readyToUploadResult();
    void loadMubanOverAndSwitchView();
    void hideMinganqu();
    void sgnSaveMubanFinished();
    // A message for the user; the window shows it in the suite's message box
    // with the OK button, and the model waits until it is closed.
    void information(const QString& title, const QString& text);

private:
    QNetworkReply* sendGet(const QString& url, bool withToken);
    // For a slot connected to a reply's finished(): schedules the reply for
    // deletion and hands over its body; false (with the user told why) when
    // the request failed or the sender is no reply.
    bool takeFinishedReply(QByteArray& body);
    // Runs a nested loop until this reply has finished or has stalled.
    void waitForReply(QNetworkReply* reply);
    bool replaceFileWith(const QString& path, const QByteArray& body);
    QString urlWithQuery(const QString& path, const std::vector<std::pair<const char*, QString>>& query) const;
    // The page index of parent when it is a page of that column; else -1.
    int pageOfParent(const QModelIndex& parent, int column) const;
    template <class T>
    QModelIndex insertArea(const QModelIndex& parent, std::vector<T>& list, const T& record);
    template <class F>
    QModelIndex addMatrix(QModelIndex parent, int column, const MatrixInfo& m, F fill);
    QModelIndex addClipTo(QModelIndex parent, int column, MatrixInfo& m, int questionType);
    // What a subjective area takes of m, with its question rows (which must
    // exist by then) linked to it: their ids, type, mark unit, score, course.
    void fillClip(SCHEMA_CLIP& clip, const MatrixInfo& m);
    template <class T>
    T* areaToModify(const QModelIndex& index, int kind, const MatrixInfo& m, const QString& optionText);
    bool addRects(QModelIndex parent, int column, const std::vector<QRect>& rects);
    void removeFlaggedQuestions(const std::vector<bool>& flags);
    int questionRowByNo(const QString& no) const;
    void emitAreaChanged(const QModelIndex& index);
    void fetchAgainThroughLibrary(const QString& packagePath);

    SCHEMA curSchema;
    std::vector<SCHEMA> subjectSchemas;
    SCHEMA loadedSchema;
    std::vector<SCHEMA_QUESTION> serverQuestions;
    bool answerFlag = false;
    bool downloadFlag = false;
    int examId = 0;
    QString examName;
    QString etId;
    int examCourseId = 0;
    QString courseName;
    QString courseCode;
    int workDirNo = -1;
    QString workDir;
    bool modified = false;
    bool modifiedAfterLoad = false;
    int editVariant = 1;
    int questionLock = 0;
    QTimer loadTimer;
    QByteArray replyBytes;
    QString templateSrc;
    QString schemaUrl;
    int requestInt1 = 0;
    QString m_qstrExamGroupId;
    bool downloadState = false;
    int loadMode = 0;
    QString sheetText;
    int sheetInt1 = 0, sheetInt2 = 0, sheetInt3 = 0, sheetInt4 = 0, sheetInt5 = 0;
    float zoomValue = 0.0f;
    std::vector<TimuInfo> timuInfos;
    bool stepDone[5] = {false, false, false, false, false};
    int subjectId = 0;
    std::vector<SubjectInfo> subjects;
    std::vector<QString> subjectTemplates;
    std::map<int, std::vector<TimuInfo>> subjectTimuInfos;
    bool mainTemplate = false;

    QPointer<QNetworkAccessManager> manager;
    LogicLibrary* logic = nullptr;
    int replyTimeoutMs = 60000;
};

// False, with no notification, for a range that does not lie inside the list.
template <class T>
bool SchemaModel::removeAreaRows(int row, int count, const QModelIndex& parent, std::vector<T>& list)
{
    if (row < 0 || count < 1 || size_t(row) + size_t(count) > list.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    list.erase(list.begin() + row, list.begin() + row + count);
    endRemoveRows();
    return true;
}

// Columns 1 to 4: centre x, centre y, width, height of the area at the index's row.
template <class T>
QVariant SchemaModel::areaData(const QModelIndex& index, const std::vector<T>& list) const
{
    if (index.row() < 0 || size_t(index.row()) >= list.size())
        return QVariant();
    const T& a = list[size_t(index.row())];
    switch (index.column()) {
    case 1:
        return a.centerx;
    case 2:
        return a.centery;
    case 3:
        return a.width;
    case 4:
        return a.height;
    default:
        return QVariant();
    }
}
