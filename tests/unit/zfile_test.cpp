// The file layer: the folder walk into zip archives, reading their members, the stamps a live
// reload compares, and names written in another letter case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/report.h"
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

// ---- Names written in another letter case

namespace {

// A demo folder made where letter case counts, named from one where it does not.
class CaseLookup : public testing::Test {
protected:
    void SetUp() override
    {
        dir.write("data/logo.tga", "logo");
        dir.write("data/more/deep.spl", "deep");
        dir.write("pics/A.tga", "upper");
        dir.write("pics/a.tga", "lower");
        dir.write("Mix/f.txt", "Mix");
        dir.write("mix/f.txt", "mix");
        dir.mkdir("only/Folder");
        dir.write("pack.zip", zip_archive({{"Sub/Model.3DS", "model"}, {"top.lay", "layers"}}));
        zfile_forgetListings();
    }
    std::string in(const std::string& name) const { return dir.file(name); }
    DemoFolder dir;
};

}   // namespace

TEST_F(CaseLookup, FindsTheOneFileThatDiffersOnlyInLetterCase)
{
    struct Case {
        const char* name;
        const char* asked;
        const char* found;                  // "" when none
        std::vector<const char*> several;   // when more than one
    } cases[] = {
        {"as written: nothing to look for", "data/logo.tga", "", {}},
        {"as written, spelt loosely", "./data//logo.tga", "", {}},
        {"file in another case", "data/LOGO.TGA", "data/logo.tga", {}},
        {"folder and file", "Data/Logo.Tga", "data/logo.tga", {}},
        {"two folders deep", "DATA/More/DEEP.spl", "data/more/deep.spl", {}},
        {"no such file", "data/missing.tga", "", {}},
        {"the exact file wins", "pics/a.tga", "", {}},
        {"two files match", "pics/A.TGA", "", {"pics/A.tga", "pics/a.tga"}},
        {"two folders match", "MIX/f.txt", "", {"Mix/f.txt", "mix/f.txt"}},
        {"the exact folder wins", "mix/F.TXT", "mix/f.txt", {}},
        {"a folder is no file", "ONLY/folder", "", {}},
        {"a member of an archive", "PACK/sub/model.3ds", "pack/Sub/Model.3DS", {}},
        {"at the archive's top", "Pack/TOP.LAY", "pack/top.lay", {}},
    };
    for (const Case& c : cases) {
        const ZFileMatch match = zfile_matchCase(in(c.asked));
        EXPECT_EQ(match.path, *c.found ? in(c.found) : "") << c.name;
        std::vector<std::string> several;
        for (const char* s : c.several) several.push_back(in(s));
        EXPECT_EQ(match.several, several) << c.name;
    }
    // pictures are read from the disk only: archives are not looked into for them
    EXPECT_EQ(zfile_matchCase(in("PACK/sub/model.3ds"), false).path, "");
}

TEST_F(CaseLookup, OpensTheFileFoundWithOneWarningAndListsSeveral)
{
    FileImage file;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(zfile_load(in("Data/More/Deep.SPL"), file));
    ASSERT_TRUE(zfile_load(in("Data/More/Deep.SPL"), file));
    ASSERT_TRUE(zfile_load(in("pack/sub/MODEL.3ds"), file));   // a member of an archive
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.name, in("pack/Sub/Model.3DS"));
    EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "model");
    const std::string once = "message ''" + in("Data/More/Deep.SPL") + "' not found; using '" +
                             in("data/more/deep.spl") + "' (letter case differs)'\n";
    EXPECT_EQ(warnings.find(once), warnings.rfind(once)) << warnings;   // said once, however often it is read
    EXPECT_NE(warnings.find(once), std::string::npos) << warnings;

    try {
        zfile_load(in("pics/A.TGA"), file);
        FAIL() << "two names match";
    } catch (const DemoError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + in("pics/A.TGA") + "' not found; several names differ from it only in letter case: '" +
                                             in("pics/A.tga") + "', '" + in("pics/a.tga") + "'");
    }
    EXPECT_FALSE(zfile_load(in("data/none.tga"), file));
}

TEST_F(CaseLookup, ListsEachFolderOnceUntilToldToForget)
{
    // names that open as written list nothing
    FileImage file;
    ASSERT_TRUE(zfile_load(in("data/logo.tga"), file));
    ASSERT_TRUE(zfile_load(in("pack/top.lay"), file));
    EXPECT_EQ(zfile_listingsMade(), 0);

    EXPECT_EQ(zfile_matchCase(in("DATA/LOGO.tga")).path, in("data/logo.tga"));   // the demo's folder, then data
    const int made = zfile_listingsMade();
    EXPECT_EQ(zfile_matchCase(in("Data/More/Deep.spl")).path, in("data/more/deep.spl"));   // and data/more
    EXPECT_EQ(zfile_matchCase(in("data/LOGO.TGA")).path, in("data/logo.tga"));
    EXPECT_EQ(zfile_matchCase(in("DATA/Logo.Tga")).path, in("data/logo.tga"));
    EXPECT_EQ(zfile_listingsMade(), made + 1);

    // a file made since is found only once the listings are forgotten, as a live reload does
    dir.write("data/NEW.tga", "new");
    EXPECT_EQ(zfile_matchCase(in("data/new.tga")).path, "");
    zfile_forgetListings();
    EXPECT_EQ(zfile_matchCase(in("data/new.tga")).path, in("data/NEW.tga"));
}

TEST_F(CaseLookup, ACacheEntryFoundInAnotherCaseGivesWayToTheNameAsWritten)
{
    const std::string asked = in("data/Logo.tga"), read = in("data/logo.tga");
    const FileStamp stamp = zfile_stamp(read);
    EXPECT_TRUE(zfile_sameFile(asked, read, stamp));
    EXPECT_TRUE(zfile_sameFile(read, read, stamp));
    dir.write("data/Logo.tga", "the name as written");
    EXPECT_FALSE(zfile_sameFile(asked, read, stamp));
    EXPECT_TRUE(zfile_sameFile(read, read, stamp));
}
