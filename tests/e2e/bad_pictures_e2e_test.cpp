// Pictures and fonts that are odd, missing or not pictures at all: a clear error naming the
// file, or a clean run; never a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/picture.h"

// Each size gets a fresh folder. Four section types read the same one-colour picture in one run.
// The run must exit with 0, and frame 1 must show the picture's blue at (320, 100).
TEST(BadPictures, OddSizesPlay)
{
    // The std::pair in the first element fixes the list's type, so the other three braces become
    // int pairs too. This includes the 1x1, 3x1000, 1000x3 and 1x4096 sizes.
    for (auto [w, h] : {std::pair{1, 1}, {3, 1000}, {1000, 3}, {1, 4096}}) {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.5\n");
        // Every pixel is the same colour, so whichever texel a section samples, the expected
        // colour is {0, 0, 255}.
        write_tga_picture(dir.file("odd.tga"), w, h, 3, [](int, int) { return PictureColor{0, 0, 255}; });
        dir.write("s.spl", "0.001 0.001 1 0 0 0 0 0 0\n");
        // image, background, imagePart and image2D all name odd.tga, so a size that breaks any one
        // of them fails this run.
        dir.write("a.tvk", section_block("image", 0, 1, 1, "string odd.tga\nspline s.spl\n") +
                               section_block("background", 0, 1, 0, "string odd.tga\n") +
                               section_block("imagePart", 0, 1, 2, "param 0 1\nstring odd.tga\nspline s.spl\n") +
                               section_block("image2D", 0, 1, 3, "string odd.tga\n"));
        PlayerRun run = dir.run();
        // The size and the player's stderr go into the failure message, so a failing size can be
        // told apart from the others.
        EXPECT_EQ(run.status, 0) << w << "x" << h << run.stderrText;
        // clamped edges keep the picture's own colour
        Rgb p = frame_pixel(dir, 1, 320, 100);
        // near() allows small colour differences, so rounding in the drawing still passes.
        EXPECT_TRUE(near(p, {0, 0, 255})) << w << "x" << h << " " << to_string(p);
    }
}

// Each case starts from a demo whose background section reads a good pic.tga, then spoils one
// file. The run must exit with 1, and stderr must contain the case's message naming that file.
TEST(BadPictures, ErrorsNameTheFile)
{
    struct Case {
        const char* name;
        // Runs after the base folder and pic.tga are written, so it can overwrite or remove any of
        // them.
        std::function<void(const DemoFolder&)> spoil;
        // Matched as a substring of stderr. Messages ending in ": " leave the reason given after
        // the file name unchecked.
        std::string error;
    } cases[] = {
        {"font missing", [](const DemoFolder& d) { std::remove(d.file("data/fonts/font.tga").c_str()); },
         "Error: Error loading 'data/fonts/font.tga': "},
        {"font not a picture", [](const DemoFolder& d) { d.write("data/fonts/font.tga", "this is no picture"); },
         "Error: Error loading 'data/fonts/font.tga': "},
        {"font paletted", [](const DemoFolder& d) { write_paletted_tga(d.file("data/fonts/font.tga"), 16, 16); },
         "Error: Unsupported paletted texture 'data/fonts/font.tga'"},
        {"truncated PNG",
         [](const DemoFolder& d) {
             // Builds a real 64x64 PNG with the convert tool; the command must exit with 0.
             ASSERT_EQ(std::system(("/usr/bin/convert -size 64x64 xc:blue " + d.file("full.png")).c_str()), 0);
             // Only the PNG's first 60 bytes are stored, under the .tga name the background reads.
             d.write("pic.tga", d.read("full.png").substr(0, 60));
         },
         "Error: Error loading 'pic.tga': "},
        {"picture 16 bits", [](const DemoFolder& d) { write_tga16_picture(d.file("pic.tga"), 8, 8); },
         "Error: Unsupported format in 'pic.tga'"},
        {"picture missing", [](const DemoFolder&) {}, "Error: Error loading 'pic.tga': "},
    };
    for (const Case& c : cases) {
        DemoFolder dir;
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.5\n");
        dir.write("a.tvk", section_block("background", 0, 1, 1, "string pic.tga\n"));
        // Written for every case before spoil, so each case changes exactly one file of a working
        // demo.
        write_tga_picture(dir.file("pic.tga"), 8, 8, 3, [](int, int) { return PictureColor{1, 2, 3}; });
        // The "picture missing" case is picked by its name; its spoil does nothing, so the removal
        // here makes the file absent.
        if (std::string(c.name) == "picture missing") std::remove(dir.file("pic.tga").c_str());
        c.spoil(dir);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.stderrText.find(c.error), std::string::npos) << c.name << "\n" << run.stderrText;
    }
}
