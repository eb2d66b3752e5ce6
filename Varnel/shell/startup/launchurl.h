#pragma once
// The launch URL that the marking server's page opens: one percent-encoded
// text of comma-separated fields. Field 0 carries the scheme and the mode
// word; the others are positional, empty ones keeping their places.
#include <QByteArray>
#include <QString>
#include <QStringList>

enum class LaunchMode { None, Scan, Exception, Template };

struct LaunchUrl {
    LaunchMode mode = LaunchMode::None;
    QString text;        // decoded, without a trailing "/"
    QStringList fields;  // text split at ","

    // The field at index, empty when the URL is shorter.
    QString field(int index) const { return fields.value(index); }
    QString sessionId() const;
    QString uploadUrl() const;
};

// Field positions of each mode.
namespace scanField {
enum { ExamName = 1, ExamId, UserName, SchoolName, SchoolId, UserId, SessionId, UploadUrl, SubjectId };
}
namespace exceptionField {
enum { ExamId = 1, SchoolId, SubjectId, SessionId, UploadUrl };
}
namespace templateField {
enum { ExamName = 1, ExamId, SubjectName, SubjectId, TemplateName, UserName, UserId, TemplateId, SessionId };
}

// Decodes once ("%" escapes, then UTF-8), drops one trailing "/", and finds
// the mode: the first of "scanAnswerCard", "YichangHandle", "createTemplate"
// that occurs anywhere, letter case counting.
LaunchUrl parseLaunchUrl(const QByteArray& argument);

// What is wrong with a launch URL of a known mode, checked whole before any
// value of it is written: a "%" not followed by two hex digits, a field that
// is not UTF-8, too few fields (a cut link), an empty exam, school, user,
// template or session id, a subject id that is not a number, or an id that
// becomes a folder or key step (exam, school, user, template) and is not one
// plain name. Empty when nothing is. The text names the field and never
// holds a field's value.
QString launchUrlProblem(const QByteArray& argument, const LaunchUrl& url);

// The raw argument as it may be logged: the session id field masked.
QByteArray maskedLaunchArgument(const QByteArray& argument);

// True when the upload URL may receive results and the session token: empty,
// or an http(s) URL whose host is that of serverUrl or one of allowedHosts.
bool isTrustedUploadUrl(const QString& uploadUrl, const QString& serverUrl, const QStringList& allowedHosts);
