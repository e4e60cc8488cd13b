// Models that ask for more memory than there is, as a hostile file would, played under an
// address-space limit of 1 GiB (as "ulimit -v" gives): the player stops with an error naming
// the section and the file, exit status 1 and complete logs, never an abort.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/model_writer.h"

namespace {

constexpr size_t kAddressSpace = size_t(1) << 30;

// An LWO2 file of polygons of 1023 corners on one ring of points, and extraPoints more points
// that no polygon uses.
Bytes ngon_file(int polygons, int extraPoints)
{
    std::vector<std::array<float, 3>> points(extraPoints, {0, 0, 0});
    std::vector<uint32_t> corners;
    for (uint32_t i = 0; i < 1023; i++) {
        points.push_back({static_cast<float>(i), 0, 0});
        corners.push_back(static_cast<uint32_t>(extraPoints) + i);
    }
    return lwo_file(lwo_points(points) + lwo_pols(std::vector<std::vector<uint32_t>>(polygons, corners)));
}

std::string last_line(const std::string& text)
{
    const std::vector<std::string> lines = split_lines(text);
    return lines.empty() ? "" : lines.back();
}

}   // namespace

TEST(MemoryE2E, AModelTooLargeStopsThePlayerWithItsName)
{
    struct Case {
        const char* name;
        int polygons, extraPoints;
        std::string message;
    } cases[] = {
        // 10 MB that would take 1462 MB: refused at load, by the bound
        {"more than its file may take", 5000, 0,
         "Out of memory loading ./m.lwo (1462 MB needed; a model may take 64 times the size of its file and 64 MB "
         "more: 690 MB)"},
        // 16 MB within its bound (most of it unused points), whose arrays for drawing do not fit
        // (the player takes about 650 MB of address space before it reads a model, the model
        // about 150 MB more, and its first draw about 700 MB)
        {"more than there is", 3000, 870000, "Out of memory drawing ./m.lwo ("},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.5\n");
        write_bytes(dir.file("m.lwo"), ngon_file(c.polygons, c.extraPoints));
        dir.write("flat.lay", "{\nmode flat\ncolor 1 1 1 1\n}\n");
        dir.write("a.tvk", section_block("objectShader", 0, 1, 1, "param 0\nstring ./\nstring m.lwo\nstring flat.lay\n"));
        const PlayerRun run = dir.run({}, 120, {}, kAddressSpace);
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.stderrText;
        EXPECT_EQ(last_line(run.stderrText).rfind("Error: objectShader (1, 0.000000 -> 1.000000): " + c.message, 0), 0u)
            << c.name << "\n" << run.stderrText;
        EXPECT_NE(run.stderrText.find("a.tvk:1: objectShader: " + c.message), std::string::npos) << c.name;
        EXPECT_NE(run.terminalText.find("a.tvk:1: objectShader: " + c.message), std::string::npos) << c.name;
    }
}
