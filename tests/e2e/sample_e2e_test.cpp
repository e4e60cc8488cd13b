// The bundled sample demo as the build generates it (scripts copied from demos/sample, data
// made by make_sample_data): it plays to its end in record mode, and its debug font has one
// glyph in every cell of the character map, upright, and nothing elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "kernel/text.h"
#include "support/demo_folder.h"
#include "support/frames.h"
#include "support/tga_reader.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordFps = 5;
constexpr int kFontSize = 256;
constexpr int kCell = 16;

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

// Every value the sample's scripts give demo_end (global lines come before a file's first
// section header).
std::set<float> demo_end_values(const fs::path& folder)
{
    std::set<float> values;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tvk") == std::string::npos) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == ';' || line[0] == '\r') continue;
            if (line[0] == '[') break;
            size_t start = line.find_first_not_of(" \t");
            size_t end = line.find_first_of(" \t", start);
            if (start == std::string::npos || end == std::string::npos) continue;
            if (strcasecmp(line.substr(start, end - start).c_str(), "demo_end") == 0)
                values.insert(std::strtof(line.c_str() + end, nullptr));
        }
    }
    return values;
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
