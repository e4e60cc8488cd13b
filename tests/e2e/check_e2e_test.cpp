// travek --check: every problem of a demo folder in one run, each at its file and line, sorted,
// then a count; exit status 1 on an error, 0 on a sound demo; no display needed and nothing
// written into the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace fs = std::filesystem;

namespace {

// glibc's putenv removes a variable given without "=": the player runs with no display at all.
const std::vector<std::string> kNoDisplay = {"DISPLAY"};

void write_good_files(const DemoFolder& dir)
{
    write_debug_font(dir);
    write_tga_picture(dir.file("data/ok.tga"), 4, 4, 3, [](int, int) { return PictureColor{200, 100, 50, 255}; });
    dir.write("data/ok.spl", "; scale, rotation, translation\n1 1 1 0 0 0 0 0 0\n2 2 2 0 0 0 0 0 0\n");
    write_bytes(dir.file("data/box.3ds"), tds_mesh_file({test_grid_mesh(1, 1)}));
    dir.write("loading.tvk", "[loading]\nstart 0\nend 1\nparam 1 1 1 1 0 0 1 1 1 1 1 1 0 0 1 1 0.01\n"
                             "string data/ok.tga\nstring data/ok.tga\n");
}

// The report without its notes of data files no section names (the fixtures leave some).
PlayerRun check(const DemoFolder& dir, std::vector<std::string> args = {})
{
    args.insert(args.begin(), "--check");
    PlayerRun run = dir.run(kNoDisplay, 30, args);
    std::string kept;
    for (const std::string& line : split_lines(run.terminalText))
        if (line.find(": note: ") == std::string::npos) kept += line + "\n";
    run.terminalText = kept;
    return run;
}

TEST(CheckE2E, ListsEveryMistakeOfThreeFilesAtItsLineSortedThenCounts)
{
    DemoFolder dir;
    write_good_files(dir);
    dir.write("scripts/one.tvk",
              "[efxGlw]\nstart 0\nend 1\nparam 1 2 3 4 5\n"                       // 1: unknown type
              "[efxFader]\nstart 0\nend 1\nparam 1 1 1\n");                      // 5: 3 params, not 8
    dir.write("scripts/two.tvk",
              "[image]\nstart 0\nend 2\nstring data/missing.tga\nspline data/ok.spl\n"   // 1: no picture
              "[image]\nstart 0\nend 2\nstring data/ok.tga\nspline data/gone.spl\n"      // 10: no spline file
              "[objectShader]\nstart 0\nend 2\nparam 1\nstring data/\nstring box.3ds\nstring data/bad.lay\n"
              "spline data/ok.spl\n"                                                     // 11: a sound model
              "[image]\nstart 0\nend 2\nstring data/ok.tga\nspline data/short.spl\n");   // 23: too few channels
    dir.write("data/bad.lay", "{\nmode wobbly\n}\n");                                    // 2: no such mode
    dir.write("data/short.spl", "1 1 1\n");

    PlayerRun run = check(dir);
    EXPECT_EQ(run.status, 1) << run.terminalText;
    std::vector<std::string> lines = split_lines(run.terminalText);
    ASSERT_EQ(lines.size(), 7u) << run.terminalText;
    EXPECT_EQ(lines[0], "data/bad.lay:2: Unknown render mode");
    EXPECT_EQ(lines[1], "scripts/one.tvk:1: Unknown section 'efxGlw', did you mean efxGlow?");
    EXPECT_EQ(lines[2], "scripts/one.tvk:5: efxFader: 8 params needed");
    EXPECT_EQ(lines[3].rfind("scripts/two.tvk:1: Error loading 'data/missing.tga'", 0), 0u) << lines[3];
    // a spline's problems at its spline line
    EXPECT_EQ(lines[4], "scripts/two.tvk:10: Error loading 'data/gone.spl'");
    EXPECT_EQ(lines[5], "scripts/two.tvk:23: warning: image section reads 9 channels from spline 0, but "
                        "'data/short.spl' has 3");
    EXPECT_EQ(lines[6], "5 errors, 1 warning");
    // a check writes nothing into the demo
    EXPECT_FALSE(dir.exists("stderr.txt"));
    EXPECT_FALSE(dir.exists("stdout.txt"));
}

// The files each kind of string names, and the rules of the types that wrap or share them.
TEST(CheckE2E, ReadsModelsTheirTexturesMusicAndRepeatedSections)
{
    DemoFolder dir;
    write_good_files(dir);
    dir.write("data/plain.lay", "{\nmode shaded\ncolor 1 1 1 1\n}\n{\nmode texture\ntexture data/lost.tga\n}\n");
    write_bytes(dir.file("data/broken.3ds"), tds_mesh_file({test_grid_mesh(2, 2)}).substr(0, 40));
    dir.write("data/noise.ogg", "OggS but nothing after it");
    dir.write("demo.tvk",
              "[objectMatrix]\nstart 0\nend 1\nparam 1 0 0\nstring data/\nstring broken.3ds\nstring data/plain.lay\n"
              "spline data/ok.spl\nspline data/ok.spl\n"                                 // 1: damaged model
              "[sound]\nstart 0\nend 1\nstring data/noise.ogg\n"                        // 10: not music
              "[efxRepeat]\nstart 0\nend 4\nparam 1 0.5 0\nstring image\nstring data/gone.tga\n"
              "spline data/ok.spl\n"                                                    // 14: repeated picture
              "[efxRepeat]\nstart 0\nend 4\nparam 1 0.5 0\nstring efxRepeat\n"           // 21: cannot repeat
              "[camera]\nstart 0\nend 1\nparam 0\n"                                   // 26: no spline
              "[saveBuffer]\nstart 0\nend 1\nparam 12\n"                              // 30: no buffer 12
              "[efxBoxBlur]\nstart 0\nend 1\n"                                        // 34: no radius
              "[efxBoxBlur]\nstart 0\nend 1\nparam 2\n"                               // 37: a radius
              "[imageMatrix]\nstart 0\nend 1\nparam 2 3 0 0 0\nstring data/gone.tga\n"
              "spline data/ok.spl\nspline data/ok.spl\n"                               // 41: neither choice
              "[objectShader]\nstart 0\nend 1\nparam 0\nstring data/\nstring box.3ds\nstring data/plain.lay\n"
              "spline data/ok.spl\n");                                                  // 48: a layer's picture
    PlayerRun run = check(dir, {dir.path()});
    EXPECT_EQ(run.status, 1) << run.terminalText;
    std::vector<std::string> lines = split_lines(run.terminalText);
    ASSERT_EQ(lines.size(), 10u) << run.terminalText;
    // the picture a layer names, at the layer file's line
    EXPECT_EQ(lines[0], "data/plain.lay:7: Error loading 'data/lost.tga': No such file or directory") << lines[0];
    EXPECT_EQ(lines[1], "demo.tvk:1: objectMatrix: error loading data/broken.3ds: damaged: chunk 0x4D4D at offset 0 "
                        "runs past the end of the file");
    EXPECT_EQ(lines[2].rfind("demo.tvk:10: sound: FMod: ", 0), 0u) << lines[2];
    // the repeated section's load, at the efxRepeat header
    EXPECT_EQ(lines[3].rfind("demo.tvk:14: Error loading 'data/gone.tga'", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "demo.tvk:21: efxRepeat: section type 'efxRepeat' cannot be repeated");
    EXPECT_EQ(lines[5], "demo.tvk:26: camera: 1 spline needed");
    EXPECT_EQ(lines[6], "demo.tvk:30: saveBuffer: Invalid texture buffer number: 12");
    EXPECT_EQ(lines[7], "demo.tvk:34: efxBoxBlur: 1 param or spline needed");
    // a buffer is chosen by neither 0 nor 1, and the picture of a section showing none is not read
    EXPECT_EQ(lines[8], "demo.tvk:41: imageMatrix: Invalid value for texture or buffer usage selection");
    EXPECT_EQ(lines[9], "9 errors, 0 warnings");
}

TEST(CheckE2E, CountsTheLoadsRefuseAndBadSettingsAreListedToo)
{
    DemoFolder dir;
    write_good_files(dir);
    dir.write("settings.tvk", "; the detail of pictures\ntexture_detail 9\n");
    dir.write("limits.tvk",
              "[efxAccum]\nstart 0\nend 1\nparam 2000 0 1\n"                                   // 1
              "[efxDeform]\nstart 0\nend 1\nparam 4 0 4\n"                                     // 5
              "[particleMatrix]\nstart 0\nend 1\nparam 0 2 0 0 0 0 0\nstring data/ok.tga\n"   // 9
              "spline data/ok.spl\nspline data/ok.spl\nspline data/ok.spl\n"
              "[macroBox]\nstart 0\nend 1\nparam 1.5 0 0 0 0 0\nstring data/ok.tga\n");       // 17: fine
    PlayerRun run = check(dir);
    EXPECT_EQ(run.status, 1) << run.terminalText;
    // each section's first refusal, as its load stops there
    EXPECT_EQ(run.terminalText, "limits.tvk:1: efxAccum: Too many copies: 2000 (at most 1024)\n"
                                "limits.tvk:5: efxDeform: mesh steps must be 1 to 255\n"
                                "limits.tvk:9: particleMatrix: At least 1 sprite needed: 0\n"
                                "settings.tvk:2: texture_detail 9 is out of range (0 to 5)\n"
                                "4 errors, 0 warnings\n");
}

TEST(CheckE2E, TheSampleDemoHasNoProblem)
{
    DemoFolder dir;
    const fs::path sample = fs::path(TRAVEK_BIN).parent_path() / "sample";
    for (const fs::directory_entry& entry : fs::directory_iterator(sample)) {
        const std::string name = entry.path().filename().string();
        if (name == "video" || name == "stderr.txt" || name == "stdout.txt" || name.rfind("screen", 0) == 0) continue;
        fs::copy(entry.path(), dir.file(name), fs::copy_options::recursive);
    }
    PlayerRun run = check(dir);
    EXPECT_EQ(run.status, 0) << run.terminalText;
    EXPECT_EQ(run.terminalText, "0 errors, 0 warnings\n");
}

// The check opens no window, also when a display is named: one that is not there changes nothing.
TEST(CheckE2E, OpensNoWindowWhenADisplayIsNamed)
{
    DemoFolder dir;
    write_good_files(dir);
    dir.write("demo.tvk", "[image]\nstart 0\nend 1\nstring data/ok.tga\nspline data/ok.spl\n");
    PlayerRun run = dir.run({"DISPLAY=:9999"}, 30, {"--check"});
    EXPECT_EQ(run.status, 0) << run.terminalText;
    EXPECT_NE(run.terminalText.find("0 errors, 0 warnings\n"), std::string::npos) << run.terminalText;
}

TEST(CheckE2E, AFolderWithoutALoadingSectionOrThatCannotBeEnteredFails)
{
    DemoFolder dir;
    PlayerRun run = check(dir);
    EXPECT_EQ(run.status, 1);
    // the loading section and the debug font a start loads
    EXPECT_EQ(run.terminalText, ".:0: Loading section not found\n"
                                ".:0: Error loading 'data/fonts/font.tga': No such file or directory\n"
                                "2 errors, 0 warnings\n");
    run = check(dir, {"no-such-folder"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.terminalText.find("travek: cannot enter the folder 'no-such-folder'"), std::string::npos)
        << run.terminalText;
}

}   // namespace

// objectMorph: an end model with fewer vertices than its start model is the load's error,
// at the section's line; the pair the other way round fits.
TEST(CheckE2E, MorphEndModelMustCoverTheStartModel)
{
    DemoFolder dir;
    write_good_files(dir);
    write_bytes(dir.file("data/big.3ds"), tds_mesh_file({test_grid_mesh(2, 2)}));
    dir.write("data/plain.lay", "{\nmode shaded\ncolor 1 1 1 1\n}\n");
    const std::string morph = "[objectMorph]\nstart 0\nend 1\nparam 0 1\n";
    dir.write("demo.tvk", morph + "string data/big.3ds\nstring data/box.3ds\nstring data/plain.lay\nstring data/\n" +
                              morph + "string data/box.3ds\nstring data/big.3ds\nstring data/plain.lay\nstring data/\n");
    PlayerRun run = check(dir, {dir.path()});
    EXPECT_EQ(run.status, 1) << run.terminalText;
    const std::vector<std::string> lines = split_lines(run.terminalText);
    ASSERT_EQ(lines.size(), 2u) << run.terminalText;
    EXPECT_EQ(lines[0], "demo.tvk:1: objectMorph: ObjectMorph: end object data/box.3ds has fewer objects or vertices "
                        "than start object data/big.3ds");
    EXPECT_EQ(lines[1], "1 error, 0 warnings");
}

// particleObject puts a sprite on every vertex: a model of more vertices than the sprite
// limit is refused by the load and by the check mode alike, at the section's line.
TEST(CheckE2E, ParticleObjectModelOfMoreVerticesThanTheSpriteLimit)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nsound 0\ndemo_end 1\n");
    write_tga_picture(dir.file("dot.tga"), 4, 4, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    dir.write("window.spl", "0 1\n");
    dir.write("place.spl", "1 1 1 0 0 0 0 0 0\n");
    TestMesh points;   // 2097153 vertices, no face
    points.points.resize(2097153, {0, 0, 0});
    write_bytes(dir.file("many.lwo"), lwo_mesh_file({points}));
    dir.write("a.tvk", "[particleObject]\nstart 0\nend 1\nlayer 1\nparam 0.1\nstring ./\nstring many.lwo\n"
                       "string dot.tga\nspline place.spl\nspline window.spl\n");
    const std::string refusal = "particleObject: Too many sprites: 2097153 (at most 2097152)";

    PlayerRun run = dir.run();
    EXPECT_EQ(run.status, 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find("a.tvk:1: " + refusal + "\n"), std::string::npos) << run.stderrText;

    run = check(dir);
    EXPECT_EQ(run.status, 1) << run.terminalText;
    EXPECT_EQ(run.terminalText, "a.tvk:1: " + refusal + "\n1 error, 0 warnings\n");
}

// A model texture whose path is longer than a path may be: the load refuses it, and so does
// the check, with the same message (not as a file that is missing).
TEST(CheckE2E, AModelTexturePathTooLongIsReportedAsTheLoadReportsIt)
{
    DemoFolder dir;
    write_good_files(dir);
    const std::string name(250, 't');
    const Bytes material = tds_material("M", tds_chunk(0xA200, tds_chunk(0xA300, cstr(name + ".tga"))));
    const Bytes mesh = tds_vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tds_faces({{0, 1, 2}}, tds_group("M", {0}));
    write_bytes(dir.file("data/long.3ds"), tds_file(tds_editor(material + tds_object("o", mesh))));
    dir.write("data/plain.lay", "{\nmode shaded\ncolor 1 1 1 1\n}\n");
    dir.write("demo.tvk", "[objectShader]\nstart 0\nend 1\nparam 0\nstring data/\nstring long.3ds\n"
                          "string data/plain.lay\nspline data/ok.spl\n");
    const std::string message = "Texture path of material texture '" + name + ".tga' is longer than 255 characters";
    PlayerRun checked = check(dir);
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.terminalText.find("demo.tvk:1: " + message), std::string::npos) << checked.terminalText;
    PlayerRun played = dir.run();
    EXPECT_EQ(played.status, 1);
    EXPECT_NE(played.stderrText.find(message), std::string::npos) << played.stderrText;
}

// Sections that parse but cannot be what was meant: warned at the line to mend, by the check
// mode and in stderr.txt at a start, and neither stops anything.
TEST(CheckE2E, SectionsThatNeverPlayAsWrittenAreWarnedAt)
{
    DemoFolder dir;
    write_good_files(dir);
    dir.write("vars.tvk", "demo_end 10\n");
    dir.write("demo.tvk",
              "[efxFader]\nstart 1\nlayer 1\nparam 0 0 0 1 0 0 0 1\n"                   // 1: no end
              "[image]\nstart 1\nspline data/ok.spl\nend 2\nstring data/ok.tga\n"      // 5: spline line 7 before end
              "[efxFader]\nend 5\nstart 2\nparam 0 0 0 1 0 0 0 1\n"                   // 10: end (11) before start
              "[efxFader]\nstart 12\nend 14\nparam 0 0 0 1 0 0 0 1\n");                // 14: after the end
    const std::vector<std::string> expected = {
        "demo.tvk:1: warning: section without end: it never plays",
        "demo.tvk:7: warning: spline before end: it lasts no time and holds its last key (write the spline line "
        "after end, or give it a duration)",
        "demo.tvk:11: warning: end before start: the length counts from second 0, not from the start 2 read after "
        "it (write start before end)",
        "demo.tvk:14: warning: starts at 12, at or after the demo's end (demo_end 10): it never plays",
    };
    PlayerRun checked = check(dir);
    EXPECT_EQ(checked.status, 0) << checked.terminalText;
    std::vector<std::string> lines = split_lines(checked.terminalText);
    ASSERT_EQ(lines.size(), expected.size() + 1) << checked.terminalText;
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(lines[i], expected[i]);
    EXPECT_EQ(lines.back(), "0 errors, 4 warnings");

    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\n");   // with the debug font a start needs
    PlayerRun played = dir.run({}, 60);
    EXPECT_EQ(played.status, 0) << played.stderrText.substr(played.stderrText.size() > 300 ? played.stderrText.size() - 300 : 0);
    for (const std::string& line : expected) EXPECT_NE(played.stderrText.find(line + "\n"), std::string::npos) << line;
}

// Pictures, models and music in the demo's data folders that no section names are listed as
// notes after the problems, counted neither as errors nor as warnings; folders where no
// section names anything (recorded frames) are left out.
TEST(CheckE2E, DataFilesNoSectionNamesAreNoted)
{
    DemoFolder dir;
    write_good_files(dir);
    write_tga_picture(dir.file("data/old.tga"), 4, 4, 3, [](int, int) { return PictureColor{1, 2, 3, 255}; });
    dir.mkdir("video");
    write_tga_picture(dir.file("video/00000000.tga"), 4, 4, 3, [](int, int) { return PictureColor{1, 2, 3, 255}; });
    dir.write("data/notes.txt", "not data");
    PlayerRun run = dir.run(kNoDisplay, 30, {"--check"});
    EXPECT_EQ(run.status, 0) << run.terminalText;
    EXPECT_EQ(run.terminalText, "data/box.3ds: note: no section names this file\n"
                                "data/old.tga: note: no section names this file\n"
                                "0 errors, 0 warnings\n");
}
