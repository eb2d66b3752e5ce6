// The check every program makes first: which part of its installation it
// cannot write. What permission bits forbid only an ordinary user is checked
// by the programs' own tests, run as such a user.
#include "installfolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A scratch folder under /tmp that lives as long as the object: the constructor makes it, the
// destructor empties and removes it. Pass it by reference, because a copy would hold the same path
// and its destructor would delete the folder under the original.
struct Folder {
    Folder()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/installfolder-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder()
    {
        for (const std::string& name : entries())
            remove(path + "/" + name);
        ::rmdir(path.c_str());
    }
    static void remove(const std::string& p)
    {
        struct stat st {};
        // lstat looks at a link itself, so a link is unlinked like a file. With stat, a link to a
        // folder would be entered and the contents of its target deleted.
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            DIR* dir = ::opendir(p.c_str());
            // When opendir fails, dir is null and the loop ends before its first pass.
            while (dirent* e = dir ? ::readdir(dir) : nullptr)
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    remove(p + "/" + e->d_name);
            if (dir)
                ::closedir(dir);
            ::rmdir(p.c_str());
        } else {
            ::unlink(p.c_str());
        }
    }
    // Lists the names directly inside the folder without "." and "..". A set makes two listings
    // comparable, whatever order readdir returns them in.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        DIR* dir = ::opendir(path.c_str());
        while (dirent* e = dir ? ::readdir(dir) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        if (dir)
            ::closedir(dir);
        return names;
    }
    void file(const std::string& name) const
    {
        // There is no O_TRUNC, so calling this for an existing file leaves its content alone.
        const int fd = ::open((path + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ::close(fd);
    }
    void folder(const std::string& name) const { ::mkdir((path + "/" + name).c_str(), 0755); }
    std::string path;
};

}  // namespace

TEST(InstallFolder, NamesThePartThatCannotBeWrittenAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        void (*arrange)(const Folder&);
        const char* unwritable;  // relative to the folder; "" none, "." the folder itself
    };
    const Case cases[] = {
        {"empty folder", [](const Folder&) {}, ""},
        {"installation", [](const Folder& f) { f.file("config.ini"), f.folder("log1"), f.file("Varnel"); }, ""},
        {"config.ini is a folder", [](const Folder& f) { f.folder("config.ini"); }, "config.ini"},
        {"log1 is a file", [](const Folder& f) { f.file("log1"); }, "log1"},
        {"log1 is a link to nowhere",
         [](const Folder& f) { (void)::symlink("/nonexistent/x", (f.path + "/log1").c_str()); }, "log1"},
        {"config.ini is a link to nowhere",
         [](const Folder& f) { (void)::symlink("/nonexistent/x", (f.path + "/config.ini").c_str()); }, "config.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so nothing one row arranges can affect the next.
        Folder f;
        c.arrange(f);
        // Taken after arrange and before the probe, so a difference later can only be something
        // the probe added or removed.
        const std::set<std::string> before = f.entries();
        // "log1" becomes for example /tmp/installfolder-ab12cd/log1, while "" stays an empty
        // string, the answer for a folder with nothing unwritable.
        const std::string expected = std::string(c.unwritable).empty() ? std::string() : f.path + "/" + c.unwritable;
        EXPECT_EQ(installfolder::unwritablePath(f.path), expected);
        EXPECT_EQ(f.entries(), before) << "the probe is gone";
    }
    // When the folder itself is missing or is a plain file, the answer is the path that was passed
    // in, not a part below it.
    EXPECT_EQ(installfolder::unwritablePath("/nonexistent/folder"), "/nonexistent/folder");
    Folder f;
    f.file("plain");
    EXPECT_EQ(installfolder::unwritablePath(f.path + "/plain"), f.path + "/plain");
    // What the kernel refuses to create files in refuses root as well.
    EXPECT_EQ(installfolder::unwritablePath("/proc/self"), "/proc/self");
    EXPECT_EQ(installfolder::unwritableText("/opt/orvo"), "程序目录不可写：/opt/orvo");
}

// Permission bits hold for an ordinary user only; root passes them.
TEST(InstallFolder, AFolderWithoutWritePermissionIsRefusedToAnOrdinaryUser)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through permission bits (the programs' tests drop to an ordinary user)";
    Folder f;
    f.file("config.ini");
    ::chmod((f.path + "/config.ini").c_str(), 0444);
    // The file is made writable again before the folder loses its write permission, so the second
    // expectation can only be met by the folder itself.
    EXPECT_EQ(installfolder::unwritablePath(f.path), f.path + "/config.ini");
    ::chmod((f.path + "/config.ini").c_str(), 0644);
    ::chmod(f.path.c_str(), 0555);
    // The mode is put back afterwards because the destructor cannot unlink config.ini from a
    // folder without write permission.
    EXPECT_EQ(installfolder::unwritablePath(f.path), f.path);
    ::chmod(f.path.c_str(), 0755);
}
