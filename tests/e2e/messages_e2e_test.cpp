// Messages an editor can follow: an error that concerns a line of a script, spline or layer
// file, or a file a section names, is preceded by "path:line: message" in stderr.txt and on
// the terminal; the error line stays the last line of the log. Misspelt names get a
// suggestion; a spline with too few channels for its section is a warning that says where.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/model_writer.h"
#include "support/object_scene.h"
#include "support/picture.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kPlace = "1 1 1 0 0 0 0 0 0\n";   // a nine-channel placement key

// An image section of pic.tga, its header on the first line of its script.
std::string image(const std::string& spline)
{
    return section_block("image", 0, 1, 1, "string pic.tga\nspline " + spline + "\n");
}

// An objectMatrix of a square model in every layer of the given layer file.
std::string chain(const std::string& layers)
{
    return section_block("objectMatrix", 0, 1, 1,
                         "param 0 1 0\nstring models/\nstring square.3ds\nstring " + layers +
                             "\nspline place.spl\nspline place.spl\n");
}

void write_common(const DemoFolder& dir)
{
    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.25\n");
    write_tga_picture(dir.file("pic.tga"), 8, 8, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    dir.write("place.spl", kPlace);
    dir.mkdir("models");
    write_bytes(dir.file("models/square.3ds"), tds_mesh_file({object_square(0, 0, 0.5f)}));
}

}  // namespace

TEST(MessagesE2E, ErrorsSayWhereBeforeTheErrorLine)
{
    std::string numbers;   // 33 where 32 fit
    for (int i = 0; i < 33; i++) numbers += " 1";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string where;   // the line before the error line (its start when the rest varies)
        std::string error;   // the last line
    } cases[] = {
        {"unknown section type", {{"a.tvk", "; effects\n\n[efxGlo]\n"}},
         "a.tvk:3: Unknown section 'efxGlo', did you mean efxGlow?", "Error: Unknown section (file './a.tvk', line 3)"},
        {"unknown variable, in a sub folder", {{"sub/b.tvk", "demo_strat 3\n"}},
         "sub/b.tvk:1: Unknown variable 'demo_strat', did you mean demo_start?",
         "Error: Unknown variable (file './sub/b.tvk', line 1)"},
        {"unknown variable, nothing near", {{"a.tvk", "colour 1\n"}}, "a.tvk:1: Unknown variable 'colour'",
         "Error: Unknown variable (file './a.tvk', line 1)"},
        {"unknown section key", {{"a.tvk", "[image]\nstart 0\nned 1\n"}},
         "a.tvk:3: unknown section variable 'ned' was found, did you mean end?",
         "Error: unknown section variable was found (file './a.tvk', line 3)"},
        {"too many numbers in a param line", {{"a.tvk", "[image]\nparam" + numbers + "\n"}},
         "a.tvk:2: Script: too many floats in vector", "Error: Script: too many floats in vector"},
        {"picture a section names", {{"a.tvk", "[image]\nstart 0\nend 1\nlayer 1\nstring gone.tga\nspline place.spl\n"}},
         "a.tvk:1: Error loading 'gone.tga'", "Error: Error loading 'gone.tga'"},
        {"count a section checks", {{"a.tvk", "\n" + section_block("image", 0, 1, 1, "string pic.tga\n")}},
         "a.tvk:2: image: 1 spline needed", "Error: image (1, 0.000000 -> 1.000000): image: 1 spline needed"},
        {"spline file that is missing", {{"a.tvk", image("gone.spl")}}, "a.tvk:6: Error loading 'gone.spl'",
         "Error: Error loading 'gone.spl'"},
        {"spline key with another count", {{"a.tvk", image("p.spl")}, {"p.spl", kPlace + "; next\n1 1\n"}},
         "p.spl:3: Spline: this key has 2 numbers, the first key 9", "Error: Spline: incorrect channel in 'p.spl'"},
        {"layer file line", {{"a.tvk", chain("bad.lay")}, {"bad.lay", "{\nmode color\ncolr 1 0 0 1\n}\n"}},
         "bad.lay:3: Unknown layer variable 'colr', did you mean color?",
         "Error: Unknown layer variable (file 'bad.lay', line 3)"},
        {"picture a layer file names", {{"a.tvk", chain("tex.lay")}, {"tex.lay", "{\nmode texture\ntexture gone.tga\n}\n"}},
         "tex.lay:3: Error loading 'gone.tga'", "Error: Error loading 'gone.tga'"},
        {"value of a variable", {{"sub/v.tvk", "; pictures\ntexture_detail 7\n"}},
         "sub/v.tvk:2: texture_detail 7 is out of range (0 to 5)", "Error: texture_detail 7 is out of range (0 to 5)"},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_common(dir);
        for (const auto& [path, text] : c.files) dir.write(path, text);
        PlayerRun run = dir.run({}, 30);
        EXPECT_EQ(run.status, 1) << c.name;
        std::vector<std::string> log = split_lines(run.stderrText);
        if (log.size() < 2) {
            ADD_FAILURE() << c.name << ": " << run.stderrText;
            continue;
        }
        EXPECT_EQ(log[log.size() - 2].rfind(c.where, 0), 0u) << c.name << ": " << log[log.size() - 2];
        EXPECT_EQ(log.back().rfind(c.error, 0), 0u) << c.name << ": " << log.back();
        // the terminal: the same two lines, then where the log is
        std::vector<std::string> shown = split_lines(run.terminalText);
        EXPECT_EQ(shown.size(), 3u) << c.name << ": " << run.terminalText;
        if (shown.size() < 2) continue;
        EXPECT_EQ(shown[0], log[log.size() - 2]) << c.name;
        EXPECT_EQ(shown[1], log.back()) << c.name;
    }
}

TEST(MessagesE2E, TooFewSplineChannelsIsAWarningThatSaysWhere)
{
    DemoFolder dir;
    write_common(dir);
    dir.write("three.spl", "1 1 1\n");
    dir.write("colours.spl", "0.1 0.1 0.1 1 1 1 0 0 0\n");
    dir.write("direction.spl", "0 0 1\n");
    dir.write("a.tvk", image("three.spl") + image("place.spl") +
                           section_block("light", 0, 1, 2, "param 0\nspline colours.spl\nspline direction.spl\n"));
    PlayerRun run = dir.run({}, 30);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::string text = "image section reads 9 channels from spline 0, but 'three.spl' has 3";
    EXPECT_TRUE(contains(run.stderrText, "a.tvk:6: warning: " + text + "\nWarning: second ")) << run.stderrText;
    EXPECT_TRUE(contains(run.stderrText, "message '" + text + "'\n"));
    // nine channels for the image, nine and three for the light: nothing more to say
    size_t first = run.stderrText.find("warning: ");
    EXPECT_EQ(run.stderrText.find("warning: ", first + 1), std::string::npos) << run.stderrText;
    // the terminal shows the recording's progress, and no warning
    for (const std::string& line : split_lines(run.terminalText))
        EXPECT_EQ(line.rfind("Record", 0), 0u) << run.terminalText;
}
