// The sample exam of the README's run:
//
//   orvo-sample-exam make FOLDER [PAPERS]   writes the exam and its sheets (default 40 papers)
//   orvo-sample-exam config SERVER_URL FOLDER [SHEETS]
//       points config.ini beside the program at the server; downloaded
//       templates go to FOLDER/OrvoMuban; the scanning console's folder
//       dialog opens on SHEETS
//   orvo-sample-exam url SERVER_URL [correct]
//                                           prints the scanning launch URL of the exam, or
//                                           with "correct" its exception-handling (manual
//                                           correction) launch URL
//   orvo-sample-exam forget                 removes the exam's batches and papers from the
//                                           client's data beside the program
#include "sampleexam.h"

#include "platform/system.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const sampleexam::ExamIds ids;
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        const int papers = argc > 3 ? std::atoi(argv[3]) : 40;
        if (papers < 1) {
            std::fprintf(stderr, "orvo-sample-exam: papers must be at least 1\n");
            return 2;
        }
        sampleexam::SampleExam exam;
        std::string error;
        if (!sampleexam::writeSampleExam(argv[2], papers, exam, error)) {
            std::fprintf(stderr, "orvo-sample-exam: %s\n", error.c_str());
            return 1;
        }
        std::printf("%zu sheets of %d papers in %s\n", exam.batch.images.size(), papers, exam.sheets.c_str());
        return 0;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "config") == 0) {
        std::string folder = argv[3];
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        if (!sampleexam::writeClientConfig(argv[2], folder, platform::configIniPath()))
            return 1;
        if (argc == 5) {
            QSettings config(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
            config.setValue(QString::fromStdString(settings::system::datikaDir.path()),
                            QString::fromLocal8Bit(argv[4]));
            config.sync();
            return config.status() == QSettings::NoError ? 0 : 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "url") == 0) {
        std::printf("%s\n", sampleexam::launchUrl(ids, argv[2]).c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "url") == 0 && std::strcmp(argv[3], "correct") == 0) {
        std::printf("%s\n", sampleexam::correctionLaunchUrl(ids, argv[2]).c_str());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "forget") == 0) {
        // The client keeps an exam's data under wzq/<school>/<user>/<exam>.
        const QString folder = QString::fromStdString(platform::programFolder() + "/wzq/" + ids.schoolId + "/" +
                                                      ids.userId + "/" + ids.examId);
        return QDir(folder).removeRecursively() ? 0 : 1;
    }
    std::fprintf(
        stderr,
        "usage: orvo-sample-exam make FOLDER [PAPERS] | config SERVER_URL FOLDER [SHEETS] | url SERVER_URL [correct] | "
        "forget\n");
    return 2;
}
