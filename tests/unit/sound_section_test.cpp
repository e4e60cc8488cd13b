// The sound section on the silent output: load errors in their order, starting the music
// at the section's clock, and beat detection from spectra the test chooses.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "music/sound.h"
#include "sections/sound_section.h"
#include "music/soundlayer.h"
#include "sections/section_types.h"
#include "sound_audio.h"

using namespace sound_test;

namespace {

constexpr int kRate = kSndMixRate;
constexpr double kSeconds = 4.0;

struct Files {
    TempDir dir;
    std::vector<float> signal = make_signal(kRate, kSeconds);
    std::string ogg = encode(dir, "music", signal, kRate, Codec::Ogg);
    std::string mp3 = encode(dir, "music", signal, kRate, Codec::Mp3);
    // 5000 bytes of a repeating arithmetic pattern that is not music. It keeps a music extension,
    // so only the content decides.
    std::string garbage = dir.file("garbage.ogg");
    // A zero-length file with an .mp3 name.
    std::string empty = dir.file("empty.mp3");
    Files()
    {
        std::vector<unsigned char> bytes(5000);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + 3);
        write_bytes(garbage, bytes);
        write_bytes(empty, {});
    }
};

Files& files()
{
    // Shared by every test and built on first use; the two encodes share the name "music" but
    // differ in extension.
    static Files f;
    return f;
}

class SoundSection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sound on, clock neither paused nor seeking, no time step and no beat: every test starts
        // from the same global demo state.
        demoSystem.config.sound = 1;
        demoSystem.clock.state = 0;
        demoSystem.config.debug = 0;
        demoSystem.config.showTiming = 0;
        demoSystem.clock.timeStep = 0;
        demoSystem.frame.beat = 0;
        ASSERT_TRUE(snd_init(SndOutput::Silent));
    }
    void TearDown() override
    {
        // Drops the sections section() made, then the system. Beat is reset because render_sound
        // writes it globally.
        section_clearAll();
        snd_close();
        demoSystem.frame.beat = 0;
    }

    // A sound section from second 0 to 10 on layer 0, as the script reader would leave it.
    Section& section(const std::vector<std::string>& strings, const std::vector<float>& params)
    {
        Section& s = section_new();
        s.type = getSectionByName("sound");
        s.start = 0;
        s.end = 10;
        s.duration = 10;
        s.stringCount = int(strings.size());
        std::copy(strings.begin(), strings.end(), s.string.begin());
        s.paramCount = int(params.size());
        std::copy(params.begin(), params.end(), s.param.begin());
        // load_sound, init_sound, render_sound and end_sound take no argument; they work on the
        // section mySection points to.
        mySection = &s;
        return s;
    }

    // The section's state as load_sound left it; valid only after a load that succeeded.
    SoundVars& vars() { return mySection->varsAs<SoundVars>(); }

    static std::string load_error()
    {
        try {
            load_sound();
        } catch (const DemoError& e) {
            return e.what();
        }
        return "no error";
    }

    // One frame of the section with every spectrum bin at value (sum = 512 x value).
    void frame(float value, float step)
    {
        // With every bin at one value, the spectrum's sum is 512 × value.
        std::vector<float> spectrum(kSndSpectrumBins, value);
        snd_silent_spectrum(spectrum.data());
        demoSystem.clock.timeStep = step;
        // render_sound runs the beat analysis on that spectrum and advances by the time step.
        render_sound();
    }

    static std::vector<int16_t> pull(int frames)
    {
        std::vector<int16_t> out(2 * size_t(frames));
        EXPECT_TRUE(snd_silent_mix(out.data(), frames));
        return out;
    }
};

// The prefix every load or init error of the section built by section() carries: its type, layer,
// start and end.
constexpr const char* kPrefix = "sound (0, 0.000000 -> 10.000000): ";

}  // namespace

TEST_F(SoundSection, LoadErrorsInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> strings;
        std::vector<float> params;
        std::string message;
    };
    // Checks run in order: string count, file existence, decoding, then param count. A missing or
    // non-music file is reported before bad params, and decoding errors add the file name in
    // parentheses.
    const Case cases[] = {
        {"no string", {}, {}, "1 string needed"},
        {"two strings", {files().ogg, files().ogg}, {}, "1 string needed"},
        {"missing file", {"no_such_music.ogg"}, {}, "file 'no_such_music.ogg' not found"},
        {"missing file before the params", {"no_such_music.ogg"}, {1, 2}, "file 'no_such_music.ogg' not found"},
        // music errors name the file
        {"not music", {files().garbage}, {}, "FMod: Unknown file format (file '" + files().garbage + "')"},
        {"not music before the params", {files().garbage}, {1, 2},
         "FMod: Unknown file format (file '" + files().garbage + "')"},
        {"empty file", {files().empty}, {0, 2, 8}, "FMod: Unknown file format (file '" + files().empty + "')"},
        {"one param", {files().ogg}, {1}, "sound: 3 params needed"},
        {"two params", {files().mp3}, {1, 2}, "sound: 3 params needed"},
        {"four params", {files().ogg}, {1, 2, 3, 4}, "sound: 3 params needed"},
    };
    for (const Case& c : cases) {
        section(c.strings, c.params);
        EXPECT_EQ(load_error(), kPrefix + c.message) << c.name;
    }
}

TEST_F(SoundSection, LoadsWithNoParamsOrThree)
{
    for (const auto& params : {std::vector<float>{}, std::vector<float>{0, 2, 8}}) {
        section({files().ogg}, params);
        EXPECT_EQ(load_error(), "no error");
        ASSERT_TRUE(vars().stream);
        // The whole file is read into memory and kept for the stream.
        EXPECT_EQ(vars().fileData.size(), read_bytes(files().ogg).size());
    }
}

TEST_F(SoundSection, InitStartsTheMusicAtTheSectionClock)
{
    struct Case {
        float elapsed;
        int64_t frame;   // where the output must start
    };
    // 1.9996 s is 1999 ms, not 2000: the milliseconds are truncated
    const Case cases[] = {{0.0f, 0}, {0.5f, 22050}, {1.9996f, 88155}, {3.5f, 154350}, {0.0f, 0}};
    for (const std::string& file : {files().ogg, files().mp3}) {
        Section& s = section({file}, {});
        load_sound();
        for (const Case& c : cases) {
            s.elapsed = c.elapsed;
            init_sound();
            // Each init starts exactly one channel, and end_sound frees it.
            EXPECT_EQ(sound_channels(), 1);
            EXPECT_EQ(locate(files().signal, pull(4096), c.frame, 60), c.frame) << file << " at " << c.elapsed;
            end_sound();
            EXPECT_EQ(sound_channels(), 0);
        }
    }
}

TEST_F(SoundSection, InitDoesNothingWhilePausedOrSeeking)
{
    Section& s = section({files().ogg}, {});
    load_sound();
    // Paused, rewinding, forwarding and a combination: no state except 0 starts the music.
    for (uint8_t state : {kStatePaused, kStateRewind, kStateForward, uint8_t(kStatePaused | kStateForward)}) {
        demoSystem.clock.state = state;
        s.elapsed = 1;
        init_sound();
        EXPECT_EQ(sound_channels(), 0) << int(state);
        render_sound();   // no spectrum was ever enabled: nothing to do
        end_sound();
    }
}

TEST_F(SoundSection, InitFailsWhenTheSystemIsNotStarted)
{
    section({files().ogg}, {});
    load_sound();
    snd_close();
    try {
        init_sound();
        ADD_FAILURE() << "no error";
    } catch (const DemoError& e) {
        // The play failure is wrapped with the section prefix and the file name.
        EXPECT_EQ(std::string(e.what()), std::string(kPrefix) + "FMod: This command failed because FSOUND_Init was not called (file '" +
                                             files().ogg + "')");
    }
}

TEST_F(SoundSection, InitTakesItsParamsOrTheDefaults)
{
    section({files().ogg}, {});
    load_sound();
    init_sound();
    EXPECT_EQ(vars().fillValue, 0.0f);
    // With no params the defaults are fill 0, threshold 1.4 and decay 4, and the history starts
    // with a count of 1.
    EXPECT_EQ(vars().threshold, 1.4f);
    EXPECT_EQ(vars().decay, 4.0f);
    EXPECT_EQ(vars().historyCount, 1);
    EXPECT_EQ(vars().beatLevel, 0.0f);

    section({files().ogg}, {3, 2, 8});
    load_sound();
    init_sound();
    // The three params are fill, threshold and decay, in that order; fill also seeds every history
    // entry.
    EXPECT_EQ(vars().fillValue, 3.0f);
    EXPECT_EQ(vars().threshold, 2.0f);
    EXPECT_EQ(vars().decay, 8.0f);
    EXPECT_TRUE(std::all_of(vars().history.begin(), vars().history.end(), [](float h) { return h == 3.0f; }));
}

TEST_F(SoundSection, BeatRisesOnALoudFrameAndFallsByTheDecay)
{
    section({files().ogg}, {0, 2, 8});
    load_sound();
    init_sound();
    // With decay 8 per second, a step of 1/64 s lowers the beat by 8 / 64 = 0.125 each frame.
    constexpr float step = 1.0f / 64;   // 8 per second: 0.125 per frame

    // the history is all 0: the first frame is a beat whatever it holds
    frame(0.01f, step);
    // 512 × 0.01 = 5.12 against an average of 0 is a beat, which sets it to 1.
    EXPECT_EQ(demoSystem.frame.beat, 1.0f);
    // the same sum again is exactly twice the average (5.12 / 2.56): not more, so no beat
    for (int k = 1; k <= 8; k++) {
        frame(0.01f, step);
        EXPECT_EQ(demoSystem.frame.beat, 1.0f - 0.125f * float(k)) << k;
    }
    // After 8 frames of 0.125 the beat reaches 0, and it is clamped there.
    EXPECT_EQ(demoSystem.frame.beat, 0.0f);   // 0.125 s after the beat
    frame(0.01f, step);
    EXPECT_EQ(demoSystem.frame.beat, 0.0f);   // and it stays there

    // a frame above twice the average is a beat again
    frame(0.03f, step);
    EXPECT_EQ(demoSystem.frame.beat, 1.0f);
    frame(0.01f, step);
    EXPECT_EQ(demoSystem.frame.beat, 0.875f);
}

TEST_F(SoundSection, TheFillValueWeighsInTheAverage)
{
    struct Case {
        const char* name;
        std::vector<float> params;
        float value;   // every bin of the first frame
        float beat;
    };
    // With fill 10 a threshold of twice 5120 applies; 20.5 × 512 = 10496 passes it, while 5.12
    // does not.
    const Case cases[] = {
        {"default fill 0, any sound", {}, 0.001f, 1.0f},
        {"default fill 0, silence", {}, 0.0f, 0.0f},   // 0 / 0 is no beat
        {"fill 10 hides a loud frame", {10, 2, 8}, 0.01f, 0.0f},
        {"fill 10, louder than twice 5120", {10, 2, 8}, 20.5f, 1.0f},
    };
    for (const Case& c : cases) {
        section({files().ogg}, c.params);
        load_sound();
        init_sound();
        // Cleared because a previous case may have left a beat of 1.
        demoSystem.frame.beat = 0;
        frame(c.value, 0.04f);
        EXPECT_EQ(demoSystem.frame.beat, c.beat) << c.name;
        end_sound();
    }
}

TEST_F(SoundSection, HistoryHoldsTheLast512Sums)
{
    section({files().ogg}, {7, 2, 8});
    load_sound();
    init_sound();
    // frame k has every bin at k / 512: its sum is exactly k
    for (int k = 1; k <= 511; k++) frame(float(k) / 512, 0.04f);
    EXPECT_EQ(vars().historyCount, 512);
    for (int i = 0; i < 511; i++) ASSERT_EQ(vars().history[i], float(i + 1)) << i;
    EXPECT_EQ(vars().history[511], 7.0f);   // still the fill value

    frame(512.0f / 512, 0.04f);
    for (int i = 0; i < 512; i++) ASSERT_EQ(vars().history[i], float(i + 1)) << i;

    for (int k = 513; k <= 600; k++) frame(float(k) / 512, 0.04f);
    EXPECT_EQ(vars().historyCount, 512);
    // After 600 frames only the last 512 remain: sums 89 through 600.
    for (int i = 0; i < 512; i++) ASSERT_EQ(vars().history[i], float(600 - 511 + i)) << i;

    // init starts the history afresh
    init_sound();
    // A fresh init resets the count to 1 and refills every entry with the fill value.
    EXPECT_EQ(vars().historyCount, 1);
    EXPECT_TRUE(std::all_of(vars().history.begin(), vars().history.end(), [](float h) { return h == 7.0f; }));
    for (int k = 1; k <= 512; k++) frame(float(k) / 512, 0.04f);
    for (int i = 0; i < 512; i++) ASSERT_EQ(vars().history[i], float(i + 1)) << i;
}

TEST_F(SoundSection, BeatHoldsWhilePaused)
{
    Section& s = section({files().ogg}, {0, 2, 8});
    load_sound();
    init_sound();
    frame(0.01f, 1.0f / 64);
    frame(0.01f, 1.0f / 64);
    // One beat of 1 followed by one decayed frame leaves 0.875.
    ASSERT_EQ(demoSystem.frame.beat, 0.875f);

    // paused: the kernel rebuilds the queues every frame and the clock does not move
    demoSystem.clock.state = kStatePaused;
    for (int i = 0; i < 20; i++) {
        end_sound();
        s.elapsed = 0.5f;
        init_sound();
        // A time step of 0 means no decay, so the beat holds through every rebuilt frame.
        frame(0.0f, 0.0f);
        EXPECT_EQ(demoSystem.frame.beat, 0.875f);
    }
    // No music starts in any of the paused inits.
    EXPECT_EQ(sound_channels(), 0);
}

TEST_F(SoundSection, NoSpectrumNoBeat)
{
    section({files().ogg}, {0, 2, 8});
    load_sound();
    demoSystem.frame.beat = 0.5f;
    render_sound();   // never initialised: the analysis is off
    // Without init the analysis neither touches the beat nor adds to the history.
    EXPECT_EQ(demoSystem.frame.beat, 0.5f);
    EXPECT_EQ(vars().historyCount, 1);
}

TEST_F(SoundSection, SoundOffDoesNothingAtAll)
{
    snd_close();
    demoSystem.config.sound = 0;
    // No string and one param would fail both the string and the param check, but with sound off
    // load creates no state at all.
    Section& s = section({}, {1});   // would be refused twice over with sound on
    load_sound();
    EXPECT_FALSE(s.vars);
    s.elapsed = 2;
    init_sound();
    render_sound();
    end_sound();
    EXPECT_EQ(demoSystem.frame.beat, 0.0f);
    EXPECT_FALSE(snd_started());
    EXPECT_EQ(sound_channels(), 0);
}

TEST_F(SoundSection, MusicFileOf200MB)
{
    // the test's MP3 repeated up to 200 MB (some 3.6 hours): it loads, and seeks far into it
    auto one = read_bytes(files().mp3);
    std::string big = files().dir.file("big.mp3");
    {
        std::ofstream f(big, std::ios::binary);
        // Writes whole copies while the total stays within 200 MiB, so the file never goes past
        // that size.
        for (size_t n = 0; n + one.size() <= (200u << 20); n += one.size())
            f.write(reinterpret_cast<const char*>(one.data()), std::streamsize(one.size()));
    }
    Section& s = section({big}, {});
    EXPECT_EQ(load_error(), "no error");
    // 3000.25 s is far beyond one copy's 4 s; any nonzero sample shows the seek reached music.
    s.elapsed = 3000.25f;
    init_sound();
    EXPECT_EQ(sound_channels(), 1);
    auto out = pull(4096);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; }));
    // Sections are cleared before the big file is removed.
    section_clearAll();
    std::filesystem::remove(big);
}
