/*
 * Plans, cuts and describes the crops of a corrected paper. planCropFiles decides which blocks go
 * into which picture and under what name, and makeCropJpeg turns one such plan into a grey JPEG.
 * After the upload, picFlagOf and buildReport write the outcome as text for the server. The JSON
 * is put together by hand from small helpers, each of which expects its values to be JSON already.
 * Entries are matched to their crops by index, so the entry list must not change between planning
 * and report.
 */
#include "correctionreport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

// The stem comes from question data and becomes a file name in the crop folder and the end of an
// object key, so nothing that could lead to another folder may pass. "12.a" is accepted; "", "1/2"
// and "3..4" are not.
bool isPlainCropName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
        name.find("..") == std::string::npos;
}

// JSON allows no leading zero, so "007" is refused while "0" passes. Fifteen digits is also a
// length that a double still holds exactly. Signs and decimal points make it text.
bool isBareNumber(const std::string& text)
{
    if (text.empty() || text.size() > 15)
        return false;
    if (text.size() > 1 && text[0] == '0')
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Stops at the first bad name with badName set; files may then be partly filled. Fill-in and
// worked questions are named by timuOrder, essays by timuNo and optional ones by the
// sub-question's order.
bool planCropFiles(const std::vector<TimuHandleInfo>& entries, std::vector<CropFile>& files,
                   std::map<std::string, int>& essayPages, std::string& badName)
{
    const auto add = [&](const std::string& stem, const std::string& suffix, std::vector<CutBlock> blocks, int entry) {
        if (!isPlainCropName(stem)) {
            badName = stem;
            return false;
        }
        files.push_back({stem + suffix + ".jpg", std::move(blocks), entry});
        return true;
    };
    for (int i = 0; i < int(entries.size()); ++i) {
        const TimuHandleInfo& e = entries[i];
        if (e.cutBlocks.empty())
            continue;
        if (e.kind == KindFillIn || e.kind == KindWorked) {
            if (!add(e.timuOrder, "", e.cutBlocks, i))
                return false;
        } else if (e.kind == KindEssay) {
            // An essay keeps its blocks apart. With timuNo "18", one block gives 18.jpg and no
            // essayPages entry; three give 18_1.jpg to 18_3.jpg and essayPages["18"] = 3. Other
            // kinds stack all their blocks in one picture.
            const int n = int(e.cutBlocks.size());
            if (n == 1) {
                if (!add(e.timuNo, "", e.cutBlocks, i))
                    return false;
                continue;
            }
            for (int k = 0; k < n; ++k)
                if (!add(e.timuNo, "_" + std::to_string(k + 1), {e.cutBlocks[k]}, i))
                    return false;
            essayPages[e.timuNo] = n;
        } else if (e.kind == KindOptional) {
            for (const SubTimu& sub : e.subTimus) {
                if (!sub.chosen)
                    continue;
                std::vector<CutBlock> blocks;
                for (const CutBlock& b : e.cutBlocks)
                    if (b.subIndex == sub.subIndex)
                        blocks.push_back(b);
                // A chosen sub-question without a block plans no file and is no error.
                if (!blocks.empty() && !add(sub.order, "", blocks, i))
                    return false;
            }
        }
    }
    return true;
}

// Stacks the blocks from top to bottom in the order given. One missing or unreadable page fails
// the whole picture, while a block wholly outside its sheet is just left out.
CropResult makeCropJpeg(const std::vector<CutBlock>& blocks, const ErrorStudentPaper& paper,
                        std::vector<unsigned char>& jpeg, QString& error)
{
    std::map<int, cv::Mat> pages;
    std::vector<cv::Mat> cuts;
    for (const CutBlock& block : blocks) {
        if (block.page < 0 || block.page >= paper.images.size()) {
            error = QString::fromUtf8("第%1页图片不存在").arg(block.page + 1);
            return CropResult::Failed;
        }
        // Each sheet is decoded once per call, so several blocks on one page share the image.
        auto found = pages.find(block.page);
        if (found == pages.end()) {
            const QString path = paper.images[block.page].path;
            cv::Mat sheet = cv::imread(path.toLocal8Bit().toStdString(), cv::IMREAD_COLOR);
            if (sheet.empty()) {
                error = QString::fromUtf8("无法读取图片 %1").arg(path);
                return CropResult::Failed;
            }
            found = pages.emplace(block.page, sheet).first;
        }
        const cv::Mat& sheet = found->second;
        const cv::Rect wanted(block.rect.x(), block.rect.y(), block.rect.width(), block.rect.height());
        // The intersection trims a block that hangs over the edge. On a sheet 1000 wide and 800
        // high, a block at (900, 700) of 200 by 200 becomes 100 by 100. Without it, taking the
        // region below would throw.
        const cv::Rect inside = wanted & cv::Rect(0, 0, sheet.cols, sheet.rows);
        if (inside.area() <= 0)
            continue;
        cv::Mat grey;
        cv::cvtColor(sheet(inside), grey, cv::COLOR_BGR2GRAY);
        cuts.push_back(grey);
    }
    if (cuts.empty())
        return CropResult::Empty;
    int width = 0, height = 0;
    for (const cv::Mat& cut : cuts) {
        width = std::max(width, cut.cols);
        height += cut.rows;
    }
    // Starts all white, so a cut narrower than the widest one is padded on its right. Cuts of 300
    // by 200 and 500 by 400 give a picture 500 wide and 600 high.
    cv::Mat stacked(height, width, CV_8UC1, cv::Scalar(255));
    int y = 0;
    for (const cv::Mat& cut : cuts) {
        cut.copyTo(stacked(cv::Rect(0, y, cut.cols, cut.rows)));
        y += cut.rows;
    }
    // Tall pictures are compressed harder: a height of 600 is saved at 40, one of exactly 500
    // still at 60.
    const int quality = height > 500 ? 40 : 60;
    if (!cv::imencode(".jpg", stacked, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality})) {
        error = QString::fromUtf8("图片编码失败");
        return CropResult::Failed;
    }
    return CropResult::Made;
}

// The map sorts by timuNo as text. {"18": 3, "19": 2} gives "18_3#19_2#", and an empty map gives
// an empty string.
std::string picFlagOf(const std::map<std::string, int>& essayPages)
{
    std::string flag;
    for (const auto& [timuNo, count] : essayPages)
        if (count >= 2)
            flag += timuNo + "_" + std::to_string(count) + "#";
    return flag;
}

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// A number as the server reads it when the text is one, else the text.
std::string numberOrText(const std::string& text)
{
    return isBareNumber(text) ? text : quoted(text);
}

// Members are written in the order given, each value already JSON.
class ObjectWriter {
public:
    ObjectWriter& add(const char* name, const std::string& json)
    {
        // Empty text means that no member has been written yet, so the first call opens the brace
        // and the later ones put a comma.
        text += (text.empty() ? "{" : ",") + quoted(name) + ":" + json;
        return *this;
    }
    std::string done() const { return text.empty() ? "{}" : text + "}"; }

private:
    std::string text;
};

std::string joined(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + values[i];
    return out + "]";
}

std::string answerText(const TimuHandleInfo& e)
{
    if (e.kind == KindTrueFalse) {
        // The first button is "√" (right, "T"), the second "×" ("F").
        if (e.answer.empty())
            return "";
        return e.answer.front() == 0 ? "T" : "F";
    }
    std::string out;
    for (int position : e.answer) {
        // A position without a label is skipped. With options A to D, the answer {0, 2, 9} gives
        // "A,C"; an entry without options gives an empty string.
        if (position < 0 || position >= int(e.options.size()))
            continue;
        if (!out.empty())
            out += ",";
        out += e.options[position];
    }
    return out;
}

}  // namespace

// Without entries the question list is written as []. The order of the members follows the order
// of the add calls.
std::string buildReport(const ReportInput& input)
{
    std::vector<std::string> images;
    for (const UploadImgInfo& image : input.images)
        images.push_back(ObjectWriter().add("name", quoted(image.name)).add("key", quoted(image.key)).done());
    std::vector<std::string> questions;
    if (input.entries) {
        for (size_t i = 0; i < input.entries->size(); ++i) {
            const TimuHandleInfo& e = (*input.entries)[i];
            const std::string type = std::to_string(e.typeId);
            if (e.kind <= KindTrueFalse) {
                questions.push_back(ObjectWriter()
                                        .add("questionTypeId", type)
                                        .add("questionNum", numberOrText(e.timuOrder))
                                        .add("reportFlag", std::to_string(reportFlagOfKind(e.kind)))
                                        .add("answer", quoted(answerText(e)))
                                        .done());
            } else if (e.kind == KindOptional) {
                // Every sub-question of the group is reported, the unchosen ones with handlerIndex
                // 0, so one optional entry yields several questions in the list.
                for (const SubTimu& sub : e.subTimus)
                    questions.push_back(ObjectWriter()
                                            .add("questionTypeId", type)
                                            .add("reportFlag", std::to_string(reportFlagOfKind(KindOptional)))
                                            .add("questionNum", numberOrText(sub.order))
                                            .add("handlerIndex", sub.chosen ? "1" : "0")
                                            .add("answer", quoted(sub.order))
                                            .done());
            } else {
                // A cropped list shorter than the entries counts as not cropped for the rest. The
                // flag says that a picture was really written, so a question whose blocks all lay
                // outside the sheet is sent as 0.
                const bool cropped = i < input.cropped.size() && input.cropped[i];
                questions.push_back(ObjectWriter()
                                        .add("questionTypeId", type)
                                        .add("questionNum", numberOrText(e.timuOrder))
                                        .add("reportFlag", std::to_string(reportFlagOfKind(e.kind)))
                                        .add("handlerIndex", cropped ? "1" : "0")
                                        .add("answer", quoted(""))
                                        .done());
            }
        }
    }
    // The student code is a bare number only if nothing is lost by it: "12345" goes out as 12345,
    // while "00123" stays quoted and keeps its zeros. studentId is always quoted.
    return ObjectWriter()
        .add("studentId", quoted(input.studentId))
        .add("studentCode", numberOrText(input.studentCode))
        .add("quekaoFlag", "0")
        .add("picFlag", quoted(input.picFlag))
        .add("imgList", joined(images))
        .add("questionList", joined(questions))
        .done();
}
