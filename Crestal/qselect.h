#pragma once
// The page on which a teacher picks an exam, one of its subjects and a
// folder of sheet images. Grades, exams and subjects come from the marking
// server through the shared network manager; subjects that are not ready
// cannot be chosen, and say why. ensure() fires when the user confirms;
// getExam, getCourse and getDir then return what was picked.
// GUI thread only; requests are asynchronous and independent.
#include "crestal_api.h"
#include "qnavigatecontentwidget.h"
#include "subjectclass.h"

#include <QJsonObject>

class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QToolButton;

class CRESTAL_API QSelect : public QNavigateContentWidget {
    Q_OBJECT
public:
    QSelect(QString examStatusStr, QString statusStr, QString paperStatusStr, QWidget* parent,
            QString questionStatusStr, QString testPaperStatusStr, QString createFlag = QString(),
            QString type = QString());
    // statusStr serves both reading modes.
    QSelect(QString examStatusStr, QString statusStr, QWidget* parent, QString questionStatusStr,
            QString testPaperStatusStr, QString createFlag = QString(), QString type = QString());

    // Bit 2 shows the subject area and enables loading subjects; bit 4 shows
    // the folder area.
    int getFlag() const { return flag; }
    void setFlag(int value);
    QJsonObject getExam() const { return exam; }
    QJsonObject getCourse() const { return course; }
    QString getDir() const { return dir; }
    void setParentView(const QString& name) { parentView = name; }

    // The exam-list address for the present grade and search text.
    QString examRequestUrl() const;

signals:
    void ensure();

private slots:
    void loadGrade();
    void finished_loadGrade();
    void loadExam();
    void finishedExamSlot();
    void currentItemChanged_exam();
    void finishedCourseSlot();
    void selectDir();
    void ensureClicked();
    void currentItemChanged_course(QListWidgetItem* current, QListWidgetItem* previous);
    void courseItemClickedHandler(QListWidgetItem* item);

private:
    void setupUi();
    void init(const QString& examStatusStr, const QString& createFlag, const QString& type);
    // The exam of the first selected row, or an empty object.
    QJsonObject selectedExam() const;
    crestal::SubjectClass classify(QListWidgetItem* item) const;

    QString parentView = QString::fromUtf8("主页");
    crestal::SubjectLists lists_;
    QString examListUrl;
    QString courseInfoUrl;
    int flag = 2 | 4;  // both areas, as the form shows them
    QJsonObject exam;
    QJsonObject course;
    QString dir;

    QFrame* frame = nullptr;
    QComboBox* comboBox_nianji = nullptr;
    QLineEdit* lineEdit_xinxi = nullptr;
    QToolButton* toolButton_sousuo = nullptr;
    QTableWidget* tableWidget_exam = nullptr;
    QWidget* widget_course = nullptr;
    QListWidget* listWidget_course = nullptr;
    QWidget* widget_path = nullptr;
    QLineEdit* lineEdit_tupianlujing = nullptr;
    QPushButton* pushButton_tupainlujing = nullptr;
    QPushButton* pushButton_querenxuanze = nullptr;
};
