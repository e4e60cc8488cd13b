// The mouse pointer seen from the X server: the player takes it back to the window centre
// only while a flying camera steers by it in debug mode; otherwise a pointer put over the
// window stays where it was put.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"

namespace fs = std::filesystem;

namespace {

// What a shell command printed, or "" when it failed.
std::string output_of(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    if (pclose(pipe) != 0) return "";
    return text;
}

struct Point {
    int x = -1, y = -1;
};

Point pointer()
{
    Point p;
    if (std::sscanf(output_of("xdotool getmouselocation 2>/dev/null").c_str(), "x:%d y:%d", &p.x, &p.y) != 2) p = {};
    return p;
}

// The player's window, found by its caption (the demo name); 0 when it has not opened.
long window_of(const std::string& caption, int waitMs)
{
    for (int waited = 0; waited < waitMs; waited += 50) {
        std::string id = output_of("xdotool search --name '^" + caption + "$' 2>/dev/null");
        if (!id.empty()) return std::stol(id.substr(id.find_last_of('\n', id.size() - 2) + 1));   // the newest
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// The window's top-left corner on the screen.
Point origin_of(long window)
{
    Point p;
    std::string text = output_of("xdotool getwindowgeometry " + std::to_string(window) + " 2>/dev/null");
    size_t at = text.find("Position: ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Position: %d,%d", &p.x, &p.y) != 2) p = {};
    return p;
}

// Waits until done holds; false after timeout seconds.
bool wait_until(const std::function<bool()>& done, double timeout)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < timeout) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The window is small: the recorded frames stay small however fast the player draws them.
constexpr int kWindowWidth = 64, kWindowHeight = 48;

struct Seen {
    bool windowFound = false;
    Point origin;   // the window's corner
    Point after;    // where the pointer was once the player had had its frames to take it
};

// Plays the demo, recording its frames (so the test knows they are drawn); meanwhile puts the
// pointer at (10, 10) inside the window, and looks again when the pointer has been taken to
// the centre or, when it is not to be taken, once ten more frames were drawn; then ends the
// player.
Seen play_and_watch(const DemoFolder& dir, const std::string& caption, bool recentred)
{
    Seen seen;
    std::thread watcher([&] {
        // a recorded frame: the main loop runs, in the window it keeps (the loading pass may
        // show a short-lived one first)
        if (!wait_until([&] { return newest_frame(dir) >= 0; }, 60)) return;
        const long window = window_of(caption, 20000);
        if (!window) return;
        seen.windowFound = true;
        seen.origin = origin_of(window);
        output_of("xdotool mousemove --window " + std::to_string(window) + " 10 10 2>/dev/null && echo ok");
        const int moved = newest_frame(dir);
        auto at_centre = [&] {
            const Point p = pointer();
            return p.x - seen.origin.x == kWindowWidth / 2 && p.y - seen.origin.y == kWindowHeight / 2;
        };
        if (recentred) wait_until(at_centre, 60);
        else wait_until([&] { return newest_frame(dir) >= moved + 10; }, 60);
        seen.after = pointer();
        // ended by a signal: a key would go to whichever window has the focus
        stop_player(dir.path());
    });
    PlayerRun run = dir.run({}, 180);
    watcher.join();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    return seen;
}

}  // namespace

TEST(MouseE2E, ThePointerIsTakenOnlyByAFlyingCamera)
{
    if (output_of("xdotool version 2>/dev/null").empty()) GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        const char* name;
        const char* globals;
        std::string sections;
        bool recentred;
    } cases[] = {
        {"no camera", "debug 0\n", "", false},
        {"a camera on its spline, debug", "debug 1\n",
         section_block("camera", 0, 100000, 1, "param 0\nspline cam.spl\n"), false},
        {"a flying camera without debug", "debug 0\n",
         section_block("camera", 0, 100000, 1, "param 1\nspline cam.spl\n"), false},
        {"a flying camera in debug mode", "debug 1\n",
         section_block("camera", 0, 100000, 1, "param 1\nspline cam.spl\n"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        DemoFolder dir;
        const std::string caption = "mouse test " + std::to_string(n++);
        // recorded until the watcher ends it (a demo second is 10 frames; the demo is longer
        // than any test), in a small window
        write_demo_base(dir, std::string("demo_name ") + caption + "\ngl_width " + std::to_string(kWindowWidth) +
                                 "\ngl_height " + std::to_string(kWindowHeight) +
                                 "\nrecord 1\nrecord_fps 10\nsound 0\ndemo_end 100000\n" + c.globals);
        dir.write("cam.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500\n");
        dir.write("a.tvk", c.sections);
        Seen seen = play_and_watch(dir, caption, c.recentred);
        ASSERT_TRUE(seen.windowFound) << c.name;
        ASSERT_GE(seen.origin.x, 0) << c.name;
        // at the window centre, or still at (10, 10)
        const int x = c.recentred ? kWindowWidth / 2 : 10, y = c.recentred ? kWindowHeight / 2 : 10;
        EXPECT_EQ(seen.after.x - seen.origin.x, x) << c.name;
        EXPECT_EQ(seen.after.y - seen.origin.y, y) << c.name;
    }
}
