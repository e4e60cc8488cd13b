// Music in step with the timeline, heard through the recording's sound track (what the
// sound section played, frame by frame): where the music starts, that pause silences it,
// that play, seeking and restart put it back at the right second, the errors the player
// stops with, and that "sound 0" never opens the sound system.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/demo.h"
#include "base/report.h"
#include "app/startup.h"
#include "music/sound.h"
#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/kernel_run.h"
#include "unit/sound_audio.h"

using namespace sound_test;

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 33;
constexpr int kDeviceBufferMs = 23;        // 1024 frames: the disk driver then keeps real time
constexpr size_t kSilentGap = 256;         // silent frames that separate two stretches of music
constexpr size_t kLocateFrames = 2048;     // frames compared to place a stretch in the music
constexpr int64_t kFramesPerMs = kRate / 1000;   // 44 (and a tenth)

EncodedMusic& music()
{
    static EncodedMusic m(kSeconds);
    return m;
}

std::string put_music(const DemoFolder& dir, Codec c) { return music().put(dir.path(), c); }

std::string sound_section(float start, float end, const std::string& lines)
{
    return section_block("sound", start, end, 9, lines);
}

std::vector<std::string> disk_audio(const DemoFolder& dir)
{
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.file("audio.raw"),
            "SDL_DISKAUDIODELAY=" + std::to_string(kDeviceBufferMs)};
}

// The same for the kernel run inside this process; back to the dummy driver afterwards.
struct DiskAudio {
    explicit DiskAudio(const DemoFolder& dir)
    {
        for (const std::string& e : disk_audio(dir)) {
            auto eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
    }
    ~DiskAudio()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
};

// What was played while recording: the samples of the recording's sound track, interleaved
// 16-bit stereo, one stretch of 44100 / record_fps samples per recorded frame.
std::vector<int16_t> read_output(const DemoFolder& dir)
{
    auto bytes = read_bytes(dir.file("video/soundtrack.wav"));
    constexpr size_t kHeader = 44;
    if (bytes.size() < kHeader) return {};
    std::vector<int16_t> out((bytes.size() - kHeader) / 2);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = int16_t(bytes[kHeader + 2 * i] | (bytes[kHeader + 2 * i + 1] << 8));
    return out;
}

// Stretches of sound in the output, [start, end) in frames.
struct Stretch {
    size_t start, end;
};

std::vector<Stretch> stretches(const std::vector<int16_t>& out)
{
    std::vector<Stretch> found;
    size_t frames = out.size() / 2, silent = kSilentGap;
    for (size_t i = 0; i < frames; i++) {
        if (out[2 * i] == 0 && out[2 * i + 1] == 0) {
            silent++;
            continue;
        }
        if (silent >= kSilentGap) found.push_back({i, i + 1});
        found.back().end = i + 1;
        silent = 0;
    }
    return found;
}

// The frame of the music that a stretch starts with, searched within +-radius of a guess.
int64_t music_frame(const std::vector<int16_t>& out, const Stretch& s, int64_t guess, int radius)
{
    size_t n = std::min(kLocateFrames, s.end - s.start);
    std::vector<int16_t> piece(out.begin() + 2 * s.start, out.begin() + 2 * (s.start + n));
    return locate(music().signal, piece, guess, radius, n);
}

// Frames drawn with wall-clock time passing, so that the music plays meanwhile.
void frames_in_real_time(int n)
{
    for (int i = 0; i < n; i++) {
        usleep(50000);
        run_frames(1);
    }
}

int64_t frame_of_ms(int64_t ms) { return ms * kRate / 1000; }

class SoundSync : public ::testing::TestWithParam<Codec> {};

}   // namespace

TEST_P(SoundSync, DemoStartInsideTheSectionSeeksTheMusic)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 50\nsound 1\ndemo_start 30\ndemo_end 33\n");
    dir.write("music.tvk", sound_section(0, 40, "string " + put_music(dir, GetParam()) + "\n"));
    PlayerRun run = dir.run(disk_audio(dir));
    ASSERT_EQ(run.status, 0) << run.stderrText;

    auto out = read_output(dir);
    auto found = stretches(out);
    ASSERT_FALSE(found.empty()) << "no music in " << out.size() / 2 << " frames";
    ASSERT_GE(found[0].end - found[0].start, kLocateFrames);
    EXPECT_EQ(music_frame(out, found[0], frame_of_ms(30000), 441), frame_of_ms(30000));
}

TEST_P(SoundSync, SectionStartingOnAFrameStartsTheMusicFromItsBeginning)
{
    DemoFolder dir;
    // 8 frames per second: the section becomes active with elapsed exactly 0
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 1\ndemo_end 8\n");
    dir.write("music.tvk", sound_section(1, 40, "string " + put_music(dir, GetParam()) + "\n"));
    PlayerRun run = dir.run(disk_audio(dir));
    ASSERT_EQ(run.status, 0) << run.stderrText;

    auto out = read_output(dir);
    auto found = stretches(out);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(music_frame(out, found[0], 0, 441), 0);
}

TEST_P(SoundSync, PauseSilencesAndPlayResumesAtTheSectionClock)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 1\ndebug 1\ndemo_end 30\n");
    dir.write("music.tvk", sound_section(0, 30, "string " + put_music(dir, GetParam()) + "\n"));
    {
        DiskAudio audio(dir);
        kernel_start(dir);
        frames_in_real_time(5);            // the clock reaches 5 / 8 s
        key_press(SDLK_SPACE);
        ASSERT_EQ(demoSystem.clock.state, kStatePaused);
        frames_in_real_time(5);            // silence
        key_press(SDLK_SPACE);
        ASSERT_EQ(demoSystem.clock.state, 0);
        frames_in_real_time(5);
        sound_end();
    }
    auto out = read_output(dir);
    auto found = stretches(out);
    ASSERT_EQ(found.size(), 2u) << "music, silence while paused, music";
    EXPECT_GE(found[1].start - found[0].end, size_t(kRate / 10));
    EXPECT_EQ(music_frame(out, found[0], 0, 441), 0);
    EXPECT_EQ(music_frame(out, found[1], frame_of_ms(625), 441), frame_of_ms(625));
}

TEST_P(SoundSync, ReleasingFastForwardResumesAtTheNewSecond)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 1\ndebug 1\ndemo_end 30\n");
    dir.write("music.tvk", sound_section(0, 30, "string " + put_music(dir, GetParam()) + "\n"));
    float resumedAt = 0;
    {
        DiskAudio audio(dir);
        kernel_start(dir);
        frames_in_real_time(4);
        key_press(SDLK_F3);
        frames_in_real_time(4);            // ten demo seconds per wall-clock second
        key_release(SDLK_F3);
        ASSERT_EQ(demoSystem.clock.state, 0);
        resumedAt = demoSystem.clock.runTime;    // the section's clock at its next init
        frames_in_real_time(5);
        sound_end();
    }
    ASSERT_GT(resumedAt, 1.0f);
    auto out = read_output(dir);
    auto found = stretches(out);
    ASSERT_EQ(found.size(), 2u);
    int64_t expected = frame_of_ms(int64_t(resumedAt * 1000.0f));
    EXPECT_NEAR(double(music_frame(out, found[1], expected, 441)), double(expected), double(kFramesPerMs));
}

TEST_P(SoundSync, RestartPlaysFromDemoStart)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 1\ndebug 1\ndemo_start 2\ndemo_end 30\n");
    dir.write("music.tvk", sound_section(0, 30, "string " + put_music(dir, GetParam()) + "\n"));
    {
        DiskAudio audio(dir);
        kernel_start(dir);
        frames_in_real_time(6);
        key_press(SDLK_F1);                // reopens the output: the file starts afresh
        key_release(SDLK_F1);
        EXPECT_EQ(demoSystem.clock.runTime, 2.0f);
        frames_in_real_time(5);
        sound_end();
    }
    auto out = read_output(dir);
    auto found = stretches(out);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(music_frame(out, found.back(), frame_of_ms(2000), 441), frame_of_ms(2000));
}

TEST(SoundE2E, SpectrumDisplayWithDebugAndTiming)
{
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 1\ndebug 1\ntiming 1\ndemo_end 30\n");
    dir.write("music.tvk", sound_section(0, 30, "string " + put_music(dir, Codec::Ogg) + "\n"));
    {
        DiskAudio audio(dir);
        kernel_start(dir);
        run_frames(1);          // the music starts
        usleep(300000);         // and fills the analysed window
        run_frames(1);
        sound_end();
    }
    // the 640 x 480 window shows the 640 x 360 band of the 16:9 frame from row 60; bin i is
    // a line at column i from the bottom of the band up to its magnitude (a tone: about 0.2)
    TgaImage frame = read_frame(dir, 1);
    constexpr int kBandBottom = 60, kBandHeight = 360;
    auto white = [&](int x, int y) {
        Rgb p = image_pixel(frame, x, y);
        return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
    };
    auto line_at = [&](int bin, float height) {
        int y = kBandBottom + int(height * kBandHeight);
        for (int x = bin - 2; x <= bin + 1; x++)
            if (white(x, y)) return true;
        return false;
    };
    for (int tone = 0; tone < 3; tone++) {
        int bin = int(std::lround(signal_frequency(tone, 0) * 1024 / kRate));
        EXPECT_TRUE(line_at(bin, 0.0f)) << bin;
        EXPECT_TRUE(line_at(bin, 0.12f)) << bin;   // the tones of second 0
        EXPECT_FALSE(line_at(bin, 0.3f)) << bin;
    }
    EXPECT_FALSE(line_at(100, 0.03f));  // between the tones
    EXPECT_FALSE(white(600, kBandBottom));   // bins end at 511 / 640 of the width
}

INSTANTIATE_TEST_SUITE_P(Codecs, SoundSync, ::testing::Values(Codec::Ogg, Codec::Mp3),
                         [](const auto& info) { return std::string(codec_name(info.param)); });

TEST(SoundE2E, PlayerStopsOnSoundErrors)
{
    struct Case {
        const char* name;
        std::string globals;
        std::string lines;
        std::vector<std::string> env;
        std::string error;
    };
    const std::string prefix = "sound (9, 0.000000 -> 40.000000): ";
    const Case cases[] = {
        // a recording mixes into its sound track and needs no device: played on the wall clock
        {"no sound device", "record 0\nsound 1\n", "string music.ogg\n", {"SDL_AUDIODRIVER=no_such_driver"},
         "FMod: Error initializing output device."},
        {"missing file", "sound 1\n", "string no_such.ogg\n", {}, prefix + "file 'no_such.ogg' not found"},
        {"not music", "sound 1\n", "string loading.tvk\n", {}, prefix + "FMod: Unknown file format (file 'loading.tvk')"},
        {"two params", "sound 1\n", "string music.ogg\nparam 0 2\n", {}, prefix + "sound: 3 params needed"},
        {"no string", "sound 1\n", "", {}, prefix + "1 string needed"},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, "record 1\n" + c.globals);
        put_music(dir, Codec::Ogg);
        dir.write("music.tvk", sound_section(0, 40, c.lines));
        PlayerRun run = dir.run(c.env);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.stderrText.find("Error: " + c.error + "\n"), std::string::npos) << c.name << "\n" << run.stderrText;
    }
}

TEST(SoundE2E, SoundOffNeverOpensTheSoundSystem)
{
    DemoFolder dir;
    // the section would be refused twice over if it were loaded
    write_demo_base(dir, "record 1\nrecord_fps 8\nsound 0\ndemo_end 1\n");
    dir.write("music.tvk", sound_section(0, 30, "param 1 2\n"));
    PlayerRun run = dir.run(disk_audio(dir));
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_FALSE(dir.exists("audio.raw"));

    DemoFolder keys;
    write_demo_base(keys, "record 1\nrecord_fps 8\nsound 0\ndebug 1\ndemo_end 30\n");
    keys.write("music.tvk", sound_section(0, 30, "param 1 2\n"));
    {
        DiskAudio audio(keys);
        kernel_start(keys);
        run_frames(3);
        for (SDLKey k : {SDLK_SPACE, SDLK_SPACE, SDLK_F2, SDLK_F3, SDLK_F1}) {
            key_press(k);
            run_frames(1);
            key_release(k);
            run_frames(1);
        }
        EXPECT_EQ(demoSystem.frame.beat, 0.0f);
        dkernel_closeDemo();
    }
    EXPECT_FALSE(keys.exists("audio.raw"));
}
