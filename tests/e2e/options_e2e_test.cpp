// The command-line options seen from outside: each one overrides what the scripts say, the
// trace in stderr.txt names what it changed, the recorded frames show it, and bad options
// end the player with one usage line and status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An opaque full-screen colour for the whole section.
std::string colour(const Rgb& c, float start, float end)
{
    std::string rgb = std::to_string(c[0] / 255) + " " + std::to_string(c[1] / 255) + " " + std::to_string(c[2] / 255);
    return section_block("efxFader", start, end, 1, "param " + rgb + " 1 " + rgb + " 1\n");
}

// Red for the first second, green for the second; the scripts ask for a 160 x 120 window,
// sound, two seconds at 8 frames per second.
void write_two_colours(const DemoFolder& dir, const std::string& extra = "")
{
    write_demo_base(dir, "gl_width 160\ngl_height 120\nrecord 1\nrecord_fps 8\nsound 1\ndemo_start 0\ndemo_end 2\n" +
                             extra);
    dir.write("colours.tvk", colour(kRed, 0, 1) + colour(kGreen, 1, 2));
}

std::string shown(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

}  // namespace

TEST(OptionsE2E, OptionsOverrideTheScriptVariables)
{
    DemoFolder dir;
    write_two_colours(dir);
    // a script read after the others cannot undo them either
    dir.write("zz/zz_last.tvk", "demo_start 0\ndemo_end 2\ngl_width 160\ngl_fullscreen 1\nsound 1\n");
    PlayerRun run = dir.run({}, 60, {"--start", "1", "--end", "1.5", "--size", "200x150", "--window", "--no-sound",
                                     "--loop", "--debug"});
    ASSERT_EQ(run.status, 0) << run.terminalText << run.stderrText;
    const char* trace[] = {
        "Command line: demo_start 1 (the scripts said 0)\n",
        "Command line: demo_end 1.5 (the scripts said 2)\n",
        "Command line: gl_width 200, gl_height 150 (the scripts said 160x120)\n",
        "Command line: gl_fullscreen 0 (the scripts said 1)\n",
        "Command line: sound 0 (the scripts said 1)\n",
        "Command line: loop 1 (the scripts said 0)\n",
        "Command line: debug 1 (the scripts said 0)\n",
    };
    for (const char* line : trace) EXPECT_TRUE(contains(run.stderrText, line)) << line << run.stderrText;
    EXPECT_TRUE(contains(run.stdoutText, "main demo loop!")) << "debug mode's progress lines";
    // after the parser's trace, before the window opens
    EXPECT_LT(run.stderrText.find("Scripts loaded\n"), run.stderrText.find("Command line: demo_start"));
    // seconds 1 to 1.5 at 8 frames a second: five frames, all green, in a 200 x 150 window; a
    // recording neither loops nor stops at its end in debug mode
    EXPECT_EQ(count_frames(dir), 5);
    TgaImage first = read_frame(dir, 0);
    EXPECT_EQ(first.width, 200);
    EXPECT_EQ(first.height, 150);
    EXPECT_TRUE(near(image_pixel(first, 100, 75), kGreen)) << to_string(image_pixel(first, 100, 75));

    // a plain start: no trace of the command line, the scripts' window and clock
    DemoFolder plain;
    write_two_colours(plain);
    PlayerRun again = plain.run({}, 60);
    ASSERT_EQ(again.status, 0) << again.stderrText;
    EXPECT_FALSE(contains(again.stderrText, "Command line:"));
    EXPECT_EQ(count_frames(plain), 17);
    EXPECT_EQ(read_frame(plain, 0).width, 160);
    EXPECT_TRUE(near(frame_pixel(plain, 0, 80, 60), kRed));
}

TEST(OptionsE2E, NoSoundStartsNoSoundSystem)
{
    // played, not recorded, where no sound device can open: the scripts' sound 1 fails, the
    // option leaves the sound system alone
    DemoFolder dir;
    write_demo_base(dir, "gl_width 160\ngl_height 120\nrecord 0\nsound 1\ndemo_end 0.2\n");
    const std::vector<std::string> env = {"SDL_AUDIODRIVER=no_such_driver"};
    PlayerRun withSound = dir.run(env, 30);
    EXPECT_EQ(withSound.status, 1);
    EXPECT_TRUE(contains(withSound.stderrText, "Error: FMod: ")) << withSound.stderrText;
    PlayerRun quiet = dir.run(env, 30, {"--no-sound"});
    EXPECT_EQ(quiet.status, 0) << quiet.stderrText;
    EXPECT_TRUE(contains(quiet.stderrText, "Command line: sound 0 (the scripts said 1)\n"));
}

TEST(OptionsE2E, LowPlaysAtHalfSizeInLowQuality)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int width, height;
        const char* trace;
    } cases[] = {
        {"the scripts' window halved", {"--low"}, 160, 120,
         "Command line: --low: gl_width 160, gl_height 120, gl_rttWidth 128, gl_rttHeight 64, gl_lowquality 1 "
         "(the scripts said 320x240, render targets 1024x512, gl_lowquality 0)\n"},
        {"--size first, then halved", {"--low", "--size", "400x300"}, 200, 150,
         "Command line: --low: gl_width 200, gl_height 150, gl_rttWidth 128, gl_rttHeight 128, gl_lowquality 1 "
         "(the scripts said 400x300, render targets 1024x512, gl_lowquality 0)\n"},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, "gl_width 320\ngl_height 240\nrecord 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\n");
        dir.write("colours.tvk", colour(kGreen, 0, 1));
        PlayerRun run = dir.run({}, 60, c.args);
        ASSERT_EQ(run.status, 0) << c.name << run.stderrText;
        EXPECT_TRUE(contains(run.stderrText, c.trace)) << c.name << run.stderrText;
        TgaImage frame = read_frame(dir, 0);
        EXPECT_EQ(frame.width, c.width) << c.name;
        EXPECT_EQ(frame.height, c.height) << c.name;
        // the frame stretched over the 16:9 band: green in the middle, black above the band
        EXPECT_TRUE(near(image_pixel(frame, c.width / 2, c.height / 2), kGreen))
            << c.name << " " << to_string(image_pixel(frame, c.width / 2, c.height / 2));
        EXPECT_TRUE(near(image_pixel(frame, c.width / 2, c.height - 2), {0, 0, 0})) << c.name;
    }
}

TEST(OptionsE2E, BadOptionsExitTwoWithAUsageLine)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--start"}, {"--start", "soon"}, {"--start", "-1"}, {"--start", "nan"}, {"--end", "1e9"},
        {"--end", "3s"}, {"--start", "5", "--end", "3"}, {"--start", "3", "--end", "3"},
        {"--size"}, {"--size", "0x0"}, {"--size", "100000x100000"}, {"--size", "640"}, {"--size", "640x"},
        {"--size", "x480"}, {"--size", "31x480"}, {"--size", "640x8193"}, {"--size", "-640x480"},
        {"--size", "640x480x2"}, {"--size", " 640x480"}, {"--window", "--fullscreen"}, {"--low=1"},
        {"--no-sound=yes"}, {"--window=1"}, {"--nosound"}, {"--size=abc"}, {"--check", "--watch"}, {"--watch=1"},
        {"--loop=1"}, {"--debug", "1"}, {"--timeline"}, {"--timeline", "out/"}, {"--check", "--timeline", "t.svg"},
    };
    for (const auto& args : cases) {
        DemoFolder dir;
        write_demo_base(dir);
        PlayerRun run = dir.run({}, 10, args);
        EXPECT_EQ(run.status, 2) << shown(args);
        EXPECT_EQ(split_lines(run.terminalText).size(), 1u) << shown(args) << ": " << run.terminalText;
        EXPECT_EQ(run.terminalText.rfind("travek: ", 0), 0u) << run.terminalText;
        EXPECT_TRUE(contains(run.terminalText, "usage: travek")) << run.terminalText;
        EXPECT_FALSE(dir.exists("stderr.txt")) << shown(args);   // nothing was started
    }
}

TEST(OptionsE2E, AStartAfterTheScriptsEndExitsTwo)
{
    // the clash shows only once the scripts are read: the usage line goes to the terminal and
    // ends the log, and no window opens
    struct Case {
        const char* globals;
        std::vector<std::string> args;
    } cases[] = {{"demo_end 3\n", {"--start", "5"}}, {"demo_start 1\n", {"--end", "0.5"}}};
    for (const auto& [globals, args] : cases) {
        DemoFolder dir;
        write_two_colours(dir, globals);
        PlayerRun run = dir.run({}, 30, args);
        EXPECT_EQ(run.status, 2) << shown(args) << run.stderrText;
        EXPECT_EQ(split_lines(run.terminalText).size(), 1u) << run.terminalText;
        EXPECT_TRUE(contains(run.terminalText, "is not before")) << run.terminalText;
        EXPECT_TRUE(contains(run.terminalText, "usage: travek")) << run.terminalText;
        std::vector<std::string> log = split_lines(run.stderrText);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back() + "\n", run.terminalText);
        EXPECT_EQ(count_frames(dir), 0) << shown(args);
    }
    // --end 0 means no end: any start goes
    DemoFolder open;
    write_two_colours(open);
    PlayerRun run = open.run({}, 30, {"--start", "1.75", "--end", "0", "--fps", "8"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(near(frame_pixel(open, 0, 80, 60), kGreen));
}

// FOLDER: the demo of another folder plays as if the player had been started there; its logs
// and its recording go into it. A folder that cannot be entered is a usage error.
TEST(OptionsE2E, FolderArgumentPlaysThatFolder)
{
    DemoFolder demo, elsewhere;
    write_two_colours(demo);
    PlayerRun run = elsewhere.run({}, 60, {"--no-sound", demo.path()});
    ASSERT_EQ(run.status, 0) << run.terminalText;
    EXPECT_TRUE(demo.exists("stderr.txt"));
    EXPECT_FALSE(elsewhere.exists("stderr.txt"));
    EXPECT_TRUE(near(frame_pixel(demo, 12, 80, 60), kGreen)) << "the second second of the demo";

    PlayerRun missing = elsewhere.run({}, 10, {demo.path() + "/none"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.terminalText, "cannot enter the folder")) << missing.terminalText;
    EXPECT_TRUE(contains(missing.terminalText, "usage: travek")) << missing.terminalText;
}
