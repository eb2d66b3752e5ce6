// The exception export in a process of its own, for the kill tests:
//   varnel_export_child TARGET FOLDER IMAGE...
// exports the images into TARGET as the export button does and exits 0 when
// the archive was written whole.
#include "yichangsubjectitem.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnel_export_child TARGET FOLDER IMAGE...\n");
        return 2;
    }
    std::vector<std::string> images(argv + 3, argv + argc);
    const QString problems =
        yichangSubjectItem::exportImages(images, QString::fromLocal8Bit(argv[1]), QString::fromUtf8(argv[2]));
    return problems.isEmpty() ? 0 : 1;
}
