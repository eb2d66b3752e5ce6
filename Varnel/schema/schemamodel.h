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
#include "schemarecords.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QPointer>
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
    // Removes the stale work folders 000 to 999 under the application data folder.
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
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    virtual QModelIndex indexFromId(int id) const;
    virtual QModelIndex createAreaIndex(int row, int column, int page, int kind) const;
    virtual QModelIndex createKindIndex(int row, int column, int id) const;

    // Page column of an area list kind, and the kind under a page column; -1 for none.
    static int columnOfKind(int kind);
    static int kindOfColumn(int column);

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

    bool isAddDatikaDone() const { return stepDone[0]; }
    bool isAdjustDone() const { return stepDone[1]; }
    bool isKaohaoDone() const { return stepDone[2]; }
    bool isSubjectLabelDone() const { return stepDone[3]; }
    bool isTimuDone() const { return stepDone[4]; }
    void setAddDatikaDone(bool value) { stepDone[0] = value; }
    void setAdjustDone(bool value) { stepDone[1] = value; }
    void setKaohaoDone(bool value) { stepDone[2] = value; }
    void setSubjectLabelDone(bool value) { stepDone[3] = value; }
    void setTimuDone(bool value) { stepDone[4] = value; }

    void setExamData(int examId, const QString& examName, int examCourseId, const QString& courseName,
                     const QString& courseCode);

    // ---- work folders -----------------------------------------------------
    // The folder that holds the numbered work folders (the per-user data folder).
    static QString appDataPath();
    static QString workDirPath(int number);
    // Creates the first free work folder 001..999; its number, or -1 (and an
    // empty path) when none could be made. The model does not keep it.
    int createWorkDir(int& number, QString& path);
    void setWorkDir(int number, QString path);
    int getWorkDirNo() const { return workDirNo; }
    QString getWorkDir() const { return workDir; }
    // Removes the folder with its contents; sets number -1 and path empty. Always 0.
    static int dropWorkDir(int& number, QString& path);
    // Removes a folder and everything in it, never anything above it. False for
    // an empty path or a failed removal; true when it does not exist.
    static bool removeDir(const QString& path);
    // Drops the work folder and resets the header fields of the template.
    void clearSchema();

    // ---- queries over the template -----------------------------------------
    // Page of the area with that object id in the list of page column 5, 12,
    // 14 or 18; -1 for any other column or no match.
    int findPageByAreaId(int areaId, int column) const;
    bool hasXuanzuotiFor(const SCHEMA_MATRIX_XUANZUOTI& area) const;
    bool isXuanzuoGroupComplete(QStringList questionIds, int choiceCount) const;
    void refreshUsedQuestions();
    void markQuestionsUsed(const QStringList& orders);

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

    // One line to the day log "log1/yyyy_MM_dd_log.txt" of the program folder.
    static void writeDayLog(const QString& text);

    Q_INVOKABLE void finished_getTimuinfo();

signals:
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
    // Runs a nested loop until this reply has finished or has stalled.
    void waitForReply(QNetworkReply* reply);
    bool replaceFileWith(const QString& path, const QByteArray& body);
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
