// The template window against an in-process stand-in marking server, with
// two generated sample pages offered by the file chooser, for trying the
// wizard by hand or under Xvfb with xdotool. The exam-number block of page 1
// is put in when step 3 is reached (that step's page frames nothing yet).
// Not a test.
#include "platform/system.h"
#include "qapplicationconfig.h"
#include "schemamodel.h"
#include "settingskeys.h"
#include "sheetgen.h"
#include "standinserver.h"
#include "varnel.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.filePath("data").toUtf8());
    platform::setProgramFolder(folder.path().toStdString());
    standin::StandInServer server;
    if (!server.start())
        return 1;
    QSettings ini(folder.filePath("config.ini"), QSettings::IniFormat);
    auto set = [&](const settings::Key& key, const QString& value) {
        ini.setValue(QString::fromStdString(key.path()), value);
    };
    set(settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    set(settings::GLOBAL::client_version, "2.1.0");
    set(settings::paperInfo::exam_id, "321");
    set(settings::createTemplate::subject_id, "7");
    set(settings::createTemplate::templateID, "55");
    set(settings::SESSIONID::session_id, "demo");
    set(settings::GLOBAL::mubanPath, folder.path() + "/");
    ini.sync();
    standin::Route exam;
    exam.method = "GET";
    exam.path = "/api/get-exam";
    exam.body =
        R"({"data":{"examName":"期中考试","subjectName":"数学","subjectId":"7","templateName":"模板一","userName":"李老师"}})";
    server.setRoute(exam);
    standin::Route paper;
    paper.method = "GET";
    paper.path = "/api/paper";
    paper.body =
        R"({"message":"success","data":[{"large_topic_no":"1","large_topic_no_text":"选择题","topic":[{"topic_order":"1","topic_no_text":"1","topic_type":"1","topic_option":"4"},{"topic_order":"2","topic_no_text":"2","topic_type":"1","topic_option":"4"}]}]})";
    server.setRoute(paper);
    standin::Route none;
    none.method = "GET";
    none.path = "/api/get-template";
    none.body = R"({"message":"no template"})";
    server.setRoute(none);
    QNetworkAccessManager network;
    manager = &network;

    sheetgen::sheet_options first;
    first.dpi = 100;
    const std::vector<sheetgen::template_sheet> sheets =
        sheetgen::make_templates(first, 2, folder.path().toStdString());
    const QStringList samples = {folder.filePath("template_1.png"), folder.filePath("template_2.png")};
    Varnel::fileChooser = [samples](QWidget*, const QString&, const QString&, const QString&) { return samples; };

    Varnel window;
    window.show();
    // The exam number of page 1, once step 3 is open.
    QTimer examNumber;
    QObject::connect(&examNumber, &QTimer::timeout, [&] {
        if (window.form().stackedWidget->currentIndex() != Varnel::Kaohao ||
            !window.model()->schema().pages[0].tiantukaohao.empty())
            return;
        for (const template_box& box : sheets[0].page.boxes) {
            if (box.type != "xueHao")
                continue;
            MatrixInfo m;
            m.width = float(box.rect.width());
            m.height = float(box.rect.height());
            m.centerX = float(box.rect.left) + m.width / 2;
            m.centerY = float(box.rect.top) + m.height / 2;
            m.direction = 1;
            m.matrix = {box.rect.left,
                        box.rect.top,
                        box.group_tag,
                        float(box.option_width),
                        0.0f,
                        box.option_count,
                        float(box.option_height),
                        0.0f};
            SchemaModel* model = window.model();
            model->addTiantuKaohao(model->index(0, 9, model->index(0, 1)), m);
        }
    });
    examNumber.start(200);
    const int result = app.exec();
    manager = nullptr;
    server.stop();
    return result;
}
