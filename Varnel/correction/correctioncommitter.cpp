/*
 * Carries one corrected paper through a chain of steps on two threads. start hands copies to a
 * worker, where prepare cuts the crops, uploads them and builds the report; a queued call brings
 * the result back to the object's own thread. There prepared posts the report, UploadFinished2
 * reads the answer and asks for the marking, and finished_upload3 reads the last reply. Once the
 * worker runs, whichever step stops the commit goes through end, which clears busy_ for the next
 * one; only a stop from the destructor skips it. What the later steps need travels in Prepared.
 */
#include "correctioncommitter.h"

#include "correctionreport.h"
#include "launchurl.h"
#include "objectkeys.h"
#include "privatefiles.h"
#include "replybounds.h"
#include "schemasettings.h"
#include "ucloudsdk.h"
#include "writelog.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <chrono>
#include <map>

namespace {

// A reply that moves nothing for this long is given up before its deadline.
constexpr int kReplyIdleMs = 60000;
// The wait blocks the worker, so the destructor's join can be held up by it too.
constexpr auto kCloudRetry = std::chrono::milliseconds(50);

// Integer division makes 200 to 299 a success: 206 / 100 is 2, while 404 / 100 is 4. A plain 0
// counts as well.
bool uploadSucceeded(int code)
{
    return code == 0 || code / 100 == 2;
}

// The name goes between the quotes unescaped, so callers must pass a plain literal without quotes
// in it.
QHttpPart textPart(const char* name, const QByteArray& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value);
    return part;
}

}  // namespace

// The worker's lambda holds this through a shared pointer, so it outlives the return of start, and
// the page may go on editing its own records meanwhile.
struct CorrectionCommitter::Job {
    int row = 0;
    ErrorStudentPaper paper;
    std::vector<TimuHandleInfo> entries;
};

// What the worker hands back: the report ready to post, or why it stopped.
struct CorrectionCommitter::Prepared {
    // Starts false, so an early return from prepare counts as a failure unless stopped is set.
    bool ok = false;
    QString failure;  // the reason, for "提交失败：%1"
    // Set only when the destructor asked for a stop; prepared then ends silently, without a
    // signal.
    bool stopped = false;
    QString serverUrl;
    QString examId;
    QString schoolId;
    QString subjectId;
    QString uploadUrl;
    QString sessionId;
    QString studentId;
    std::string json;
};

CorrectionCommitter::CorrectionCommitter(CorrectionCloud cloud, QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), cloud_(std::move(cloud)), manager_(manager)
{}

// The flag must be raised before the join: prepare polls it between crops and between uploads, and
// without it the join would last until every remaining file was sent.
CorrectionCommitter::~CorrectionCommitter()
{
    stopping_ = true;
    joinWorker();
}

// Assigning to or destroying a std::thread that is still joinable terminates the process, so both
// start and the destructor come through here first. Before the first commit there is nothing to
// join.
void CorrectionCommitter::joinWorker()
{
    if (worker_.joinable())
        worker_.join();
}

QString CorrectionCommitter::cropFolder()
{
    return QString::fromLocal8Bit(platform::programFolder().c_str()) + QStringLiteral("/uploadYichangImg/");
}

bool CorrectionCommitter::start(int row, const ErrorStudentPaper& paper, const std::vector<TimuHandleInfo>& entries)
{
    // busy_ is a plain bool, read and written only on the object's own thread; the worker never
    // touches it. It stays set through both requests, not just while the worker runs.
    if (busy_)
        return false;
    busy_ = true;
    // The last worker has handed back its result, so this join is immediate.
    joinWorker();
    auto job = std::make_shared<Job>();
    job->row = row;
    job->paper = paper;
    job->entries = entries;
    try {
        // An exception leaving a thread function would terminate the process, so everything
        // prepare may throw is turned into a failure text here.
        worker_ = std::thread([this, job] {
            Prepared result;
            try {
                result = prepare(*job);
                if (!result.ok && !result.stopped)
                    writeLog("correction commit stopped: " + result.failure.toStdString());
            } catch (const std::exception& e) {
                result.ok = false;
                result.failure = QString::fromUtf8(e.what());
            } catch (...) {
                result.ok = false;
                result.failure = QString::fromUtf8("未知错误");
            }
            // Every end of the worker reaches the page, so the commit button
            // always comes back.
            QMetaObject::invokeMethod(
                this, [this, row = job->row, result] { prepared(row, result); }, Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        // No worker exists to report back in this case, so no finished signal comes: the caller
        // learns of it only from the return value.
        writeLog(std::string("correction commit: no thread: ") + e.what());
        busy_ = false;
        return false;
    }
    return true;
}

bool CorrectionCommitter::uploadToYunService(const std::string& key, const std::string& path) const
{
    ufile_error result = ufile_put_file_by_filepath(cloud_.bucketName.c_str(), key.c_str(), "", path.c_str());
    // A stop skips the wait and the second attempt, so the destructor waits for one transfer at
    // most if the flag was up by now.
    if (!uploadSucceeded(result.code) && !stopping_) {
        std::this_thread::sleep_for(kCloudRetry);
        result = ufile_put_file_by_filepath(cloud_.bucketName.c_str(), key.c_str(), "", path.c_str());
    }
    if (!uploadSucceeded(result.code))
        writeLog("upload of " + key + " failed: " + std::to_string(result.code));
    return uploadSucceeded(result.code);
}

// Works in a fixed order: empty the folder, cut all crops, check the ids, upload, build the text.
// A bad question name, an unreadable sheet or a bad id therefore ends the commit before anything
// has been sent.
CorrectionCommitter::Prepared CorrectionCommitter::prepare(const Job& job) const
{
    Prepared out;
    const ErrorStudentPaper& paper = job.paper;
    const std::vector<TimuHandleInfo>& entries = job.entries;

    // The crops are the student's written answers: the folder is the user's
    // alone.
    const QString folder = cropFolder();
    // The upload loop below sends whatever file lies in this folder, so crops left by an earlier
    // paper must be gone before the first new one is written.
    QDir(folder).removeRecursively();
    if (!privatefiles::makeFolder(QFile::encodeName(folder).constData())) {
        out.failure = QString::fromUtf8("无法创建文件夹 %1").arg(folder);
        return out;
    }

    std::vector<CropFile> files;
    std::map<std::string, int> essayPages;
    std::string badName;
    if (!planCropFiles(entries, files, essayPages, badName)) {
        out.failure = QString::fromUtf8("题号“%1”不能作为图片名").arg(QString::fromStdString(badName));
        return out;
    }
    // One flag for each entry, at the same index as in entries; buildReport takes handlerIndex of
    // the written questions from it. An entry split into several files is flagged as soon as one
    // of them is written.
    std::vector<bool> cropped(entries.size(), false);
    for (const CropFile& file : files) {
        if (stopping_) {
            out.stopped = true;
            return out;
        }
        std::vector<unsigned char> jpeg;
        QString error;
        const CropResult made = makeCropJpeg(file.blocks, paper, jpeg, error);
        if (made == CropResult::Failed) {
            out.failure = error;
            return out;
        }
        // Every block of it lay beside its image: nothing to send.
        if (made == CropResult::Empty)
            continue;
        const QString crop = folder + QString::fromStdString(file.name);
        if (!privatefiles::writeFile(QFile::encodeName(crop).constData(), jpeg.data(), jpeg.size())) {
            out.failure = QString::fromUtf8("无法写入图片 %1").arg(crop);
            return out;
        }
        cropped[file.entry] = true;
    }
    // An essay whose parts were all empty is not announced as cut.
    for (auto it = essayPages.begin(); it != essayPages.end();) {
        // The count is compared with the planned number, so one missing part is enough to drop the
        // entry. For "18" planned with 3 parts, of which only 18_1.jpg and 18_3.jpg exist, present
        // is 2 and picFlag leaves the essay out, though both files are still uploaded.
        int present = 0;
        for (int k = 1; k <= it->second; ++k)
            present += QFile::exists(folder + QString::fromStdString(it->first + "_" + std::to_string(k) + ".jpg"));
        if (present != it->second)
            it = essayPages.erase(it);
        else
            ++it;
    }

    // Read once and carried in the result, so the report and the later marking request name the
    // same exam, server and session even if the settings change in between.
    out.serverUrl = readSetting(settings::GLOBAL::server_url);
    out.examId = readSetting(settings::paperInfo::exam_id);
    out.schoolId = readSetting(settings::scanAnswerCard::school_id);
    out.subjectId = readSetting(settings::createTemplate::subject_id);
    out.uploadUrl = readSetting(settings::scanAnswerCard::uploadUrl);
    out.sessionId = readSetting(settings::SESSIONID::session_id);
    out.studentId = paper.studentId;
    // The ids become folders of the object key: each must be one plain name.
    const std::pair<const char*, QString> ids[] = {
        {"考试ID", out.examId}, {"学校ID", out.schoolId}, {"科目ID", out.subjectId}, {"考生ID", paper.studentId}};
    for (const auto& [label, id] : ids) {
        if (!isPlainFolderName(id)) {
            out.failure = QString::fromUtf8("%1“%2”为空或含有路径符号").arg(QString::fromUtf8(label), id);
            return out;
        }
    }
    // Keys and names go as UTF-8: a Latin-1 copy would turn a question number
    // in Chinese into "?".
    const std::string prefix = uploadKeyPrefix(kPaperKeyRoot, out.examId.toStdString(), out.schoolId.toStdString(),
                                               out.subjectId.toStdString(), paper.studentId.toStdString());

    std::vector<UploadImgInfo> images;
    // The listing is sorted by file name, so the crops enter the report's image list in that order
    // and not in question order.
    const QFileInfoList listing =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : listing) {
        if (stopping_) {
            out.stopped = true;
            return out;
        }
        QFile check(info.filePath());
        if (!check.open(QIODevice::ReadOnly)) {
            out.failure = QString::fromUtf8("无法读取图片 %1").arg(info.fileName());
            return out;
        }
        check.close();
        const std::string key = prefix + info.fileName().toUtf8().toStdString();
        if (!uploadToYunService(key, info.filePath().toLocal8Bit().toStdString())) {
            out.failure = QString::fromUtf8("图片 %1 上传失败").arg(info.fileName());
            return out;
        }
        // For a crop, the report's key field holds the full address, prefix included, whereas the
        // paper's own images below pass on the key they came with.
        images.push_back({info.fileName().toUtf8().toStdString(), cloud_.objectUrlPrefix + key});
    }
    for (const ErrorPaperImage& image : paper.images)
        images.push_back({image.name.toStdString(), image.key.toStdString()});

    ReportInput report;
    report.studentId = paper.studentId.toStdString();
    report.studentCode = paper.studentCode.toStdString();
    report.picFlag = picFlagOf(essayPages);
    report.images = images;
    report.entries = &entries;
    report.cropped = cropped;
    out.json = buildReport(report);
    out.ok = true;
    return out;
}

void CorrectionCommitter::prepared(int row, const Prepared& p)
{
    if (p.stopped)
        return;
    if (!p.ok) {
        end(row, QString::fromUtf8("提示"), QString::fromUtf8("提交失败：%1").arg(p.failure));
        return;
    }
    // The QPointer turns null when the manager is destroyed, which may have happened while the
    // worker was busy.
    if (!manager_) {
        end(row, QString::fromUtf8("提示"), QString::fromUtf8("提交失败：%1").arg(QString::fromUtf8("没有网络连接")));
        return;
    }
    // The multipart body must live as long as the request reads from it. Its parent can only be
    // set once post has returned the reply; from then on it is freed together with it.
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    body->append(textPart("exam_id", p.examId.toUtf8()));
    body->append(textPart("subject_id", p.subjectId.toUtf8()));
    body->append(textPart("school_id", p.schoolId.toUtf8()));
    body->append(textPart("json", QByteArray::fromStdString(p.json)));
    QNetworkRequest request(QUrl(p.uploadUrl, QUrl::TolerantMode));
    request.setTransferTimeout(kReplyIdleMs);
    // The session token goes only to an address of the marking server.
    if (isTrustedUploadUrl(p.uploadUrl, p.serverUrl, cloud_.trustedUploadHosts))
        request.setRawHeader("token", p.sessionId.toLocal8Bit());
    else
        writeLog("correction report: upload address is not the marking server's; sent without the session");
    QNetworkReply* reply = manager_->post(request, body);
    body->setParent(reply);
    boundReply(reply, replyDeadlineMs());
    // The paper comes with the reply: the server marks the paper that was
    // committed, whichever is open when it answers.
    connect(reply, &QNetworkReply::finished, this, [this, reply, row, p] { UploadFinished2(reply, row, p); });
}

bool CorrectionCommitter::takeReply(QNetworkReply* reply, int row, QJsonObject& object)
{
    // deleteLater takes effect only once control is back in the event loop, so the reply can still
    // be read below, and each return path is covered by this one call.
    reply->deleteLater();
    const QString failure = replyFailure(reply);
    if (!failure.isEmpty()) {
        end(row, QString::fromUtf8("提示"), failure);
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(replyBody(reply));
    if (!doc.isObject()) {
        writeLog("correction commit: a reply is no JSON object");
        // Without a title end sends no notice: the teacher sees only that the commit is over, and
        // the reason stands in the log.
        end(row);
        return false;
    }
    object = doc.object();
    return true;
}

void CorrectionCommitter::UploadFinished2(QNetworkReply* reply, int row, const Prepared& p)
{
    QJsonObject object;
    if (!takeReply(reply, row, object))
        return;
    // toInt gives the default for a value that is missing or not a number, so a status sent as the
    // string "1" reads as 0 and counts as a refusal.
    if (object.value(QStringLiteral("status")).toInt(0) != 1) {
        end(row, QStringLiteral("Kitra"), object.value(QStringLiteral("message")).toString());
        return;
    }
    if (!manager_) {
        end(row);
        return;
    }
    const auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    // All three values go in through a single arg call. Chained calls would search the text
    // already inserted, and the %20 of an encoded blank would be taken for a place marker.
    const QUrl url(QStringLiteral("%1/api/update-student-error-paper?exam_id=%2&student_id=%3")
                       .arg(p.serverUrl, encoded(p.examId), encoded(p.studentId)));
    QNetworkRequest request(url);
    request.setTransferTimeout(kReplyIdleMs);
    request.setRawHeader("token", p.sessionId.toLocal8Bit());
    QNetworkReply* second = manager_->get(request);
    boundReply(second, replyDeadlineMs());
    connect(second, &QNetworkReply::finished, this, [this, second, row] { finished_upload3(second, row); });
}

void CorrectionCommitter::finished_upload3(QNetworkReply* reply, int row)
{
    QJsonObject object;
    if (!takeReply(reply, row, object))
        return;
    if (object.value(QStringLiteral("status")).toInt(0) == 1) {
        end(row, QStringLiteral("Kitra"), QString::fromUtf8("上传成功!"));
        // Emitted after end, so listeners get finished, then notice, then handled, and busy_ is
        // already false by then.
        emit handled(row);
    } else {
        end(row, QStringLiteral("Kitra"), object.value(QStringLiteral("message")).toString());
    }
}

void CorrectionCommitter::end(int row, const QString& title, const QString& text)
{
    // Cleared before the signal, because a directly connected slot may call start at once and
    // would be refused while the flag is set.
    busy_ = false;
    emit finished(row);
    if (!title.isEmpty())
        emit notice(title, text);
}
