// The music layer on its silent output: decoding MP3 and Ogg Vorbis from memory, exact
// seeking, resampling, pause and restart, the spectrum, and files that are not music.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/report.h"
#include "music/sound.h"
#include "music/soundlayer.h"
#include "sound_audio.h"

using namespace sound_test;

namespace {

// The signal is made at the mixer's own rate, so the main files need no resampling.
constexpr int kRate = kSndMixRate;
constexpr double kSeconds = 4.0;
constexpr double kLowSeconds = 3.0;
// The low-rate file is shorter, 3 s at 22050 Hz, or 66150 frames.
constexpr int kLowRate = 22050;

// Encoded once for the whole file: the signal and its files at 44100 and 22050 Hz.
struct Music {
    TempDir dir;
    std::vector<float> signal = make_signal(kRate, kSeconds);
    std::vector<float> lowSignal = make_signal(kLowRate, kLowSeconds);
    // These are the same tones computed at 44100 Hz for the low file's 3 s. Resampled output of
    // the 22050 Hz file is compared against this signal, since make_signal depends only on time.
    std::vector<float> lowSignalAtMixRate = make_signal(kRate, kLowSeconds);
    // Indexed by int(Codec), with Ogg first. An entry is empty when the encoder failed, because
    // encode then gives no path and nothing is read.
    std::vector<unsigned char> file[2], lowFile[2];
    Music()
    {
        for (Codec c : {Codec::Ogg, Codec::Mp3}) {
            file[int(c)] = read_bytes(encode(dir, "music", signal, kRate, c));
            lowFile[int(c)] = read_bytes(encode(dir, "low", lowSignal, kLowRate, c));
        }
    }
};

Music& music()
{
    // A function-local static: encoding happens once, on first use, and every test shares the
    // files. The temporary folder lives until the program exits.
    static Music m;
    return m;
}

std::vector<int16_t> pull(int frames)
{
    // Interleaved stereo: two int16 values per frame.
    std::vector<int16_t> out(2 * size_t(frames));
    // The silent output mixes on demand; a false return marks the test failed.
    EXPECT_TRUE(snd_silent_mix(out.data(), frames));
    return out;
}

// Pulls until no channel plays; the frames pulled, or -1 when it did not end within the limit.
int64_t play_to_end(int64_t limitFrames)
{
    int64_t played = 0;
    // Output is pulled in blocks of 1024, so the count is a multiple of 1024 and can exceed the
    // true end by up to one block. The limit is checked before each pull, so up to limit plus 1024
    // frames are pulled before giving up.
    while (snd_channels_playing() > 0) {
        if (played > limitFrames) return -1;
        pull(1024);
        played += 1024;
    }
    return played;
}

bool silent(const std::vector<int16_t>& out)
{
    return std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; });
}

class SoundLayer : public ::testing::Test {
protected:
    // Every test starts its own silent system and closes it again, even after a failed assertion.
    void SetUp() override { ASSERT_TRUE(snd_init(SndOutput::Silent)); }
    void TearDown() override { snd_close(); }
};

class SoundCodec : public SoundLayer, public ::testing::WithParamInterface<Codec> {
protected:
    // The file for this instance's codec, which may be empty when its encoder is missing.
    const std::vector<unsigned char>& bytes() { return music().file[int(GetParam())]; }
    const std::vector<unsigned char>& lowBytes() { return music().lowFile[int(GetParam())]; }
};

}  // namespace

TEST(SoundErrors, TableTexts)
{
    struct Row {
        int code;
        const char* text;
    };
    const Row rows[] = {
        {0, "No errors"},
        {3, "Error initializing output device."},
        {10, "Unknown file format"},
        {11, "Error loading file"},
        {12, "Not enough memory "},
        {18, "Required Mediaplayer codec is not installed"},
        {19, "Unknown error"},
        {-1, "Unknown error"},
    };
    // Texts are compared exactly, trailing space included; codes outside the table (19 and -1)
    // read "Unknown error".
    for (const Row& r : rows) EXPECT_STREQ(FMOD_ErrorString(r.code), r.text) << r.code;
}

TEST(SoundSystem, NotStartedAnswersZero)
{
    // Before any start, every query answers zero or null, and the control calls do nothing.
    EXPECT_FALSE(snd_started());
    EXPECT_EQ(sound_channels(), 0);
    EXPECT_EQ(sound_cpu(), 0.0f);
    EXPECT_EQ(snd_spectrum(), nullptr);
    sound_pause();
    sound_play();
    sound_update();
    sound_end();   // closing what was never started is harmless
    EXPECT_FALSE(snd_started());
}

TEST(SoundSystem, DeviceOpensWithDummyDriverAndFailsWithoutOne)
{
    // The SDL dummy driver lets the real device path open with no audio hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sound_init();
    EXPECT_TRUE(snd_started());
    // A second start while the system runs fails and leaves the busy code.
    EXPECT_FALSE(snd_init(SndOutput::Device));
    EXPECT_EQ(snd_error(), kSndErrBusy);
    sound_end();
    // Ending twice is harmless.
    sound_end();
    EXPECT_FALSE(snd_started());

    // setenv is process-wide, so an unknown driver makes the start fail.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    try {
        sound_init();
        ADD_FAILURE() << "no error";
    } catch (const DemoError& e) {
        // The start failure reaches the caller as a DemoError: "FMod: " followed by the table
        // text.
        EXPECT_STREQ(e.what(), "FMod: Error initializing output device.");
    }
    EXPECT_FALSE(snd_started());
    // Restores the dummy driver for any later test in this process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_P(SoundCodec, DecodesTheWholeMusicGapless)
{
    ASSERT_FALSE(bytes().empty()) << "the encoder failed: install vorbis-tools and lame";
    auto s = snd_stream_open(bytes().data(), bytes().size());
    ASSERT_TRUE(s) << FMOD_ErrorString(snd_error());
    EXPECT_EQ(snd_stream_rate(s.get()), kRate);
    // encoder delay and padding are not part of the music
    EXPECT_EQ(snd_stream_length(s.get()), int64_t(kSeconds * kRate));

    ASSERT_EQ(snd_stream_play(s.get()), 0);
    auto head = pull(4096);
    // A radius of 40 frames lets locate catch a start that is off by encoder delay.
    EXPECT_EQ(locate(music().signal, head, 0, 40), 0);
    EXPECT_LT(mismatch(music().signal, head, 0, 4096), 1e-3);   // one sample off reads about 2e-2
    int64_t rest = play_to_end(int64_t(kSeconds * kRate));
    ASSERT_GE(rest, 0);
    // The 4096 head frames plus the frames pulled to the end make the whole music, within one
    // 1024-frame block.
    EXPECT_NEAR(double(rest + 4096), kSeconds * kRate, 1024);
    EXPECT_FALSE(snd_stream_playing(s.get()));
    // Once ended, the stream reports not playing and the mix is all zeros.
    EXPECT_TRUE(silent(pull(1024)));
}

TEST_P(SoundCodec, SeekLandsOnTheExactSample)
{
    auto s = snd_stream_open(bytes().data(), bytes().size());
    ASSERT_TRUE(s);
    // The times include ones near a second boundary (999 and 1000 ms), where the tone frequencies
    // change. The expected frame is ms × 44100 / 1000 with integer division, e.g. 1234 ms gives
    // 54419 and 7 ms gives 308.
    for (unsigned ms : {1u, 7u, 999u, 1000u, 1234u, 2500u, 3001u}) {
        ASSERT_TRUE(snd_stream_seek(s.get(), ms));
        ASSERT_GE(snd_stream_play(s.get()), 0);
        auto out = pull(4096);
        snd_stream_stop(s.get());
        int64_t expected = int64_t(ms) * kRate / 1000;
        EXPECT_EQ(locate(music().signal, out, expected, 60), expected) << ms << " ms";
    }
}

TEST_P(SoundCodec, SeekPastTheEndEndsAtOnce)
{
    auto s = snd_stream_open(bytes().data(), bytes().size());
    ASSERT_TRUE(s);
    // 3,600,000 ms is an hour, far past the 4 s of music. The seek itself succeeds, but play
    // produces nothing and frees its channel at once.
    ASSERT_TRUE(snd_stream_seek(s.get(), 3'600'000));
    ASSERT_GE(snd_stream_play(s.get()), 0);
    EXPECT_TRUE(silent(pull(1024)));
    EXPECT_EQ(snd_channels_playing(), 0);
}

TEST_P(SoundCodec, ResamplesMusicAt22050)
{
    ASSERT_FALSE(lowBytes().empty());
    auto s = snd_stream_open(lowBytes().data(), lowBytes().size());
    ASSERT_TRUE(s) << FMOD_ErrorString(snd_error());
    // Rate and length report the file's own 22050 Hz, 66150 frames, not the mixer's rate.
    EXPECT_EQ(snd_stream_rate(s.get()), kLowRate);
    EXPECT_EQ(snd_stream_length(s.get()), int64_t(kLowSeconds * kLowRate));

    // the output is the same signal sampled at 44100 Hz, in time with it
    ASSERT_GE(snd_stream_play(s.get()), 0);
    auto head = pull(4096);
    EXPECT_EQ(locate(music().lowSignalAtMixRate, head, 0, 40), 0);
    // Played at the mix rate, the 3 s last about 132300 output frames.
    int64_t rest = play_to_end(int64_t(kLowSeconds * kRate));
    ASSERT_GE(rest, 0);
    EXPECT_NEAR(double(rest + 4096), kLowSeconds * kRate, 1024);

    for (unsigned ms : {500u, 1333u, 2000u}) {
        ASSERT_TRUE(snd_stream_seek(s.get(), ms));
        ASSERT_GE(snd_stream_play(s.get()), 0);
        auto out = pull(4096);
        snd_stream_stop(s.get());
        // Seek positions are expected in mix-rate frames; for example, 1333 ms gives 58785. Two
        // frames of slack allow for resampling.
        int64_t expected = int64_t(ms) * kRate / 1000;
        EXPECT_NEAR(double(locate(music().lowSignalAtMixRate, out, expected, 60)), double(expected), 2) << ms << " ms";
    }
}

TEST_P(SoundCodec, StopRewindsUnlessSeeked)
{
    auto s = snd_stream_open(bytes().data(), bytes().size());
    ASSERT_TRUE(s);
    ASSERT_GE(snd_stream_play(s.get()), 0);
    // After 20000 frames a stop must rewind, so the next play starts at frame 0.
    pull(20000);
    snd_stream_stop(s.get());
    EXPECT_EQ(snd_channels_playing(), 0);
    ASSERT_GE(snd_stream_play(s.get()), 0);
    EXPECT_EQ(locate(music().signal, pull(4096), 0, 60), 0);
    snd_stream_stop(s.get());
    ASSERT_TRUE(snd_stream_seek(s.get(), 2000));
    ASSERT_GE(snd_stream_play(s.get()), 0);
    // A seek while stopped is kept: 2000 ms is frame 88200.
    EXPECT_EQ(locate(music().signal, pull(4096), 88200, 60), 88200);
}

TEST_P(SoundCodec, PauseHoldsThePosition)
{
    auto s = snd_stream_open(bytes().data(), bytes().size());
    ASSERT_TRUE(s);
    ASSERT_GE(snd_stream_play(s.get()), 0);
    pull(10000);
    snd_pause_all(true);
    // While paused the mix is silent, yet the channel still counts as playing.
    EXPECT_TRUE(silent(pull(5000)));
    EXPECT_EQ(snd_channels_playing(), 1);
    snd_pause_all(false);
    // Playback resumes at frame 10000, where it paused, not 15000.
    EXPECT_EQ(locate(music().signal, pull(4096), 10000, 60), 10000);
}

TEST_P(SoundCodec, StreamSurvivesARestartOfTheSystem)
{
    auto s = snd_stream_open(bytes().data(), bytes().size());
    ASSERT_TRUE(s);
    ASSERT_GE(snd_stream_play(s.get()), 0);
    pull(30000);
    snd_close();
    // Closing the system stops the stream, but the stream object stays usable.
    EXPECT_FALSE(snd_stream_playing(s.get()));
    ASSERT_TRUE(snd_init(SndOutput::Silent));
    // a restart at the beginning of the music plays it from there
    ASSERT_GE(snd_stream_play(s.get()), 0);
    // After a restart, play begins from frame 0 rather than the 30000 frames played before.
    EXPECT_EQ(locate(music().signal, pull(4096), 0, 60), 0);
    snd_close();
    ASSERT_TRUE(snd_init(SndOutput::Silent));
    ASSERT_TRUE(snd_stream_seek(s.get(), 1500));
    ASSERT_GE(snd_stream_play(s.get()), 0);
    // A seek to 1500 ms after another restart lands on 66150, which is 1.5 × 44100.
    EXPECT_EQ(locate(music().signal, pull(4096), 66150, 60), 66150);
}

INSTANTIATE_TEST_SUITE_P(Codecs, SoundCodec, ::testing::Values(Codec::Ogg, Codec::Mp3),
                         [](const auto& info) { return std::string(codec_name(info.param)); });

TEST_F(SoundLayer, ChannelsCountStreamsPlaying)
{
    const auto& ogg = music().file[int(Codec::Ogg)];
    const auto& mp3 = music().file[int(Codec::Mp3)];
    auto a = snd_stream_open(ogg.data(), ogg.size());
    auto b = snd_stream_open(mp3.data(), mp3.size());
    ASSERT_TRUE(a && b);
    // Play returns the channel index: the first stream gets 0 and the second gets 1.
    EXPECT_EQ(snd_stream_play(a.get()), 0);
    EXPECT_EQ(snd_stream_play(b.get()), 1);
    EXPECT_EQ(snd_stream_play(a.get()), 0);   // already playing: same channel
    EXPECT_EQ(sound_channels(), 2);
    snd_stream_stop(a.get());
    EXPECT_EQ(sound_channels(), 1);
    // Destroying the handle of a playing stream releases its channel.
    b.reset();   // closing a playing stream frees its channel
    EXPECT_EQ(sound_channels(), 0);
}

TEST_F(SoundLayer, PlayFailsBeforeTheSystemStarts)
{
    const auto& ogg = music().file[int(Codec::Ogg)];
    auto s = snd_stream_open(ogg.data(), ogg.size());
    ASSERT_TRUE(s);
    snd_close();
    // With the system closed, play fails with -1 and the not-initialised error.
    EXPECT_EQ(snd_stream_play(s.get()), -1);
    EXPECT_STREQ(FMOD_ErrorString(snd_error()), "This command failed because FSOUND_Init was not called");
    // A null stream gives the invalid-parameter code; seek on null returns false.
    EXPECT_EQ(snd_stream_play(nullptr), -1);
    EXPECT_EQ(snd_error(), kSndErrInvalidParam);
    EXPECT_FALSE(snd_stream_seek(nullptr, 0));
}

TEST_F(SoundLayer, CpuUseIsMeasuredOnUpdate)
{
    const auto& mp3 = music().file[int(Codec::Mp3)];
    auto s = snd_stream_open(mp3.data(), mp3.size());
    ASSERT_TRUE(s);
    ASSERT_GE(snd_stream_play(s.get()), 0);
    // CPU use stays 0 until sound_update measures it, even while a stream plays.
    EXPECT_EQ(sound_cpu(), 0.0f);
    // A full second of output, so the measurement has decoding work to see.
    pull(44100);
    sound_update();
    EXPECT_GT(sound_cpu(), 0.0f);
    EXPECT_LT(sound_cpu(), 100.0f);
}

TEST_F(SoundLayer, SpectrumShowsTheTonesPlaying)
{
    const auto& ogg = music().file[int(Codec::Ogg)];
    auto s = snd_stream_open(ogg.data(), ogg.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(snd_spectrum(), nullptr);   // off until enabled
    snd_spectrum_enable(true);
    const float* quiet = snd_spectrum();
    ASSERT_NE(quiet, nullptr);
    // With nothing played, every bin reads 0.
    EXPECT_EQ(*std::max_element(quiet, quiet + kSndSpectrumBins), 0.0f);

    ASSERT_GE(snd_stream_play(s.get()), 0);
    pull(8192);   // within second 0: tones at 301, 2503 and 6113 Hz
    const float* sp = snd_spectrum();
    ASSERT_NE(sp, nullptr);
    // the output mixes left and 0.8 of it on the right: each tone reads about 0.9 x 0.22
    for (int tone = 0; tone < 3; tone++) {
        // A tone's bin is its frequency × window / rate, rounded. The peak is searched in that bin
        // and its two neighbours to allow for leakage.
        int bin = int(std::lround(signal_frequency(tone, 0) * kSndSpectrumWindow / kRate));
        float peak = *std::max_element(sp + bin - 1, sp + bin + 2);
        EXPECT_GT(peak, 0.15f) << signal_frequency(tone, 0) << " Hz";
        EXPECT_LT(peak, 0.22f) << signal_frequency(tone, 0) << " Hz";
    }
    EXPECT_LT(sp[100], 0.01f);   // between the tones
    EXPECT_LT(sp[400], 0.01f);   // above them
    EXPECT_LE(*std::max_element(sp, sp + kSndSpectrumBins), 1.0f);

    float fixed[kSndSpectrumBins];
    std::fill(std::begin(fixed), std::end(fixed), 0.5f);
    // A spectrum the test chooses replaces the measured one, and null restores the measurement.
    snd_silent_spectrum(fixed);
    EXPECT_EQ(snd_spectrum()[511], 0.5f);
    snd_silent_spectrum(nullptr);
    EXPECT_NE(snd_spectrum()[511], 0.5f);
}

// ---- Files that are not (entirely) music ------------------------------------------------

namespace {

std::vector<unsigned char> random_bytes(size_t n, unsigned seed)
{
    // A fixed seed makes the same bytes on every run.
    std::mt19937 rng(seed);
    std::vector<unsigned char> out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

std::vector<unsigned char> cut(const std::vector<unsigned char>& v, size_t n)
{
    // Keeps at most n bytes; an n beyond the size keeps the whole file.
    return {v.begin(), v.begin() + std::min(n, v.size())};
}

std::vector<unsigned char> damaged(std::vector<unsigned char> v, unsigned seed)
{
    // Noise a quarter of the file long is written starting a third of the way in. For 1000 bytes
    // this is bytes 333 to 582, so the headers and the end survive.
    auto noise = random_bytes(v.size() / 4, seed);
    std::copy(noise.begin(), noise.end(), v.begin() + v.size() / 3);
    return v;
}

// The first page of an Ogg Vorbis file is the 58-byte identification header; the second
// carries the comment and setup headers.
constexpr size_t kSecondOggPage = 58;

std::vector<unsigned char> damaged_at(std::vector<unsigned char> v, size_t from, size_t count)
{
    // A nonzero XOR changes every byte in range, and the range is clamped to the file's end.
    for (size_t i = from; i < from + count && i < v.size(); i++) v[i] ^= 0x5a;
    return v;
}

// The text's bytes without its terminating zero.
std::vector<unsigned char> text(const char* s) { return {s, s + std::strlen(s)}; }

std::vector<unsigned char> with_prefix(const char* prefix, std::vector<unsigned char> rest)
{
    auto out = text(prefix);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

TEST_F(SoundLayer, BadInputGivesAnErrorOrACleanEnd)
{
    const auto& ogg = music().file[int(Codec::Ogg)];
    const auto& mp3 = music().file[int(Codec::Mp3)];
    // Marks a case that must open, play to its end within 4 s of frames, then seek and play to its
    // end again.
    constexpr int kPlays = -1;   // opens, and must play to a clean end
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int expected;   // error code, or kPlays
    };
    // Damage that leaves no readable headers gives the format error; a readable first page with a
    // broken setup header gives the bad-file code. Damage past the headers must still play.
    const Case cases[] = {
        {"empty", {}, kSndErrFileFormat},
        {"zeros", std::vector<unsigned char>(65536, 0), kSndErrFileFormat},
        {"random", random_bytes(1 << 20, 1), kSndErrFileFormat},
        {"text", text("demo_start 0\ndemo_end 60\nsound 1\n"), kSndErrFileFormat},
        {"wav", with_prefix("RIFF\x24\x00\x01\x00WAVEfmt ", random_bytes(70000, 2)), kSndErrFileFormat},
        {"ogg page marker then noise", with_prefix("OggS", random_bytes(70000, 3)), kSndErrFileFormat},
        {"ogg cut in its headers", cut(ogg, 200), kSndErrFileFormat},
        {"ogg with a damaged setup header", damaged_at(ogg, kSecondOggPage + 1000, 100), kSndErrFileBad},
        {"ogg cut at a third", cut(ogg, ogg.size() / 3), kPlays},
        {"ogg damaged in the middle", damaged(ogg, 4), kPlays},
        {"mp3 cut in its first frame", cut(mp3, 100), kSndErrFileFormat},
        {"mp3 cut at a third", cut(mp3, mp3.size() / 3), kPlays},
        {"mp3 damaged in the middle", damaged(mp3, 5), kPlays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE names the case in any failure inside this iteration.
        auto s = snd_stream_open(c.bytes.data(), c.bytes.size());
        if (c.expected != kPlays) {
            EXPECT_FALSE(s);
            EXPECT_EQ(snd_error(), c.expected) << FMOD_ErrorString(snd_error());
            continue;
        }
        ASSERT_TRUE(s) << FMOD_ErrorString(snd_error());
        ASSERT_GE(snd_stream_play(s.get()), 0);
        EXPECT_GE(play_to_end(int64_t(kSeconds * kRate)), 0);
        // and it can be seeked and played again
        EXPECT_TRUE(snd_stream_seek(s.get(), 3500));
        ASSERT_GE(snd_stream_play(s.get()), 0);
        EXPECT_GE(play_to_end(int64_t(kSeconds * kRate)), 0);
    }
}

// Junk after the last page (a tail of zeros, another file glued on) is cut before the Vorbis
// opener sees it: one forward pass finds the pages' end, and the music is the same.
TEST_F(SoundLayer, OggJunkAfterTheLastPageIsCutOff)
{
    const std::vector<unsigned char>& clean = music().file[int(Codec::Ogg)];
    ASSERT_FALSE(clean.empty());
    // A file with no junk reports its full size as the pages' end.
    EXPECT_EQ(snd_oggPagesEnd(clean.data(), clean.size()), clean.size());
    struct Case {
        const char* name;
        std::vector<unsigned char> tail;
    };
    std::vector<unsigned char> looksLikeAPage = {'O', 'g', 'g', 'S', 0, 0, 0, 0};
    // The page marker is followed by 0xff bytes, so the header claims segments larger than what
    // follows.
    looksLikeAPage.resize(4096, 0xff);   // a header whose segments run past the end
    const Case cases[] = {
        {"zeros", std::vector<unsigned char>(8u << 20, 0)},
        {"a page cut short", looksLikeAPage},
        {"text", std::vector<unsigned char>(100000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> tailed = clean;
        tailed.insert(tailed.end(), c.tail.begin(), c.tail.end());
        // Each tail is found and cut at exactly the clean file's size, including 8 MiB of zeros.
        EXPECT_EQ(snd_oggPagesEnd(tailed.data(), tailed.size()), clean.size());
        auto s = snd_stream_open(tailed.data(), tailed.size());
        ASSERT_TRUE(s) << FMOD_ErrorString(snd_error());
        // The music still decodes to its full 176400 frames.
        EXPECT_EQ(snd_stream_length(s.get()), int64_t(kSeconds * kRate));
    }
    // no page at all: everything is given to the opener, which refuses it
    std::vector<unsigned char> none(1000, 0);
    // With no page found, the whole input is passed on unchanged.
    EXPECT_EQ(snd_oggPagesEnd(none.data(), none.size()), none.size());
}
