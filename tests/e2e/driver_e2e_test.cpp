// The graphics driver and start-up settings seen from outside: reports, refused settings,
// the benchmark score and recording in low-quality mode.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"

namespace {

PlayerRun play(const std::string& globals, const std::string& sections = "", int timeoutSeconds = 60)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\n" + globals);
    if (!sections.empty()) dir.write("a.tvk", sections);
    return dir.run({}, timeoutSeconds);
}

}   // namespace

TEST(DriverE2E, CapabilityReportComesBeforeTheDriverReport)
{
    // with debug the demo pauses at its end instead of quitting: stopped after a moment
    PlayerRun run = play("gl_info 1\ndebug 1\ncompress_tga 1\n", "", 3);
    size_t caps = run.stdoutText.find("GL_ARB_texture_compression: no\n");
    size_t info = run.stdoutText.find("OpenGL driver information\n");
    ASSERT_NE(caps, std::string::npos) << run.stdoutText;
    ASSERT_NE(info, std::string::npos);
    EXPECT_LT(caps, info);
    EXPECT_NE(run.stdoutText.find("standard extensions:\n   GL_"), std::string::npos);
    // without debug: the driver report only
    PlayerRun quiet = play("gl_info 1\n");
    EXPECT_EQ(quiet.stdoutText.find("Maximum texture size"), std::string::npos);
    EXPECT_NE(quiet.stdoutText.find("vendor: "), std::string::npos);
}

TEST(DriverE2E, RefusedSettings)
{
    struct Case {
        const char* globals;
        const char* error;
    } cases[] = {
        {"texture_detail 6\n", "Error: texture_detail 6 is out of range (0 to 5)\n"},
        {"texture_detail -1\n", "Error: texture_detail -1 is out of range (0 to 5)\n"},
        {"record_fps 0\n", "Error: record_fps 0.000000 must be greater than 0\n"},
        {"gl_rttHeight 500\n", "Error: Render target size 1024 x 500 must be powers of two (gl_rttWidth, gl_rttHeight)\n"},
        // refused at start, before twelve such targets are made
        {"gl_rttWidth 65536\n",
         "Error: Render target size 65536 x 512 is beyond the driver's maximum texture size "},
        {"gl_rttWidth 16384\ngl_rttHeight 16384\n",
         "Error: Render target size 16384 x 16384 is beyond the limit of 4096 pixels a side (gl_rttWidth, gl_rttHeight)\n"},
    };
    for (const Case& c : cases) {
        PlayerRun run = play(c.globals);
        EXPECT_EQ(run.status, 1) << c.globals;
        EXPECT_NE(run.stderrText.find(c.error), std::string::npos) << c.globals << run.stderrText;
    }
}

TEST(DriverE2E, BenchmarkScore)
{
    // 3 frames over 0.375 seconds at 8 frames per second: 8 / 60 * 10000
    PlayerRun run = play("bench 1\n");
    EXPECT_NE(run.stdoutText.find("Score: 1333.33\n"), std::string::npos) << run.stdoutText;
    EXPECT_EQ(play("bench 0\n").stdoutText.find("Score"), std::string::npos);
}

TEST(DriverE2E, LowQualityRecordingShowsTheStretchedFrame)
{
    // a 1280 x 720 window is larger than the 1024 x 512 render target: low quality is forced
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\ngl_width 1280\ngl_height 720\n");
    dir.write("a.tvk", section_block("efxFader", 0, 1, 1, "param 0 1 0 1 0 1 0 1\n"));
    PlayerRun run = dir.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    TgaImage frame = read_frame(dir, 1);
    EXPECT_EQ(frame.width, 1280);
    EXPECT_EQ(frame.height, 720);
    // the whole window is the band (letterbox height 720): green everywhere, corners included
    for (auto [x, y] : {std::pair{2, 2}, {1277, 717}, {640, 360}, {1100, 600}})
        EXPECT_EQ(image_pixel(frame, x, y), (Rgb{0, 255, 0})) << x << " " << y;
}

// Without a display the accumulation buffer is kept in memory: a white frame fades out
// behind efxMotionBlurAccum by its factor, frame after frame, as OpenGL defines it.
TEST(DriverE2E, AccumulationWithoutADisplay)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.75\ngl_accum 1\n");
    dir.write("a.tvk", section_block("efxFader", 0, 0.2f, 1, "param 1 1 1 1 1 1 1 1\n") +
                           section_block("efxMotionBlurAccum", 0, 1, 2, "param 0.5\n"));
    PlayerRun run = dir.run({"DISPLAY="});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    ASSERT_NE(run.stderrText.find("No display: rendering off screen."), std::string::npos);
    // 0.5 of white, then 0.75, then halving: 0.375, 0.1875, ...
    const int expected[] = {128, 191, 96, 48, 24};
    for (int n = 0; n < 5; n++) {
        Rgb pixel = frame_pixel(dir, n, 320, 240);
        EXPECT_TRUE(near(pixel, Rgb{expected[n], expected[n], expected[n]}, 1)) << n << " " << to_string(pixel);
    }
}
