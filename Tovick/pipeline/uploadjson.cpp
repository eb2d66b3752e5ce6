/*
 * Builds the texts for the marking server and judges its answers. Both JSON builders use imageList
 * for the pictures and compact for the writing, while missExamBody joins an encoded form by hand.
 * Replies are parsed in judgeReply alone; replyStatusOk takes just the status from its verdict, so
 * a reply can pass there without being a success for judgeReply.
 */
#include "pipeline/uploadjson.h"

#include "store/storelog.h"

#include <json/json.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

// The compact writer: one line, keys sorted (JsonCpp keeps object members
// sorted), UTF-8 left as it is, a line feed at the end.
std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

bool parse(const std::string& text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The parser's error text is dropped, as callers only need to know whether root can be used;
    // on false they must not rely on it.
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

Json::Value imageList(const std::vector<UploadedImage>& images)
{
    // Made an array explicitly, so that a paper without images sends [] and not null.
    Json::Value list(Json::arrayValue);
    for (const UploadedImage& image : images) {
        Json::Value item(Json::objectValue);
        item["name"] = image.first;
        item["key"] = image.second;
        list.append(item);
    }
    return list;
}

// Answer types whose row carries no handlerIndex (4) and whose handlerIndex
// says whether anything was written (5).
constexpr int kAnswerTypeNone = 0;
constexpr int kAnswerTypeNoHandler = 4;
constexpr int kAnswerTypeWritten = 5;

}  // namespace

std::string paperResultJson(const std::string& examId, const UploadPaperRow& paper,
                            const std::vector<UploadedImage>& images, const std::vector<UploadAnswerRow>& answers)
{
    Json::Value root(Json::objectValue);
    root["paperId"] = examId;
    root["paperStr"] = paper.paperCode;
    root["studentId"] = paper.studentId;
    root["studentCode"] = paper.studentCode;
    char classId[32];
    // The 64-bit class id is sent as a string. The longest value, -9223372036854775808, has 20
    // characters and fits with its terminator.
    std::snprintf(classId, sizeof classId, "%" PRId64, paper.classId);
    root["clazzId"] = classId;
    root["totalScore"] = paper.scoreTotal;
    root["studentPaperId"] = paper.paperId;
    root["picFlag"] = paper.picFlag;
    root["quekaoFlag"] = paper.quekaoFlag;
    root["imgList"] = imageList(images);
    Json::Value questions(Json::arrayValue);
    for (const UploadAnswerRow& a : answers) {
        // Such answers are left out altogether, so questionList can be shorter than answers, and
        // is [] when nothing remains.
        if (a.type == kAnswerTypeNone)
            continue;
        Json::Value q(Json::objectValue);
        q["questionTypeId"] = a.questionType;
        q["questionNum"] = a.questionCode;
        q["reportFlag"] = a.type;
        // Type 5 with an empty answer gives handlerIndex 0, and with "A" gives 1. Type 4 gets no
        // handlerIndex member at all; the other types that reach this point get 1 whatever their
        // answer.
        if (a.type == kAnswerTypeWritten)
            q["handlerIndex"] = a.answer.empty() ? 0 : 1;
        else if (a.type != kAnswerTypeNoHandler)
            q["handlerIndex"] = 1;
        q["answer"] = a.answer;
        questions.append(q);
    }
    root["questionList"] = questions;
    return compact(root);
}

std::string errorPaperJson(const std::string& studentId, const std::string& studentCode, const std::string& name,
                           const std::vector<UploadedImage>& images)
{
    Json::Value root(Json::objectValue);
    root["studentId"] = studentId;
    root["studentCode"] = studentCode;
    root["name"] = name;
    root["imgs"] = imageList(images);
    return compact(root);
}

std::string missExamBody(const std::string& schoolId, int subject, const std::string& examId,
                         const std::string& studentId)
{
    // The subject is a number, whose digits and sign need no encoding; the three texts go through
    // formEncode.
    return "school_id=" + formEncode(schoolId) + "&subject_id=" + std::to_string(subject) +
        "&exam_id=" + formEncode(examId) + "&student_id=" + formEncode(studentId);
}

namespace {

// status present as a number or a boolean; its truth in ok.
bool readStatus(const Json::Value& root, bool& ok)
{
    // The object test must come first, because JsonCpp does not allow isMember on an array or a
    // plain value.
    if (!root.isObject() || !root.isMember("status"))
        return false;
    const Json::Value& status = root["status"];
    if (status.isBool()) {
        ok = status.asBool();
        return true;
    }
    if (status.isNumeric()) {
        // Not being 0 is enough, so -1 and 0.5 count as true. A status sent as the string "1" or
        // as null never gets here and is treated as missing.
        ok = status.asDouble() != 0;
        return true;
    }
    return false;
}

}  // namespace

ReplyVerdict judgeReply(const std::string& reply)
{
    ReplyVerdict v;
    Json::Value root;
    bool ok = false;
    bool parsed = parse(reply, root);
    v.hasStatus = parsed && readStatus(root, ok);
    v.statusOk = v.hasStatus && ok;
    if (parsed && root.isObject() && root.isMember("message") && root["message"].isString()) {
        v.hasMessage = true;
        v.message = Utf8ToAnsi(root["message"].asString());
    }
    if (v.statusOk) {
        // Searched in the raw text, keys included. {"status":1,"message":"object null"} ends with
        // statusOk true but success false, and the whole reply as its reason.
        if (reply.find("object") == std::string::npos) {
            v.success = true;
            return v;
        }
        v.reason = reply;
        return v;
    }
    // A message that is present wins even when it is empty: {"status":0,"message":""} gives an
    // empty reason, {"status":0} gives the reply itself.
    v.reason = v.hasMessage ? v.message : reply;
    return v;
}

bool replyStatusOk(const std::string& reply)
{
    return judgeReply(reply).statusOk;
}
