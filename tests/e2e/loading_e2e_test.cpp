// The loading screen seen from outside: pictures it shares with the demo, backup copies of
// its script, and GL errors it causes.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"

TEST(LoadingE2E, PicturesSharedWithTheDemoOutliveTheLoadingScreen)
{
    // a logo on the loading screen and again in the intro; a backup copy of the loading
    // script is read as a script too and gives a second loading section on the timeline
    for (bool backup : {false, true}) {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 1.5\n");
        if (backup) dir.write("loading.tvk.bak", loading_block());
        dir.write("a.tvk", section_block("background", 0, 2, 5, "string load_bg.tga\n"));
        PlayerRun run = dir.run();
        ASSERT_EQ(run.status, 0) << (backup ? "with backup\n" : "") << run.stderrText;
        // the background's grey 64 after the backup's loading section has ended too
        for (int frame : {0, 2, 5}) EXPECT_TRUE(near(frame_pixel(dir, frame, 320, 240), {64, 64, 64})) << frame;
    }
}

TEST(LoadingE2E, GlErrorsAreReportedWhereTheyArise)
{
    // a negative frame line width is refused by OpenGL while the loading screen draws
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.25\n");
    std::string block = loading_block();
    block.replace(block.find("0.005"), 5, "-1");
    dir.write("loading.tvk", "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.25\n" + block);
    dir.write("a.tvk", section_block("background", 0, 2, 5, "string pic.tga\n"));
    dir.write("pic.tga", dir.read("load_ov.tga"));
    PlayerRun run = dir.run();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("Error before upload texture"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("message 'Error in OpenGL (the loading screen): invalid value'"), std::string::npos)
        << run.stderrText;
}
