// The objectMatrix and objectMorph sections in the player: chains of copies of a square in
// every layer of a layer file, a morph from a small square on the left to a big one on the
// right read from the recorded frames, and the refusals at load. The window is 640 x 480
// without the panoramic band; a camera section shows the plane z = 0 at 24 pixels a unit;
// frames are taken 4 times a second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/model_writer.h"
#include "support/object_scene.h"

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kMagenta{255, 0, 255};

// A red filled pass, then a blue one added over it: copies that both layers draw are magenta.
const char* const kTwoLayers =
    "; red, then blue added\n{\nmode color\ncolor 1 0 0 1\n}\n{\nmode color\nblend ONE ONE\ncolor 0 0 1 1\n}\n";
const char* const kRedLayer = "{\nmode color\ncolor 1 0 0 1\n}\n";

class ObjectSections : public testing::Test {
protected:
    void SetUp() override
    {
        dir.mkdir("models");
        write_bytes(dir.file("models/square.3ds"), tds_mesh_file({object_square(0, 0, 0.5f)}));
        dir.write("two.lay", kTwoLayers);
        dir.write("red.lay", kRedLayer);
    }
    PlayerRun play(float seconds, const std::string& sections)
    {
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndemo_end " +
                                 std::to_string(seconds - 0.25f) + "\n");
        dir.write("a.tvk", object_camera(dir, 0, seconds) + sections);
        return dir.run();
    }
    // An objectMatrix section of the square with the given copies and two one-key splines.
    std::string chain(float start, float end, const std::string& copies, const std::string& place,
                      const std::string& step, const char* layers = "two.lay")
    {
        const std::string placeFile = "place" + std::to_string(splines) + ".spl";
        const std::string stepFile = "step" + std::to_string(splines++) + ".spl";
        dir.write(placeFile, place + "\n");
        dir.write(stepFile, step + "\n");
        return section_block("objectMatrix", start, end, 2,
                             "param 0 " + copies + " 0\nstring models/\nstring square.3ds\nstring " + layers +
                                 "\nspline " + placeFile + "\nspline " + stepFile + "\n");
    }
    DemoFolder dir;
    int splines = 0;
};

std::string last_line(const std::string& text)
{
    const std::vector<std::string> lines = split_lines(text);
    return lines.empty() ? "" : lines.back();
}

}   // namespace

TEST_F(ObjectSections, ChainDrawsEveryCopyInEveryLayer)
{
    // the step spline also takes part in the placement: with a neutral spline 0 the chain
    // starts at x = 2; a placement of -2 brings its first copy back to the origin
    const PlayerRun run = play(3, chain(0, 1, "3", "1 1 1 0 0 0 -2 0 0", "1 1 1 0 0 0 2 0 0") +
                                      chain(1, 2, "2.5", "1 1 1 0 0 0 0 0 0", "1 1 1 0 0 0 2 0 0") +
                                      chain(2, 3, "0", "1 1 1 0 0 0 0 0 0", "1 1 1 0 0 0 2 0 0"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    struct Probe {
        int frame;
        float x;
        Rgb want;
        const char* what;
    } probes[] = {
        {1, 0, kMagenta, "copy 0 at the origin, red and blue layers"},
        {1, 2, kMagenta, "copy 1 at x = 2"},
        {1, 4, kMagenta, "copy 2 at x = 4"},
        {1, 1, kBlack, "between copies 0 and 1"},
        {1, 3, kBlack, "between copies 1 and 2"},
        {1, 6, kBlack, "no fourth copy"},
        {1, -2, kBlack, "nothing before the first copy"},
        {5, 0, kBlack, "neutral placement: nothing at the origin"},
        {5, 2, kMagenta, "2.5 copies: three, from x = 2"},
        {5, 4, kMagenta, "second copy"},
        {5, 6, kMagenta, "third copy"},
        {5, 8, kBlack, "no fourth copy"},
        {9, 2, kBlack, "0 copies: nothing"},
        {9, 0, kBlack, "0 copies: nothing at the origin either"},
    };
    for (const Probe& p : probes) {
        const Rgb got = frame_pixel(dir, p.frame, object_windowX(p.x), 240);
        EXPECT_TRUE(near(got, p.want, 8)) << p.what << ": frame " << p.frame << " " << to_string(got);
    }
}

TEST_F(ObjectSections, HundredThousandCopiesComplete)
{
    // every copy on the one before (a neutral step), each drawn in full
    const PlayerRun run = play(0.5f, chain(0, 0.5f, "100000", "1 1 1 0 0 0 0 0 0", "1 1 1 0 0 0 0 0 0", "red.lay"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(near(frame_pixel(dir, 1, 320, 240), kRed, 8));
}

TEST_F(ObjectSections, MorphFollowsItsModeAndClock)
{
    // a square of half side 0.5 at x = -4 grows into one of half side 1 at x = 4
    write_bytes(dir.file("models/small.3ds"), tds_mesh_file({object_square(-4, 0, 0.5f)}));
    write_bytes(dir.file("models/big.3ds"), tds_mesh_file({object_square(4, 0, 1)}));
    dir.write("neutral.spl", "1 1 1 0 0 0 0 0 0\n");
    auto morph = [](float start, float end, int mode) {
        return section_block("objectMorph", start, end, 2,
                             "param 0 " + std::to_string(mode) +
                                 "\nstring models/small.3ds\nstring models/big.3ds\nstring red.lay\nstring models/\n"
                                 "spline neutral.spl\n");
    };
    const PlayerRun run = play(9, morph(0, 4, 1) + morph(4, 8, 2) + morph(8, 9, 0));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stdoutText.find("objectMorph: Base directory found in script. Loading textures...\ndone.\n"),
              std::string::npos)
        << run.stdoutText;
    // a frame draws the sections at the clock of the frame before (frame n at (n - 1) / 4 s)
    struct Probe {
        int frame;
        float t;   // the share of the way from the start to the end shape
        const char* what;
    } probes[] = {
        {1, 0, "linear, at the start: the start shape"},
        {5, 0.25f, "linear, a quarter of the way"},
        {9, 0.5f, "linear, halfway"},
        {15, 0.875f, "linear, seven eighths of the time"},
        {21, 3 * 0.0625f - 2 * 0.015625f, "eased, a quarter of the time: 3c^2 - 2c^3 of the way"},
        {25, 0.5f, "eased, halfway"},
        {33, 1, "mode 0: the end shape from the start"},
        {35, 1, "mode 0: still the end shape"},
    };
    for (const Probe& p : probes) {
        const float centre = -4 + 8 * p.t, half = 0.5f + 0.5f * p.t;
        const auto [left, right] = object_litSpan(read_frame(dir, p.frame), 240);
        EXPECT_NEAR(left, object_windowX(centre - half), 2) << p.what;
        EXPECT_NEAR(right, object_windowX(centre + half), 2) << p.what;
    }
}

TEST_F(ObjectSections, RefusalsStopThePlayer)
{
    // the whole table of refusals is checked in-process; here the lines the player writes
    write_bytes(dir.file("models/triangle.3ds"), tds_mesh_file({{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}, {}}}));
    dir.write("n.spl", "1 1 1 0 0 0 0 0 0\n");
    struct Case {
        std::string section;
        std::string message;
    } cases[] = {
        {section_block("objectMatrix", 0, 1, 2, "param 0 3\nstring a\n"), "objectMatrix (2, 0.000000 -> 1.000000): 3 params needed"},
        {section_block("objectMorph", 0, 1, 2, "param 0 1\nstring models/square.3ds\nstring models/square.3ds\n"),
         "objectMorph (2, 0.000000 -> 1.000000): 4 strings needed"},
        {section_block("objectMorph", 0, 1, 2,
                       "param 0 1\nstring models/square.3ds\nstring models/triangle.3ds\nstring red.lay\nstring models/\n"),
         "objectMorph (2, 0.000000 -> 1.000000): ObjectMorph: end object models/triangle.3ds has fewer objects or "
         "vertices than start object models/square.3ds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const PlayerRun run = play(1, c.section);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(last_line(run.stderrText), "Error: " + c.message);
    }
}
