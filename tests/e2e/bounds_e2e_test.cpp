// Work a script asks for is bounded: counts of copies beyond their limits are refused at
// load with a message naming the section, instead of a frame that never ends.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/picture.h"

// Each case is one section. A case with an error message must exit with 1 and print it; a null
// case must exit with 0. The cases pair a limit with the value above it: 1024 copies play for
// efxAccum and 1025 are refused, and 65536 play for imageMatrix.
TEST(BoundsE2E, CopyCountsBeyondTheLimitsAreRefused)
{
    struct Case {
        std::string block;
        // This is the text after "Error: ". It holds the count as the message prints it, for
        // example 2e+09 for 2000000000.
        const char* error;   // null: plays
    } cases[] = {
        {section_block("efxAccum", 0, 1, 1, "param 2000000000 1 1\n"),
         "efxAccum (1, 0.000000 -> 1.000000): Too many copies: 2e+09 (at most 1024)"},
        {section_block("efxAccum", 0, 1, 1, "param 3000000000 1 1\n"),   // beyond the int range
         "efxAccum (1, 0.000000 -> 1.000000): Too many copies: 3e+09 (at most 1024)"},
        {section_block("efxAccum", 0, 1, 1, "param 1025 1 1\n"),
         "efxAccum (1, 0.000000 -> 1.000000): Too many copies: 1025 (at most 1024)"},
        {section_block("efxAccum", 0, 1, 1, "param 1024 0.01 0.01\n"), nullptr},
        {section_block("efxRadialBlur", 0, 1, 1, "param 2000000000 0 1 1 0.1 0.1 0.5 0.5 0.5 0.5\n"),
         "efxRadialBlur (1, 0.000000 -> 1.000000): Too many copies: 2e+09 (at most 1024)"},
        {section_block("efxRadialGlow", 0, 1, 1, "param 0.5 0.5 0.5 2  5000 0 1 1 0.1 0.1 0.5 0.5 0.5 0.5\n"),
         "efxRadialGlow (1, 0.000000 -> 1.000000): Too many copies: 5000 (at most 1024)"},
        {section_block("imageMatrix", 0, 1, 1, "param 2000000000 0 0 1 0\nstring pic.tga\nspline s.spl\nspline s.spl\n"),
         "imageMatrix (1, 0.000000 -> 1.000000): Too many copies: 2e+09 (at most 65536)"},
        {section_block("imageMatrix", 0, 1, 1, "param 65536 0 0 1 0\nstring pic.tga\nspline s.spl\nspline s.spl\n"),
         nullptr},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.25\n");
        // Only the imageMatrix cases name pic.tga and s.spl. They are written for every case so
        // that all cases share the same folder.
        write_tga_picture(dir.file("pic.tga"), 4, 4, 3, [](int, int) { return PictureColor{0, 0, 255}; });
        dir.write("s.spl", "0.001 0.001 1 0 0 0 0 0 0\n");
        dir.write("a.tvk", c.block);
        PlayerRun run = dir.run({}, 20);
        // A case expected to play only checks the exit status, then moves on to the next case.
        if (!c.error) {
            EXPECT_EQ(run.status, 0) << c.block << run.stderrText;
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.block;
        // Every refusal is looked for with the "Error: " prefix in front, as a stopped start
        // prints it in stderr.
        EXPECT_NE(run.stderrText.find(std::string("Error: ") + c.error), std::string::npos) << c.block
                                                                                            << run.stderrText;
    }
}
