// The kernel in-process with a real window: the loading screen, playback keys, restart and
// the camera matrices.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "app/mainloop.h"
#include "app/playback.h"
#include "base/report.h"
#include "app/scheduler.h"
#include "script/section.h"
#include "render/camera.h"
#include "render/random.h"
#include "sections/section_types.h"
#include "support/demo_script.h"
#include "support/kernel_run.h"

namespace {

// Reads the picture the last swap presented. The virtual X server's front buffer reads back
// black, but Mesa's software rasteriser keeps the presented picture in the back buffer.
unsigned char* front_pixel(int x, int y) { return read_window_pixel(x, y); }

bool rgb_near(const unsigned char* p, int r, int g, int b, int tolerance = 2)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

std::string rgb(const unsigned char* p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

}   // namespace

TEST(LoadingScreen, FirstMiddleAndLastDraw)
{
    DemoFolder dir;
    write_demo_base(dir);
    kernel_parse(dir);
    gldrv_init();
    mySection = demoSystem.timeline.sectionList;
    ASSERT_EQ(mySection->type, 0);
    load_loading();

    DemoSystem& ds = demoSystem;
    ds.timeline.preloadCount = 38, ds.timeline.loadCount = 2;

    ds.timeline.loadedCount = 0;   // background alone, bar of zero width
    render_loading();
    EXPECT_TRUE(rgb_near(front_pixel(320, 240), 64, 64, 64)) << rgb(front_pixel(320, 240));
    EXPECT_TRUE(rgb_near(front_pixel(320, 60), 64, 64, 64)) << rgb(front_pixel(320, 60));

    ds.timeline.loadedCount = 20;  // half way: the bar reaches x = 0.5
    render_loading();
    EXPECT_TRUE(rgb_near(front_pixel(288, 60), 255, 255, 255)) << rgb(front_pixel(288, 60));
    EXPECT_TRUE(rgb_near(front_pixel(352, 60), 160, 32, 32, 3)) << rgb(front_pixel(352, 60));

    ds.timeline.loadedCount = 40;  // overlay opaque, bar full
    render_loading();
    EXPECT_TRUE(rgb_near(front_pixel(320, 240), 255, 0, 0)) << rgb(front_pixel(320, 240));
    EXPECT_TRUE(rgb_near(front_pixel(570, 60), 255, 255, 255)) << rgb(front_pixel(570, 60));
    EXPECT_TRUE(rgb_near(front_pixel(582, 60), 255, 0, 0)) << rgb(front_pixel(582, 60));
    end_loading();
    EXPECT_EQ(mySection->vars, nullptr);
}

TEST(LoadingScreen, EscapeEndsTheLoadingPass)
{
    DemoFolder dir;
    write_demo_base(dir);
    kernel_parse(dir);
    gldrv_init();
    init_control_vars();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    EXPECT_THROW(init_sectionQueues(eventHandler), DemoQuit);
}

TEST(LoadingScreen, RedrawnAtMostSixtyTimesASecond)
{
    // thousands of quick loads: drawing the screen after every one would dominate the pass
    DemoFolder dir;
    write_demo_base(dir);
    std::string sections;
    for (int i = 0; i < 1500; i++) sections += section_block("efxFader", 0, 10, 1, "param 0 0 0 1 1 1 1 1\n");
    dir.write("a.tvk", sections);
    kernel_parse(dir);
    gldrv_init();
    init_control_vars();
    const unsigned swapsBefore = gldrv_swapCount;
    const Uint32 start = SDL_GetTicks();
    init_sectionQueues(eventHandler);
    const Uint32 elapsed = SDL_GetTicks() - start;
    const unsigned swaps = gldrv_swapCount - swapsBefore;
    // the first and the last draw always happen; in between one per 16 ms at most
    EXPECT_GE(swaps, 2u);
    EXPECT_LE(swaps, 2 + elapsed / 16 + 1) << elapsed << " ms";
    // the bar still counts every step: 38 preloads, the faders and the loading section
    EXPECT_EQ(demoSystem.timeline.loadCount, 1501);
    EXPECT_EQ(demoSystem.timeline.loadedCount, 38 + 1501);
}

class Playback : public testing::Test {
protected:
    void SetUp() override
    {
        write_demo_base(dir, "record 1\nrecord_fps 10\nsound 0\ndebug 1\ndemo_start 1\ndemo_end 10\n");
        dir.write("a.tvk", section_block("efxFader", 0, 10, 1, "param 0 0 0 1 1 1 1 1\n"));
        kernel_start(dir);
    }
    // frames with real time passing, so that seeking moves the clock
    void seek_frames(int n)
    {
        for (int i = 0; i < n; i++) {
            usleep(10000);
            dkernel_doExec();
        }
    }
    DemoFolder dir;
};

TEST_F(Playback, PauseAndPlay)
{
    run_frames(5);
    EXPECT_NEAR(demoSystem.clock.runTime, 1.5f, 1e-4);
    key_press(SDLK_SPACE);
    EXPECT_EQ(demoSystem.clock.state, kStatePaused);
    run_frames(3);
    EXPECT_NEAR(demoSystem.clock.runTime, 1.5f, 1e-4);
    EXPECT_EQ(demoSystem.clock.frameCount, 8);
    EXPECT_EQ(demoSystem.clock.timeStep, 0);
    key_press(SDLK_SPACE);
    EXPECT_EQ(demoSystem.clock.state, 0);
    run_frames(1);
    EXPECT_NEAR(demoSystem.clock.runTime, 1.6f, 1e-4);
}

TEST_F(Playback, FastForwardAndRewindWhileHeld)
{
    run_frames(2);
    key_press(SDLK_F3);
    EXPECT_EQ(demoSystem.clock.state, kStateForward);
    float before = demoSystem.clock.runTime;
    seek_frames(5);
    EXPECT_GT(demoSystem.clock.runTime, before + 0.3f);   // ten demo seconds per wall-clock second
    EXPECT_EQ(demoSystem.input.keys[SDLK_F3], 1);
    key_release(SDLK_F3);
    EXPECT_EQ(demoSystem.clock.state, 0);                 // back to playing
    EXPECT_EQ(demoSystem.input.keys[SDLK_F3], 0);

    key_press(SDLK_SPACE);                          // paused, then rewind to the start
    key_press(SDLK_F2);
    EXPECT_EQ(demoSystem.clock.state, kStatePaused | kStateRewind);
    for (int i = 0; i < 500 && demoSystem.clock.state != kStatePaused; i++) seek_frames(1);
    EXPECT_EQ(demoSystem.clock.state, kStatePaused);      // stopped at demo_start, paused
    EXPECT_FLOAT_EQ(demoSystem.clock.runTime, 1.0f);
    key_release(SDLK_F2);
    EXPECT_EQ(demoSystem.clock.state, kStatePaused);      // releasing keeps the pause
}

TEST_F(Playback, ReturnPrintsTheSecondAndRestartRepeatsRandomNumbers)
{
    run_frames(3);
    testing::internal::CaptureStdout();
    key_press(SDLK_RETURN);
    fflush(stdout);
    // the second, then bar:beat at the default 120 bpm in 4/4: 2.6 beats in
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.300000 1:3.60\n");

    rand_seed(0, 0);
    uint32_t first = myRand();
    myRand();
    key_press(SDLK_F1);
    EXPECT_EQ(demoSystem.clock.frameCount, 0);
    EXPECT_FLOAT_EQ(demoSystem.clock.runTime, 1.0f);
    EXPECT_EQ(myRand(), first);
}

TEST(Camera, TargetCameraWithoutAnglesIsLookAt)
{
    driver_start();
    Camera* cam = camera_init(1);
    camera_locate(cam, 1, 2, 3);
    camera_target(cam, -2, 0.5f, -4);
    camera_glmatrix(cam);
    float ours[16], reference[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, ours);
    glLoadIdentity();
    gluLookAt(1, 2, 3, -2, 0.5, -4, 0, 1, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, reference);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(ours[i], reference[i], 1e-6) << i;
    EXPECT_NEAR(cam->right[0], reference[0], 1e-6);
    EXPECT_NEAR(cam->back[2], reference[10], 1e-6);
}

TEST(Camera, Set2dThenRestoreLeavesBothMatrices)
{
    driver_start();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1.5, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    float projBefore[16], viewBefore[16], projAfter[16], viewAfter[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projBefore);
    glGetFloatv(GL_MODELVIEW_MATRIX, viewBefore);
    camera_set2d();
    float ortho[16];
    glGetFloatv(GL_PROJECTION_MATRIX, ortho);
    EXPECT_FLOAT_EQ(ortho[0], 2);   // x from 0 to 1
    camera_restore();
    glGetFloatv(GL_PROJECTION_MATRIX, projAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, viewAfter);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(projBefore[i], projAfter[i]);
        EXPECT_EQ(viewBefore[i], viewAfter[i]);
    }
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}
