// The export's pieces that need no player: the kinds of video, ffmpeg's command line, the
// paths refused, and the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/progress.h"
#include "gfx/encoder.h"

namespace {

// Puts one blank between arguments and none before the first, so a searched part such as "-crf 20"
// matches only where those two arguments stand next to each other in that order; an empty list
// gives "".
std::string joined(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Encoder, KindFollowsTheExtensionInAnyCase)
{
    const struct {
        const char* path;
        // The extension is read from the last path component only: "dir.x/A.MKV" is matroska while
        // "dir.mp4/e" is refused, and neither "mp4" without a dot nor ".mp4x" counts as .mp4.
        const char* format;   // null: refused
    } cases[] = {{"a.mp4", "mp4"}, {"dir.x/A.MKV", "matroska"}, {"b.WebM", "webm"}, {"c.mov", "mov"},
                 {"d.avi", nullptr}, {"mp4", nullptr}, {"dir.mp4/e", nullptr}, {".mp4x", nullptr}};
    for (const auto& c : cases) {
        const VideoKind* kind = encoder_kind(c.path);
        // A refused path and a null expected format both become "", so one comparison covers both
        // outcomes.
        EXPECT_EQ(kind ? std::string(kind->format) : "", c.format ? c.format : "") << c.path;
    }
}

TEST(Encoder, ArgumentsCarryTheSizeRateQualityAndContainer)
{
    EncoderSettings s;
    s.path = "/tmp/x.mp4";
    s.width = 640, s.height = 480, s.fps = 25;
    // Default settings (no draft, an .mp4 path) take the libx264 branch: raw BGRA video on pipe 0
    // and 16-bit stereo audio at 44100 Hz on pipe 3.
    const std::string plain = joined(encoder_arguments(s));
    // "-vf vflip " ends in a blank, so it matches only when no pad filter follows; the even width
    // 640 needs none.
    for (const char* part : {"-f rawvideo -pix_fmt bgra -s 640x480 -framerate 25 -i pipe:0",
                             "-f s16le -ar 44100 -ac 2 -i pipe:3", "-vf vflip ", "-c:v libx264", "-crf 20",
                             "-preset veryfast", "-c:a aac", "-movflags +faststart", "-f mp4 /tmp/x.mp4"})
        EXPECT_TRUE(contains(plain, part)) << part << " in " << plain;

    s.draft = true;   // --low
    // An odd width adds a pad filter that rounds width and height up to even (641 becomes 642),
    // and draft lowers quality to crf 28 with the ultrafast preset.
    s.width = 641;
    const std::string draft = joined(encoder_arguments(s));
    EXPECT_TRUE(contains(draft, "-crf 28") && contains(draft, "-preset ultrafast")) << draft;
    EXPECT_TRUE(contains(draft, "-vf vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2")) << draft;

    // For .webm the explicit crf 30 is used, but the preset is not passed on (checked below), and
    // the rate keeps its fraction as 29.97.
    s.path = "x.webm", s.crf = 30, s.preset = "medium", s.fps = 29.97f;
    const std::string webm = joined(encoder_arguments(s));
    for (const char* part : {"-framerate 29.97", "-c:v libvpx-vp9", "-crf 30", "-b:v 0", "-deadline good",
                             "-cpu-used 3", "-c:a libopus", "-f webm x.webm"})
        EXPECT_TRUE(contains(webm, part)) << part << " in " << webm;
    EXPECT_FALSE(contains(webm, "-preset")) << webm;
}

TEST(Encoder, PathsThatCannotBeWrittenAreRefused)
{
    // Clearing first removes what an earlier run left, which create_directories and create_symlink
    // would otherwise trip over.
    const std::string dir = std::filesystem::temp_directory_path() / "travek-export-test";
    std::filesystem::remove_all(dir);
    // A folder named like a video passes the extension check, so only the folder check can refuse
    // it.
    std::filesystem::create_directories(dir + "/taken.mp4");
    std::filesystem::create_symlink("/dev/null", dir + "/link.mp4");
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {{dir + "/x.mp4", ""},
                 {dir + "/x.avi", "the name must end in .mp4, .mkv, .webm or .mov"},
                 {dir + "/none/x.mp4", "there is no folder '" + dir + "/none'"},
                 {dir + "/taken.mp4", "it is a folder"},
                 {dir + "/link.mp4", "it is a link (nothing is written through one)"},
                 {dir + "/", "a file name is needed"}};
    // An empty problem means the path is accepted.
    for (const auto& c : cases) EXPECT_EQ(encoder_pathProblem(c.path), c.problem) << c.path;
    std::filesystem::remove_all(dir);
}

TEST(Progress, LineGivesFramesSecondSpeedAndTimeLeft)
{
    ProgressState s;
    s.label = "Exporting x.mp4";
    s.total = 1601;
    s.fps = 25;
    s.startSecond = 0;
    // At frame 0 the line has no speed or time left; 1601 frames at 25 fps is 64.04 s, printed as
    // 64.0.
    EXPECT_EQ(progress_line(s, 0, 0), "Exporting x.mp4: frame 0 of 1601 (0%), second 0.0 of 64.0");
    // 400 frames (16 demo seconds) in 8 s: twice real time, 1201 frames left at 50 a second
    EXPECT_EQ(progress_line(s, 400, 8),
              "Exporting x.mp4: frame 400 of 1601 (24%), second 16.0 of 64.0, 2.00x real time, 24 s left");
    // The start second shifts both the second reached and the end (10 + 64.0 = 74.0); 64 demo
    // seconds in 128 s is 0.50x.
    s.startSecond = 10;
    EXPECT_EQ(progress_line(s, 1601, 128),
              "Exporting x.mp4: frame 1601 of 1601 (100%), second 74.0 of 74.0, 0.50x real time, 0 s left");
}

TEST(Progress, DurationsAndSizesRead)
{
    // Seconds are rounded (44.6 gives 45), padded to two digits beneath minutes, and dropped once
    // hours appear: 3725 s is 1 h 02 min.
    EXPECT_EQ(progress_duration(44.6), "45 s");
    EXPECT_EQ(progress_duration(185), "3 min 05 s");
    EXPECT_EQ(progress_duration(3725), "1 h 02 min");
    // Decimal units (1e3, 1e6, 1e9), each case shown with three significant figures.
    EXPECT_EQ(progress_size(812e3), "812 KB");
    EXPECT_EQ(progress_size(12.34e6), "12.3 MB");
    EXPECT_EQ(progress_size(1.49e9), "1.49 GB");
}
