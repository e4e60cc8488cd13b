// Recording seen from outside: the sound track beside the frames, the command line that
// forces recording, what reaches the terminal, and the ways a recording used to fail or
// never end without a word: full disks, folders that cannot be written, links, absurd
// settings, signals, folder trees that loop or go deep, pipes named like data files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/demo.h"
#include "base/report.h"
#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/kernel_run.h"
#include "support/model_writer.h"
#include "unit/sound_audio.h"

using namespace sound_test;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr const char* kSmall = "gl_width 160\ngl_height 120\n";   // quick frames

struct Wav {
    int rate = 0, channels = 0, bits = 0;
    uint32_t dataSize = 0;
    std::vector<int16_t> samples;   // interleaved stereo
};

uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

Wav read_wav(const std::string& path)
{
    Wav w;
    auto b = read_bytes(path);
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF") return w;
    w.channels = b[22] | (b[23] << 8);
    w.rate = int(le32(b, 24));
    w.bits = b[34] | (b[35] << 8);
    w.dataSize = le32(b, 40);
    w.samples.resize((b.size() - 44) / 2);
    for (size_t i = 0; i < w.samples.size(); i++) w.samples[i] = int16_t(b[44 + 2 * i] | (b[45 + 2 * i] << 8));
    return w;
}

// The music of the sound tests: tones that change every second.
EncodedMusic& music()
{
    static EncodedMusic m(12);
    return m;
}

std::string put_music(const DemoFolder& dir, Codec c) { return music().put(dir.path(), c); }

// Where in the music a piece of the track starts, searched near the expected frame.
int64_t music_at(const std::vector<int16_t>& track, int64_t trackFrame, int64_t expected, int radius = 441)
{
    constexpr size_t n = 2048;
    if (size_t(2 * (trackFrame + int64_t(n))) > track.size()) return -1;
    std::vector<int16_t> piece(track.begin() + 2 * trackFrame, track.begin() + 2 * (trackFrame + int64_t(n)));
    return locate(music().signal, piece, expected, radius, n);
}

bool silent(const std::vector<int16_t>& track, int64_t from, int64_t frames)
{
    for (int64_t i = 2 * from; i < 2 * (from + frames) && size_t(i) < track.size(); i++)
        if (track[size_t(i)] != 0) return false;
    return true;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A shell command run in a mount namespace of its own, where it may mount a small tmpfs.
bool can_mount_tmpfs()
{
    static const bool ok =
        std::system("unshare --user --map-root-user --mount sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=64k "
                    "tmpfs \"$d\"; r=$?; umount \"$d\" 2>/dev/null; rmdir \"$d\"; exit $r' >/dev/null 2>&1") == 0;
    return ok;
}

// Runs the player in the folder after the setup commands, inside that namespace; the exit
// status, with the terminal output in terminal.
int run_with_mounts(const DemoFolder& dir, const std::string& setup, const std::vector<std::string>& args,
                    std::string& terminal)
{
    std::string cmd = "cd '" + dir.path() + "' && " + setup + " && SDL_AUDIODRIVER=dummy timeout 60 '" TRAVEK_BIN "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    std::string script = dir.path() + ".sh", out = dir.path() + ".out";
    std::ofstream(script) << cmd << " >'" << out << "' 2>&1\n";
    int status = std::system(("unshare --user --map-root-user --mount sh '" + script + "'").c_str());
    terminal = read_bytes(out).empty() ? "" : std::string(reinterpret_cast<const char*>(read_bytes(out).data()),
                                                           read_bytes(out).size());
    fs::remove(script);
    fs::remove(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The player started in the background, to be sent signals.
struct Background {
    pid_t pid = -1;
    explicit Background(const DemoFolder& dir)
    {
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(TRAVEK_BIN, "travek", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // the exit status, or -1 when it had to be killed after the timeout
    int wait(int timeoutSeconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

bool wait_for(const DemoFolder& dir, const std::string& file, const std::string& text, int seconds = 30)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (contains(dir.read(file), text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}   // namespace

// ---- The sound track ----------------------------------------------------------------------

TEST(RecordingE2E, SoundTrackIsSampleExactToTheFrames)
{
    for (Codec codec : {Codec::Ogg, Codec::Mp3}) {
        SCOPED_TRACE(codec_name(codec));
        DemoFolder dir;
        // the music starts at second 0; the recording at second 3 of it
        write_demo_base(dir, std::string(kSmall) + "record 1\nsound 1\ndemo_start 3\ndemo_end 5.5\n");
        dir.write("music.tvk", section_block("sound", 0, 40, 9, "string " + put_music(dir, codec) + "\n"));
        PlayerRun run = dir.run();
        ASSERT_EQ(run.status, 0) << run.stderrText;

        Wav wav = read_wav(dir.file("video/soundtrack.wav"));
        EXPECT_EQ(wav.rate, kRate);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.bits, 16);
        int frames = count_frames(dir);
        EXPECT_EQ(frames, 63);
        // 25 frames per second: exactly 1764 samples each
        EXPECT_EQ(wav.dataSize, uint32_t(frames) * 1764 * 4);
        ASSERT_EQ(wav.samples.size(), size_t(wav.dataSize / 2));
        for (int frame : {0, 25, 50}) {
            int64_t expected = int64_t(3 * kRate) + int64_t(frame) * 1764;
            EXPECT_EQ(music_at(wav.samples, int64_t(frame) * 1764, expected), expected) << "frame " << frame;
        }
    }
}

TEST(RecordingE2E, SoundTrackFollowsLateStartsAndIsSilentWithoutMusic)
{
    DemoFolder dir;
    // 8 frames per second: 5512 or 5513 samples a frame; the music starts at second 1.5
    write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 1\ndemo_end 3\n");
    dir.write("music.tvk", section_block("sound", 1.5f, 2.5f, 9, "string " + put_music(dir, Codec::Ogg) + "\n"));
    PlayerRun run = dir.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    Wav wav = read_wav(dir.file("video/soundtrack.wav"));
    int frames = count_frames(dir);
    ASSERT_EQ(frames, 25);
    EXPECT_EQ(wav.dataSize, uint32_t(frames * kRate / 8) * 4);
    const int64_t start = int64_t(1.5 * kRate), end = int64_t(2.5 * kRate);
    EXPECT_TRUE(silent(wav.samples, 0, start));
    EXPECT_FALSE(silent(wav.samples, start, 64));
    EXPECT_EQ(music_at(wav.samples, start, 0), 0);
    EXPECT_TRUE(silent(wav.samples, end, int64_t(wav.samples.size() / 2) - end));

    // sound 0: the same length of silence
    DemoFolder quiet;
    write_demo_base(quiet, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 3\n");
    ASSERT_EQ(quiet.run().status, 0);
    Wav none = read_wav(quiet.file("video/soundtrack.wav"));
    EXPECT_EQ(none.dataSize, wav.dataSize);
    EXPECT_TRUE(silent(none.samples, 0, int64_t(none.samples.size() / 2)));
}

// ---- The recording clock --------------------------------------------------------------------
// (counted over 10,000 frames and across pause, seek and restart in the unit tests; here what
// a recording shows: the frames' pictures and the sound track against them)

TEST(RecordingE2E, FlashesOnWholeSecondsLandOnTheirFrames)
{
    // a white flash of half a frame at every whole second: only the frame of that second
    // shows it, at 30 seconds from the start and also far into a demo
    for (int from : {0, 370}) {
        SCOPED_TRACE("demo_start " + std::to_string(from));
        DemoFolder dir;
        write_demo_base(dir, "gl_width 32\ngl_height 32\ngl_panoramic 0\ncompress_tga 1\nrecord 1\nrecord_fps 25\n"
                             "sound 0\ndemo_start " + std::to_string(from) + "\ndemo_end " + std::to_string(from + 30) + "\n");
        std::string flashes;
        for (int k = from + 1; k < from + 30; k++)
            flashes += section_block("efxFader", float(k), float(k) + 0.02f, 1, "param 1 1 1 1 1 1 1 1\n");
        dir.write("flashes.tvk", flashes);
        PlayerRun run = dir.run();
        ASSERT_EQ(run.status, 0) << run.stderrText;
        // the frame of demo_end, second 30, is the last
        const int frames = count_frames(dir);
        EXPECT_EQ(frames, 751);
        std::vector<int> wrong;
        int lit = 0;
        for (int n = 0; n < frames; n++) {
            const bool white = frame_pixel(dir, n, 16, 16)[0] > 128;
            lit += white;
            if (white != (n % 25 == 0 && n > 0 && n < 750)) wrong.push_back(n);
        }
        EXPECT_EQ(lit, 29);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames wrong, the first " << (wrong.empty() ? -1 : wrong[0]);
    }
}

TEST(RecordingE2E, FlashesLandOnTheirFramesAfterAPause)
{
    // paused for 3 frames at second 0.4 (debug mode, recorded): frame 13 shows 0.4 again and
    // frame 13 + k second 0.4 + k / 25, so the flashes of seconds 1 and 2 are frames 28 and 53
    DemoFolder dir;
    write_demo_base(dir, "gl_width 32\ngl_height 32\ngl_panoramic 0\nrecord 1\nrecord_fps 25\nsound 0\ndebug 1\n"
                         "demo_end 3\n");
    dir.write("flashes.tvk", section_block("efxFader", 1, 1.02f, 1, "param 1 1 1 1 1 1 1 1\n") +
                                 section_block("efxFader", 2, 2.02f, 1, "param 1 1 1 1 1 1 1 1\n"));
    kernel_start(dir);
    run_frames(10);
    key_press(SDLK_SPACE);
    run_frames(3);
    key_press(SDLK_SPACE);
    run_frames(60);
    ASSERT_EQ(demoSystem.clock.state, 0);
    std::vector<int> lit;
    for (int n = 0; n < 73; n++)
        if (frame_pixel(dir, n, 16, 16)[0] > 128) lit.push_back(n);
    EXPECT_EQ(lit, (std::vector<int>{28, 53}));
}

TEST(RecordingE2E, MusicStartingOnAWholeSecondStartsOnItsFrame)
{
    // second 7 is frame 175 at 25 frames per second: the music's first sample is the
    // track's sample 7 x 44100, the first of that frame
    DemoFolder dir;
    write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 25\nsound 1\ndemo_end 7.5\n");
    dir.write("music.tvk", section_block("sound", 7, 20, 9, "string " + put_music(dir, Codec::Ogg) + "\n"));
    PlayerRun run = dir.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    Wav wav = read_wav(dir.file("video/soundtrack.wav"));
    const int64_t start = 7 * kRate;
    EXPECT_TRUE(silent(wav.samples, 0, start));
    EXPECT_FALSE(silent(wav.samples, start, 64));
    EXPECT_EQ(music_at(wav.samples, start, 0), 0);
}

TEST(RecordingE2E, PlayShMakesAnMp4WithTheDemosSound)
{
    DemoFolder dir;
    write_demo_base(dir, std::string(kSmall) + "record 0\nsound 1\ndemo_start 3\ndemo_end 5.5\n");
    fs::remove_all(dir.file("video"));
    dir.write("music.tvk", section_block("sound", 0, 40, 9, "string " + put_music(dir, Codec::Ogg) + "\n"));
    // beside the demo folder, named after it
    const std::string mp4 = dir.path() + ".mp4";
    const std::string said = dir.path() + ".said";
    std::string cmd = "env -u DISPLAY '" TRAVEK_SOURCE_DIR "/play.sh' --no-build '" + dir.path() + "' >'" + said + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto text = read_bytes(said);
    fs::remove(said);
    EXPECT_TRUE(contains(std::string(text.begin(), text.end()), "The video is " + mp4 + "\n"));
    const std::string raw = dir.file("audio.raw");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + mp4 + "' -f s16le -ac 2 -ar 44100 '" + raw + "'").c_str()), 0);
    fs::remove(mp4);
    auto bytes = read_bytes(raw);
    std::vector<int16_t> track(bytes.size() / 2);
    for (size_t i = 0; i < track.size(); i++) track[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // the MP4's sound: as the recording's track, within a millisecond of coding delay
    for (int frame : {0, 25, 50}) {
        int64_t expected = int64_t(3 * kRate) + int64_t(frame) * 1764;
        int64_t from = std::max<int64_t>(0, int64_t(frame) * 1764 + 64);
        EXPECT_NEAR(double(music_at(track, from, expected + 64)), double(expected + 64), 44.0) << "frame " << frame;
    }
    // the user's folder is left as it was
    EXPECT_FALSE(dir.exists("video"));
    EXPECT_FALSE(dir.exists("stderr.txt"));
}

// ---- The command line and the terminal ------------------------------------------------------

TEST(RecordingE2E, RecordOptionOverridesTheScripts)
{
    DemoFolder dir;
    write_demo_base(dir, std::string(kSmall) + "record 0\nrecord_fps 25\nsound 0\ndemo_end 0.5\n");
    fs::remove_all(dir.file("video"));
    // a script read after the others cannot undo it either
    dir.write("zz/zz_last.tvk", "record 0\nrecord_fps 50\n");
    PlayerRun run = dir.run({}, 60, {"--record", "out/frames", "--fps", "8"});
    ASSERT_EQ(run.status, 0) << run.terminalText << run.stderrText;
    EXPECT_TRUE(dir.exists("out/frames/00000004.tga"));
    EXPECT_FALSE(dir.exists("out/frames/00000005.tga"));
    EXPECT_TRUE(dir.exists("out/frames/soundtrack.wav"));
    EXPECT_FALSE(dir.exists("video"));
    EXPECT_TRUE(contains(run.stderrText, "Command line: record 1, frames and sound track into 'out/frames'\n"));
    EXPECT_TRUE(contains(run.stderrText, "Command line: record_fps 8\n"));
    // the terminal shows the progress (not a tty: a line for each tenth of 5 frames) and what was written
    const std::vector<std::string> shown = split_lines(run.terminalText);
    ASSERT_EQ(shown.size(), 6u) << run.terminalText;
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(shown[i].rfind(dkernel_format("Recording into 'out/frames': frame %zu of 5 (", i + 1), 0), 0u) << shown[i];
    EXPECT_EQ(shown[5].rfind("Recorded 'out/frames': 0.62 s (5 frames at 8 per second), in ", 0), 0u) << shown[5];

    PlayerRun help = dir.run({}, 10, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.terminalText, "--record DIR")) << help.terminalText;
}

TEST(RecordingE2E, BadOptionsGiveAOneLineUsageError)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"-x"}, {"--record"}, {"--fps"}, {"--fps", "0"}, {"--fps", "-3"}, {"--fps", "nan"},
        {"--fps", "inf"}, {"--fps", "25fps"}, {"--fps", "5000"}, {"--record", ""}, {"--help=1"},
    };
    for (const auto& args : cases) {
        DemoFolder dir;
        write_demo_base(dir);
        PlayerRun run = dir.run({}, 10, args);
        std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(split_lines(run.terminalText).size(), 1u) << shown << ": " << run.terminalText;
        EXPECT_EQ(run.terminalText.rfind("travek: ", 0), 0u) << run.terminalText;
        EXPECT_TRUE(contains(run.terminalText, "usage: travek")) << run.terminalText;
        // nothing was started: no logs
        EXPECT_FALSE(dir.exists("stderr.txt")) << shown;
    }
}

TEST(RecordingE2E, FatalErrorsReachTheTerminal)
{
    DemoFolder dir;
    dir.write("a.tvk", "sound 0\n");
    PlayerRun run = dir.run();
    EXPECT_EQ(run.status, 1);
    // the logs as always, and the last line and the log's path on the terminal
    EXPECT_TRUE(contains(run.stderrText, "Starting up...\n"));
    EXPECT_TRUE(contains(run.stderrText, "Error: Loading section not found\n"));
    EXPECT_TRUE(contains(run.terminalText, "Error: Loading section not found\n")) << run.terminalText;
    EXPECT_TRUE(contains(run.terminalText, dir.path() + "/stderr.txt")) << run.terminalText;
}

// ---- Writing: links, full disks, folders that cannot be written ------------------------------

TEST(RecordingE2E, NothingIsWrittenThroughALink)
{
    const std::vector<std::string> names = {"stderr.txt", "stdout.txt", "video/00000000.tga", "video/00000003.tga",
                                            "video/soundtrack.wav"};
    for (const std::string& name : names) {
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 1\n");
        dir.write("precious.txt", "keep me\n");
        fs::create_symlink(dir.file("precious.txt"), dir.file(name));
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(dir.read("precious.txt"), "keep me\n") << name;
        EXPECT_TRUE(contains(run.terminalText, "symbolic link")) << name << ": " << run.terminalText;
        EXPECT_TRUE(contains(run.terminalText, name)) << run.terminalText;
    }
}

TEST(RecordingE2E, EveryLostFrameStopsThePlayer)
{
    {
        // video/ missing: created
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.5\n");
        fs::remove_all(dir.file("video"));
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 0) << run.terminalText;
        EXPECT_EQ(count_frames(dir), 5);
    }
    {
        // video is a file
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.5\n");
        fs::remove_all(dir.file("video"));
        dir.write("video", "a file");
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.stderrText, "Error: cannot record into the folder 'video': it is not a folder\n"))
            << run.stderrText;
    }
    {
        // a frame name taken by a folder
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.5\n");
        dir.mkdir("video/00000002.tga");
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.stderrText, "Error: cannot write the frame 'video/00000002.tga': Is a directory\n"))
            << run.stderrText;
    }
    if (!can_mount_tmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here for the full disk";
    {
        // a full disk: 160 x 120 frames of 57618 bytes on 600 kB
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 4\n");
        std::string terminal;
        int status = run_with_mounts(dir, "mount -t tmpfs -o size=600k tmpfs video", {}, terminal);
        EXPECT_EQ(status, 1) << terminal;
        EXPECT_TRUE(contains(terminal, "No space left on device")) << terminal;
        std::string log = dir.read("stderr.txt");
        EXPECT_TRUE(contains(log, "Error: cannot write the ")) << log.substr(log.size() > 500 ? log.size() - 500 : 0);
    }
}

TEST(RecordingE2E, AFolderThatCannotBeWrittenIsReportedOnTheTerminal)
{
    if (!can_mount_tmpfs()) GTEST_SKIP() << "no read-only folder can be made here";
    DemoFolder dir;
    dir.mkdir("ro");
    DemoFolder demo;
    write_demo_base(demo, std::string(kSmall) + "record 1\nsound 0\ndemo_end 0.5\n");
    std::string terminal;
    int status = run_with_mounts(dir,
                                 "mount -t tmpfs tmpfs ro && cp -r '" + demo.path() +
                                     "/.' ro/ && mount -o remount,ro ro && cd ro",
                                 {}, terminal);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(contains(terminal, "stderr.txt")) << terminal;
    EXPECT_TRUE(contains(terminal, "Read-only file system")) << terminal;
}

// ---- Settings that made recordings never end --------------------------------------------------

TEST(RecordingE2E, DecimalVariablesRefuseNotANumberAndInfinity)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"demo_start nan", "demo_start must be a finite number, not nan"},
        {"demo_end inf", "demo_end must be a finite number, not inf"},
        {"record_fps inf", "record_fps must be a finite number, not inf"},
        {"bpm -inf", "bpm must be a finite number, not -inf"},
        {"gl_gamma nan", "gl_gamma must be a finite number, not nan"},
        {"demo_end 1e30", "record_fps 25 is too fine for a demo clock at 1e+30 seconds: the frames would not advance"},
        {"demo_end -1", "demo_end -1 is below 0: a recording needs an end"},
        {"record_fps 1e6", "record_fps 1e+06 is more than 1000 frames per second"},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nsound 0\n" + c.line + "\n");
        PlayerRun run = dir.run({}, 20);
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_TRUE(contains(run.stderrText, std::string("Error: ") + c.error + "\n")) << c.line << "\n"
                                                                                     << run.terminalText;
    }
}

TEST(RecordingE2E, RecordingsEndAtTheirEnd)
{
    struct Case {
        const char* name;
        const char* globals;
        int frames;
    };
    const Case cases[] = {
        {"debug pauses no recording", "debug 1\ndemo_end 0.5\n", 5},
        {"loop restarts no recording", "loop 1\ndemo_end 0.5\n", 5},
        {"demo_end 0: after the last section", "demo_end 0\n", 9},
        {"demo_end 0 with debug and loop", "demo_end 0\ndebug 1\nloop 1\n", 9},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\n" + c.globals);
        dir.write("a.tvk", section_block("efxFader", 0, 1, 1, "param 1 0 0 1 1 0 0 1\n"));
        PlayerRun run = dir.run({}, 20);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(count_frames(dir), c.frames) << c.name;
        EXPECT_FALSE(dir.exists(frame_name(c.frames))) << c.name;
    }
}

// ---- Signals ----------------------------------------------------------------------------------

TEST(RecordingE2E, StopSignalsEndThePlayerAsEscapeDoes)
{
    for (int sig : {SIGTERM, SIGINT}) {
        DemoFolder dir;
        // plays for ever on the wall clock
        write_demo_base(dir, std::string(kSmall) + "record 0\nsound 0\ndemo_end 0\n");
        dir.write("a.tvk", section_block("efxFader", 0, 1000, 1, "param 1 0 0 1 1 0 0 1\n"));
        Background player(dir);
        ASSERT_TRUE(wait_for(dir, "stderr.txt", "Demo inited successfully.\n"));
        kill(player.pid, sig);
        EXPECT_EQ(player.wait(20), 0) << sig;
        EXPECT_TRUE(contains(dir.read("stderr.txt"), "Main loop ended successfully.\n"));
    }
    {
        // while the scripts are read: a long script, stopped part way
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 0\nsound 0\n");
        std::string comments;
        for (int i = 0; i < 400000; i++) comments += "; a comment line of the script, read one by one\n";
        dir.write("long.tvk", comments);
        Background player(dir);
        ASSERT_TRUE(wait_for(dir, "stderr.txt", "long.tvk Line 1000..."));
        kill(player.pid, SIGTERM);
        EXPECT_EQ(player.wait(20), 0);
        std::string log = dir.read("stderr.txt");
        EXPECT_FALSE(contains(log, "Line 400000..."));
        EXPECT_FALSE(contains(log, "Error"));
    }
}

TEST(RecordingE2E, AStopSignalEndsAFrameThatTakesMinutes)
{
    // frames of minutes without the stop points: a chain of a million copies of a model of
    // 3042 triangles, and 40 sections drawing 1024 layers of a model of 64082 triangles
    auto chain = [](const DemoFolder& dir) {
        write_bytes(dir.file("grid.lwo"), lwo_mesh_file({test_grid_mesh(39, 39)}));
        dir.write("one.lay", "{\nmode flat\ncolor 1 1 1 1\n}\n");
        dir.write("place.spl", "1 1 1 0 0 0 0 0 0\n");
        dir.write("step.spl", "1 1 1 0 0 0 0.001 0 0\n");
        dir.write("a.tvk", section_block("objectMatrix", 0, 1000, 1,
                                         "param 0 1000000 0\nstring ./\nstring grid.lwo\nstring one.lay\n"
                                         "spline place.spl\nspline step.spl\n"));
    };
    auto layers = [](const DemoFolder& dir) {
        write_bytes(dir.file("grid.lwo"), lwo_mesh_file({test_grid_mesh(179, 179)}));
        std::string many;
        for (int i = 0; i < 1024; i++) many += "{\nmode flat\ncolor 1 1 1 1\n}\n";
        dir.write("many.lay", many);
        std::string sections;
        for (int i = 0; i < 40; i++)
            sections += section_block("objectShader", 0, 1000, 1, "param 0\nstring ./\nstring grid.lwo\nstring many.lay\n");
        dir.write("a.tvk", sections);
    };
    struct Case {
        const char* name;
        std::function<void(const DemoFolder&)> write;
        const char* record;
    } cases[] = {
        {"copies", chain, "record 0\n"},
        {"layers", layers, "record 0\n"},
        {"copies while recording", chain, "record 1\nrecord_fps 10\n"},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + c.record + "sound 0\ndemo_end 1000\n");
        c.write(dir);
        Background player(dir);
        ASSERT_TRUE(wait_for(dir, "stderr.txt", "Demo inited successfully.\n", 60)) << c.name;
        const auto signalled = std::chrono::steady_clock::now();
        kill(player.pid, SIGTERM);
        // generous for a loaded machine; without the stop points the first frame lasts minutes
        EXPECT_EQ(player.wait(60), 0) << c.name;
        std::printf("%s: ended %.3f s after the signal\n", c.name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count());
        EXPECT_TRUE(contains(dir.read("stderr.txt"), "Main loop ended successfully.\n")) << c.name;
        EXPECT_FALSE(contains(dir.read("stderr.txt"), "Error")) << c.name;
        EXPECT_EQ(count_frames(dir), 0) << c.name << ": the frame stopped part way is not recorded";
    }
}

// ---- What the player reads --------------------------------------------------------------------

TEST(RecordingE2E, FolderWalkIsBounded)
{
    {
        // two links back to the demo's folder: each script is read once
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\n");
        dir.write("sub/a.tvk", "sound 0\n");
        fs::create_directory_symlink(".", dir.file("again"));
        fs::create_directory_symlink("..", dir.file("sub/up"));
        PlayerRun run = dir.run({}, 20);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        size_t opened = 0;
        for (const std::string& line : split_lines(run.stderrText)) opened += contains(line, "Opening script file");
        EXPECT_EQ(opened, 2u);
        EXPECT_TRUE(contains(run.stderrText, "it leads to a folder already read"));
    }
    {
        // 70 levels: the script at the bottom is not read, and the warning says where the walk stopped
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\n");
        std::string deep;
        for (int i = 0; i < 70; i++) deep += "d/";
        dir.write(deep + "bad.tvk", "not_a_variable 1\n");
        PlayerRun run = dir.run({}, 20);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        EXPECT_TRUE(contains(run.stderrText, "more than 64 levels deep")) << run.stderrText;
    }
    {
        // a pipe named like a script: skipped, never waited on
        DemoFolder dir;
        write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 0\ndemo_end 0.25\n");
        ASSERT_EQ(mkfifo(dir.file("x.tvk").c_str(), 0644), 0);
        PlayerRun run = dir.run({}, 20);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        EXPECT_TRUE(contains(run.stderrText, "'./x.tvk' skipped: not a regular file"));
    }
}

TEST(RecordingE2E, DataFilesMustBeRegularFiles)
{
    DemoFolder dir;
    write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 1\ndemo_end 0.25\n");
    dir.write("music.tvk", section_block("sound", 0, 40, 9, "string /dev/zero\n"));
    PlayerRun run = dir.run({}, 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.stderrText, "Error: '/dev/zero' is not a regular file\n")) << run.terminalText;
}

TEST(RecordingE2E, MusicErrorsNameTheFile)
{
    DemoFolder dir;
    write_demo_base(dir, std::string(kSmall) + "record 1\nrecord_fps 8\nsound 1\ndemo_end 0.25\n");
    dir.write("not_music.ogg", "OggS but nothing more");
    dir.write("music.tvk", section_block("sound", 0, 40, 9, "string not_music.ogg\n"));
    PlayerRun run = dir.run({}, 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.stderrText, "FMod: Unknown file format (file 'not_music.ogg')\n")) << run.terminalText;
}
