// Archives, links and odd files as a hostile demo folder holds them: a pipe named like an
// archive is refused at once (played or checked), an archive that inflates beyond what a script
// may hold is refused and writes no flood of trace, and links that lead out of the demo's folder
// are not followed. Every run has a deadline: a player that hangs fails the test, never stalls it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/model_writer.h"
#include "support/object_scene.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kQuick = "gl_width 160\ngl_height 120\nrecord 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\n";
constexpr int kDeadline = 60;                                 // seconds: far beyond what any of these runs needs
const std::vector<std::string> kNoDisplay = {"DISPLAY"};      // the check mode needs none
constexpr size_t kScriptBytes = size_t(32) << 20;             // the most a script may hold

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

PlayerRun play(const DemoFolder& dir) { return dir.run({}, kDeadline); }
PlayerRun check(const DemoFolder& dir) { return dir.run(kNoDisplay, kDeadline, {"--check"}); }

}   // namespace

TEST(ArchivesE2E, APipeNamedLikeAnArchiveIsRefusedNotWaitedOn)
{
    // "m/..." is not on disk, so it is looked for in "m.zip": a pipe, which no one writes to
    struct Case {
        const char* name;
        std::string section;
        const char* says;
    };
    const Case cases[] = {
        {"spline", section_block("efxBoxBlur", 0, 1, 1, "spline m/blur.spl\n"), "'m.zip' is not a regular file"},
        {"layer file",
         section_block("objectShader", 0, 1, 2, "param 0\nstring models/\nstring square.3ds\nstring m/red.lay\nspline place.spl\n"),
         "'m.zip' is not a regular file"},
        {"model", section_block("objectShader", 0, 1, 2, "param 0\nstring m/\nstring square.3ds\nstring red.lay\nspline place.spl\n"),
         "m/square.3ds"},
    };
    for (const Case& c : cases)
        for (bool checking : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (checking ? ", checked" : ", played"));
            DemoFolder dir;
            write_demo_base(dir, kQuick);
            dir.mkdir("models");
            write_bytes(dir.file("models/square.3ds"), tds_mesh_file({object_square(0, 0, 0.5f)}));
            dir.write("red.lay", "{\nmode color\ncolor 1 0 0 1\n}\n");
            dir.write("place.spl", "1 1 1 0 0 0 0 0 0\n");
            dir.write("a.tvk", c.section);
            ASSERT_EQ(mkfifo(dir.file("m.zip").c_str(), 0644), 0);
            const PlayerRun run = checking ? check(dir) : play(dir);
            EXPECT_EQ(run.status, 1) << run.terminalText;
            const std::string& report = checking ? run.terminalText : run.stderrText;
            EXPECT_TRUE(contains(report, c.says)) << report;
        }
}

TEST(ArchivesE2E, AnArchiveThatInflatesBeyondAScriptIsRefused)
{
    // 32 MB and one byte of empty lines, 32 KB in the archive
    DemoFolder dir;
    write_demo_base(dir, kQuick);
    dir.write("bomb.zip", zip_archive({{"big.tvk", std::string(kScriptBytes + 1, '\n')}}, "", ZipMethod::Deflate));
    const std::string says = "'./bomb/big.tvk' holds more than 32 MB, the most a script may hold";

    const PlayerRun played = play(dir);
    EXPECT_EQ(played.status, 1);
    EXPECT_TRUE(contains(played.stderrText, "Opening script file ./bomb/big.tvk... \nError: " + says + "\n"))
        << played.terminalText;

    const PlayerRun checked = check(dir);
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(contains(checked.terminalText, "bomb/big.tvk:0: " + says + "\n")) << checked.terminalText;
}

TEST(ArchivesE2E, AScriptThatInflatesToWhatAScriptMayHoldWritesABoundedTrace)
{
    // 32 MB of empty lines from a 32 KB archive: every line is read, a thousand are traced
    DemoFolder dir;
    write_demo_base(dir, kQuick);
    dir.write("bomb.zip", zip_archive({{"big.tvk", std::string(kScriptBytes, '\n')}}, "", ZipMethod::Deflate));
    const PlayerRun run = play(dir);
    EXPECT_EQ(run.status, 0) << run.terminalText;
    EXPECT_TRUE(contains(run.stderrText, "    Parsing file ./bomb/big.tvk: " + std::to_string(kScriptBytes - 1000) +
                                             " more lines read, not traced\n"));
    EXPECT_LT(run.stderrText.size(), size_t(1) << 20);
}

TEST(ArchivesE2E, LinksOutOfTheDemoFolderAreNotFollowed)
{
    DemoFolder dir, elsewhere;
    write_demo_base(dir, kQuick);
    elsewhere.write("theirs.tvk", "[nothing]\n");   // would stop the demo, were it read
    fs::create_directory_symlink(elsewhere.path(), dir.file("outside"));
    fs::create_directory_symlink("/", dir.file("everything"));
    for (bool checking : {false, true}) {
        SCOPED_TRACE(checking ? "checked" : "played");
        const PlayerRun run = checking ? check(dir) : play(dir);
        if (checking) {
            EXPECT_TRUE(contains(run.terminalText, "0 errors")) << run.terminalText;
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.terminalText;
        for (const char* link : {"./outside", "./everything"})
            EXPECT_TRUE(contains(run.stderrText, std::string("message 'link '") + link +
                                                     "' skipped: it leads out of the demo's folder'"))
                << link;
        EXPECT_FALSE(contains(run.stderrText, "theirs.tvk"));
    }
}
