// Colour and fade effects on recorded frames, and their refusals.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"

namespace {

// An opaque orange frame on layer 1 for the effects to work on: (204, 102, 51).
const std::string kOrange = section_block("efxFader", 0, 1, 1, "param 0.8 0.4 0.2 1 0.8 0.4 0.2 1\n");

// Holds the player's result and the centre pixel of frame 5; centre stays zeroed when the run
// fails.
struct EffectRun {
    PlayerRun player;
    Rgb centre;
};

// Records at 8 frames a second until 0.625 seconds, so frames 0 to 5 are written. The centre of
// frame 5 is sampled only when the player exits with status 0.
EffectRun play(const std::string& sections, const std::string& globals = "")
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.625\n" + globals);
    dir.write("a.tvk", sections);
    EffectRun run{dir.run(), {}};
    // Frame 5 is taken at 0.625 s, but it renders with the previous frame's elapsed of 0.5, so
    // effects spanning 0 to 1 are halfway through.
    if (run.player.status == 0) run.centre = frame_pixel(dir, 5, 320, 240);   // renders see the previous frame's elapsed: 0.5
    return run;
}

// Returns the last "Error: " line of stderr without its newline, or "" when there is none; with no
// newline after it, the rest of the text is taken.
std::string error_of(const PlayerRun& run)
{
    size_t at = run.stderrText.rfind("Error: ");
    return at == std::string::npos ? "" : run.stderrText.substr(at, run.stderrText.find('\n', at) - at);
}

}   // namespace

// Expected colours follow from the orange's 0.8/0.4/0.2 of 255. Inverse gives 255-204=51,
// 255-102=153, 255-51=204. Black-and-white at half way blends each channel halfway to the red grey
// 204: green 102 becomes 153, blue 51 becomes 127.5, about 128.
TEST(ColorE2E, EffectsOnTheFrame)
{
    struct Case {
        const char* name;
        std::string sections;
        Rgb expected;
        // The largest channel difference near accepts.
        int tolerance;
    } cases[] = {
        {"fader at half way: half its change", section_block("efxFader", 0, 1, 1, "param 0 0 0 1 1 1 1 1\n"),
         {128, 128, 128}, 2},
        {"fader with start alpha 0 leaves the frame",
         kOrange + section_block("efxFader", 0.5f, 1, 2, "param 1 1 1 0 1 1 1 1\n"), {204, 102, 51}, 1},
        {"inverse", kOrange + section_block("efxInverse", 0, 1, 2, ""), {51, 153, 204}, 1},
        {"inverse twice restores", kOrange + section_block("efxInverse", 0, 1, 2, "") +
                                       section_block("efxInverse", 0, 1, 3, ""), {204, 102, 51}, 1},
        {"black and white: the red channel as grey", kOrange + section_block("efxBlackWhite", 0, 1, 2, "param 1 1\n"),
         {204, 204, 204}, 1},
        {"black and white fading in, half way",
         kOrange + section_block("efxBlackWhite", 0, 1, 2, "param 0 1\n"), {204, 153, 128}, 2},
    };
    for (const Case& c : cases) {
        EffectRun run = play(c.sections);
        // ASSERT returns from the test, so a failing case skips the rest.
        ASSERT_EQ(run.player.status, 0) << c.name << run.player.stderrText;
        EXPECT_TRUE(near(run.centre, c.expected, c.tolerance)) << c.name << " " << to_string(run.centre);
    }
}

TEST(ColorE2E, ColourAloneDrawsNothing)
{
    EffectRun run = play(section_block("efxColor", 0, 1, 1, "param 1 0 0\n"));
    ASSERT_EQ(run.player.status, 0) << run.player.stderrText;
    EXPECT_TRUE(near(run.centre, {0, 0, 0})) << to_string(run.centre);
}

TEST(ColorE2E, Refusals)
{
    struct Case {
        std::string sections;
        const char* error;
    } cases[] = {
        {section_block("efxColor", 0, 1, 1, "param 1 1 1 1 1\n"), "Error: efxColor (1, 0.000000 -> 1.000000): 3 or 4 params needed"},
        {section_block("efxFader", 0, 1, 1, "param 1 1 1 1\n"), "Error: efxFader (1, 0.000000 -> 1.000000): 8 params needed"},
        {section_block("efxBlackWhite", 0, 1, 2, "param 1\n"), "Error: efxBlackWhite (2, 0.000000 -> 1.000000): 2 params needed"},
        {section_block("efxFog", 0, 1, 1, "param 1 1 1 1 0 1 2 3\n"), "Error: efxFog (1, 0.000000 -> 1.000000): invalid number of params"},
        {section_block("efxFog", 0, 1, 1, "param 1 1 1 1 1.5 1\n"), "Error: efxFog (1, 0.000000 -> 1.000000): invalid fog mode"},
    };
    // Each refusal must exit with status 1, and its last error line must match exactly, including
    // layer and time span.
    for (const Case& c : cases) {
        EffectRun run = play(c.sections);
        EXPECT_EQ(run.player.status, 1) << c.error;
        EXPECT_EQ(error_of(run.player), c.error);
    }
    // Six or seven fog params with modes 0 and 2 are accepted, unlike eight params or mode 1.5
    // above.
    for (const char* fog : {"param 0.5 0.5 0.5 1 0 1\n", "param 0.5 0.5 0.5 1 0 1 10\n", "param 0 0 0 1 2 0.3\n"})
        EXPECT_EQ(play(section_block("efxFog", 0, 1, 1, fog)).player.status, 0) << fog;
}
