// The running demo seen through its recorded frames: sections start and end on the right
// frames, draw in layer order, and the demo ends, loops or pauses at demo_end.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/kernel_run.h"
#include "base/demo.h"
#include "app/scheduler.h"
#include "app/startup.h"

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// An opaque full-screen colour for the whole section.
std::string colour(const char* name, float start, float end, int layer)
{
    const char* params = name == std::string("red")     ? "1 0 0 1 1 0 0 1"
                         : name == std::string("green") ? "0 1 0 1 0 1 0 1"
                                                        : "0 0 1 1 0 0 1 1";
    return section_block("efxFader", start, end, layer, std::string("param ") + params + "\n");
}

// The centre of the frame (inside the 16:9 band of the 640 x 480 window).
Rgb centre(const DemoFolder& dir, int frame) { return frame_pixel(dir, frame, 320, 240); }

}   // namespace

TEST(TimelineE2E, SectionsStartAndEndOnTheirFrames)
{
    DemoFolder dir;
    // 8 frames per second: frame n shows second n / 8 exactly
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 1\n");
    dir.write("a.tvk", colour("red", 0.25f, 0.625f, 1) + colour("blue", 0.26f, 0.37f, 2));
    PlayerRun run = dir.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // frames for seconds 0 to 1 inclusive; the first frame past demo_end is not drawn
    EXPECT_EQ(count_frames(dir), 9);
    Rgb expected[] = {kBlack, kBlack, kRed, kRed, kRed, kBlack, kBlack, kBlack, kBlack};
    for (int n = 0; n < 9; n++) EXPECT_TRUE(near(centre(dir, n), expected[n])) << n << " " << to_string(centre(dir, n));
    // the blue window fell between two frames: never drawn
    EXPECT_NE(run.stderrText.find("Main loop ended successfully.\n"), std::string::npos);
}

TEST(TimelineE2E, LayerOrderAndTieBreaks)
{
    struct Case {
        const char* name;
        std::string sections;
        Rgb top;
    } cases[] = {
        {"higher layer on top", colour("green", 0, 1, 5) + colour("red", 0, 1, 2), kGreen},
        {"same start and layer: the first read ends on top", colour("red", 0, 1, 3) + colour("green", 0, 1, 3), kRed},
        {"same layer, activated later: drawn first", colour("red", 0, 1, 3) + colour("green", 0.25f, 1, 3), kRed},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.5\n");
        dir.write("a.tvk", c.sections);
        PlayerRun run = dir.run();
        ASSERT_EQ(run.status, 0) << c.name << run.stderrText;
        EXPECT_TRUE(near(centre(dir, 3), c.top)) << c.name << " " << to_string(centre(dir, 3));
    }
}

TEST(TimelineE2E, SectionStartedBeforeDemoStartIsHalfWay)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nsound 0\ndemo_start 2\ndemo_end 2.1\n");
    // black to white over 0..4: at demo_start 2 the fader is half way
    dir.write("a.tvk", section_block("efxFader", 0, 4, 1, "param 0 0 0 1 1 1 1 1\n"));
    PlayerRun run = dir.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(near(centre(dir, 0), {128, 128, 128}, 2)) << to_string(centre(dir, 0));
}

TEST(TimelineE2E, PlayedRangeDecidesWhatIsLoaded)
{
    // a section of a type that refuses to load shows whether the loading pass reached it
    std::string refused = section_block("light", 20, 21, 1, "");
    {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\n");
        dir.write("a.tvk", refused);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 0) << run.stderrText;   // starts at 20: never loaded
    }
    {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nsound 0\ndemo_end 0\n");
        dir.write("a.tvk", refused);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1);   // no end: loaded, and refused
        EXPECT_NE(run.stderrText.find("Error: light (1, 20.000000 -> 21.000000): "), std::string::npos)
            << run.stderrText;
    }
    {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nsound 0\ndemo_start 5\ndemo_end 6\n");
        dir.write("a.tvk", section_block("light", 1, 5, 1, ""));   // ends at demo_start
        EXPECT_EQ(dir.run().status, 0);
    }
}

// Played here frame by frame: a recording never loops nor pauses at its end (it ends there),
// but the frames the kernel draws follow the same rules as in a window.
TEST(TimelineE2E, LoopRestartsFromDemoStart)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.5\nloop 1\n");
    dir.write("a.tvk", colour("red", 0, 1, 1));
    kernel_start(dir);
    run_frames(5);                 // seconds 0 to 0.5
    EXPECT_EQ(demoSystem.clock.frameCount, 5);
    run_frames(1);                 // past demo_end: the demo restarts and draws second 0
    EXPECT_EQ(demoSystem.clock.frameCount, 1);
    EXPECT_FLOAT_EQ(demoSystem.clock.runTime, 0.125f);
    EXPECT_EQ(demoSystem.clock.state, 0);
    dkernel_closeDemo();
}

TEST(TimelineE2E, DebugPausesOnTheLastFrame)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.5\ndebug 1\n");
    dir.write("a.tvk", section_block("efxFader", 0, 1, 1, "param 0 0 0 1 1 1 1 1\n"));
    kernel_start(dir);
    run_frames(8);
    // paused at demo_end: the second 0.5 stays on screen
    EXPECT_EQ(demoSystem.clock.state, kStatePaused);
    EXPECT_FLOAT_EQ(demoSystem.clock.runTime, 0.5f);
    EXPECT_TRUE(near(centre(dir, 7), {128, 128, 128}, 2)) << to_string(centre(dir, 7));
    dkernel_closeDemo();
}

TEST(TimelineE2E, LoadingSectionErrors)
{
    {
        DemoFolder dir;
        dir.write("a.tvk", "sound 0\n" + colour("red", 0, 1, 1));
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.stderrText.find("Error: Loading section not found\n"), std::string::npos);
    }
    {
        DemoFolder dir;
        write_demo_base(dir);
        dir.write("loading.tvk", "sound 0\n[loading]\nstart 0\nend 1\nparam 1 2 3\nstring a\nstring b\n");
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.stderrText.find("Error: loading (0, 0.000000 -> 1.000000): 17 params needed\n"),
                  std::string::npos)
            << run.stderrText;
    }
}

TEST(TimelineE2E, DebugProgressLines)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\ndebug 1\nloop 1\ncompress_tga 1\n");
    dir.write("a.tvk", colour("red", 0, 1, 1) + colour("green", 0, 1, 2));
    // a recording ends at demo_end, looping and debug or not
    PlayerRun run = dir.run({}, 20);
    // the two faders and the loading section, whose window (0 to 1) meets the played range
    for (const char* line : {"loading: start\n", "loading: 38 sections to be preloaded\n",
                             "loading: 3 sections to be loaded\n", "main demo loop!\n"})
        EXPECT_NE(run.stdoutText.find(line), std::string::npos) << line << run.stdoutText;

    // a loading section outside the played range is neither counted nor loaded again (the
    // missing picture ends the run right after the count)
    DemoFolder later;
    write_demo_base(later, "record 1\nrecord_fps 8\nsound 0\ndemo_start 2\ndemo_end 2.25\ndebug 1\n");
    later.write("a.tvk", colour("red", 0, 3, 1) + section_block("background", 0, 3, 2, "string missing.tga\n"));
    run = later.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.stdoutText.find("loading: 2 sections to be loaded\n"), std::string::npos) << run.stdoutText;
}
