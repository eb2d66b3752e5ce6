#pragma once
// Where a saved template goes on the stand-in marking server: the config.ini
// of the test's program folder names the stand-in as the marking server and
// the object store, as a school's installation does, and the store takes the
// keys written there. Nothing here sets what the client's start-up sets: the
// test runs the start-up (runLaunch, initCloudStorage) over that file.
#include "cloudtarget.h"
#include "markingroutes.h"
#include "objectkeys.h"
#include "sampleexam.h"
#include "standinserver.h"
#include "ucloudsdk.h"

#include <QString>

#include <string>

namespace templatetest {

// The installation's settings in programFolder/config.ini (templates under
// programFolder/OrvoMuban) and "/api/upload-template" answered with success
// after delayMs. False when config.ini cannot be written.
inline bool serveTemplateUpload(standin::StandInServer& server, const QString& programFolder, int delayMs = 0)
{
    server.setCloudKeys(sampleexam::kCloudPublicKey, sampleexam::kCloudPrivateKey);
    const std::string folder = programFolder.toStdString();
    if (!sampleexam::writeClientConfig(server.baseUrl(), folder + "/", folder + "/config.ini"))
        return false;
    server.setRoute(standin::makeRoute("POST", "/api/upload-template", R"({"message":"success"})", 200,
                                       standin::kJsonType, delayMs));
    return true;
}

// The path of a package in the stand-in's store: the bucket, then its key.
inline std::string storedPackage(const std::string& exam, const std::string& templateId, const std::string& subject,
                                 const std::string& fileName)
{
    return "/" + std::string(sampleexam::kBucket) + "/" + templateObjectKey(exam, templateId, subject, fileName);
}

// The process as it was before its start-up initialised the cloud library.
inline void stopServingTemplateUpload()
{
    ufile_sdk_cleanup();
    bucketName.clear();
    objectUrlPrefix.clear();
}

}  // namespace templatetest
