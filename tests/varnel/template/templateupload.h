#pragma once
// Where a saved template goes, on the stand-in marking server: the client's
// object store SDK and the model's package upload pointed at the server's
// store, and "/api/upload-template" answered with success.
#include "schemamodel.h"
#include "standinserver.h"
#include "ucloudsdk.h"

#include <string>

namespace templatetest {

// Packages go to `bucket`; the registration is answered after `delayMs`.
// False when the SDK refuses its settings.
inline bool serveTemplateUpload(standin::StandInServer& server, const char* bucket, int delayMs = 0)
{
    server.setCloudKeys("pub-1", "priv-1");
    set_upload_company(0);
    const std::string host = "http://localhost:" + std::to_string(server.port());
    ufile_config config{"pub-1", "priv-1", host.c_str(), "", 0, "", 0};
    if (ufile_sdk_initialize(config, 0).code != 0)
        return false;
    SchemaModel::setCloudTarget(bucket, "https://cdn.example/");
    standin::Route post;
    post.method = "POST";
    post.path = "/api/upload-template";
    post.body = R"({"message":"success"})";
    post.delayMs = delayMs;
    server.setRoute(post);
    return true;
}

// Leaves the SDK and the model as they were before.
inline void stopServingTemplateUpload()
{
    ufile_sdk_cleanup();
    SchemaModel::setCloudTarget(QString(), QString());
}

}  // namespace templatetest
