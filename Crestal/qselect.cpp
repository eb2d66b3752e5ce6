/*
 * Lets the user pick an exam, one of its subjects and a folder, and hands the three over with the
 * ensure signal. Data flows in a chain: the filters shape the exam request, its reply fills the
 * table and selects the first row, that selection requests the subjects, and their reply fills the
 * list. Each row and list item carries its JSON object, from which later steps read. Whether a
 * subject may be chosen is worked out afresh from that object, the selected exam and the status
 * lists. Requests need manager to be set, and replies are released in the slots that handle them.
 */
#include "qselect.h"

#include "crestalresources.h"
#include "qapplicationconfig.h"
#include "qmessagedialog.h"
#include "serverreply.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The # selectors match the object names given in setupUi, so renaming a widget there loses its
// style unless the name is changed here as well.
const char* const kStyle =
    "*{font:16px \"微软雅黑\";}"
    "QLineEdit#lineEdit_tupianlujing{border:none;background-image:url(:/Crestal/Resources/4tupianlujing.png);"
    "padding-left:15px;color:rgb(153,153,153);}"
    "QPushButton#pushButton_tupainlujing{border:none;background:url(:/Crestal/Resources/4tupianlujing.png) right "
    "no-repeat;color:rgb(14,183,144);}"
    "QPushButton#pushButton_tupainlujing:hover{background-image:url(:/Crestal/Resources/4tupianlujing_hover.png);}"
    "QPushButton#pushButton_tupainlujing:pressed{background-image:url(:/Crestal/Resources/4tupianlujing_press.png);}"
    "QPushButton#pushButton_querenxuanze{border:none;background:url(:/Crestal/Resources/4queding.png) right "
    "no-repeat;font:18px \"微软雅黑\";color:white;}"
    "QPushButton#pushButton_querenxuanze:hover{background-image:url(:/Crestal/Resources/4queding_hover.png);}"
    "QPushButton#pushButton_querenxuanze:pressed{background-image:url(:/Crestal/Resources/4queding_press.png);}"
    "QFrame#frame{background:white;}"
    "QListWidget{border:none;}"
    "QTableWidget#tableWidget_exam{border:none;border-top:1px solid #dddddd;background:white;}"
    "QTableWidget#tableWidget_exam::item{border-bottom:1px dotted #e2e2e2;}"
    "QTableWidget#tableWidget_exam::item:selected{background:#e5f7f3;color:#333333;}"
    "QTableWidget::indicator{width:20px;height:20px;}"
    "QTableWidget::indicator:checked{image:url(:/Crestal/Resources/0xuanzhong.png);}"
    "QTableWidget::indicator:unchecked{image:url(:/Crestal/Resources/0weixuanzhong.png);}"
    "QListWidget#listWidget_course::item{width:70px;height:70px;text-align:center;"
    "background:url(:/Crestal/Resources/4kemuweixuanzhong.png) center no-repeat;}"
    "QListWidget#listWidget_course::item:selected{background-image:url(:/Crestal/Resources/4kemuxuanzhong.png);"
    "color:#0eb790;}"
    "QComboBox#comboBox_nianji{min-width:105px;max-width:105px;min-height:32px;max-height:32px;padding-left:10px;"
    "border:none;background-image:url(:/Crestal/Resources/4nianji.png);}"
    "QComboBox#comboBox_nianji::down-arrow{image:url(:/Crestal/Resources/1xiajiantou.png);}"
    "QComboBox#comboBox_nianji::drop-down{right:10px;border:none;}"
    "QLineEdit#lineEdit_xinxi{padding-left:10px;border:none;background-image:url(:/Crestal/Resources/4sousuo.png);"
    "min-width:318px;max-width:318px;min-height:32px;max-height:32px;}"
    "QToolButton#toolButton_sousuo{border:none;min-width:50px;max-width:50px;min-height:29px;max-height:29px;"
    "background:url(:/Crestal/Resources/4sousuo.png) right no-repeat;}"
    "QToolButton#toolButton_sousuo:hover{background-image:url(:/Crestal/Resources/4sousuo_hover.png);}"
    "QToolButton#toolButton_sousuo:pressed{background-image:url(:/Crestal/Resources/4sousuo_press.png);}";

// The line belongs to the parent; the caller still has to put it in a layout.
QFrame* sunkenLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Percent-encodes the text as UTF-8, so that characters with a meaning in a query stay part of the
// value: a&b becomes a%26b. The result is plain ASCII, which is why Latin-1 is enough to read it
// back.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace

// The four lists are kept for classify, which needs them whenever a subject is judged; the exam
// status goes only into the request address.
QSelect::QSelect(QString examStatusStr, QString statusStr, QString paperStatusStr, QWidget* parent,
                 QString questionStatusStr, QString testPaperStatusStr, QString createFlag, QString type)
    : QNavigateContentWidget(parent)
{
    lists_.status = crestal::statusListOf(statusStr);
    lists_.paperStatus = crestal::statusListOf(paperStatusStr);
    lists_.questionStatus = crestal::statusListOf(questionStatusStr);
    lists_.testPaperStatus = crestal::statusListOf(testPaperStatusStr);
    init(examStatusStr, createFlag, type);
}

// The shorter form uses statusStr for the paper status as well.
QSelect::QSelect(QString examStatusStr, QString statusStr, QWidget* parent, QString questionStatusStr,
                 QString testPaperStatusStr, QString createFlag, QString type)
    : QSelect(examStatusStr, statusStr, statusStr, parent, questionStatusStr, testPaperStatusStr, createFlag, type)
{}

// setupUi has to run before the rest, because the connections and the header settings use the
// widgets and the five columns it creates.
void QSelect::init(const QString& examStatusStr, const QString& createFlag, const QString& type)
{
    crestal::initResources();
    setupUi();
    connect(listWidget_course, &QListWidget::itemClicked, this, &QSelect::courseItemClickedHandler);
    connect(tableWidget_exam, &QTableWidget::itemSelectionChanged, this, &QSelect::currentItemChanged_exam);
    connect(listWidget_course, &QListWidget::currentItemChanged, this, &QSelect::currentItemChanged_course);
    connect(pushButton_tupainlujing, &QPushButton::clicked, this, &QSelect::selectDir);
    connect(pushButton_querenxuanze, &QPushButton::clicked, this, &QSelect::ensureClicked);

    QHeaderView* header = tableWidget_exam->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The fixed columns take 740 pixels together and the exam name gets what remains. At the
    // initial width of 1284, less 60 for the side margins, that is roughly 484.
    const int widths[] = {150, 210, 180, 200};
    for (int c = 1; c <= 4; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        tableWidget_exam->setColumnWidth(c, widths[c - 1]);
    }

    // The address already holds a ? and its first parameter, so anything added here or in
    // examRequestUrl starts with &. The server address is read once, at construction; a later
    // change does not reach the exam and subject requests, although loadGrade reads it at each
    // call.
    examListUrl = QString("%1/exam/findUnArchiveExamList?examStatusStr=%2")
                      .arg(QApplicationConfig::server_address, examStatusStr);
    if (!createFlag.isEmpty())
        examListUrl += QString("&createFlag=%1").arg(createFlag);
    if (!type.isEmpty())
        examListUrl += QString("&type=%1").arg(type);
    courseInfoUrl = QString("%1/exam/findExamCourseInfo").arg(QApplicationConfig::server_address);
}

// Builds the page from top to bottom: filter row, exam table, subject block, folder block and
// confirm button. The object names set on the way are what the style sheet refers to. Widgets are
// owned by their Qt parents, so there is no deletion to add when one is inserted here.
void QSelect::setupUi()
{
    setObjectName("QSelect");
    setWindowTitle("QSelect");
    resize(1284, 546);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(this);
    frame->setObjectName("frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    verticalLayout->addWidget(frame);
    auto* verticalLayout_4 = new QVBoxLayout(frame);
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setSpacing(6);
    // Only the side margins are fixed at 30; top and bottom stay as the platform style gives them.
    const QMargins m = verticalLayout_4->contentsMargins();
    verticalLayout_4->setContentsMargins(30, m.top(), 30, m.bottom());

    auto* widget = new QWidget(frame);
    widget->setObjectName("widget");
    auto* horizontalLayout_3 = new QHBoxLayout(widget);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    comboBox_nianji = new QComboBox(widget);
    comboBox_nianji->setObjectName("comboBox_nianji");
    lineEdit_xinxi = new QLineEdit(widget);
    lineEdit_xinxi->setObjectName("lineEdit_xinxi");
    lineEdit_xinxi->setPlaceholderText(QString::fromUtf8("请输入考试名称或创建教师姓名"));
    toolButton_sousuo = new QToolButton(widget);
    toolButton_sousuo->setObjectName("toolButton_sousuo");
    horizontalLayout_3->addWidget(comboBox_nianji);
    horizontalLayout_3->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    horizontalLayout_3->addWidget(lineEdit_xinxi);
    horizontalLayout_3->addWidget(toolButton_sousuo);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_4->addWidget(widget);

    tableWidget_exam = new QTableWidget(frame);
    tableWidget_exam->setObjectName("tableWidget_exam");
    tableWidget_exam->setColumnCount(5);
    tableWidget_exam->horizontalHeader()->setVisible(false);
    tableWidget_exam->verticalHeader()->setVisible(false);
    tableWidget_exam->verticalHeader()->setDefaultSectionSize(60);
    tableWidget_exam->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tableWidget_exam->setFocusPolicy(Qt::NoFocus);
    tableWidget_exam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Single selection of whole rows is what selectedExam relies on: whichever cell comes first in
    // the selection, its row is the chosen exam.
    tableWidget_exam->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget_exam->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget_exam->setShowGrid(false);
    tableWidget_exam->setWordWrap(false);
    verticalLayout_4->addWidget(tableWidget_exam, 1);

    // The separator and the list share one container, so setFlag can hide or show them together.
    // The folder block below is built the same way.
    widget_course = new QWidget(frame);
    widget_course->setObjectName("widget_course");
    auto* verticalLayout_3 = new QVBoxLayout(widget_course);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    verticalLayout_3->addWidget(sunkenLine(widget_course, "line_1"));
    listWidget_course = new QListWidget(widget_course);
    listWidget_course->setObjectName("listWidget_course");
    listWidget_course->setMaximumHeight(100);
    listWidget_course->setFocusPolicy(Qt::NoFocus);
    listWidget_course->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listWidget_course->setMovement(QListView::Static);
    listWidget_course->setFlow(QListView::LeftToRight);
    listWidget_course->setResizeMode(QListView::Adjust);
    listWidget_course->setSpacing(10);
    listWidget_course->setUniformItemSizes(true);
    listWidget_course->setWordWrap(false);
    verticalLayout_3->addWidget(listWidget_course);
    verticalLayout_4->addWidget(widget_course);

    widget_path = new QWidget(frame);
    widget_path->setObjectName("widget_path");
    auto* verticalLayout_2 = new QVBoxLayout(widget_path);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2->addWidget(sunkenLine(widget_path, "line_2"));
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(0);
    lineEdit_tupianlujing = new QLineEdit(widget_path);
    lineEdit_tupianlujing->setObjectName("lineEdit_tupianlujing");
    lineEdit_tupianlujing->setFixedSize(523, 48);
    // The path cannot be typed; it comes from selectDir, which puts in only a folder returned by
    // the dialog.
    lineEdit_tupianlujing->setReadOnly(true);
    pushButton_tupainlujing = new QPushButton(QString::fromUtf8("选择文件夹路径"), widget_path);
    pushButton_tupainlujing->setObjectName("pushButton_tupainlujing");
    pushButton_tupainlujing->setMinimumSize(188, 48);
    horizontalLayout->addWidget(lineEdit_tupianlujing);
    horizontalLayout->addWidget(pushButton_tupainlujing);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout);
    verticalLayout_4->addWidget(widget_path);

    verticalLayout_4->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    pushButton_querenxuanze = new QPushButton(QString::fromUtf8("确认选择"), frame);
    pushButton_querenxuanze->setObjectName("pushButton_querenxuanze");
    pushButton_querenxuanze->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButton_querenxuanze->setMinimumSize(200, 48);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_2->addWidget(pushButton_querenxuanze);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_4->addLayout(horizontalLayout_2);

    setTabOrder(tableWidget_exam, listWidget_course);
    setTabOrder(listWidget_course, pushButton_tupainlujing);
    setTabOrder(pushButton_tupainlujing, pushButton_querenxuanze);
    setStyleSheet(QString::fromUtf8(kStyle));
}

// The bits work independently: 2 shows the subject block, 4 the folder block, 6 both and 0
// neither. Bit 2 also decides whether selecting an exam requests its subjects. Setting it later
// does not fetch them for an exam already selected, so set the flag before loadExam.
void QSelect::setFlag(int value)
{
    flag = value;
    widget_course->setVisible(value & 2);
    widget_path->setVisible(value & 4);
}

// Returns at once; the box is filled when the reply arrives. Without a manager nothing is sent.
void QSelect::loadGrade()
{
    if (!manager)
        return;
    QNetworkReply* reply =
        manager->get(QNetworkRequest(QUrl(QString("%1/grade/findAllGrade").arg(QApplicationConfig::server_address))));
    connect(reply, &QNetworkReply::finished, this, &QSelect::finished_loadGrade);
}

void QSelect::finished_loadGrade()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QJsonObject body;
    // On failure the box keeps the entries it had, and the reply is still released below.
    if (crestal::successfulReply(reply, body)) {
        const QJsonArray grades = body.value("data").toArray();
        comboBox_nianji->clear();
        // Entry 0 is a hint and carries no data. examRequestUrl depends on it being there, because
        // it takes only an index above 0 as a grade.
        comboBox_nianji->addItem(QString::fromUtf8(grades.isEmpty() ? "没有年级数据" : "请选择年级"));
        for (const QJsonValue& g : grades)
            comboBox_nianji->addItem(crestal::textOf(g.toObject(), "gradeName"), QVariant(g.toObject()));
    }
    // Deferred, because this slot is running inside the reply's own signal.
    reply->deleteLater();
}

// Adds the filters that are in use. Grade code G1 and the search text "a b" append
// &gradeCode=G1&searchTxt=a%20b; with the hint entry current and no text, the base address is
// returned unchanged.
QString QSelect::examRequestUrl() const
{
    QString url = examListUrl;
    if (comboBox_nianji->currentIndex() > 0)
        url += QString("&gradeCode=%1")
                   .arg(encoded(crestal::textOf(comboBox_nianji->currentData().toJsonObject(), "gradeCode")));
    if (!lineEdit_xinxi->text().isEmpty())
        url += QString("&searchTxt=%1").arg(encoded(lineEdit_xinxi->text()));
    return url;
}

// The filters are read at the moment of the call, so changing them has no effect on the table
// until this is called again.
void QSelect::loadExam()
{
    if (!manager)
        return;
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(examRequestUrl(), QUrl::TolerantMode)));
    connect(reply, &QNetworkReply::finished, this, &QSelect::finishedExamSlot);
}

void QSelect::finishedExamSlot()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QJsonObject body;
    // A failed reply leaves the table as it was.
    if (crestal::successfulReply(reply, body)) {
        const QJsonArray exams = body.value("object").toArray();
        tableWidget_exam->clearContents();
        tableWidget_exam->setRowCount(exams.size());
        tableWidget_exam->setColumnCount(5);
        for (int row = 0; row < exams.size(); ++row) {
            const QJsonObject e = exams.at(row).toObject();
            auto* name = new QTableWidgetItem(crestal::textOf(e, "examName"));
            // The whole exam object is kept in column 0 only; selectedExam goes there whichever
            // cell is selected.
            name->setData(Qt::UserRole, QVariant(e));
            name->setCheckState(Qt::Unchecked);
            // The check mark merely shows which row is chosen. With the flag removed a click
            // cannot toggle it, and currentItemChanged_exam remains in charge of it.
            name->setFlags(name->flags() & ~Qt::ItemIsUserCheckable);
            tableWidget_exam->setItem(row, 0, name);
            // The date comes as milliseconds since 1970, a size that a JSON double holds exactly.
            // 1470000000000 is 21:20 UTC on 2016-07-31, so a machine at UTC+8 shows 2016-08-01. An
            // exam without the value counts as 0.
            const QString date = QDateTime::fromMSecsSinceEpoch(qint64(e.value("examDate").toDouble()))
                                     .toLocalTime()
                                     .toString("yyyy-MM-dd");
            // The order must match the fixed widths set in init, since cell c goes to column c +
            // 1.
            const QString cells[] = {QString::fromUtf8("年级:%1").arg(crestal::textOf(e, "gradeName")),
                                     QString::fromUtf8("考试编号:%1").arg(crestal::textOf(e, "examCode")),
                                     QString::fromUtf8("创建人:%1").arg(crestal::textOf(e, "createManName")),
                                     QString::fromUtf8("创建时间:%1").arg(date)};
            for (int c = 0; c < 4; ++c)
                tableWidget_exam->setItem(row, c + 1, new QTableWidgetItem(cells[c]));
        }
        tableWidget_exam->setSelectionMode(QAbstractItemView::SingleSelection);
        // Selecting a row runs currentItemChanged_exam, which reads column 0 and may request
        // subjects, so it has to wait until the rows are filled.
        if (!exams.isEmpty())
            tableWidget_exam->setCurrentCell(0, 0);
    }
    reply->deleteLater();
}

// Gives an empty object when no row is selected.
QJsonObject QSelect::selectedExam() const
{
    const QList<QTableWidgetItem*> selected = tableWidget_exam->selectedItems();
    if (selected.isEmpty())
        return QJsonObject();
    QTableWidgetItem* cell = tableWidget_exam->item(selected.first()->row(), 0);
    return cell ? cell->data(Qt::UserRole).toJsonObject() : QJsonObject();
}

// Moves the check mark to the current row and starts loading that exam's subjects. The old
// subjects go first, because they belong to the exam just left and would be judged against the new
// one. Changing check states does not alter the selection, so this slot does not trigger itself.
void QSelect::currentItemChanged_exam()
{
    listWidget_course->clear();
    for (int row = 0; row < tableWidget_exam->rowCount(); ++row) {
        if (QTableWidgetItem* cell = tableWidget_exam->item(row, 0))
            cell->setCheckState(Qt::Unchecked);
    }
    // With no current row the index is -1, for which item returns null.
    if (QTableWidgetItem* current = tableWidget_exam->item(tableWidget_exam->currentRow(), 0))
        current->setCheckState(Qt::Checked);
    // Without the subject bit there is no list to fill, so no request is made.
    if (!(flag & 2) || tableWidget_exam->selectedItems().isEmpty() || !manager)
        return;
    QNetworkRequest request{QUrl(courseInfoUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The form body is a single number, such as examId=42, and needs no percent-encoding.
    const QByteArray body = QString("examId=%1").arg(crestal::intOf(selectedExam(), "examId")).toUtf8();
    QNetworkReply* reply = manager->post(request, body);
    connect(reply, &QNetworkReply::finished, this, &QSelect::finishedCourseSlot);
    listWidget_course->clear();
}

// The answer depends on the exam selected at the time of the call, whose readModel is looked up
// anew, and not only on the item. Nothing is cached, so callers can simply ask again.
crestal::SubjectClass QSelect::classify(QListWidgetItem* item) const
{
    return crestal::classifySubject(item->data(Qt::UserRole).toJsonObject(),
                                    crestal::intOf(selectedExam(), "readModel"), lists_);
}

void QSelect::finishedCourseSlot()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QJsonObject body;
    if (crestal::successfulReply(reply, body)) {
        listWidget_course->clear();
        const QJsonArray subjects = body.value("object").toArray();
        QListWidgetItem* first = nullptr;
        for (const QJsonValue& s : subjects) {
            const QJsonObject subject = s.toObject();
            auto* item = new QListWidgetItem(crestal::textOf(subject, "courseName"));
            item->setData(Qt::UserRole, QVariant(subject));
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            const crestal::SubjectClass c = classify(item);
            // Unchanged keeps the item's default flags and gives it no tooltip; the other results
            // set or remove the selectable flag and explain themselves in the tooltip.
            if (c.selectable != crestal::Selectable::Unchanged) {
                item->setToolTip(c.message);
                item->setFlags(c.selectable == crestal::Selectable::Set ? item->flags() | Qt::ItemIsSelectable
                                                                        : item->flags() & ~Qt::ItemIsSelectable);
            }
            listWidget_course->addItem(item);
            // Only the first subject is tried as the initial choice. If it is not allowed,
            // currentItemChanged_course drops it and nothing is current, even when a later subject
            // would be allowed. The item must be in the list before it can be made current.
            if (!first) {
                first = item;
                listWidget_course->setCurrentItem(item);
            }
        }
    }
    reply->deleteLater();
}

// Undoes a move to a subject that is not allowed. Going back raises this signal again, but with an
// item that had passed the test when it became current, so the nested call returns at once.
// current is null when the list is cleared.
void QSelect::currentItemChanged_course(QListWidgetItem* current, QListWidgetItem* previous)
{
    if (!current || classify(current).allowed)
        return;
    if (previous)
        listWidget_course->setCurrentItem(previous);
    else
        listWidget_course->setCurrentRow(-1);
}

// Tells the user why a subject is refused. The box depends on the message alone, so an allowed
// subject that has one shows it too. It hangs on the click and not on the change of current item,
// so filling the list does not open boxes.
void QSelect::courseItemClickedHandler(QListWidgetItem* item)
{
    if (!item)
        return;
    const crestal::SubjectClass c = classify(item);
    if (!c.message.isEmpty())
        QMessageDialog::information(this, QString::fromUtf8("提示"), c.message, 2, QMap<int, QString>());
}

void QSelect::selectDir()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QString::fromUtf8("请选择一个文件夹"), QString(),
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and the earlier folder then stays.
    if (!chosen.isEmpty())
        lineEdit_tupianlujing->setText(chosen);
}

// Copies the choice into exam, course and dir before sending ensure, so that a directly connected
// receiver finds the values of this click. The signal is sent even when nothing is chosen; an
// absent part is then an empty object or an empty path, and the receiver has to check for that.
void QSelect::ensureClicked()
{
    exam = selectedExam();
    QListWidgetItem* current = listWidget_course->currentItem();
    // The subject is judged once more at this point, and one that is not allowed is handed over as
    // an empty object.
    course = current && classify(current).allowed ? current->data(Qt::UserRole).toJsonObject() : QJsonObject();
    dir = lineEdit_tupianlujing->text();
    emit ensure();
}
