/*
 * Copies the part of the library settings that uploads use into a struct of its own, converting
 * the exam and school ids to local text.
 */
#include "pipeline/uploadsettings.h"

#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"

UploadSettings currentUploadSettings()
{
    LibrarySettings all = librarySettings();
    UploadSettings s;
    s.serverUrl = all.serverUrl;
    s.uploadUrl = all.uploadUrl;
    s.examId = wideToLocal(all.examId);
    s.schoolId = wideToLocal(all.schoolId);
    s.sessionId = all.sessionId;
    s.bucketName = all.bucketName;
    s.objectUrlPrefix = all.objectUrlPrefix;
    return s;
}
