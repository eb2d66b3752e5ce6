// The hand-over of the loaded templates and questions to the logic library,
// on the scanning window's GUI thread before scanning can start.
#include "schemahandover.h"
#include "schemalog.h"
#include "schemamodel.h"
#include "schemasettings.h"
#include "writelog.h"

#include "platform/system.h"

#include <QDir>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

namespace {

// The image is read only to log its size; a page whose image is missing is
// handed over all the same.
void logPageImage(const std::string& path)
{
    schemaLog(path);
    const cv::Mat image =
        QFileInfo(QString::fromStdString(path)).isFile() ? cv::imread(path, cv::IMREAD_COLOR) : cv::Mat();
    if (image.empty()) {
        schemaLog("load fail");
        return;
    }
    writeLog(image.rows);
    writeLog(image.cols);
}

}  // namespace

void SchemaModel::initParams()
{
    const QString serverUrl = readSetting(settings::GLOBAL::server_url);
    const QString examIdText = readSetting(settings::paperInfo::exam_id);
    const QString uploadUrl = readSetting(settings::scanAnswerCard::uploadUrl);
    const QString userId = readSetting(settings::SESSIONID::user_id);
    const QString schoolId = readSetting(settings::scanAnswerCard::school_id);
    schemaLog("initParams");

    // The ids become folder names: anything but a plain name is refused, so
    // that a launch value cannot lead the data folder elsewhere.
    if (!isPlainFolderName(schoolId) || !isPlainFolderName(userId)) {
        schemaLog("initParams refused: school or user id is no plain folder name");
        return;
    }
    const std::string programFolder = platform::programFolder();
    const QString program = QString::fromStdString(programFolder);
    const QString dataRoot = program + QStringLiteral("/wzq/") + schoolId + QLatin1Char('/') + userId;
    QDir().mkpath(dataRoot);

    schemaLog(serverUrl.toStdString());
    schemaLog(uploadUrl.toStdString());
    schemaLog(programFolder);
    schemaLog(dataRoot.toStdString());
    if (!logic) {
        schemaLog("initParams: no logic library");
        return;
    }
    logic->SetConfig(serverUrl.toStdString(), uploadUrl.toStdString(), programFolder, dataRoot.toStdString());
    logic->InitQuillet(examIdText.toStdString());
    logic->SetScanType(0);
    std::vector<int> ids;
    for (const SubjectInfo& s : subjects)
        ids.push_back(s.subject_id);
    logic->ResetUploadingStatus(ids);

    const QString root = templateRoot();
    QDir().mkpath(root);
    HandOver handOver = buildHandOver(subjects, subjectSchemas, subjectTimuInfos, root);
    for (SubjectHandOver& s : handOver.subjects) {
        if (s.saveQuestions)
            logic->SaveQuestionStd(examIdText.toLong(), s.subjectId, "123", 0, "123456", s.questions);
    }
    for (SubjectHandOver& s : handOver.subjects) {
        for (const template_page& page : s.pages)
            logPageImage(page.image_path);
        writeLog(s.subjectId);
        logic->LoadTemplate(s.subjectId, std::move(s.pages), s.pageCount, handOver.images);
    }
    schemaLog("initParams over");
}
