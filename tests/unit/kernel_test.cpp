// Kernel logic without a window: reporting, benchmark score, clock, playback state names,
// random numbers, vectors and the free camera.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <initializer_list>

#include "base/demo.h"
#include "app/playback.h"
#include "base/report.h"
#include "app/text.h"
#include "script/section.h"
#include "app/startup.h"
#include "script/variables.h"
#include "render/camera.h"
#include "render/random.h"
#include "base/vector.h"

// Counts newline characters, so text with n lines each ending in '\n' gives n.
static int split_count(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(Reporting, MessagesAreCutAt1023Characters)
{
    // 3000 characters in, only the first 1023 come back in the DemoError.
    std::string longText(3000, 'x');
    try {
        dkernel_error("%s", longText.c_str());
        // Reached only if dkernel_error returned instead of throwing.
        FAIL();
    } catch (const DemoError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(1023, 'x'));
    }
}

TEST(Reporting, ParseErrorNamesFileAndLine)
{
    try {
        parse_error("Invalid start", "./a.tvk", 9);
        FAIL();
    } catch (const DemoError& e) {
        EXPECT_STREQ(e.what(), "Invalid start (file './a.tvk', line 9)");
    }
}

// demoSystem is set directly and not reset here; the later tests call dkernel_resetDemo before
// relying on it.
TEST(Kernel, BenchmarkScore)
{
    demoSystem.clock.frameCount = 1200;
    demoSystem.clock.runTime = 20;
    EXPECT_EQ(dkernel_benchScore(), "Score: 10000.00");
    // With no run time the score is an empty string, not a number.
    demoSystem.clock.runTime = 0;
    EXPECT_EQ(dkernel_benchScore(), "");
}

// The indices pin each command's position in scriptCommand, so inserting a row anywhere but the
// end shifts names this test checks.
TEST(Kernel, ConfigurationTableHas30RowsInOrder)
{
    EXPECT_STREQ(scriptCommand[0].name, "demo_name");
    EXPECT_STREQ(scriptCommand[13].name, "demo_end");
    EXPECT_STREQ(scriptCommand[14].name, "gl_fullscreen");
    EXPECT_STREQ(scriptCommand[28].name, "texture_detail");
    EXPECT_STREQ(scriptCommand[29].name, "beats_per_bar");
    EXPECT_EQ(scriptCommand[6].type, VarType::Float);
    EXPECT_EQ(scriptCommand[0].type, VarType::String);
}

TEST(Kernel, ClearingTheSectionsLeavesNoPointerIntoThem)
{
    // a pointer kept past the clear could match a new section at the same address
    Section old;
    // Every pointer that can refer to a section, mySection included, is aimed at one stack Section
    // so that section_clearAll has to null each of them.
    demoSystem.timeline.sectionList = demoSystem.timeline.readyQueue = demoSystem.timeline.runQueue = demoSystem.timeline.loadingSection = &old;
    mySection = &old;
    section_clearAll();
    for (const Section* p : std::initializer_list<const Section*>{demoSystem.timeline.sectionList, demoSystem.timeline.readyQueue,
                                                                  demoSystem.timeline.runQueue, demoSystem.timeline.loadingSection,
                                                                  mySection})
        EXPECT_EQ(p, nullptr);
}

TEST(Playback, StateNames)
{
    struct Case {
        int state;
        const char* name;
    } cases[] = {
        {0, "play"}, {2, "play - RW"}, {4, "play - FF"}, {6, "play - RW"},
        {1, "paused"}, {3, "paused - RW"}, {5, "paused - FF"}, {7, "paused - RW"},
    };
    // Bit 0 is paused, bit 1 rewind, bit 2 fast-forward; with both set (6 and 7) the name says RW.
    for (const Case& c : cases) EXPECT_STREQ(dkernel_stateName(c.state), c.name) << c.state;
}

TEST(Playback, RecordingStepsTheClockExactly)
{
    dkernel_resetDemo();
    demoSystem.config.record = 1;
    demoSystem.config.recordFps = 25;
    demoSystem.config.demoStart = 3;
    // Called after the config fields are set: the clock starts from demo_start and steps at 1 /
    // record_fps.
    init_control_vars();
    for (int i = 0; i < 50; i++) process_timer();
    // 50 frames at 25 fps from second 3: 3 + 50 / 25 = 5.0, each step 0.04.
    EXPECT_EQ(demoSystem.clock.runTime, 5.0f);
    EXPECT_EQ(demoSystem.clock.frameCount, 50);
    EXPECT_FLOAT_EQ(demoSystem.clock.timeStep, 0.04f);
}

// Frame n of a recording shows demo_start + n / record_fps rounded once; whole seconds come
// out exact on their frames, however many frames came before.
TEST(Playback, RecordedFramesShowTheirOwnSecondOverTenThousandFrames)
{
    struct Case {
        float fps, start;
    } cases[] = {{25, 0}, {30, 0}, {24, 0}, {60, 0}, {8, 0}, {25, 370}, {29.97f, 0}};
    for (const Case& c : cases) {
        dkernel_resetDemo();
        demoSystem.config.record = 1;
        demoSystem.config.recordFps = c.fps;
        demoSystem.config.demoStart = c.start;
        init_control_vars();
        int wrongFrames = 0, wrongSeconds = 0, firstWrong = -1;
        for (int n = 1; n <= 10000; n++) {
            process_timer();
            // Worked in double and rounded to float once, the reference a clock adding a float
            // step on each frame would drift away from.
            const float meant = static_cast<float>(c.start + n / static_cast<double>(c.fps));
            // The post-increment makes only the first wrong frame set firstWrong.
            if (demoSystem.clock.runTime != meant && wrongFrames++ == 0) firstWrong = n;
            // whole seconds: n a multiple of a whole frame rate
            if (c.fps == static_cast<int>(c.fps) && n % static_cast<int>(c.fps) == 0)
                wrongSeconds += demoSystem.clock.runTime != c.start + n / static_cast<int>(c.fps);
        }
        EXPECT_EQ(wrongFrames, 0) << c.fps << " fps from " << c.start << ", first at frame " << firstWrong;
        EXPECT_EQ(wrongSeconds, 0) << c.fps << " fps from " << c.start;
        EXPECT_EQ(demoSystem.clock.frameCount, 10000);
    }
}

// The count of recorded frames starts again wherever playing starts again: after a pause
// and a seek from the second sought, after a restart from demo_start.
TEST(Playback, RecordedClockCountsOnAfterPauseSeekAndRestart)
{
    // 10 frames at 25 fps from second 2 reach 2.4.
    dkernel_resetDemo();
    demoSystem.config.record = 1;
    demoSystem.config.recordFps = 25;
    demoSystem.config.demoStart = 2;
    init_control_vars();
    for (int i = 0; i < 10; i++) process_timer();
    EXPECT_EQ(demoSystem.clock.runTime, 2.4f);

    dkernel_pause();
    // Paused frames still count (10 + 3 = 13) without moving runTime.
    for (int i = 0; i < 3; i++) pause_timer();
    EXPECT_EQ(demoSystem.clock.runTime, 2.4f) << "a paused frame does not move the clock";
    EXPECT_EQ(demoSystem.clock.frameCount, 13);
    // Set directly as a seek would; after play, 25 frames reach 7 + 25 / 25 = 8.0, so counting
    // starts again from 7, not from frame 13.
    demoSystem.clock.runTime = 7;   // where a fast-forward left it
    dkernel_play();
    for (int i = 0; i < 25; i++) process_timer();
    EXPECT_EQ(demoSystem.clock.runTime, 8.0f);
    for (int i = 0; i < 250; i++) process_timer();
    // 7 + 275 / 25 = 18.0.
    EXPECT_EQ(demoSystem.clock.runTime, 18.0f);

    // Restart goes back to demo_start 2 and frame 0; 250 frames then reach 2 + 10 = 12.
    dkernel_restart();
    EXPECT_EQ(demoSystem.clock.runTime, 2.0f);
    EXPECT_EQ(demoSystem.clock.frameCount, 0);
    for (int i = 0; i < 250; i++) process_timer();
    EXPECT_EQ(demoSystem.clock.runTime, 12.0f);
}

TEST(Playback, FrameRateRefreshesAfterPointThreeSeconds)
{
    dkernel_resetDemo();
    // Seven frames of 0.05 s give 7 / 0.35 = 20 fps; the frame counter back at 0 shows the refresh
    // happened on the last call.
    for (int i = 0; i < 7; i++) calculate_fps(0.05f);   // 0.35 s
    EXPECT_NEAR(demoSystem.clock.fpsValue, 20.0f, 1e-3);
    EXPECT_EQ(demoSystem.clock.fpsFrames, 0u);
}

TEST(Playback, KeysWithoutDebugOnlyTrackHeldState)
{
    dkernel_resetDemo();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // Without debug these keys change no overlay and no playback state, yet keys[] still records
    // each one as held.
    for (SDLKey key : {SDLK_f, SDLK_t, SDLK_SPACE, SDLK_F1, SDLK_F3}) {
        e.key.keysym.sym = key;
        eventHandler(e);
    }
    EXPECT_EQ(demoSystem.config.showFps, 0);
    EXPECT_EQ(demoSystem.config.showTiming, 0);
    EXPECT_EQ(demoSystem.clock.state, 0);
    EXPECT_EQ(demoSystem.input.keys[SDLK_F3], 1);
    e.key.keysym.sym = SDLK_LALT;
    eventHandler(e);
    // 308 is the slot SDLK_LALT lands in; key-up clears it again.
    EXPECT_EQ(demoSystem.input.keys[308], 1);
    e.type = SDL_KEYUP;
    eventHandler(e);
    EXPECT_EQ(demoSystem.input.keys[308], 0);
}

TEST(Playback, DebugOverlayKeysAreExclusive)
{
    dkernel_resetDemo();
    demoSystem.config.debug = 1;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_t;
    eventHandler(e);
    EXPECT_EQ(demoSystem.config.showTiming, 1);
    e.key.keysym.sym = SDLK_f;
    // Turning the fps display on turns the timing display off, so only one overlay shows at a
    // time.
    eventHandler(e);
    EXPECT_EQ(demoSystem.config.showFps, 1);
    EXPECT_EQ(demoSystem.config.showTiming, 0);
}

TEST(Random, SequenceAfterSeeding)
{
    rand_seed(0, 0);
    EXPECT_EQ(myRand(), 1724332705u);
    EXPECT_EQ(myRand(), 3976122u);
    EXPECT_EQ(myRand(), 3039582326u);
    // Seeding again with the same values restarts the sequence from its first number.
    rand_seed(0, 0);
    EXPECT_EQ(myRand(), 1724332705u);
}

TEST(Vector, Operations)
{
    float a[3] = {1, 2, 3}, b[3] = {5, 5, 5}, out[3];
    // b - a: (5-1, 5-2, 5-3) = (4, 3, 2).
    vector_sub(a, b, out);   // the second operand minus the first
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 2);
    // Output may be the same array as an input.
    vector_add(a, b, a);     // in place
    EXPECT_EQ(a[0], 6);
    EXPECT_EQ(a[2], 8);
    float v[3] = {3, 0, 4};
    EXPECT_FLOAT_EQ(vector_magnitude(v), 5);
    vector_normalize(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    vector_scale(v, 10, v);
    EXPECT_FLOAT_EQ(v[0], 6);
}

TEST(FreeCamera, SpeedClampAndFriction)
{
    dkernel_resetDemo();
    demoSystem.config.debug = 1;
    Camera* cam = camera_init(0);
    cam->back[2] = 1;   // looking down -z
    camera_reset();
    const float dt = 0.1f;
    demoSystem.input.keys[SDLK_h] = 1;
    interactive_mov(cam, dt);
    // Held key: 0 + 50 * 0.1 = 5, the move uses 5 * 0.1 = 0.5 towards -z, then friction 20 * 0.1 =
    // 2 leaves 3.
    EXPECT_NEAR(accel, 3.0f, 1e-5);          // +50 dt, moved, -20 dt friction
    EXPECT_NEAR(cam->position[2], -0.5f, 1e-5);   // moved by dt * 5 towards -z
    // Each frame adds 5 and removes 2; by the eleventh frame the sum is clamped to 15 before the
    // move, and friction leaves 13.
    for (int i = 0; i < 10; i++) interactive_mov(cam, dt);
    EXPECT_NEAR(accel, 13.0f, 1e-4);         // clamped at 15 before the move, then friction
    demoSystem.input.keys[SDLK_h] = 0;
    interactive_mov(cam, dt);
    // Released: friction alone, 13 - 2 = 11.
    EXPECT_NEAR(accel, 11.0f, 1e-4);
    accel = 1.5f;                            // within 20 dt of 0: snaps to 0
    interactive_mov(cam, dt);
    EXPECT_EQ(accel, 0);

    demoSystem.input.keys[SDLK_3] = 1;             // a digit freezes the camera
    demoSystem.input.keys[SDLK_h] = 1;
    // With a digit key held the camera does not speed up even though h is held.
    interactive_mov(cam, dt);
    EXPECT_EQ(accel, 0);
    demoSystem.input.keys[SDLK_3] = demoSystem.input.keys[SDLK_h] = 0;

    demoSystem.config.debug = 0;                    // no debug: nothing moves
    demoSystem.input.keys[SDLK_h] = 1;
    // Without debug the free camera ignores keys entirely.
    interactive_mov(cam, dt);
    EXPECT_EQ(accel, 0);
}

TEST(FreeCamera, LensKeysAndMouse)
{
    dkernel_resetDemo();
    demoSystem.config.debug = 1;
    Camera* cam = camera_init(1);
    cam->fov = 60;
    demoSystem.input.keys[SDLK_u] = demoSystem.input.keys[SDLK_i] = 1;
    demoSystem.input.mouseDX = 32, demoSystem.input.mouseDY = -16;
    // With u and i held fov gains 1 and roll loses 1 in one frame; mouse 32 and -16 turn angle[1]
    // by 2 and angle[0] by -1, one unit for each 16.
    interactive_mov(cam, 0.02f);
    EXPECT_EQ(cam->fov, 61);
    EXPECT_EQ(cam->roll, -1);
    EXPECT_FLOAT_EQ(cam->angle[1], 2);
    EXPECT_FLOAT_EQ(cam->angle[0], -1);
    demoSystem.input.keys[SDLK_r] = 1;
    // r resets fov to 90 and roll to 0 even while u and i are still held.
    interactive_mov(cam, 0.02f);
    EXPECT_EQ(cam->fov, 90);
    EXPECT_EQ(cam->roll, 0);
}

TEST(FreeCamera, PrintsTheSplineLineOncePerPress)
{
    dkernel_resetDemo();
    demoSystem.config.debug = 1;
    Camera* cam = camera_init(1);
    camera_locate(cam, 1, 2, 3);
    camera_target(cam, 4, 5, 6);
    camera_fov_aspect(cam, 60, 1.5f);
    // Held c over two frames prints a single line: the print fires on the press, not on every
    // frame it is held.
    demoSystem.input.keys[SDLK_c] = 1;
    testing::internal::CaptureStdout();
    interactive_mov(cam, 0.02f);
    interactive_mov(cam, 0.02f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "1.000000 2.000000 3.000000 0.000000 0.000000 0.000000 4.000000 5.000000 6.000000 60.000000 "
              "0.100000 100.000000 0.000000\n");
    // a held left button prints every frame
    demoSystem.input.mouseButtons = SDL_BUTTON(SDL_BUTTON_LEFT);
    testing::internal::CaptureStdout();
    interactive_mov(cam, 0.02f);
    interactive_mov(cam, 0.02f);
    // Two frames with the left button held give two lines, one for each frame.
    EXPECT_EQ(split_count(testing::internal::GetCapturedStdout()), 2);
}

TEST(Text, WrapsAtBlanksAndLineEnds)
{
    using L = std::vector<std::string>;
    EXPECT_EQ(text_wrap("a.tvk:3: 8 params needed", 80, 5), L{"a.tvk:3: 8 params needed"});
    EXPECT_EQ(text_wrap("one two three four", 9, 5), (L{"one two", "three", "four"}));
    // A word longer than the width is cut at the width, and the rest joins what follows.
    EXPECT_EQ(text_wrap("abcdefghijkl mn", 5, 5), (L{"abcde", "fghij", "kl mn"}));   // a word longer than a line
    EXPECT_EQ(text_wrap("first\nsecond", 80, 5), (L{"first", "second"}));
    // Text beyond the last allowed line is dropped, and the last kept line ends in "...".
    EXPECT_EQ(text_wrap("aa bb cc dd ee", 5, 2), (L{"aa bb", "cc..."}));   // past the last line
    // A width of 0 gives no lines at all.
    EXPECT_EQ(text_wrap("anything", 0, 3), L{});
}
