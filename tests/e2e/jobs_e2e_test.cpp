// An export rendered in parts at once (--jobs N) against a straight export of the same demo:
// both coded without loss, decoded again, and compared frame for frame and sample for sample.
// Sections that carry state from frame to frame and the random numbers drawn while playing run
// across the seams, so a part that did not catch up before its first frame would differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/report.h"
#include "support/demo_folder.h"
#include "support/demo_script.h"

namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The checksum of every decoded frame of the video, in order; empty when it cannot be decoded.
std::vector<std::string> frame_sums(const DemoFolder& dir, const std::string& video)
{
    const std::string sums = dir.file(video + ".md5");
    const std::string cmd = "ffmpeg -loglevel error -y -i '" + dir.file(video) + "' -map 0:v -f framemd5 '" + sums + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<std::string> frames;
    std::istringstream lines(dir.read(video + ".md5"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') frames.push_back(line.substr(line.find_last_of(' ') + 1));
    return frames;
}

// The decoded sound of the video as raw bytes.
std::string sound_of(const DemoFolder& dir, const std::string& video)
{
    const std::string raw = dir.file(video + ".pcm");
    const std::string cmd = "ffmpeg -loglevel error -y -i '" + dir.file(video) + "' -map 0:a -f s16le '" + raw + "'";
    return std::system(cmd.c_str()) == 0 ? dir.read(video + ".pcm") : "";
}

// Exports the demo straight and in parts, and compares the two.
void expect_same_export(const DemoFolder& dir, const std::vector<std::string>& options, int jobs)
{
    std::vector<std::string> straight = {"--export", "straight.mkv", "--crf", "0", "--preset", "ultrafast"};
    straight.insert(straight.end(), options.begin(), options.end());
    std::vector<std::string> parts = straight;
    parts[1] = "parts.mkv";
    parts.insert(parts.end(), {"--jobs", std::to_string(jobs)});
    const PlayerRun one = dir.run({"SDL_AUDIODRIVER=dummy"}, 120, straight);
    ASSERT_EQ(one.status, 0) << one.terminalText << one.stderrText;
    const PlayerRun many = dir.run({"SDL_AUDIODRIVER=dummy"}, 120, parts);
    ASSERT_EQ(many.status, 0) << many.terminalText;
    EXPECT_TRUE(contains(many.terminalText, "from " + std::to_string(jobs) + " parts")) << many.terminalText;
    for (int k = 1; k <= jobs; k++)   // each part's progress, relayed
        EXPECT_TRUE(contains(many.terminalText, dkernel_format("part %d of %d: Exporting parts.mkv.part%d.mkv: frame ", k,
                                                               jobs, k)))
            << many.terminalText;
    for (int k = 1; k <= jobs; k++) EXPECT_FALSE(dir.exists("parts.mkv.part" + std::to_string(k) + ".mkv")) << "pieces removed";

    const std::vector<std::string> expected = frame_sums(dir, "straight.mkv"), got = frame_sums(dir, "parts.mkv");
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(got.size(), expected.size()) << "no frame lost or doubled at the seams";
    for (size_t n = 0; n < expected.size(); n++) EXPECT_EQ(got[n], expected[n]) << "frame " << n;
    EXPECT_EQ(sound_of(dir, "parts.mkv"), sound_of(dir, "straight.mkv")) << "the one sound track, joined sample-exact";
}

// What the log of part k says of its frames and pre-roll.
std::string part_line(const DemoFolder& dir, int k)
{
    std::istringstream lines(dir.read("stderr-part" + std::to_string(k) + ".txt"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Part ", 0) == 0) return line;
    return "";
}

}  // namespace

// Jagged rays (random kinks that drift from frame to frame) across both seams of three parts:
// each later part draws from the rays' first frame on.
TEST(JobsE2E, RaysAcrossTheSeamsMatchAStraightExport)
{
    DemoFolder dir;
    write_demo_base(dir, "gl_width 96\ngl_height 64\ngl_panoramic 0\nsound 0\ndemo_end 2\n");
    dir.write("colour.spl", "1 0.5 0.2\n");
    dir.write("jagged.spl", "-0.8 0 0  0.8 0.3 0  0.3 3 0.5 4\n");
    dir.write("a.tvk", section_block("efxFader", 0, 0.3f, 1, "param 1 1 1 1 0 0 0 0\n") +
                           section_block("ray", 0.2f, 2, 2, "param 0 12\nspline jagged.spl\nspline colour.spl\n"));
    expect_same_export(dir, {}, 3);
    // 51 frames: 0-16, 17-33, 34-50; the rays start at frame 5
    EXPECT_TRUE(contains(part_line(dir, 1), "frames 0 to 16 of 51")) << part_line(dir, 1);
    EXPECT_TRUE(contains(part_line(dir, 3), "frames 34 to 50 of 51 (seconds 1.360 to 2.000), drawn from frame 5"))
        << part_line(dir, 3);
}

// The bundled sample from second 46 to 56: the sky pulses with the music's beat (an analysis of
// the frames before), the trail of sprites and the repeated picture carry their state across.
TEST(JobsE2E, SampleMatchesAStraightExport)
{
    DemoFolder dir;
    const fs::path sample = fs::path(TRAVEK_BIN).parent_path() / "sample";
    for (const fs::directory_entry& entry : fs::directory_iterator(sample)) {
        const std::string name = entry.path().filename().string();
        if (name == "video" || name.find(".txt") != std::string::npos) continue;
        fs::copy(entry.path(), dir.file(name), fs::copy_options::recursive);
    }
    expect_same_export(dir, {"--size", "160x120", "--start", "46", "--end", "56"}, 3);
    EXPECT_TRUE(contains(part_line(dir, 2), "drawn from frame 50")) << "the trail's start: " << part_line(dir, 2);
}

// The parts' own options, refused before anything is drawn.
TEST(JobsE2E, PartOptionsAreChecked)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ndemo_end 1\n");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--jobs", "2"}, "travek: --jobs applies to --export only ("},
        {{"--export", "x.mp4", "--jobs", "0"}, "travek: --jobs '0' is not a whole number from 1 to 64 ("},
        {{"--export", "x.webm", "--jobs", "2"}, "travek: --jobs makes .mp4, .mkv or .mov videos ("},
        {{"--export", "x.mp4", "--part", "1/2"}, "travek: --part writes a .mkv file"},
        {{"--export", "x.mkv", "--part", "3/2"}, "travek: --part '3/2' is not K/N with 1 <= K <= N <= 64 ("},
        {{"--export", "x.mkv", "--part", "1/2", "--jobs", "2"}, "travek: --jobs and --part exclude each other ("},
    };
    for (const auto& c : cases) {
        const PlayerRun run = dir.run({}, 30, c.args);
        EXPECT_EQ(run.status, 2) << c.line;
        EXPECT_EQ(run.terminalText.rfind(c.line, 0), 0u) << run.terminalText;
    }
}

// A part that fails fails the export: its message shown, no video, no pieces left.
TEST(JobsE2E, AFailedPartLeavesNoVideo)
{
    DemoFolder dir;
    write_demo_base(dir, "gl_width 64\ngl_height 48\nsound 0\ndemo_end 0.04\n");   // 2 frames for 3 parts
    const PlayerRun run = dir.run({"SDL_AUDIODRIVER=dummy"}, 60, {"--export", "x.mp4", "--jobs", "3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.terminalText, "/3: the export has only 2 frames\n")) << run.terminalText;
    EXPECT_TRUE(contains(run.terminalText, "of 3 failed, so no video was written\n")) << run.terminalText;
    EXPECT_FALSE(dir.exists("x.mp4"));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("x.mp4."), std::string::npos) << entry.path();
}
