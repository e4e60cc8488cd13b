// Exporting a video seen from outside: the file's length, frames, pictures and sound decoded
// again with ffmpeg; paths refused before anything is drawn; an encoder that dies or a disk
// that fills up never ends in success; the progress lines on the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "unit/sound_audio.h"

using namespace sound_test;
namespace fs = std::filesystem;

namespace {

// Samples per second of the exported sound. At 25 frames per second each frame holds 44100 / 25 =
// 1764 stereo samples, the step used by the sound checks below.
constexpr int kRate = 44100;
// These match gl_width and gl_height in write_flash_demo, so one decoded rgb24 frame is 160 * 120
// * 3 = 57600 bytes.
constexpr int kWidth = 160, kHeight = 120;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a command printed on its standard output.
std::string output_of(const std::string& command)
{
    std::string out;
    // If the command cannot be started, the result is empty, and std::stod on an empty string
    // throws in the test that reads a duration.
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // Waits for the command to end. Its exit status is not looked at: only what it printed counts.
    pclose(p);
    return out;
}

// Decodes the video with ffmpeg into the file raw and returns that file's bytes, or an empty
// vector when ffmpeg exits non-zero. ffmpegOutput goes just before the output name, so its options
// apply to the output, not the input.
std::vector<unsigned char> decoded(const std::string& video, const std::string& ffmpegOutput, const std::string& raw)
{
    std::string cmd = "ffmpeg -loglevel error -y -i '" + video + "' " + ffmpegOutput + " '" + raw + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return read_bytes(raw);
}

// The music of the sound tests: tones that change every second.
EncodedMusic& music()
{
    // A function-local static, built on the first call only and then shared by every later caller,
    // so the music is prepared once per test process.
    static EncodedMusic m(12);
    return m;
}

// Where in the music a piece of the track starts, searched near the expected frame.
int64_t music_at(const std::vector<int16_t>& track, int64_t trackFrame, int64_t expected, int radius = 441)
{
    // The piece is 2048 stereo frames, so it takes 4096 interleaved int16 values from the track.
    constexpr size_t n = 2048;
    // Returns -1 when the piece would run past the end of the track. For example, with frame 49:
    // trackFrame = 49 * 1764 + 64 = 86500, which needs 2 * (86500 + 2048) = 177096 values. The
    // full 51-frame track has about 179928.
    if (size_t(2 * (trackFrame + int64_t(n))) > track.size()) return -1;
    std::vector<int16_t> piece(track.begin() + 2 * trackFrame, track.begin() + 2 * (trackFrame + int64_t(n)));
    // The default radius of 441 samples is 10 ms at 44100 per second.
    return locate(music().signal, piece, expected, radius, n);
}

// A small demo from second 3 to 5 with the music from its second 0, and a white flash on
// the frame of second 4 only.
void write_flash_demo(const DemoFolder& dir, const std::string& globals = "")
{
    // demo_start 3 and demo_end 5 give frames at 3.00, 3.04, ... 5.00, which is 51 frames, both
    // ends included.
    write_demo_base(dir, "gl_width 160\ngl_height 120\ngl_panoramic 0\nsound 1\ndemo_start 3\ndemo_end 5\n" + globals);
    dir.write("music.tvk", section_block("sound", 0, 40, 9, "string " + music().put(dir.path(), Codec::Ogg) + "\n"));
    // The fader lasts 0.02 s, less than the 0.04 s between frames. Only the frame at exactly
    // second 4, frame (4 - 3) * 25 = 25 of the export, falls inside it.
    dir.write("flash.tvk", section_block("efxFader", 4.0f, 4.02f, 1, "param 1 1 1 1 1 1 1 1\n"));
}

// The ffmpeg processes writing the given file (children of a player under test).
std::vector<pid_t> encoders_of(const std::string& video)
{
    std::vector<pid_t> found;
    // Scans every process on the machine, not only the player's children. The match on argv[0] and
    // the file name keeps it to this test's encoder.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Skips entries of /proc that are not process ids, such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // cmdline separates the arguments with NUL bytes. The prefix test matches only when the
        // first argument starts with "ffmpeg", and contains() looks for the video path in any
        // argument. A process that ended before it was read gives an empty cmdline and is skipped.
        if (cmdline.rfind("ffmpeg", 0) == 0 && contains(cmdline, video)) found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

}  // namespace

TEST(ExportE2E, VideoHasTheFramesPicturesAndSoundOfTheRecording)
{
    DemoFolder dir;
    write_flash_demo(dir);
    const std::string video = dir.file("x.mp4");
    // The dummy SDL audio driver lets the player run without a sound device.
    PlayerRun run = dir.run({"SDL_AUDIODRIVER=dummy"}, 120, {"--export", "x.mp4"});
    ASSERT_EQ(run.status, 0) << run.terminalText << run.stderrText;
    ASSERT_TRUE(fs::exists(video));
    EXPECT_FALSE(dir.exists("video/00000000.tga")) << "no frames are written to disk";

    // 2 seconds at 25 frames per second: the frames of seconds 3.00 to 5.00
    const double duration = std::stod(output_of("ffprobe -v error -select_streams v -show_entries stream=duration "
                                                "-of csv=p=0 '" + video + "'"));
    // 51 frames of 1 / 25 s each last 2.04 s.
    EXPECT_NEAR(duration, 51 / 25.0, 0.001);
    const auto pixels = decoded(video, "-f rawvideo -pix_fmt rgb24", dir.file("frames.rgb"));
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    // 51 * 57600 = 2937600 bytes. A lost or added frame fails here, before the pixel offsets below
    // are used.
    ASSERT_EQ(pixels.size(), 51 * frameBytes);
    // the flash on frame 25 (second 4) only, seen in the middle of the picture
    for (int frame : {24, 25, 26}) {
        // The byte offset of the red channel of the centre pixel (row 60, column 80). Within a
        // frame that is (60 * 160 + 80) * 3 = 29040. For frame 25 it is 25 * 57600 + 29040 =
        // 1469040.
        const size_t at = frame * frameBytes + (size_t(kHeight / 2) * kWidth + kWidth / 2) * 3;
        EXPECT_EQ(pixels[at] > 200, frame == 25) << "frame " << frame << " red " << int(pixels[at]);
    }

    // the sound: the music as it plays from second 3, within a millisecond (44 samples)
    const auto bytes = decoded(video, "-f s16le -ac 2 -ar 44100", dir.file("audio.raw"));
    std::vector<int16_t> track(bytes.size() / 2);
    // Rebuilds little-endian 16-bit samples. Casting to int16_t turns high values back into
    // negative samples.
    for (size_t i = 0; i < track.size(); i++) track[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // track.size() / 2 counts stereo frames, about 51 * 1764 = 89964. The tolerance allows one
    // coded packet of 1024 plus 44 samples.
    EXPECT_NEAR(double(track.size() / 2), 51 * 1764.0, 1024.0 + 44.0) << "as long as the pictures, to a coded packet";
    for (int frame : {0, 25, 49}) {
        // The export starts at second 3, so the music heard at track sample 'from' is expected at
        // music sample 3 * 44100 + from. For frame 25 that is 132300 + 44164 = 176464.
        const int64_t from = int64_t(frame) * 1764 + 64, expected = int64_t(3 * kRate) + from;
        EXPECT_NEAR(double(music_at(track, from, expected)), double(expected), 44.0) << "frame " << frame;
    }
}

TEST(ExportE2E, NoWindowIsOpenedWhereADisplayIsSet)
{
    DemoFolder dir;
    // A tiny 64 x 48 demo of 0.4 s with no sound, which keeps the run short.
    write_demo_base(dir, "gl_width 64\ngl_height 48\nsound 0\ndemo_end 0.4\n");
    // a display that is not there: a window could not open
    PlayerRun run = dir.run({"SDL_AUDIODRIVER=dummy", "DISPLAY=:4242"}, 120, {"--export", "x.mp4"});
    ASSERT_EQ(run.status, 0) << run.terminalText << run.stderrText;
    EXPECT_TRUE(contains(run.stderrText, "Rendering off screen, in no window.\n")) << run.stderrText;
}

TEST(ExportE2E, ContainersFollowTheExtension)
{
    const struct {
        const char* file;
        const char* video;
        const char* audio;
    } cases[] = {{"x.mkv", "h264", "aac"}, {"x.MOV", "h264", "aac"}, {"x.webm", "vp9", "opus"}};
    DemoFolder dir;
    write_demo_base(dir, "gl_width 64\ngl_height 48\nsound 0\ndemo_end 0.4\n");
    // One folder serves all cases. Each run writes a differently named file, so the results do not
    // mix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        PlayerRun run = dir.run({"SDL_AUDIODRIVER=dummy"}, 120, {"--export", c.file});
        ASSERT_EQ(run.status, 0) << run.terminalText << run.stderrText;
        // ffprobe prints one codec name per line in stream order. The expected text therefore
        // needs the video stream first and an audio stream even though the demo has sound 0.
        const std::string codecs = output_of("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                             dir.file(c.file) + "'");
        EXPECT_EQ(codecs, std::string(c.video) + "\n" + c.audio + "\n");
    }
}

TEST(ExportE2E, BadNamesAreOneErrorBeforeAnythingIsDrawn)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--export", "x.avi"}, "travek: --export 'x.avi': the name must end in .mp4, .mkv, .webm or .mov ("},
        {{"--export", "none/x.mp4"}, "travek: cannot export to 'none/x.mp4': there is no folder 'none'\n"},
        {{"--export", "taken.mp4"}, "travek: cannot export to 'taken.mp4': it is a folder\n"},
        {{"--export", "link.mp4"}, "travek: cannot export to 'link.mp4': it is a link (nothing is written through one)\n"},
        {{"--export", "x.mp4", "--record", "v"}, "travek: --export and --record exclude each other ("},
        {{"--crf", "20"}, "travek: --crf applies to --export only ("},
        {{"--export", "x.mp4", "--preset", "quick"}, "travek: --preset 'quick' is none of ultrafast,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // A fresh folder for each case, so a file left by one case cannot hide a failure in the
        // next.
        DemoFolder dir;
        write_demo_base(dir, "sound 0\ndemo_end 1\n");
        dir.mkdir("taken.mp4");
        // The link points to a file that does not exist. The check at the end of the loop shows
        // that nothing was created through it.
        fs::create_symlink("elsewhere.mp4", dir.file("link.mp4"));
        PlayerRun run = dir.run({}, 60, c.args);
        // Status 2 marks a refused command line. The runtime failures below end with 1.
        EXPECT_EQ(run.status, 2);
        // A prefix test. Messages ending in "(" go on with more text on the same line, which the
        // next check keeps to a single line.
        EXPECT_EQ(run.terminalText.rfind(c.message, 0), 0u) << run.terminalText;
        EXPECT_EQ(split_lines(run.terminalText).size(), 1u) << run.terminalText;
        EXPECT_FALSE(dir.exists("stderr.txt")) << "the demo was started";
        EXPECT_FALSE(dir.exists("x.mp4"));
        EXPECT_FALSE(dir.exists("elsewhere.mp4"));
    }
}

TEST(ExportE2E, AFullDiskIsAnErrorNamingTheFile)
{
    // a folder of 16 kB, in a mount namespace of the test's own: the video needs about 54 kB
    const std::string probe = "unshare --user --map-root-user --mount sh -c 'd=$(mktemp -d) && mount -t tmpfs -o "
                              "size=64k tmpfs \"$d\"; r=$?; umount \"$d\" 2>/dev/null; rmdir \"$d\"; exit $r' >/dev/null 2>&1";
    // The test needs unprivileged user and mount namespaces with tmpfs. Where the probe mount
    // fails, the test is skipped instead of failing.
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "no tmpfs can be mounted here for the full disk";
    DemoFolder dir;
    write_flash_demo(dir);
    dir.mkdir("small");
    // The terminal output goes beside the demo folder, outside the small mount. The mount is
    // private to the namespace, and writing there keeps the output both readable afterwards and
    // free of the full disk.
    const std::string terminal = dir.path() + ".out";
    const std::string script = "cd '" + dir.path() + "' && mount -t tmpfs -o size=16k tmpfs small && SDL_AUDIODRIVER=dummy "
                               "timeout 120 '" TRAVEK_BIN "' --export small/x.mp4 >'" + terminal + "' 2>&1";
    // The namespace, and with it the 16 kB tmpfs, ends when this shell exits, so nothing needs
    // unmounting.
    const int status = std::system(("unshare --user --map-root-user --mount sh -c \"" + script + "\"").c_str());
    const auto bytes = read_bytes(terminal);
    const std::string shown(bytes.begin(), bytes.end());
    fs::remove(terminal);
    // std::system returns a wait status. The export must have exited normally with 1, not been
    // stopped by timeout or a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << shown;
    EXPECT_TRUE(contains(shown, "Error: cannot write the video '" + dir.file("small/x.mp4") + "': ")) << shown;
    EXPECT_TRUE(contains(shown, "No space left on device")) << shown;
    EXPECT_FALSE(contains(shown, "Wrote '")) << shown;
}

TEST(ExportE2E, AKilledEncoderIsAnErrorNamingTheFileAndLeavesNoVideo)
{
    DemoFolder dir;
    // long enough that the export is still running when its encoder is killed
    write_demo_base(dir, "gl_width 64\ngl_height 48\nsound 0\ndemo_end 3000\n");
    dir.write("still.tvk", section_block("efxFader", 0, 3000, 1, "param 0.2 0.4 0.6 1 0.2 0.4 0.6 1\n"));
    const std::string video = dir.file("killed.mp4");
    PlayerRun run;
    // The player runs on its own thread, so this thread can watch the terminal and kill the
    // encoder while the export is still going.
    std::thread player([&] { run = dir.run({"SDL_AUDIODRIVER=dummy"}, 300, {"--export", "killed.mp4"}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool killed = false;
    // Polls every 20 ms for up to 120 s. killed keeps the result of the last kill() call, and the
    // loop ends once one succeeds.
    while (!killed && std::chrono::steady_clock::now() < deadline) {
        // once frames flow: the first progress line is out
        if (contains(dir.terminal(), "frame "))
            for (pid_t pid : encoders_of(video)) killed = kill(pid, SIGKILL) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Waits for the player to notice the dead encoder and exit, within its own 300 s limit.
    player.join();
    ASSERT_TRUE(killed) << run.terminalText;
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.terminalText, "Error: cannot write the video '" + video + "': ffmpeg was killed by signal 9"))
        << run.terminalText;
    EXPECT_FALSE(fs::exists(video)) << "an unfinished video is removed";
}

TEST(ExportE2E, ProgressLinesReachATerminalThatIsAFile)
{
    DemoFolder dir;
    write_demo_base(dir, "gl_width 64\ngl_height 48\nsound 0\ndemo_end 2\n");
    const struct {
        std::vector<std::string> args;
        const char* line;
        const char* last;
    } cases[] = {
        {{"--export", "p.mp4"}, "Exporting p.mp4: frame 51 of 51 (100%), second 2.0 of 2.0, ", "Wrote '"},
        {{"--record", "frames"}, "Recording into 'frames': frame 51 of 51 (100%), second 2.0 of 2.0, ",
         "Recorded 'frames': 2.04 s (51 frames at 25 per second)"},
    };
    // Both cases run in one folder: --export and --record write to different names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        PlayerRun run = dir.run({"SDL_AUDIODRIVER=dummy"}, 120, c.args);
        ASSERT_EQ(run.status, 0) << run.terminalText;
        const std::vector<std::string> lines = split_lines(run.terminalText);
        // At least three lines are needed so the check of the second-to-last line below has a
        // progress line to read.
        ASSERT_GE(lines.size(), 3u) << run.terminalText;
        // a plain line at every tenth of the way, no carriage returns
        EXPECT_FALSE(contains(run.terminalText, "\r"));
        // The second-to-last line is the final progress line, at frame 51 of 51 (the frames at
        // 0.00 to 2.00 s). The last line is the summary.
        EXPECT_EQ(lines[lines.size() - 2].rfind(c.line, 0), 0u) << run.terminalText;
        EXPECT_TRUE(contains(lines[lines.size() - 2], "x real time, 0 s left")) << run.terminalText;
        EXPECT_EQ(lines.back().rfind(c.last, 0), 0u) << run.terminalText;
        // The summary line must also appear in the log file stderr.txt, not only on the terminal.
        EXPECT_TRUE(contains(dir.read("stderr.txt"), lines.back())) << "the last line is in the log too";
    }
}

TEST(ExportE2E, RenderTargetsGrowWithALargeWindow)
{
    const struct {
        const char* globals;
        const char* line;
    } cases[] = {
        {"", "Render targets: 1024x512 for the 640x480 window (the window fits the default)\n"},
        {"gl_width 1280\ngl_height 720\n", "Render targets: 2048x1024 for the 1280x720 window (grown to fit the window)\n"},
        {"gl_width 1280\ngl_height 720\ngl_rttWidth 1024\n", "Render targets: 1024x512 for the 1280x720 window (as set)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DemoFolder dir;
        // The case's globals come before sound and demo_end.
        write_demo_base(dir, std::string(c.globals) + "sound 0\ndemo_end 0.1\n");
        PlayerRun run = dir.run({"SDL_AUDIODRIVER=dummy"}, 120, {"--export", "x.mp4"});
        ASSERT_EQ(run.status, 0) << run.terminalText;
        EXPECT_TRUE(contains(run.stderrText, c.line)) << run.stderrText;
    }
}
