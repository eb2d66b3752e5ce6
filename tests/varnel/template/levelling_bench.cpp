// How long the levelling step's engine call takes for one 1-degree turn of a
// 300-dpi A4 sample page (JPEG in, JPEG out), the wait a teacher sees per
// click. Not part of the tests:
//   template_levelling_bench [turns]
#include "melvar_api.h"
#include "sheetgen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string folder = "/tmp/template_levelling_bench_" + std::to_string(::getpid());
    if (std::system(("mkdir -p " + folder).c_str()) != 0)
        return 1;
    sheetgen::sheet_options options;
    options.dpi = 300;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    const std::string untouched = folder + "/page.jpg";
    const std::string working = folder + "/working.jpg";
    if (!cv::imwrite(untouched, sheet.image))
        return 1;
    double total = 0, worst = 0;
    for (int i = 1; i <= turns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const unsigned char result = api_img_rotate(untouched, working, false, float(i % 2 ? 1 : 359));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result != 0) {
            std::fprintf(stderr, "turn failed: %d\n", int(result));
            return 1;
        }
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("%dx%d page, %d turns of 1 degree: mean %.1f ms, worst %.1f ms\n", sheet.image.cols, sheet.image.rows,
                turns, total / turns, worst);
    std::remove(untouched.c_str());
    std::remove(working.c_str());
    std::remove(folder.c_str());
    return 0;
}
