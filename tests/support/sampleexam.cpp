/*
 * Builds a complete sample exam on disk and the settings and launch text that lead a client to it.
 * writeSampleExam() drives the work: it has the sheets generated, moves the scans to their own
 * folder, turns the template sheets into schema records for the zip package, and last describes
 * the exam as canned server replies. Both the package and the replies read exam.batch, so the
 * batch must be filled before either is written. launchUrl(), writeClientConfig() and
 * writeLaunchValues() need no batch: they spread the same launch values and server address over a
 * URL and an ini file.
 */
#include "sampleexam.h"

#include "qzipfile.h"
#include "schemajson.h"
#include "schemarecords.h"
#include "settingskeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>

#include <opencv2/imgcodecs.hpp>

namespace sampleexam {

namespace {

// An area by its centre, as the template text stores it. The client turns
// it back into the same pixel rectangle.
template <typename Area>
Area areaOf(const template_rect& r)
{
    // Halves are taken in floating point, so odd sizes keep their half pixel: left 10 and width 5
    // give centerx 12.5. Works for any record that has these four members.
    Area a;
    a.width = float(r.width());
    a.height = float(r.height());
    a.centerx = float(r.left) + a.width / 2.0f;
    a.centery = float(r.top) + a.height / 2.0f;
    return a;
}

// An objective question's bubble row: one question per matrix, its centre
// placed so that the client's whole-pixel half width gives the same box.
SCHEMA_MATRIX_KEGUANTI objectiveMatrix(const template_box& box)
{
    SCHEMA_MATRIX_KEGUANTI m;
    // Integer halves on purpose, unlike areaOf(): left 10 and width 5 give centerx 12, not 12.5,
    // and a client that subtracts its own whole half of 2 is back at 10.
    const int w = box.rect.width(), h = box.rect.height();
    m.width = float(w);
    m.height = float(h);
    m.centerx = float(box.rect.left + w / 2);
    m.centery = float(box.rect.top + h / 2);
    m.optionWidth = float(box.option_width);
    m.optionHeight = float(box.option_height);
    // The row is one line of option_count bubbles.
    m.nRows = 1;
    m.nCols = box.option_count;
    m.direction = 0;
    m.RectType = 3;
    setIds(m.question_ids, m.idCount, std::vector<int>(box.ids.begin(), box.ids.end()), "question ids");
    return m;
}

// Turns one generated sheet into a page record, sorting its boxes by type into the page's lists.
// Sizes are the pixels of the sheet's image. A box whose type matches no branch is left out
// without an error, so a new box type needs a branch here. The page's index is left to
// writePackage(), which knows the order of the sheets.
SCHEMA_PAGE schemaPage(const sheetgen::template_sheet& sheet, int pageId)
{
    SCHEMA_PAGE page;
    page.nID = pageId;
    page.width = sheet.image.cols;
    page.height = sheet.image.rows;
    const template_page& t = sheet.page;
    for (const template_rect& r : t.location_points)
        page.locatePoints.push_back(areaOf<SCHEMA_RECT>(r));
    for (const template_rect& r : t.subject_points)
        page.subjectPoints.push_back(areaOf<SCHEMA_RECT>(r));
    for (const template_rect& r : t.location_areas)
        page.locateAreas.push_back(areaOf<SCHEMA_RECT>(r));
    for (const template_box& box : t.boxes) {
        if (box.type == "xuanZheTi" || box.type == "panDuanTi") {
            page.keguantiMatrix.push_back(objectiveMatrix(box));
        } else if (box.type == "xueHao") {
            SCHEMA_MATRIX m = areaOf<SCHEMA_MATRIX>(box.rect);
            // Options run down the rows and group_tag gives the number of columns, whichever way
            // the box lies; only direction tells the two layouts apart.
            m.nRows = box.option_count;
            m.nCols = box.group_tag;
            m.optionWidth = float(box.option_width);
            m.optionHeight = float(box.option_height);
            m.direction = box.horizontal ? 0 : 1;
            m.RectType = 2;
            page.tiantukaohao.push_back(m);
        } else if (box.type == "absent") {
            // Only the area is passed on; the box's option size and count are not.
            page.quekaobiaoji.push_back(areaOf<SCHEMA_MATRIX>(box.rect));
        } else if (box.type == "barCode") {
            SCHEMA_CODE code = areaOf<SCHEMA_CODE>(box.rect);
            code.RectType = 1;
            page.codes.push_back(code);
        } else if (box.type == "xuanZuoTiTiantu" || box.type == "xuanZuoTi") {
            SCHEMA_MATRIX_XUANZUOTI x = areaOf<SCHEMA_MATRIX_XUANZUOTI>(box.rect);
            setIds(x.question_ids, x.idCount, std::vector<int>(box.ids.begin(), box.ids.end()), "optional ids");
            // In this branch group_tag is the current id, not a column count as for "xueHao". The
            // two type names differ only in the list that receives the record.
            x.curId = box.group_tag;
            x.xuantishu = 1;
            x.optionWidth = float(box.option_width);
            x.optionHeight = float(box.option_height);
            x.RectType = 6;
            (box.type == "xuanZuoTi" ? page.matrixsXuanZuoTi : page.xuanzuoti).push_back(x);
        } else if (box.type == "tianKongTi" || box.type == "zhuGuanti" || box.type == "zuoWen") {
            SCHEMA_CLIP clip = areaOf<SCHEMA_CLIP>(box.rect);
            // A clip carries a single question number, so only the first id of the box is kept,
            // and 0 stands for a box without ids.
            clip.tihao = box.ids.empty() ? 0 : box.ids[0];
            // The type is 6 for "zuoWen", 3 for "tianKongTi" and 4 for "zhuGuanti"; the fill-in
            // clips also go to a list of their own, clips2.
            clip.question_type = box.type == "zuoWen" ? 6 : box.type == "tianKongTi" ? 3 : 4;
            (box.type == "tianKongTi" ? page.clips2 : page.clips).push_back(clip);
        }
    }
    return page;
}

// One big question of the question list: its topics share a type.
QJsonObject bigQuestion(int number, const char* title, const char* type, const std::vector<int>& ids, int options,
                        int required = 0)
{
    // Numbers are sent as strings. An options or required value of 0 leaves its key out altogether
    // instead of sending "0".
    QJsonArray topics;
    for (int id : ids) {
        QJsonObject topic{{"topic_order", QString::number(id)},
                          {"topic_no_text", QString::number(id)},
                          {"topic_type", QString::fromLatin1(type)}};
        if (options > 0)
            topic.insert("topic_option", QString::number(options));
        topics.append(topic);
    }
    QJsonObject big{{"large_topic_no", QString::number(number)},
                    {"large_topic_no_text", QString::fromUtf8(title)},
                    {"topic", topics}};
    if (required > 0)
        big.insert("required", QString::number(required));
    return big;
}

// The exam's questions as the server's question list gives them.
QJsonArray questionList(const std::vector<sheetgen::template_sheet>& sheets)
{
    QJsonArray list;
    // The number runs on over all sheets and grows only for groups that have questions. If the
    // first sheet has choices and judges (1 and 2), the second sheet's first group becomes 3, even
    // when it is of a kind already listed.
    int number = 0;
    for (const sheetgen::template_sheet& sheet : sheets) {
        const sheetgen::question_ids& q = sheet.questions;
        if (!q.choices.empty())
            list.append(bigQuestion(++number, "选择题", "1", q.choices, sheet.options.options_per_choice));
        if (!q.judges.empty())
            list.append(bigQuestion(++number, "判断题", "4", q.judges, 2));
        // No option count, but required is 1: one question of the group is to be answered.
        if (!q.optional.empty())
            list.append(bigQuestion(++number, "选做题", "17", q.optional, 0, 1));
        if (!q.fill_in.empty())
            list.append(bigQuestion(++number, "填空题", "5", q.fill_in, 0));
        if (!q.subjective.empty())
            list.append(bigQuestion(++number, "解答题", "7", q.subjective, 0));
        if (!q.essay.empty())
            list.append(bigQuestion(++number, "作文", "18", q.essay, 0));
    }
    return list;
}

// A write that takes fewer bytes than given counts as a failure, just as a file that does not
// open.
bool writeFile(const std::string& path, const QByteArray& bytes, std::string& error)
{
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    error = "cannot write " + path;
    return false;
}

// Packs the schema text and one JPEG per sheet into a zip. The schema's pages and the sheets share
// their order, since the images are later named by looking up body.pages[i] for sheets[i].
bool writePackage(const std::string& path, const std::vector<sheetgen::template_sheet>& sheets, std::string& error)
{
    SCHEMA body;
    // Page ids come from the template's object ids, as the template window
    // gives them; the images are named by them.
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Each page takes its id from the body itself, so the ids come from the same source as the
        // body's other objects.
        body.pages.push_back(schemaPage(sheets[i], body.takeObjectId()));
        body.pages.back().index = int(i);
    }
    std::string text;
    // Serialised only after the loop, when every page has its id and index.
    writeSchemaJson(text, body, currentSchemaVersion());

    // Opening for writing shows early whether the path can be written, and empties a package left
    // by an earlier run. The file is closed again before the zip takes it over.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = "cannot write " + path;
        return false;
    }
    file.close();
    QZipFile zip(&file);
    zip.open();
    // From here ok stops the work at the first failure: later entries are neither encoded nor
    // written.
    bool ok = zip.newFile("schema.bytes", false) && zip.write(text.data(), int(text.size()));
    for (size_t i = 0; ok && i < sheets.size(); ++i) {
        std::vector<uchar> jpeg;
        ok = cv::imencode(".jpg", sheets[i].image, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95}) &&
            zip.newFile(std::to_string(body.pages[i].nID) + ".jpg", false) &&
            zip.write(reinterpret_cast<const char*>(jpeg.data()), int(jpeg.size()));
    }
    // close() stands first in the test so that it runs even when an entry has failed.
    if (!zip.close() || !ok) {
        error = "cannot write the template package " + path;
        return false;
    }
    return true;
}

// One canned reply. A string becomes the body as it stands; anything else is taken as an object
// and stored as compact JSON text. A bare array would come out as "{}", so arrays must be wrapped
// first, as success() does.
QJsonObject route(const char* method, const char* path, const QJsonValue& reply)
{
    QJsonObject r{{"method", method}, {"path", path}};
    if (reply.isString())
        r.insert("body", reply);
    else
        r.insert("body", QString::fromUtf8(QJsonDocument(reply.toObject()).toJson(QJsonDocument::Compact)));
    return r;
}

// The envelope shared by the API replies: the payload sits under "data".
QJsonObject success(const QJsonValue& data)
{
    return QJsonObject{{"message", "success"}, {"data", data}};
}

// Describes the exam for the server: its replies, its students and the storage keys. Needs the
// batch for the question list and the students.
QJsonObject routeFile(const SampleExam& exam)
{
    const ExamIds& ids = exam.ids;
    const QString subject = QString::number(ids.subjectId);
    // With subject 7 this is "/orvo-sample/templates/7.zip". The template reply and the route that
    // serves the zip both use it, so the advertised address and the served path cannot drift
    // apart.
    const QString packagePath = QStringLiteral("/%1/templates/%2.zip").arg(kBucket, subject);
    QJsonArray routes;
    routes.append(route("GET", "/api/get-exam",
                        success(QJsonObject{{"examName", QString::fromStdString(ids.examName)},
                                            {"userName", QString::fromStdString(ids.userName)},
                                            {"schoolName", QString::fromStdString(ids.schoolName)},
                                            {"schoolId", QString::fromStdString(ids.schoolId)},
                                            {"subjectName", QString::fromStdString(ids.subjectName)}})));
    routes.append(route("GET", "/api/get-subject",
                        success(QJsonArray{QJsonObject{{"subject_id", subject},
                                                       {"subject_name", QString::fromStdString(ids.subjectName)}}})));
    routes.append(route("GET", "/api/get-template",
                        success(QJsonObject{{"template_src", "{base}" + packagePath},
                                            {"template_name", QStringLiteral("样卷模板")},
                                            {"open_scan", "1"},
                                            {"isMainTemplate", 1}})));
    routes.append(route("GET", "/api/paper", success(questionList(exam.batch.sheets))));
    // The body is named, not embedded: "package.zip" must match the name writeSampleExam() gives
    // the package.
    routes.append(QJsonObject{
        {"method", "GET"}, {"path", packagePath}, {"bodyFile", "package.zip"}, {"contentType", "application/zip"}});

    QJsonArray students;
    int id = 1000;
    for (const scanroad::RoadPaper& p : exam.batch.papers) {
        // Counted before the skip, so an id follows the paper's position: paper 6 has 1006, paper
        // 7 is left out when its number is blank, and paper 8 still has 1008.
        ++id;
        if (p.kind == scanroad::PaperKind::blankExamNumber)
            continue;
        students.append(QJsonObject{{"card", QString::fromStdString(p.examNumber)},
                                    {"id", QString::number(id)},
                                    {"name", QStringLiteral("学生%1").arg(id)},
                                    {"className", QStringLiteral("一班")},
                                    {"schoolId", 1},
                                    {"classId", 7}});
    }
    return QJsonObject{{"routes", routes},
                       {"students", students},
                       {"cloudKeys", QJsonObject{{"public", kCloudPublicKey}, {"private", kCloudPrivateKey}}}};
}

// Sets only the listed keys; other entries of the ini file stay as they are, so both config
// writers can use the same file in turn.
void setValues(const std::string& configFile, const std::vector<std::pair<const settings::Key*, QString>>& values)
{
    QSettings ini(QString::fromStdString(configFile), QSettings::IniFormat);
    for (const auto& v : values)
        ini.setValue(QString::fromLatin1(v.first->path().c_str()), v.second);
    // Writes the changes out now, before the callers open the file again to ask for its status.
    ini.sync();
}

}  // namespace

// The steps depend on each other: generate, move the scans, then write the package and the routes.
// The first failure ends the run, and what was written or moved up to then stays in the folder.
bool writeSampleExam(const std::string& folder, int papers, SampleExam& exam, std::string& error)
{
    exam.folder = folder;
    exam.sheets = folder + "/sheets";
    std::map<int, scanroad::PaperKind> kinds;
    // With 20 papers these are numbers 7 and 14; with fewer than 7 every paper has its exam number
    // filled in.
    for (int p = 7; p <= papers; p += 7)
        kinds[p] = scanroad::PaperKind::blankExamNumber;
    // The template pages are written beside the sheets by the generator; the
    // folder of sheets must hold the scans alone.
    const std::string work = folder + "/generated";
    // Students who answered every question, the optional pair's first
    // question on odd papers and its second on even ones.
    scanroad::RoadSheets made;
    made.everyQuestionAnswered = true;
    made.secondOptionalOnEvenPapers = true;
    exam.batch = scanroad::makeRoadBatch(work, papers, kinds, false, made);
    // The target folder must exist before the renames below.
    platform::makeFolders(exam.sheets);
    for (std::string& image : exam.batch.images) {
        // The part from the last slash on keeps that slash, as in "/page_00001.jpg", so it joins
        // the folder directly and the feeding order stays in the name.
        const std::string moved = exam.sheets + image.substr(image.rfind('/'));
        if (std::rename(image.c_str(), moved.c_str()) != 0) {
            error = "cannot move " + image;
            return false;
        }
        // The batch must follow the move, or its paths would point to files that are gone.
        image = moved;
    }
    if (!writePackage(folder + "/package.zip", exam.batch.sheets, error))
        return false;
    return writeFile(folder + "/routes.json", QJsonDocument(routeFile(exam)).toJson(), error);
}

// Joins the launch values into one comma-separated text. The fields have no names, only their
// places, so their order must not change.
std::string launchUrl(const ExamIds& ids, const std::string& serverUrl)
{
    // Commas are left unencoded below, so a value that holds one could not be told from two
    // fields.
    const QStringList fields{QStringLiteral("orvo:scanAnswerCard"),
                             QString::fromStdString(ids.examName),
                             QString::fromStdString(ids.examId),
                             QString::fromStdString(ids.userName),
                             QString::fromStdString(ids.schoolName),
                             QString::fromStdString(ids.schoolId),
                             QString::fromStdString(ids.userId),
                             QString::fromStdString(ids.sessionId),
                             QString::fromStdString(serverUrl) + QStringLiteral("/api/upload-student-rs"),
                             QString::number(ids.subjectId)};
    // As the marking server's page encodes it: the whole text once.
    return QUrl::toPercentEncoding(fields.join(','), ":/,").toStdString();
}

// Derives all server and storage addresses from serverUrl. The URL must name its port, because
// QUrl::port() gives -1 without one, and must not end in a slash, because paths are appended to
// it: the storage domain becomes the URL plus "/orvo-sample/".
bool writeClientConfig(const std::string& serverUrl, const std::string& templateParent, const std::string& configFile)
{
    const QString url = QString::fromStdString(serverUrl);
    const QString host = QUrl(url).host() + ':' + QString::number(QUrl(url).port());
    setValues(configFile,
              {{&settings::GLOBAL::server_url, url},
               {&settings::GLOBAL::server_url_update, url},
               {&settings::GLOBAL::original_client_version, "1.4.1"},
               {&settings::GLOBAL::client_version, "1.4.1"},
               {&settings::GLOBAL::mubanPath, QString::fromStdString(templateParent)},
               {&settings::USER::YunService, "UCLOUD"},
               {&settings::UCLOUD::public_key, kCloudPublicKey},
               {&settings::UCLOUD::private_key, kCloudPrivateKey},
               {&settings::UCLOUD::file_host, "http://localhost:" + QString::number(QUrl(url).port())},
               {&settings::UCLOUD::bucket_host, host},
               {&settings::GLOBAL::bucket_name, kBucket},
               {&settings::GLOBAL::ucloud_domain, url + '/' + kBucket + '/'}});
    // A fresh QSettings reads the file back, and an access or format error there makes the result
    // false.
    return QSettings(QString::fromStdString(configFile), QSettings::IniFormat).status() == QSettings::NoError;
}

bool writeLaunchValues(const ExamIds& ids, const std::string& serverUrl, const std::string& configFile)
{
    // The upload address is built like the one in launchUrl(); change both together, or a client
    // started by URL and one started from the file would upload to different places.
    setValues(configFile,
              {{&settings::paperInfo::exam_id, QString::fromStdString(ids.examId)},
               {&settings::SESSIONID::session_id, QString::fromStdString(ids.sessionId)},
               {&settings::scanAnswerCard::school_id, QString::fromStdString(ids.schoolId)},
               {&settings::SESSIONID::user_id, QString::fromStdString(ids.userId)},
               {&settings::scanAnswerCard::uploadUrl,
                QString::fromStdString(serverUrl) + QStringLiteral("/api/upload-student-rs")},
               {&settings::scanAnswerCard::subject_id, QString::number(ids.subjectId)}});
    return QSettings(QString::fromStdString(configFile), QSettings::IniFormat).status() == QSettings::NoError;
}

}  // namespace sampleexam
