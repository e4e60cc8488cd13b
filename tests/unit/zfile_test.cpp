// The file layer: the folder walk into zip archives, reading their members, the names and links
// that stay inside the demo, the caps on what a file may hold, the stamps a live reload
// compares, and names written in another letter case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/lines.h"
#include "script/parser.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "base/zarchive.h"
#include "base/zfile.h"
#include "render/layers.h"
#include "resources/model.h"
#include "support/demo_folder.h"
#include "support/model_writer.h"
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

// TRAVEK_SEED_DIR: the archives the tests write also seed the archive fuzz target (which
// writes its input as "a.zip").
std::string seeded(const std::string& zip)
{
    if (const char* seeds = std::getenv("TRAVEK_SEED_DIR")) {
        fs::create_directories(seeds);
        std::ofstream(fs::path(seeds) / ("zip-" + std::to_string(std::hash<std::string>{}(zip)) + ".zip"),
                      std::ios::binary)
            << zip;
    }
    return zip;
}

std::string text_of(const FileImage& image) { return std::string(image.bytes.begin(), image.bytes.end()); }

// The text of a file read whole, or "(unreadable)".
std::string read_text(const std::string& path)
{
    FileImage image;
    return zfile_load(path, image) ? text_of(image) : "(unreadable)";
}

// The message of the fatal error body stops with, or "" when it does not stop.
std::string fatal_error(const std::function<void()>& body)
{
    try {
        body();
    } catch (const DemoError& e) {
        return e.what();
    }
    return "";
}

}   // namespace

TEST(FolderWalk, FindsTheMembersOfZipArchivesAndReadsThem)
{
    DemoFolder dir;
    dir.write("a.zip", seeded(zip_archive({{"intro.tvk", "[efxInverse]\n"}})));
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

TEST(FolderWalk, SkipsArchiveMembersWhoseNamesLeaveTheArchiveAndNeverReadsThemFromDisk)
{
    struct Case {
        const char* name;
        bool walked;
    };
    const Case cases[] = {
        {"ok.tvk", true},         {"sub/deep.tvk", true},    {"../x.tvk", false},        {"a/../../x.tvk", false},
        {"/etc/x.tvk", false},    {"./x.tvk", false},        {"sub//x.tvk", false},      {"sub/..", false},
        {"..", false},            {"folder/", false},        {"ok.tvk", false},   // the same name again
    };
    std::vector<std::pair<std::string, std::string>> members;
    for (const Case& c : cases) members.push_back({c.name, std::string("member ") + c.name});
    DemoFolder dir;
    dir.write("pack.zip", seeded(zip_archive(members)));
    // what "pack/../x.tvk" would be on disk, were the name resolved there
    dir.mkdir("pack");
    dir.write("x.tvk", "the disk's own x.tvk");

    testing::internal::CaptureStderr();
    const std::vector<std::string> paths = walked(dir);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(paths, (std::vector<std::string>{"pack.zip", "pack/ok.tvk", "pack/sub/deep.tvk", "x.tvk"}));
    for (const char* skipped : {"../x.tvk", "a/../../x.tvk", "/etc/x.tvk", "./x.tvk", "sub//x.tvk", "sub/..", ".."})
        EXPECT_NE(warnings.find(std::string("member '") + skipped + "' of '" + dir.file("pack.zip") +
                                "' skipped: its name is not a path inside the archive"),
                  std::string::npos)
            << skipped << "\n" << warnings;
    EXPECT_NE(warnings.find("member 'ok.tvk' of '" + dir.file("pack.zip") +
                            "' skipped: an earlier member has the same name"),
              std::string::npos)
        << warnings;
    EXPECT_EQ(read_text(dir.file("pack/ok.tvk")), "member ok.tvk");   // the first of the two
    EXPECT_EQ(read_text(dir.file("pack/sub/deep.tvk")), "member sub/deep.tvk");
}

TEST(FolderWalk, FollowsLinksOnlyToPlacesInsideTheDemo)
{
    DemoFolder dir, elsewhere;
    elsewhere.write("theirs.tvk", "[image]\n");
    dir.write("scripts/real.txt", "mine\n");
    fs::create_directory_symlink(elsewhere.path(), dir.file("outside"));
    fs::create_symlink(elsewhere.file("theirs.tvk"), dir.file("theirs.tvk"));
    fs::create_symlink("scripts/real.txt", dir.file("mine.tvk"));
    fs::create_directory_symlink("scripts", dir.file("inside"));
    fs::create_symlink("nowhere.tvk", dir.file("dangling.tvk"));

    testing::internal::CaptureStderr();
    std::vector<std::string> paths = walked(dir);
    const std::string warnings = testing::internal::GetCapturedStderr();
    // "inside" and "scripts" are one folder: the walk reads it under whichever name it meets first
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [](const std::string& p) { return p.rfind("inside/", 0) == 0 || p.rfind("scripts/", 0) == 0; }),
                paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"mine.tvk"}));
    for (const char* link : {"outside", "theirs.tvk"})
        EXPECT_NE(warnings.find("link '" + dir.file(link) + "' skipped: it leads out of the demo's folder"),
                  std::string::npos)
            << link << "\n" << warnings;
    EXPECT_EQ(warnings.find("dangling"), std::string::npos) << warnings;
}

TEST(Archives, KeepTheirDirectoryFromOneWalkToTheNext)
{
    DemoFolder dir;
    dir.write("a.zip", seeded(zip_archive({{"one.tvk", "first 1"}, {"two.tvk", "first 2"}, {"sub/x.spl", "first spline"}})));
    const std::string replacement = zip_archive({{"one.tvk", "second 1"}, {"two.tvk", "second 2"}});
    // the archive is replaced while the walk reads it: every member still comes from the archive
    // the walk listed, read through the directory it read once
    std::vector<std::string> read;
    zfile_walk(dir.path(), [&](const std::string& path, const char*) {
        if (path.find(".zip") != std::string::npos) return;
        read.push_back(read_text(path));
        dir.write("a.new", replacement);
        fs::rename(dir.file("a.new"), dir.file("a.zip"));
    });
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"first 1", "first 2", "first spline"}));
    // reads by name after the walk (the loading pass) go to the same archive
    EXPECT_EQ(read_text(dir.file("a/sub/x.spl")), "first spline");
    EXPECT_TRUE(zfile_exists(dir.file("a/sub/x.spl")));
    // the next walk (a live reload) reads the archive as it is now
    walked(dir);
    EXPECT_EQ(read_text(dir.file("a/one.tvk")), "second 1");
    EXPECT_EQ(read_text(dir.file("a/sub/x.spl")), "(unreadable)");
    EXPECT_FALSE(zfile_exists(dir.file("a/sub/x.spl")));
}

TEST(Archives, ManyArchivesReadInAnyOrder)
{
    // more archives than are kept open at once, read by name back and forth
    DemoFolder dir;
    const int archives = kMaxOpenArchives + 5;
    for (int i = 0; i < archives; i++)
        dir.write("a" + std::to_string(i) + ".zip", zip_archive({{"m.spl", "member of " + std::to_string(i)}}));
    walked(dir);
    for (int round = 0; round < 2; round++)
        for (int i = archives - 1; i >= 0; i -= (round ? 1 : 2))
            EXPECT_EQ(read_text(dir.file("a" + std::to_string(i) + "/m.spl")), "member of " + std::to_string(i));
}

TEST(FileCaps, AFileOverTheCapOfItsKindIsRefusedNamingFileAndCap)
{
    // files on disk are sparse (nothing is written); a member of an archive inflates
    struct Case {
        const char* name;
        const char* file;
        size_t bytes;
        std::function<void(const std::string&)> read;
        const char* says;
    };
    const Case cases[] = {
        {"script", "big.tvk", kScriptCap.bytes, [](const std::string& p) { loadScriptFile(p); },
         "holds more than 32 MB, the most a script may hold"},
        {"spline", "big.spl", kSplineCap.bytes, [](const std::string& p) { motion_load(p); },
         "holds more than 64 MB, the most a spline file may hold"},
        {"layer file", "big.lay", kLayerFileCap.bytes, [](const std::string& p) { layers_load(p); },
         "holds more than 16 MB, the most a render-layer file may hold"},
        {"model", "big.3ds", size_t(256) << 20, [](const std::string& p) { model_load(p.c_str()); },
         "holds more than 256 MB, the most a model file may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoFolder dir;
        const std::string path = dir.file(c.file);
        for (size_t size : {c.bytes, c.bytes + 1}) {
            dir.write(c.file, "");
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
            testing::internal::CaptureStderr();   // the parser's trace
            const std::string error = fatal_error([&] { c.read(path); });
            testing::internal::GetCapturedStderr();
            if (size > c.bytes) EXPECT_EQ(error, "'" + path + "' " + c.says);
            else EXPECT_EQ(error.find("holds more than"), std::string::npos) << error;   // at the cap: read
        }
    }
    section_clearAll();
}

TEST(FileCaps, AnArchiveMemberIsCappedAtWhatItInflatesTo)
{
    DemoFolder dir;
    // 32 MB and one byte of empty lines: 32 KB in the archive
    dir.write("bomb.zip", zip_archive({{"big.tvk", std::string(kScriptCap.bytes + 1, '\n')}}, "", ZipMethod::Deflate));
    EXPECT_LT(dir.read("bomb.zip").size(), size_t(100) << 10);
    FileImage image;
    EXPECT_EQ(fatal_error([&] { zfile_load(dir.file("bomb/big.tvk"), image, kScriptCap); }),
              "'" + dir.file("bomb/big.tvk") + "' holds more than 32 MB, the most a script may hold");
    EXPECT_TRUE(image.bytes.empty());
}

TEST(Archives, EveryKindOfFileReadsFromADeflatedArchive)
{
    DemoFolder dir;
    const std::string model = tds_mesh_file({test_grid_mesh(1, 1)});
    dir.write("a.zip", seeded(zip_archive({{"x.spl", "1 2 3\n4 5 6\n"},
                                           {"sub/l.lay", "{\nmode color\ncolor 1 0 0 1\n}\n"},
                                           {"m.3ds", model},
                                           {"sub/s.tvk", "[efxInverse]\nstart 0\nend 1\n"}},
                                          "", ZipMethod::Deflate)));
    EXPECT_EQ(motion_load(dir.file("a/x.spl"))->keys.size(), 2u);
    FileImage layers;
    ASSERT_TRUE(zfile_load(dir.file("a/sub/l.lay"), layers, kLayerFileCap));
    EXPECT_EQ(layers_parse(layers).size(), 1u);
    FileImage read;
    ASSERT_TRUE(model_readFile(dir.file("a/m.3ds"), read));
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), model);
    EXPECT_EQ(read_text(dir.file("a/sub/s.tvk")), "[efxInverse]\nstart 0\nend 1\n");
}

TEST(Archives, AMemberNameNear64KBDoesNotLeadTheDirectoryAstray)
{
    // zziplib keeps an entry's length in 16 bits: past this name it would read entries from
    // inside the name itself
    DemoFolder dir;
    dir.write("long.zip", seeded(zip_archive({{"first.tvk", "1"}, {std::string(65520, 'n'), "2"}, {"after.tvk", "3"}})));
    testing::internal::CaptureStderr();
    const std::vector<std::string> paths = walked(dir);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(paths, (std::vector<std::string>{"long.zip"}));
    EXPECT_NE(warnings.find("archive '" + dir.file("long.zip") + "' skipped: its directory is damaged"), std::string::npos)
        << warnings.substr(0, 300);
    EXPECT_EQ(read_text(dir.file("long/after.tvk")), "(unreadable)");
}
