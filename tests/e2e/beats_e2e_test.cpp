// Sections placed in beats and bars play on the frames their seconds fall on, and a time in an
// unknown unit stops the player at its line with a suggestion.
#include <gtest/gtest.h>

#include <string>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0};

std::string fader(const char* rgb, const std::string& start, const std::string& end, int layer)
{
    return "[efxFader]\nstart " + start + "\nend " + end + "\nlayer " + std::to_string(layer) + "\nparam " + rgb +
           " 1 " + rgb + " 1\n";
}

}   // namespace

TEST(BeatsE2E, SectionsStartOnTheFramesOfTheirBeats)
{
    struct Case {
        const char* name;
        const char* globals;
        const char* start;   // of the green fader
        int frame;           // its first frame at 25 frames a second
    } cases[] = {
        {"beat 8 at 120 bpm", "bpm 120\n", "8b", 100},
        {"bar 4, beat 2 in 3/4", "bpm 120\nbeats_per_bar 3\n", "4:2", 125},
        {"bar 2 at 100 bpm", "bpm 100\n", "2:1", 60},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        const int last = c.frame + 2;
        write_demo_base(dir, std::string("gl_width 64\ngl_height 48\nrecord 1\nrecord_fps 25\nsound 0\ndemo_end ") +
                                 std::to_string(last / 25.0) + "\n");
        // the tempo in a file of its own, which may be read before or after the sections
        dir.write("tempo.tvk", c.globals);
        dir.write("faders.tvk", fader("1 0 0", "0", "60", 1) + fader("0 1 0", c.start, "60", 2));
        PlayerRun run = dir.run();
        ASSERT_EQ(run.status, 0) << c.name << run.stderrText;
        EXPECT_TRUE(near(frame_pixel(dir, c.frame - 1, 32, 24), kRed)) << c.name << " frame " << c.frame - 1;
        EXPECT_TRUE(near(frame_pixel(dir, c.frame, 32, 24), kGreen)) << c.name << " frame " << c.frame;
        // the trace gives the seconds the beats came to
        EXPECT_NE(run.stderrText.find("Times in beats at "), std::string::npos) << c.name;
    }
}

TEST(BeatsE2E, AnUnknownUnitStopsAtItsLine)
{
    DemoFolder dir;
    write_demo_base(dir);
    dir.write("faders.tvk", fader("1 0 0", "8bt", "60", 1));
    PlayerRun run = dir.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.stderrText.find("faders.tvk:2: start '8bt': unknown unit 'bt', did you mean b?"), std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("Error: Invalid start (file './faders.tvk', line 2)"), std::string::npos)
        << run.stderrText;
}
