// The subject console: construction and the public operations. The bodies
// follow in the next steps; this keeps the interface building.
#include "scaningsubjectwidget.h"

#include <QCheckBox>

bool scaningSubjectWidget::scanServerStarted = false;
bool scaningSubjectWidget::uploadServerStarted = false;
int scaningSubjectWidget::autoUploadState = Qt::Checked;
QPointer<QCheckBox> scaningSubjectWidget::autoUploadBoxes[2];
std::function<QString(QWidget*, const QString&)> scaningSubjectWidget::folderChooser;

scaningSubjectWidget::scaningSubjectWidget(int mode_, int subjectId_, QString subjectName_, bool openScan_,
                                           QWidget* parent, QString)
    : QWidget(parent), subjectId(subjectId_), subjectName(subjectName_), mode(mode_), openScan(openScan_)
{
}

scaningSubjectWidget::~scaningSubjectWidget() = default;

void scaningSubjectWidget::setSaomiaoMode(int) {}
void scaningSubjectWidget::setUploadSubject(SubjectInfo subject)
{
    mode = ModeUpload;
    subjectId = subject.subject_id;
    subjectName = subject.subject_name;
    openScan = subject.templateOk;
}
void scaningSubjectWidget::initUploadItems() {}
void scaningSubjectWidget::startSaomiaoAuto() {}
bool scaningSubjectWidget::hasPiciFolder(QString) const { return false; }
bool scaningSubjectWidget::canForceDelete(int) { return false; }
saomiaoItem* scaningSubjectWidget::findSaomiaoItem(int) const { return nullptr; }
QString scaningSubjectWidget::checkAnswerSheetFolder(const QString&, int) { return QString(); }
void scaningSubjectWidget::addDatika() {}
void scaningSubjectWidget::delItem(int) {}
void scaningSubjectWidget::startSaomiao() {}
void scaningSubjectWidget::insertScanFileOver(FILE_INFO_MSG*) {}
void scaningSubjectWidget::updateSaomiaoJindu(SCAN_FILE_PROGRESS*) {}
void scaningSubjectWidget::updateUploadJindu(IMG_UPLOAD_TASK*) {}
void scaningSubjectWidget::subjectSaomiaoFinish(int, int) {}
void scaningSubjectWidget::subjectUploadFinish(int) {}
void scaningSubjectWidget::deleteAllItem() {}
void scaningSubjectWidget::startScanEr(FILE_INFO_MSG*) {}
void scaningSubjectWidget::ScanerStop(int) {}
void scaningSubjectWidget::updateSaomiaoScanerjindu(SCANER_INFO_PROGRESS*) {}
void scaningSubjectWidget::scanerOver(int) {}
void scaningSubjectWidget::changeSaomiaoMode() {}
void scaningSubjectWidget::switchTosuccessPage() {}
void scaningSubjectWidget::onStateChanged(int) {}
void scaningSubjectWidget::clickedSheZhi() {}
int scaningSubjectWidget::getScanID() { return -1; }
void scaningSubjectWidget::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
void scaningSubjectWidget::startBatchUploadAuto() {}
void scaningSubjectWidget::pauseScanningByEngine() {}
