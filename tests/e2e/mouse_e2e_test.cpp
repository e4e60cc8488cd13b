// The mouse pointer seen from the X server: the player takes it back to the window centre
// only while a flying camera steers by it in debug mode; otherwise a pointer put over the
// window stays where it was put.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/demo_folder.h"
#include "support/demo_script.h"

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

struct Seen {
    bool windowFound = false;
    Point origin;   // the window's corner
    Point after;    // where the pointer was half a second after it was put at (10, 10) in the window
};

// Plays the demo in real time; meanwhile puts the pointer at (10, 10) inside the window,
// waits half a second (many frames) and looks again, then ends the player.
Seen play_and_watch(const DemoFolder& dir, const std::string& caption)
{
    Seen seen;
    std::thread watcher([&] {
        if (!window_of(caption, 20000)) return;
        // the loading pass is short: let the main loop run before looking; the window seen
        // first may be a short-lived one of the start-up, so look for it again
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        long window = window_of(caption, 1000);
        if (!window) return;
        seen.windowFound = true;
        seen.origin = origin_of(window);
        output_of("xdotool mousemove --window " + std::to_string(window) + " 10 10 2>/dev/null && echo ok");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        seen.after = pointer();
        // ended by a signal: a key would go to whichever window has the focus
        stop_player(dir.path());
    });
    PlayerRun run = dir.run({}, 30);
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
        {"a camera on its spline, debug", "debug 1\n", section_block("camera", 0, 30, 1, "param 0\nspline cam.spl\n"),
         false},
        {"a flying camera without debug", "debug 0\n", section_block("camera", 0, 30, 1, "param 1\nspline cam.spl\n"),
         false},
        {"a flying camera in debug mode", "debug 1\n", section_block("camera", 0, 30, 1, "param 1\nspline cam.spl\n"),
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        DemoFolder dir;
        const std::string caption = "mouse test " + std::to_string(n++);
        // played in real time in a 320 x 240 window, long enough for the watcher
        write_demo_base(dir, std::string("demo_name ") + caption + "\ngl_width 320\ngl_height 240\nrecord 0\nsound 0\n" +
                                 "demo_end 10\n" + c.globals);
        dir.write("cam.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500\n");
        dir.write("a.tvk", c.sections);
        Seen seen = play_and_watch(dir, caption);
        ASSERT_TRUE(seen.windowFound) << c.name;
        ASSERT_GE(seen.origin.x, 0) << c.name;
        // at the window centre, or still at (10, 10)
        const int x = c.recentred ? 160 : 10, y = c.recentred ? 120 : 10;
        EXPECT_EQ(seen.after.x - seen.origin.x, x) << c.name;
        EXPECT_EQ(seen.after.y - seen.origin.y, y) << c.name;
    }
}
