// travek --watch as an author runs it, under the virtual display: the demo plays (recording
// its frames, so the test can see them), a script is edited, broken and mended while it
// plays, and the player is stopped as Ctrl+C would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/picture.h"
#include "support/tga_reader.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string fader(const char* colour) { return section_block("efxFader", 0, 1000, 1, std::string("param ") + colour + " 1 " + colour + " 1\n"); }

// The centre of the newest recorded frame as "r,g,b" ("" before the first); older frames are
// removed, so that the folder stays small however fast the player records.
std::string newest_centre(const DemoFolder& dir)
{
    const int newest = newest_frame(dir);
    if (newest < 0) return "";
    auto frame = tga_read_file(dir.file(frame_name(newest)));
    if (!frame) return "";   // still being written
    const unsigned char* p = frame->pixel(frame->width / 2, frame->height / 2);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Waits until done holds; the seconds it took, or -1 after timeout seconds.
double wait_for(const std::function<bool()>& done, double timeout)
{
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < timeout) {
        if (done()) return std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// The player watching the folder, recording a thousand frames a demo second (the demo clock
// moves about as fast as the wall clock); stopped as Ctrl+C would, also when a test ends early.
class Player {
public:
    explicit Player(const DemoFolder& dir, const std::string& recordFolder = "video") : dir_(dir)
    {
        thread_ = std::thread([this, recordFolder] {
            run_ = dir_.run({}, 90, {"--watch", "--record", recordFolder, "--fps", "1000", "--size", "64x64"});
        });
    }
    ~Player() { stop(); }
    const PlayerRun& stop()
    {
        stop_player(dir_.path());
        if (thread_.joinable()) thread_.join();
        return run_;
    }

private:
    const DemoFolder& dir_;
    std::thread thread_;
    PlayerRun run_;
};

}   // namespace

TEST(WatchE2E, EditsArePickedUpWhilePlayingAndABrokenEditIsSurvived)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ndemo_end 1000\n");
    dir.write("a.tvk", fader("1 0 0"));
    Player player(dir);
    ASSERT_GE(wait_for([&] { return newest_centre(dir) == "255,0,0"; }, 30), 0) << dir.read("stderr.txt");

    dir.write("a.tvk", fader("0 0 1"));
    const double pickedUp = wait_for([&] { return newest_centre(dir) == "0,0,255"; }, 20);
    EXPECT_GE(pickedUp, 0) << dir.read("stderr.txt");
    std::printf("an edited fader colour was on screen %.2f s after the save\n", pickedUp);

    // a broken edit: the error is reported, and the last good demo plays on
    dir.write("a.tvk", section_block("efxFader", 0, 1000, 1, "param 0 1 0\n"));
    EXPECT_GE(wait_for([&] { return dir.read("stderr.txt").find("Watch: not reloaded") != std::string::npos; }, 20), 0);
    EXPECT_NE(dir.read("stderr.txt").find("a.tvk:1: efxFader: 8 params needed\nError: "), std::string::npos);
    // frames drawn after the failed reload
    const int failedAt = newest_frame(dir);
    EXPECT_GE(wait_for([&] { return newest_frame(dir) > failedAt + 10; }, 20), 0);
    EXPECT_EQ(newest_centre(dir), "0,0,255");

    // mended
    dir.write("a.tvk", fader("0 1 0"));
    EXPECT_GE(wait_for([&] { return newest_centre(dir) == "0,255,0"; }, 20), 0) << dir.read("stderr.txt");
    EXPECT_NE(dir.read("stderr.txt").find("(the error is mended)"), std::string::npos);

    const PlayerRun& run = player.stop();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    // the terminal the author started the player from saw the error and the reloads
    EXPECT_NE(run.terminalText.find("a.tvk:1: efxFader: 8 params needed"), std::string::npos) << run.terminalText;
    EXPECT_NE(run.terminalText.find("Watch: reloaded in "), std::string::npos) << run.terminalText;
}

TEST(WatchE2E, ADemoThatCannotStartWaitsForTheSaveThatMendsIt)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ndemo_end 1000\n");
    dir.write("a.tvk", section_block("efxFader", 0, 1000, 1, "param 1 0 0\n"));
    Player player(dir);
    EXPECT_GE(wait_for([&] { return dir.read("stderr.txt").find("travek: waiting for a change") != std::string::npos; }, 30), 0)
        << dir.read("stderr.txt");
    EXPECT_EQ(newest_centre(dir), "");   // nothing played

    dir.write("a.tvk", fader("1 0 0"));
    EXPECT_GE(wait_for([&] { return newest_centre(dir) == "255,0,0"; }, 30), 0) << dir.read("stderr.txt");

    const PlayerRun& run = player.stop();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.terminalText.find("a.tvk:1: efxFader: 8 params needed\nError: "), std::string::npos) << run.terminalText;
    EXPECT_NE(run.terminalText.find("travek: waiting for a change to the demo's files to start again"), std::string::npos);
}

// With --timeline, the picture of the demo follows every good reload.
TEST(WatchE2E, TheTimelineIsDrawnAgainAfterAReload)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ndemo_end 1000\n");
    dir.write("a.tvk", fader("1 0 0"));
    PlayerRun run;
    std::thread player([&] { run = dir.run({}, 90, {"--watch", "--timeline", "t.svg", "--size", "64x64"}); });
    EXPECT_GE(wait_for([&] { return dir.read("t.svg").find("efxFader a.tvk:1") != std::string::npos; }, 30), 0)
        << dir.read("stderr.txt");
    dir.write("b.tvk", section_block("efxInverse", 2, 3, 7, ""));
    EXPECT_GE(wait_for([&] { return dir.read("t.svg").find("efxInverse b.tvk:1") != std::string::npos; }, 30), 0)
        << dir.read("stderr.txt");
    EXPECT_NE(dir.read("stderr.txt").find("Watch: the timeline is in '"), std::string::npos);
    stop_player(dir.path());
    player.join();
    EXPECT_EQ(run.status, 0) << run.stderrText;
}

TEST(WatchE2E, AFolderDeletedAndMadeAgainIsPlayedFromTheNewOne)
{
    // as "rm -rf demo; cp -r next demo": the player waits while the folder is gone, then plays
    // the new one, and its logs start again in it; the frames go outside the demo folder
    DemoFolder dir, next, out;
    write_demo_base(dir, "sound 0\ndemo_end 1000\n");
    dir.write("a.tvk", fader("1 0 0"));
    write_demo_base(next, "sound 0\ndemo_end 1000\n");
    next.write("a.tvk", fader("0 0 1"));
    Player player(dir, out.file("video"));
    ASSERT_GE(wait_for([&] { return newest_centre(out) == "255,0,0"; }, 30), 0) << dir.read("stderr.txt");

    fs::remove_all(dir.path());
    const std::string gone = "Watch: the folder '" + dir.path() + "' is gone; waiting for it to be made again\n";
    EXPECT_GE(wait_for([&] { return dir.terminal().find(gone) != std::string::npos; }, 20), 0) << dir.terminal();
    EXPECT_EQ(newest_centre(out), "255,0,0");   // the demo in memory plays on meanwhile
    fs::copy(next.path(), dir.path(), fs::copy_options::recursive);
    EXPECT_GE(wait_for([&] { return newest_centre(out) == "0,0,255"; }, 30), 0) << dir.terminal();

    const PlayerRun& run = player.stop();
    EXPECT_EQ(run.status, 0) << run.terminalText;
    const std::string madeAnew = "Watch: the folder '" + dir.path() + "' was made anew; the demo is read from it and the logs start again\n";
    EXPECT_EQ(run.stderrText.rfind(madeAnew, 0), 0u) << run.stderrText;   // the first line of the new log
    EXPECT_NE(run.stderrText.find("Watch: reloaded in "), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("Main loop ended successfully."), std::string::npos) << run.stderrText;
    EXPECT_NE(run.terminalText.find(madeAnew), std::string::npos) << run.terminalText;
}

TEST(WatchE2E, ARecordingIntoADeletedFolderStartsAgainInTheNewOne)
{
    // the frames cannot be written while the folder is gone: that stops the demo as a fatal
    // error does, and the new folder starts it again
    DemoFolder dir, next;
    write_demo_base(dir, "sound 0\ndemo_end 1000\n");
    dir.write("a.tvk", fader("1 0 0"));
    write_demo_base(next, "sound 0\ndemo_end 1000\n");
    next.write("a.tvk", fader("0 0 1"));
    Player player(dir);
    ASSERT_GE(wait_for([&] { return newest_centre(dir) == "255,0,0"; }, 30), 0) << dir.read("stderr.txt");

    // removed while the player writes frames into it
    std::error_code ec;
    EXPECT_GE(wait_for([&] { return fs::remove_all(dir.path(), ec), !fs::exists(dir.path()); }, 20), 0);
    EXPECT_GE(wait_for([&] { return dir.terminal().find("waiting for a change") != std::string::npos; }, 20), 0)
        << dir.terminal();
    fs::copy(next.path(), dir.path(), fs::copy_options::recursive);
    EXPECT_GE(wait_for([&] { return newest_centre(dir) == "0,0,255"; }, 30), 0) << dir.terminal();

    const PlayerRun& run = player.stop();
    EXPECT_EQ(run.status, 0) << run.terminalText;
    EXPECT_NE(run.terminalText.find("Error: cannot "), std::string::npos) << run.terminalText;   // record, or write the frame
    EXPECT_NE(run.terminalText.find("' was made anew;"), std::string::npos) << run.terminalText;
    EXPECT_NE(run.stderrText.find("Starting up..."), std::string::npos) << run.stderrText;
}

// A part played with --start and --end: a mistake in a section outside it is reported while
// the part plays on, and a save that mends it is picked up like any other.
TEST(WatchE2E, MistakesOutsideThePlayedRangeAreReportedWithoutStopping)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ndemo_end 1000\n");
    dir.write("a.tvk", section_block("efxFader", 0, 10, 1, "param 1 0 0 1 1 0 0 1\n"));
    dir.write("later.tvk", section_block("background", 20, 30, 1, "string later.tga\n"));   // no such picture
    PlayerRun run;
    std::thread player([&] {
        run = dir.run({}, 90, {"--watch", "--start", "0", "--end", "10", "--loop", "--size", "64x64", "--record",
                               "video", "--fps", "1000"});
    });
    const std::string line = "Watch: outside the played range: later.tvk:1: ";
    EXPECT_GE(wait_for([&] { return dir.read("stderr.txt").find(line) != std::string::npos; }, 30), 0)
        << dir.read("stderr.txt");
    EXPECT_GE(wait_for([&] { return newest_centre(dir) == "255,0,0"; }, 30), 0) << dir.read("stderr.txt");

    // mended: the picture appears, the reload reports nothing more
    write_tga_picture(dir.file("later.tga"), 4, 4, 3, [](int, int) { return PictureColor{0, 0, 255}; });
    EXPECT_GE(wait_for([&] { return dir.read("stderr.txt").find("Watch: reloaded") != std::string::npos; }, 30), 0)
        << dir.read("stderr.txt");
    stop_player(dir.path());
    player.join();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    const size_t reload = run.stderrText.find("Watch: reloaded");
    EXPECT_EQ(run.stderrText.find(line, run.stderrText.rfind("Watch: '", reload)), std::string::npos) << run.stderrText;
    EXPECT_NE(run.terminalText.find(line), std::string::npos) << run.terminalText;
}
