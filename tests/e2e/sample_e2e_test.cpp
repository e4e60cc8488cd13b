// The bundled sample demo as the build generates it (scripts copied from demos/sample, data
// made by make_sample_data): it plays to its end in record mode, showing pictures rather
// than flat colours all along; its debug font has one glyph in every cell of the character
// map, upright, and nothing elsewhere; its music lasts as long as the demo and, heard
// through SDL's disk audio driver, has a beat every half second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/text.h"
#include "music/soundlayer.h"
#include "support/demo_folder.h"
#include "support/frames.h"
#include "support/tga_reader.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordFps = 5;
constexpr double kFlatDetail = 6;          // band_detail below this: one flat colour
constexpr int kFontSize = 256;
constexpr int kCell = 16;

constexpr int kMusicRate = 44100;          // Hz, the player's output rate
constexpr int kDeviceBufferMs = 23;        // 1024 frames: the disk driver then keeps real time
constexpr int kWindowsPerSecond = 100;     // loudness values: one per 10 ms of output
constexpr int kWindowFrames = kMusicRate / kWindowsPerSecond;
constexpr float kBeatSeconds = 0.5f;       // 120 beats per minute
constexpr float kBeatTolerance = 0.03f;    // seconds: three loudness windows
constexpr int kHeardSeconds = 3;           // the demo played with music, in real time

// The build writes the sample demo next to the player: <build dir>/sample.
fs::path sample_folder() { return fs::path(TRAVEK_BIN).parent_path() / "sample"; }

// A copy of the sample without what an earlier run may have left in it.
void copy_sample(const DemoFolder& dir)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(sample_folder())) {
        const std::string name = entry.path().filename().string();
        if (name == "video" || name == "stderr.txt" || name == "stdout.txt" || name.rfind("screen", 0) == 0) continue;
        fs::copy(entry.path(), dir.file(name), fs::copy_options::recursive);
    }
}

// The variable a script line sets, lower-cased; empty for comments and blank lines.
std::string global_key(const std::string& line)
{
    if (line.empty() || line[0] == ';' || line[0] == '\r') return {};
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) return {};
    const size_t end = line.find_first_of(" \t\r", start);
    std::string key = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::vector<fs::path> scripts_below(const fs::path& folder)
{
    std::vector<fs::path> scripts;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".tvk") != std::string::npos) scripts.push_back(entry.path());
    return scripts;
}

// Every value the sample's scripts give demo_end (global lines come before a file's first
// section header).
std::set<float> demo_end_values(const fs::path& folder)
{
    std::set<float> values;
    for (const fs::path& script : scripts_below(folder)) {
        std::ifstream in(script);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') break;
            if (global_key(line) != "demo_end") continue;
            const size_t at = line.find_first_of(" \t", line.find_first_not_of(" \t"));
            if (at != std::string::npos) values.insert(std::strtof(line.c_str() + at, nullptr));
        }
    }
    return values;
}

// Gives global variables new values in a copy of the sample. Scripts are read in no set
// order, so a script of our own could lose to the sample's: every line that sets one of the
// variables goes, and the new values open demo.tvk.
void set_globals(const DemoFolder& dir, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const fs::path& script : scripts_below(dir.path())) {
        std::ifstream in(script);
        std::string line, kept;
        bool global = true;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') global = false;
            const std::string key = global_key(line);
            const bool replaced = std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == key; });
            if (!(global && replaced)) kept += line + "\n";
        }
        in.close();
        if (script.filename() == "demo.tvk") {
            std::string head;
            for (const auto& [name, value] : values) head += name + " " + value + "\n";
            kept = head + kept;
        }
        std::ofstream(script, std::ios::trunc) << kept;
    }
}

std::vector<unsigned char> read_file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loudness of the disk driver's output (interleaved 16-bit stereo) from its first sound on:
// the mean square of each 10 ms, on a 0..1 scale.
std::vector<double> loudness_from_first_sound(const std::vector<unsigned char>& raw)
{
    const size_t frames = raw.size() / 4;
    auto sample = [&](size_t i) { return int16_t(raw[2 * i] | (raw[2 * i + 1] << 8)) / 32768.0; };
    size_t first = 0;
    while (first < frames && sample(2 * first) == 0 && sample(2 * first + 1) == 0) first++;
    std::vector<double> loudness;
    for (size_t w = first; w + kWindowFrames <= frames; w += kWindowFrames) {
        double sum = 0;
        for (size_t i = w; i < w + kWindowFrames; i++) {
            const double mid = (sample(2 * i) + sample(2 * i + 1)) / 2;
            sum += mid * mid;
        }
        loudness.push_back(sum / kWindowFrames);
    }
    return loudness;
}

// Windows where a drum hit begins: the loudness rises past half its highest value, after
// having fallen below a tenth of it since the last hit.
std::vector<int> hits(const std::vector<double>& loudness)
{
    const double loudest = *std::max_element(loudness.begin(), loudness.end());
    std::vector<int> found;
    bool armed = true;
    for (size_t w = 0; w < loudness.size(); w++) {
        if (armed && loudness[w] > loudest / 2) {
            found.push_back(static_cast<int>(w));
            armed = false;
        } else if (loudness[w] < loudest / 10) {
            armed = true;
        }
    }
    return found;
}

// Pixels of a font cell with any colour, the cell's row counted from the top of the picture.
std::vector<int> lit_per_row(const TgaImage& font, int cell)
{
    std::vector<int> rows(kCell, 0);
    const int x0 = cell % 16 * kCell, top = cell / 16 * kCell;
    for (int r = 0; r < kCell; r++) {
        const int y = font.height - 1 - (top + r);   // the reader counts rows from the bottom
        for (int x = x0; x < x0 + kCell; x++) {
            const unsigned char* p = font.pixel(x, y);
            if (p[0] || p[1] || p[2]) rows[r]++;
        }
    }
    return rows;
}

int lit_pixels(const TgaImage& font, int cell)
{
    int sum = 0;
    for (int n : lit_per_row(font, cell)) sum += n;
    return sum;
}

int cell_of(char c) { return static_cast<int>(std::string(strDebugFont).find(c)); }

// How much a frame's picture varies: the standard deviation of the brightness (0 to 255) of
// a grid of points over the 16:9 band of the 640 x 480 window (rows 60 to 419). A flat
// colour gives 0, a picture tens.
double band_detail(const TgaImage& frame)
{
    std::vector<double> values;
    for (int y = 64; y < 416; y += 8)
        for (int x = 0; x < frame.width; x += 8) {
            const unsigned char* p = frame.pixel(x, y);
            values.push_back(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        }
    double mean = 0, squares = 0;
    for (double v : values) mean += v;
    mean /= double(values.size());
    for (double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / double(values.size()));
}

}   // namespace

TEST(SampleE2E, PlaysToItsEndInRecordMode)
{
    ASSERT_TRUE(fs::exists(sample_folder() / "data/fonts/font.tga"))
        << "no generated sample demo in " << sample_folder() << ": build the sample_demo target";
    const std::set<float> ends = demo_end_values(sample_folder());
    ASSERT_EQ(ends.size(), 1u) << "the sample's scripts should set demo_end once";
    const float demoEnd = *ends.begin();
    ASSERT_GT(demoEnd, 0);

    DemoFolder dir;
    copy_sample(dir);
    dir.mkdir("video");
    dir.write("zz_record.tvk", "record 1\nrecord_fps " + std::to_string(kRecordFps) + "\nsound 0\n");
    PlayerRun run = dir.run({}, 180);

    ASSERT_EQ(run.status, 0) << run.stderrText.substr(run.stderrText.size() > 2000 ? run.stderrText.size() - 2000 : 0);
    EXPECT_NE(run.stderrText.find("Main loop ended successfully."), std::string::npos);
    EXPECT_EQ(run.stderrText.find("Warning:"), std::string::npos) << run.stderrText;

    // one frame every 1/5 second from 0 up to demo_end; the one at demo_end itself comes
    // out or not by float rounding of the summed steps
    const int frames = count_frames(dir);
    const int expected = static_cast<int>(demoEnd * kRecordFps + 0.5f);
    EXPECT_GE(frames, expected);
    EXPECT_LE(frames, expected + 1);

    // the demo shows something: the centre of the frame takes many colours over the run
    std::set<Rgb> colours;
    for (int n = 0; n < frames; n += kRecordFps) colours.insert(frame_pixel(dir, n, 320, 240));
    EXPECT_GE(colours.size(), 10u);

    // and it shows pictures all along: between the fade in of its first second and the fade
    // out of its last three, frames of one flat colour (a black gap, a plain colour field)
    // come only as the peak of a flash, which lasts two frames (a section's first two frames
    // both draw its start)
    int flatRun = 0;
    for (int n = kRecordFps; n < frames - 3 * kRecordFps; n++) {
        const double detail = band_detail(read_frame(dir, n));
        flatRun = detail < kFlatDetail ? flatRun + 1 : 0;
        EXPECT_LE(flatRun, 2) << "frame " << n << " (second " << double(n) / kRecordFps << ") is flat: " << detail;
    }
}

TEST(SampleE2E, DebugFontHasAGlyphInEveryCellOfTheCharacterMap)
{
    std::string error;
    auto font = tga_read_file((sample_folder() / "data/fonts/font.tga").string(), &error);
    ASSERT_TRUE(font) << error << " (build the sample_demo target)";
    EXPECT_EQ(font->width, kFontSize);
    EXPECT_EQ(font->height, kFontSize);
    EXPECT_EQ(font->bitsPerPixel, 32);

    EXPECT_GT(lit_pixels(*font, 33), 0) << "A";
    EXPECT_EQ(lit_pixels(*font, 0), 0) << "blank";
    for (int cell = 0; cell < 256; cell++) {
        const bool glyph = cell < kDebugFontChars && strDebugFont[cell] != ' ';
        EXPECT_EQ(lit_pixels(*font, cell) > 0, glyph) << "cell " << cell;
    }

    // upright: the bar of a T is at the top of its cell, the foot of its stem at the bottom
    std::vector<int> t = lit_per_row(*font, cell_of('T'));
    int first = 0, last = kCell - 1;
    while (first < kCell && t[first] == 0) first++;
    while (last >= 0 && t[last] == 0) last--;
    ASSERT_LT(first, last);
    EXPECT_GT(t[first], 2 * t[last]);
}

TEST(SampleE2E, MusicLastsAsLongAsTheDemo)
{
    const std::vector<unsigned char> track = read_file_bytes(sample_folder() / "data/music/track.ogg");
    ASSERT_FALSE(track.empty()) << "no data/music/track.ogg in " << sample_folder() << " (build the sample_demo target)";
    SndStreamPtr stream = snd_stream_open(track.data(), track.size());
    ASSERT_TRUE(stream) << FMOD_ErrorString(snd_error());
    EXPECT_EQ(snd_stream_rate(stream.get()), kMusicRate);

    const std::set<float> ends = demo_end_values(sample_folder());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(double(snd_stream_length(stream.get())) / kMusicRate, *ends.begin(), 0.05);
    // the recording writes its own sound track: nothing tells play.sh where the music is
    EXPECT_FALSE(std::filesystem::exists(sample_folder() / "music.txt"));
}

TEST(SampleE2E, MusicPlaysWithABeatEveryHalfSecond)
{
    DemoFolder dir;
    copy_sample(dir);
    // the first seconds on the wall clock, not in record mode: recorded frames step the
    // clock as fast as they are drawn while the music plays in real time
    set_globals(dir, {{"demo_end", std::to_string(kHeardSeconds)}, {"sound", "1"}, {"record", "0"}});
    PlayerRun run = dir.run({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.file("audio.raw"),
                             "SDL_DISKAUDIODELAY=" + std::to_string(kDeviceBufferMs)},
                            60);
    ASSERT_EQ(run.status, 0) << run.stderrText.substr(run.stderrText.size() > 2000 ? run.stderrText.size() - 2000 : 0);
    EXPECT_EQ(run.stderrText.find("Warning:"), std::string::npos) << run.stderrText;

    // the output starts with the silence written while the demo loaded
    const std::vector<double> loudness = loudness_from_first_sound(read_file_bytes(dir.file("audio.raw")));
    // a busy machine may feed the disk driver late: half the time is plenty for the checks
    ASSERT_GE(loudness.size(), size_t(kHeardSeconds * kWindowsPerSecond / 2)) << "too little music was played";

    double mean = 0;
    for (double l : loudness) mean += l;
    mean /= double(loudness.size());
    EXPECT_GT(std::sqrt(mean), 0.05) << "the music is (nearly) silent";

    // a kick drum on every beat: the loud moments come every half second, and nothing in
    // between is as loud
    const std::vector<int> beats = hits(loudness);
    ASSERT_GE(beats.size(), 3u);
    for (size_t i = 1; i < beats.size(); i++)
        EXPECT_NEAR(float(beats[i] - beats[i - 1]) / kWindowsPerSecond, kBeatSeconds, kBeatTolerance) << "between hits " << i - 1 << " and " << i;
}

// Without a display the player records through an off-screen context: the frames are the
// ones a window gives, byte for byte, over acts with models, particles and every effect
// the sample uses.
TEST(SampleE2E, RecordingWithoutADisplayGivesTheWindowsFrames)
{
    auto record = [](const std::vector<std::string>& env) {
        auto dir = std::make_unique<DemoFolder>();
        copy_sample(*dir);
        PlayerRun run = dir->run(env, 240, {"--record", "video", "--fps", "2", "--start", "20", "--end", "62"});
        EXPECT_EQ(run.status, 0) << run.stderrText;
        bool offscreen = run.stderrText.find("No display: rendering off screen.\n") != std::string::npos;
        EXPECT_EQ(offscreen, !env.empty()) << run.stderrText;
        return dir;
    };
    auto window = record({});
    auto offscreen = record({"DISPLAY="});
    int frames = count_frames(*window);
    ASSERT_GT(frames, 80);
    ASSERT_EQ(count_frames(*offscreen), frames);
    for (int n = 0; n < frames; n++) {
        std::ifstream a(window->file(frame_name(n)), std::ios::binary), b(offscreen->file(frame_name(n)), std::ios::binary);
        std::string pa((std::istreambuf_iterator<char>(a)), {}), pb((std::istreambuf_iterator<char>(b)), {});
        EXPECT_TRUE(pa == pb) << "frame " << n << " differs";
    }
}
