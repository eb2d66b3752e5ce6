/*
 * Decodes the launch argument into positional fields, finds what is wrong with them, masks the
 * session id for the log and compares upload hosts. The mode found by parseLaunchUrl selects the
 * table of required fields, the field count and the session position that the other steps use.
 * launchUrlProblem needs the raw argument beside its parsed form, so both must come from the same
 * link. isTrustedUploadUrl stands apart and works on the addresses alone.
 */
#include "launchurl.h"

#include "schemasettings.h"

#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>

#include <vector>

namespace {

// What a needed field must be: any text, a number, or a name that becomes
// a folder of the data folder or a step of an object key.
enum class FieldKind { Text, Number, FolderName };

// A field that the mode needs: its place, the config.ini key it fills and
// the name the teacher reads.
struct RequiredField {
    int index;
    const char* key;
    const char* label;
    FieldKind kind;
};

// launchUrlProblem reports the first row that fails, so the order of the rows decides which field
// the teacher hears of. The upload URL has no row: it may be empty, though its place is counted in
// fieldCountOf.
std::vector<RequiredField> requiredFields(LaunchMode mode)
{
    switch (mode) {
    case LaunchMode::Scan:
        // The data of a scan lies under wzq/<school>/<user>/<exam>.
        return {{scanField::ExamId, "exam_id", "考试ID", FieldKind::FolderName},
                {scanField::SchoolId, "school_id", "学校ID", FieldKind::FolderName},
                {scanField::UserId, "user_id", "用户ID", FieldKind::FolderName},
                {scanField::SessionId, "session_id", "会话ID", FieldKind::Text},
                {scanField::SubjectId, "subject_id", "科目ID", FieldKind::Number}};
    case LaunchMode::Exception:
        // Corrected crops go under orvo/upload-rs/<exam>/<school>/<subject>/.
        return {{exceptionField::ExamId, "exam_id", "考试ID", FieldKind::FolderName},
                {exceptionField::SchoolId, "school_id", "学校ID", FieldKind::FolderName},
                {exceptionField::SubjectId, "subject_id", "科目ID", FieldKind::Number},
                {exceptionField::SessionId, "session_id", "会话ID", FieldKind::Text}};
    case LaunchMode::Template:
        // A saved template goes under <exam>/<template>/<subject>.
        return {{templateField::ExamId, "exam_id", "考试ID", FieldKind::FolderName},
                {templateField::SubjectId, "subject_id", "科目ID", FieldKind::Number},
                {templateField::TemplateId, "templateID", "模板ID", FieldKind::FolderName},
                {templateField::SessionId, "session_id", "会话ID", FieldKind::Text}};
    default:
        return {};
    }
}

// Fields a link of the mode has when it is whole (empty ones count).
int fieldCountOf(LaunchMode mode)
{
    // One more than the last index, because field 0 holds the mode word: a scan needs 9 + 1 = 10
    // fields, an exception link 5 + 1 = 6 and a template link 9 + 1 = 10.
    switch (mode) {
    case LaunchMode::Scan:
        return scanField::SubjectId + 1;
    case LaunchMode::Exception:
        return exceptionField::UploadUrl + 1;
    case LaunchMode::Template:
        return templateField::SessionId + 1;
    default:
        return 0;
    }
}

// A required field reads like "考试ID(exam_id)"; any other is named by its position counted from 0,
// so a scan's user name is "第3项".
QString fieldName(LaunchMode mode, int index)
{
    for (const RequiredField& f : requiredFields(mode))
        if (f.index == index)
            return QStringLiteral("%1(%2)").arg(QString::fromUtf8(f.label), QLatin1String(f.key));
    return QString::fromUtf8("第%1项").arg(index);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Without a mode the result is -1, for which LaunchUrl::field gives an empty text, so sessionId()
// is empty then.
int sessionFieldOf(LaunchMode mode)
{
    switch (mode) {
    case LaunchMode::Scan:
        return scanField::SessionId;
    case LaunchMode::Exception:
        return exceptionField::SessionId;
    case LaunchMode::Template:
        return templateField::SessionId;
    default:
        return -1;
    }
}

}  // namespace

QString LaunchUrl::sessionId() const
{
    return field(sessionFieldOf(mode));
}

QString LaunchUrl::uploadUrl() const
{
    switch (mode) {
    case LaunchMode::Scan:
        return field(scanField::UploadUrl);
    case LaunchMode::Exception:
        return field(exceptionField::UploadUrl);
    default:
        return QString();
    }
}

LaunchUrl parseLaunchUrl(const QByteArray& argument)
{
    LaunchUrl url;
    // Decoding comes before the split, so an encoded comma separates fields just as a plain one
    // does: "a%2Cb" gives two fields.
    url.text = QString::fromUtf8(QByteArray::fromPercentEncoding(argument));
    // Left on, the slash would belong to the last field, and a scan's subject id "12/" would fail
    // as a number.
    if (url.text.endsWith(QLatin1Char('/')))
        url.text.chop(1);
    if (url.text.contains(QLatin1String("scanAnswerCard")))
        url.mode = LaunchMode::Scan;
    else if (url.text.contains(QLatin1String("YichangHandle")))
        url.mode = LaunchMode::Exception;
    else if (url.text.contains(QLatin1String("createTemplate")))
        url.mode = LaunchMode::Template;
    url.fields = url.text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    return url;
}

// The first two loops read the raw argument because the parsed text hides these faults:
// QString::fromUtf8 puts a replacement character in place of invalid bytes. Count and content are
// checked only after that. With mode None no field is required, so only the encoding is checked.
QString launchUrlProblem(const QByteArray& argument, const LaunchUrl& url)
{
    const LaunchMode mode = url.mode;
    for (int i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%')
            continue;
        // The size test comes first, so an escape cut off at the end, such as "%4", is reported
        // without reading past the last byte.
        if (i + 2 >= argument.size() || !isHex(argument[i + 1]) || !isHex(argument[i + 2])) {
            // The commas decoded so far give the field's index, encoded ones included: in
            // "x%2C5,%zz" two commas precede the bad escape, so it lies in field 2.
            const int field = QByteArray::fromPercentEncoding(argument.left(i)).count(',');
            return QString::fromUtf8("%1含有无效的%编码").arg(fieldName(mode, field));
        }
    }
    // Splitting the bytes gives the same fields as splitting the text, as a comma byte is never
    // part of a longer UTF-8 character. Going field by field lets the message name the one at
    // fault.
    const QList<QByteArray> decoded = QByteArray::fromPercentEncoding(argument).split(',');
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    for (int i = 0; i < decoded.size(); ++i) {
        // A fresh state for each field: remainingChars then shows a character cut off at the
        // field's end instead of carrying it into the next field.
        QTextCodec::ConverterState state;
        utf8->toUnicode(decoded[i].constData(), decoded[i].size(), &state);
        if (state.invalidChars > 0 || state.remainingChars > 0)
            return QString::fromUtf8("%1不是有效的文字").arg(fieldName(mode, i));
    }
    if (url.fields.size() < fieldCountOf(mode)) {
        // The first needed field that the cut took away is named.
        int missing = fieldCountOf(mode) - 1;
        // Lowers missing to the first required index beyond the cut: a scan link with 6 fields
        // ends at index 5, so user_id at 6 is named. An exception link with 5 fields lacks no
        // required one, and the start value 5 stays, giving "第5项".
        for (const RequiredField& f : requiredFields(mode))
            if (f.index >= url.fields.size() && f.index < missing)
                missing = f.index;
        return QString::fromUtf8("链接不完整，缺少%1").arg(fieldName(mode, missing));
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    for (const RequiredField& f : requiredFields(mode)) {
        // Trimmed so that a field of nothing but blanks counts as empty.
        const QString value = url.field(f.index).trimmed();
        if (value.isEmpty())
            return QString::fromUtf8("%1为空").arg(fieldName(mode, f.index));
        if (f.kind == FieldKind::Number && !digits.match(value).hasMatch())
            return QString::fromUtf8("%1不是数字").arg(fieldName(mode, f.index));
        // Checked as stored: the value itself, not its trimmed copy.
        if (f.kind == FieldKind::FolderName && !isPlainFolderName(url.field(f.index)))
            return QString::fromUtf8("%1不能含有路径符号（/、\\ 或 ..）").arg(fieldName(mode, f.index));
    }
    return QString();
}

// The raw text is masked field by field where its commas stand unencoded,
// and the session id is masked wherever it appears, encoded or not, in case
// the page encoded the commas too.
QByteArray maskedLaunchArgument(const QByteArray& argument)
{
    const LaunchUrl url = parseLaunchUrl(argument);
    const int index = sessionFieldOf(url.mode);
    QByteArray out = argument;
    QList<QByteArray> raw = argument.split(',');
    // Positions in the raw text match the decoded ones only when both have the same number of
    // pieces. With one encoded comma before the session id, a scan link has 9 raw pieces for 10
    // fields, and raw[7] would be the upload URL.
    const bool commasUnencoded = raw.size() == url.fields.size();
    if (commasUnencoded && index > 0 && index < raw.size() && !raw[index].isEmpty()) {
        raw[index] = "***";
        out = raw.join(',');
    }
    const QString session = url.sessionId();
    if (!session.isEmpty()) {
        out.replace(session.toUtf8(), "***");
        out.replace(QUrl::toPercentEncoding(session), "***");
    }
    return out;
}

// Only the host is compared, whole and without letter case; the port plays no part, and a
// subdomain counts as another host.
bool isTrustedUploadUrl(const QString& uploadUrl, const QString& serverUrl, const QStringList& allowedHosts)
{
    if (uploadUrl.isEmpty())
        return true;
    const QUrl upload(uploadUrl, QUrl::StrictMode);
    const QString scheme = upload.scheme().toLower();
    if (!upload.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString host = upload.host().toLower();
    // Needed before the comparisons below: an empty entry in allowedHosts would otherwise equal an
    // empty host.
    if (host.isEmpty())
        return false;
    const QString serverHost = QUrl(serverUrl).host().toLower();
    if (!serverHost.isEmpty() && host == serverHost)
        return true;
    for (const QString& allowed : allowedHosts)
        if (host == allowed.trimmed().toLower())
            return true;
    return false;
}
