// The file layer: the folder walk into zip archives, reading their members, and the stamps a
// live reload compares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/zfile.h"
#include "support/demo_folder.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> walked(const DemoFolder& dir)
{
    std::vector<std::string> paths;
    zfile_walk(dir.path(), [&](const std::string& path, const char*) { paths.push_back(path.substr(dir.path().size() + 1)); });
    std::sort(paths.begin(), paths.end());
    return paths;
}

}   // namespace

TEST(FolderWalk, FindsTheMembersOfZipArchivesAndReadsThem)
{
    DemoFolder dir;
    dir.write("a.zip", zip_archive({{"intro.tvk", "[efxInverse]\n"}}));
    dir.write("commented.ZIP", zip_archive({{"b.tvk", "x"}}, std::string(3000, '#')));
    // an archive by another name cannot be opened into, and a file named .zip may be none
    dir.write("pack.pk3", zip_archive({{"c.tvk", "x"}}));
    dir.write("broken.zip", std::string(5000, '\1'));

    EXPECT_EQ(walked(dir), (std::vector<std::string>{"a.zip", "a/intro.tvk", "broken.zip", "commented.ZIP",
                                                     "commented/b.tvk", "pack.pk3"}));
    FileImage member;
    ASSERT_TRUE(zfile_load(dir.file("a/intro.tvk"), member));
    EXPECT_EQ(std::string(member.bytes.begin(), member.bytes.end()), "[efxInverse]\n");
}

TEST(FileStamps, TellFilesFoldersArchiveMembersAndMissingNamesApart)
{
    DemoFolder dir;
    dir.write("a.txt", "one");
    dir.write("a.zip", zip_archive({{"s.tvk", "x"}}));
    dir.mkdir("sub");
    const FileStamp file = zfile_stamp(dir.file("a.txt"));
    EXPECT_TRUE(file.exists);
    EXPECT_EQ(file.size, 3);
    EXPECT_FALSE(zfile_stamp(dir.file("missing")).exists);
    EXPECT_EQ(zfile_stamp(dir.file("a/s.tvk")), zfile_stamp(dir.file("a.zip")));   // by its archive
    EXPECT_FALSE(zfile_stamp(dir.file("sub/missing.tvk")).exists);
    EXPECT_NE(zfile_stamp(dir.file("sub")).mode, file.mode);

    // saved anew by renaming over it: another file, even with the same size and time
    dir.write("a.saving", "two");
    fs::rename(dir.file("a.saving"), dir.file("a.txt"));
    EXPECT_NE(zfile_stamp(dir.file("a.txt")), file);
}
