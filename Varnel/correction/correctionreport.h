#pragma once
// The pure steps of a correction commit: which crop files a paper gives, how
// one crop is cut from the sheet images, and the report's JSON text.
#include "correctionrecords.h"
#include "errorstudentpaper.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

// One crop file: its name in the crop folder and the blocks stacked in it.
struct CropFile {
    std::string name;
    std::vector<CutBlock> blocks;
    int entry = 0;  // position of the question entry it belongs to
};

// One image of the report's list.
struct UploadImgInfo {
    std::string name;
    std::string key;
};

// A name that may become a file name and the last part of an object key:
// not empty, no "/" or "\", no "..".
bool isPlainCropName(const std::string& name);
// A text the report may write without quotes: digits without a leading zero.
bool isBareNumber(const std::string& text);

// The crop files of a paper's entries, in entry order: fill-in and worked
// answers stack their blocks into "<timuOrder>.jpg"; an essay of one block
// is "<timuNo>.jpg", of n blocks "<timuNo>_1.jpg" to "_n.jpg" (and
// essayPages gets timuNo -> n); an optional question gives
// "<order>.jpg" per chosen sub-question with blocks. False, with the name in
// badName, when a name would not be a plain file name.
bool planCropFiles(const std::vector<TimuHandleInfo>& entries, std::vector<CropFile>& files,
                   std::map<std::string, int>& essayPages, std::string& badName);

enum class CropResult { Made, Empty, Failed };
// Cuts the blocks from the paper's sheet images and stacks them on white into
// one grey JPEG (quality 60, or 40 above 500 pixels high). Blocks are cut to
// their image; a block with nothing left is dropped, and Empty means none was
// left. Failed, with the reason, when a sheet image cannot be read.
CropResult makeCropJpeg(const std::vector<CutBlock>& blocks, const ErrorStudentPaper& paper,
                        std::vector<unsigned char>& jpeg, QString& error);

// The "picFlag" text: "<timuNo>_<n>#" per essay of n >= 2 files, in key order.
std::string picFlagOf(const std::map<std::string, int>& essayPages);

struct ReportInput {
    std::string studentId;
    std::string studentCode;
    std::string picFlag;
    std::vector<UploadImgInfo> images;
    const std::vector<TimuHandleInfo>* entries = nullptr;
    // Per entry: whether a crop of it was uploaded.
    std::vector<bool> cropped;
};
// The correction report, members in their fixed order, texts escaped.
std::string buildReport(const ReportInput& input);
