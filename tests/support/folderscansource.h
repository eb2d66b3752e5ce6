/*
 * Presents a folder of images as a scanner with a document feeder. The provider lists one source,
 * and opening it takes a sorted snapshot of the folder's .jpg and .png paths, so files added later
 * are not fed. The device then walks that list: startPage tells whether a sheet is left, and
 * readPage decodes it and moves on.
 */
#pragma once
// A scanner source of our own for tests: a document feeder whose sheets are
// the image files of a folder, in name order. Registered with the source
// manager it is listed after SANE's devices, as "Folder feeder".
#include "platform/twain/twainsource.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

namespace sanetest {

class FolderScanSource : public platform::twain::SourceProvider {
public:
    explicit FolderScanSource(std::string folder) : folder_(std::move(folder)) {}

    std::vector<platform::twain::SourceDescription> list() override
    {
        return {{"folder:" + folder_, "Orvo tests", "Folder", "Folder feeder"}};
    }

    // The requested id is ignored, as there is one source to open. An empty folder still yields a
    // device, whose first startPage reports NoPages; only a folder that cannot be opened gives
    // null.
    std::unique_ptr<platform::twain::ScanDevice> open(const std::string&, std::string& error) override
    {
        std::vector<std::string> files;
        if (DIR* d = opendir(folder_.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n.size() > 4 && (n.substr(n.size() - 4) == ".jpg" || n.substr(n.size() - 4) == ".png"))
                    files.push_back(folder_ + "/" + n);
            }
            closedir(d);
        } else {
            error = "no such folder";
            return nullptr;
        }
        // readdir promises no order. The sort compares characters, so "10.jpg" is fed before
        // "2.jpg"; pad numbers with zeros.
        std::sort(files.begin(), files.end());
        return std::unique_ptr<platform::twain::ScanDevice>(new Device(std::move(files)));
    }

private:
    class Device : public platform::twain::ScanDevice {
    public:
        explicit Device(std::vector<std::string> files) : files_(std::move(files)) {}
        // Does not advance, so asking twice is harmless. readPage indexes without a check and
        // relies on PageReady from here.
        StartResult startPage(std::string&) override { return next_ < files_.size() ? PageReady : NoPages; }
        bool readPage(platform::twain::Dib& dib, std::string& error) override
        {
            // The index moves even when decoding fails, so the next read goes on to the following
            // file.
            cv::Mat image = cv::imread(files_[next_++], cv::IMREAD_UNCHANGED);
            if (image.empty()) {
                error = "unreadable image";
                return false;
            }
            // OpenCV decodes colour as BGR, while the bitmap is built from RGB; grey images pass
            // through with one channel.
            if (image.channels() == 3)
                cv::cvtColor(image, image, cv::COLOR_BGR2RGB);
            else if (image.channels() != 1)
                cv::cvtColor(image, image, cv::COLOR_BGRA2RGB);
            dib = platform::twain::makeDib(image.cols, image.rows, image.channels(), image.data, image.step);
            return true;
        }
        bool feedsPages() const override { return true; }
        void cancel() override {}

    private:
        std::vector<std::string> files_;
        size_t next_ = 0;
    };

    std::string folder_;
};

}  // namespace sanetest
