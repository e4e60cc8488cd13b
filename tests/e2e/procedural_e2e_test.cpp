// The procedural sections in the player: macroBox layers around a camera, their alpha and the
// beat (which stays 0 with the sound off), ray lines and their glow, paintex painting a
// picture from left to right, the messages of bad scripts, and repeatable random frames.
// The window is 640 x 480 without the panoramic band; frames are taken 4 times a second, so
// frame n shows second n / 4. Without a camera the projection is the identity: -1..1 spans
// the window on both axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/picture.h"

namespace {

const Rgb kBlack{0, 0, 0};

class Procedural : public testing::Test {
protected:
    PlayerRun play(float seconds, const std::string& sections)
    {
        std::filesystem::remove_all(dir.file("video"));   // no frames of an earlier run
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndemo_end " +
                                 std::to_string(seconds - 0.25f) + "\n");
        dir.write("a.tvk", sections);
        return dir.run();
    }
    Rgb at(int frame, int x, int y) { return frame_pixel(dir, frame, x, y); }
    // The last line of stderr.txt.
    std::string lastError()
    {
        const std::vector<std::string> lines = split_lines(dir.read("stderr.txt"));
        return lines.empty() ? "" : lines.back();
    }
    DemoFolder dir;
};

// The brightest red channel in column x between rows y0 and y1 (from the bottom).
int brightest(const TgaImage& frame, int x, int y0, int y1)
{
    int best = 0;
    for (int y = y0; y <= y1; y++) best = std::max(best, image_pixel(frame, x, y)[0]);
    return best;
}

bool all_black(const TgaImage& frame)
{
    return std::all_of(frame.rgb.begin(), frame.rgb.end(), [](unsigned char c) { return c == 0; });
}

// A camera at the origin looking down -z with a 90 degree view, for 0 to seconds.
std::string camera_section(const DemoFolder& dir, float seconds)
{
    dir.write("camera.spl", "0 0 0  0 0 0  0 0 -10  90 0.1 500\n");
    return section_block("camera", 0, seconds, 1, "param 0\nspline camera.spl\n");
}

// A macroBox section: layers, alpha from and to, beat, what it draws, buffer.
std::string macro_box(float start, float end, const std::string& params)
{
    return section_block("macroBox", start, end, 2,
                         params + "\nstring box.tga\nblend SRC_ALPHA ONE\n");
}

}   // namespace

TEST_F(Procedural, MacroBoxLayersAlphaAndBeat)
{
    // grey 100 on every face, added with alpha: each layer of alpha 0.2 adds 20 everywhere
    write_tga_picture(dir.file("box.tga"), 16, 16, 3, [](int, int) { return PictureColor{100, 100, 100}; });
    const PlayerRun run = play(5, camera_section(dir, 5) +
                                      macro_box(0, 1, "param 3 0.2 0.2 0 1 0") +
                                      macro_box(1, 2, "param 1 0.2 0.2 0 1 0") +
                                      macro_box(2, 3, "param 3 0.2 0.2 0 0 0") +   // draws nothing
                                      macro_box(3, 4, "param 3 0.2 0.2 1 1 0") +   // times the beat: 0
                                      macro_box(4, 5, "param 1 0 0.4 0 1 0"));     // 0.2 half way
    ASSERT_EQ(run.status, 0) << run.stderrText;
    struct Case {
        int frame, grey;
        const char* what;
    } cases[] = {
        {2, 60, "three layers"},
        {6, 20, "one layer"},
        {10, 0, "param 4 = 0 draws nothing"},
        {14, 0, "beat 0 with param 3 = 1"},
        {19, 20, "alpha 0 to 0.4 at half time (a section sees the second of the frame before)"},
    };
    const int probes[][2] = {{320, 240}, {5, 5}, {634, 474}, {100, 400}};
    for (const Case& c : cases)
        for (const auto& p : probes)
            EXPECT_TRUE(near(at(c.frame, p[0], p[1]), Rgb{c.grey, c.grey, c.grey}, 3))
                << c.what << " at " << p[0] << "," << p[1] << ": " << to_string(at(c.frame, p[0], p[1]));
}

TEST_F(Procedural, MacroBoxShowsARenderBuffer)
{
    // a blue frame kept in buffer 3 and cleared; the box shows the kept frame on its faces
    write_tga_picture(dir.file("box.tga"), 16, 16, 3, [](int, int) { return PictureColor{100, 100, 100}; });
    write_tga_picture(dir.file("blue.tga"), 8, 8, 3, [](int, int) { return PictureColor{0, 0, 255}; });
    const PlayerRun run =
        play(1, section_block("background", 0, 1, 0, "string blue.tga\n") +
                    section_block("saveBuffer", 0, 1, 1, "param 3 1\n") + camera_section(dir, 1) +
                    macro_box(0, 1, "param 1 1 1 0 2 3"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(near(at(2, 320, 240), Rgb{0, 0, 255}, 3)) << to_string(at(2, 320, 240));
}

TEST_F(Procedural, RayLines)
{
    // from (-0.5, 0.25) to (0.5, 0.25): window columns 160 to 480 on row 300
    dir.write("colour.spl", "1 1 1\n");
    auto ray = [&](float start, const std::string& name, int mode, const std::string& key) {
        dir.write(name, key + "\n");
        return section_block("ray", start, start + 1, 1,
                             "param " + std::to_string(mode) + " 4\nspline " + name + "\nspline colour.spl\n");
    };
    //                         start      end      jitter width reseed rays
    const PlayerRun run = play(4, ray(0, "straight1.spl", 1, "-0.5 0.25 0  0.5 0.25 0  0 3 0 1") +
                                      ray(1, "straight0.spl", 0, "-0.5 0.25 0  0.5 0.25 0  0 3 0 1") +
                                      ray(2, "thin.spl", 1, "-0.5 0.25 0  0.5 0.25 0  0.3 0 1 5") +
                                      ray(3, "none.spl", 1, "-0.5 0.25 0  0.5 0.25 0  0.3 3 1 0"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    for (int frame : {2, 6}) {
        const TgaImage f = read_frame(dir, frame);
        for (int x : {165, 240, 320, 400, 475})
            EXPECT_GE(brightest(f, x, 298, 302), 250) << "frame " << frame << " column " << x;
        for (int x : {150, 490}) EXPECT_EQ(brightest(f, x, 290, 310), 0) << "frame " << frame << " past the ends";
        for (int y : {290, 310}) EXPECT_EQ(image_pixel(f, 320, y), kBlack) << "frame " << frame << " row " << y;
    }
    EXPECT_TRUE(all_black(read_frame(dir, 10))) << "width 0";
    EXPECT_TRUE(all_black(read_frame(dir, 14))) << "no rays";
}

TEST_F(Procedural, TwoRunsGiveTheSameFrames)
{
    dir.write("colour.spl", "1 0.5 0.2\n");
    // jagged rays reseeded half the time, wandering in mode 0 and pinned to the end in mode 1
    dir.write("jagged.spl", "-0.8 0 0  0.8 0.3 0  0.3 3 0.5 4\n");
    const std::string sections =
        section_block("ray", 0, 2, 1, "param 0 12\nspline jagged.spl\nspline colour.spl\n") +
        section_block("ray", 0, 2, 2, "param 1 7\nspline jagged.spl\nspline colour.spl\n");
    ASSERT_EQ(play(2, sections).status, 0);
    std::vector<TgaImage> first;
    for (int n = 0; n < 8; n++) first.push_back(read_frame(dir, n));
    EXPECT_NE(first[1].rgb, first[2].rgb) << "the kinks move from frame to frame";
    ASSERT_EQ(dir.run().status, 0);
    for (int n = 0; n < 8; n++) EXPECT_EQ(read_frame(dir, n).rgb, first[n].rgb) << "frame " << n;
}

TEST_F(Procedural, PaintexPaintsFromLeftToRight)
{
    // 64 x 32: the left half green; the right half blue above red. Drawn 5 window pixels a
    // picture pixel across and 3.75 up: columns 160 to 480, rows 180 to 300. The sprites are
    // one picture pixel wide and tall (half size 32 under the scale of 1/64 of the placement
    // spline, which counts twice on camera-facing sprites), centred on the top of their rows.
    const PicturePixel paint = [](int x, int y) {
        if (x < 32) return PictureColor{0, 255, 0};
        return y < 16 ? PictureColor{0, 0, 255} : PictureColor{255, 0, 0};
    };
    write_tga_picture(dir.file("paint24.tga"), 64, 32, 3, paint);
    write_tga_picture(dir.file("paint32.tga"), 64, 32, 4, paint);
    write_tga_picture(dir.file("paintback.tga"), 64, 32, 3, paint);
    write_tga_picture(dir.file("dot.tga"), 4, 4, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    dir.write("paint.spl", "0.015625 0.015625 1 0 0 0 0 0 0\n");
    auto paintex = [](float start, const std::string& picture) {
        return section_block("paintex", start, start + 2, 1,
                             "param 32\nstring " + picture + "\nstring dot.tga\nspline paint.spl\n"
                             "blend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n");
    };
    // the third picture is also an image's, loaded before it: its upload kept no pixels
    const PlayerRun run = play(6, paintex(0, "paint24.tga") + paintex(2, "paint32.tga") + paintex(4, "paintback.tga") +
                                      section_block("image", 3.75f, 4, 0, "string paintback.tga\nspline paint.spl\n"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const Rgb kGreen{0, 255, 0};
    struct Probe {
        int x, y;
        Rgb want;
        const char* what;
    } half[] = {
        {200, 240, kGreen, "the left half is painted"},
        {440, 240, kBlack, "the right half is not yet"},
        {321, 270, {0, 0, 77}, "a blue sprite of alpha 0.3 on the edge, upper rows"},
        {321, 210, {77, 0, 0}, "a red sprite on the edge, lower rows"},
        {316, 270, kGreen, "painted up to the sprites"},
        {321, 320, kBlack, "no sprite above the picture"},
    }, early[] = {
        {180, 240, kGreen, "an eighth painted"},
        {260, 240, kBlack, "the rest not yet"},
        {201, 240, {0, 77, 0}, "green sprites at the edge"},
    };
    // frames 5, 13 and 21 show half time (a section sees the second of the frame before), 2 an eighth
    for (int frame : {5, 13, 21}) {
        for (const Probe& p : half)
            EXPECT_TRUE(near(at(frame, p.x, p.y), p.want, 3))
                << p.what << ", frame " << frame << ": " << to_string(at(frame, p.x, p.y));
    }
    for (const Probe& p : early)
        EXPECT_TRUE(near(at(2, p.x, p.y), p.want, 3)) << p.what << ": " << to_string(at(2, p.x, p.y));
}

TEST_F(Procedural, PaintexSpritesTakeThePicturesOwnColoursAfterAnImageUploadedIt)
{
    // 5 x 4 pixels, which OpenGL holds rescaled to 4 x 4 with neighbouring columns blended;
    // a background section shows the picture first, so its upload keeps no pixels. Scaled by
    // 1/8 the picture spans 40 window pixels a column and 30 a row around the centre; at half
    // time the edge is at x = 320 and the sprites (half size 4: 20 pixels across, 30 up) take
    // the colours of column 2, each centred on the top of its row, at y = 300 - 30 i for row i.
    const Rgb column2[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    write_tga_picture(dir.file("stripes.tga"), 5, 4, 3, [&](int x, int y) {
        if (x == 2) return PictureColor{uint8_t(column2[y][0]), uint8_t(column2[y][1]), uint8_t(column2[y][2])};
        return x % 2 ? PictureColor{255, 255, 0} : PictureColor{0, 255, 255};
    });
    write_tga_picture(dir.file("dot.tga"), 4, 4, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    dir.write("paint.spl", "0.125 0.125 1 0 0 0 0 0 0\n");
    const PlayerRun run = play(2, section_block("background", 0, 0.1f, 0, "string stripes.tga\n") +
                                      section_block("paintex", 0, 2, 1,
                                                    "param 4\nstring stripes.tga\nstring dot.tga\nspline paint.spl\n"
                                                    "blend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    for (int row = 0; row < 4; row++) {
        // right of the edge, over black, in the row's upper half: the colour at alpha 0.3
        const Rgb want{column2[row][0] * 3 / 10, column2[row][1] * 3 / 10, column2[row][2] * 3 / 10};
        const Rgb got = at(5, 330, 293 - 30 * row);
        EXPECT_TRUE(near(got, want, 3)) << "row " << row << ": " << to_string(got);
    }
}

TEST_F(Procedural, BadScriptsStopWithAMessage)
{
    write_tga_picture(dir.file("box.tga"), 8, 8, 3, [](int, int) { return PictureColor{100, 100, 100}; });
    dir.write("colour.spl", "1 1 1\n");
    dir.write("line.spl", "-0.5 0 0  0.5 0 0  0.3 3 1 2\n");
    const std::string rayLines = "\nspline line.spl\nspline colour.spl\n";
    struct Case {
        const char* what;
        std::string sections;
        const char* error;   // the last line of stderr.txt
    } cases[] = {
        {"no camera", macro_box(0, 1, "param 3 0.2 0.2 0 1 0"), "Error: macroBox (2, 0.000000 -> 1.000000): no camera"},
        {"buffer 10", camera_section(dir, 1) + macro_box(0, 1, "param 3 0.2 0.2 0 2 10"),
         "Error: macroBox (2, 0.000000 -> 1.000000): macrobox: Invalid texture buffer number: 10"},
        {"buffer -1", camera_section(dir, 1) + macro_box(0, 1, "param 3 0.2 0.2 0 2 -1"),
         "Error: macroBox (2, 0.000000 -> 1.000000): macrobox: Invalid texture buffer number: -1"},
        {"5 params", macro_box(0, 1, "param 3 0.2 0.2 0 1"),
         "Error: macroBox (2, 0.000000 -> 1.000000): macrobox: 6 params needed"},
        {"a billion layers", camera_section(dir, 1) + macro_box(0, 1, "param 1000000000 0.2 0.2 0 1 0"),
         "Error: macroBox (2, 0.000000 -> 1.000000): Too many copies: 1e+09 (at most 1024)"},
        {"a million segments", section_block("ray", 0, 1, 1, "param 1 1000000" + rayLines),
         "Error: ray (1, 0.000000 -> 1.000000): ray: Too many segments: 1e+06 (at most 1024)"},
        {"1 spline", section_block("ray", 0, 1, 1, "param 1 4\nspline line.spl\n"),
         "Error: ray (1, 0.000000 -> 1.000000): 2 splines needed"},
        {"paintex of a missing picture",
         section_block("paintex", 0, 1, 1, "param 8\nstring missing.tga\nstring box.tga\nspline line.spl\n"),
         "Error: Error loading 'missing.tga': No such file or directory"},
        {"paintex without its sprite", section_block("paintex", 0, 1, 1, "param 8\nstring box.tga\nspline line.spl\n"),
         "Error: paintex (1, 0.000000 -> 1.000000): 2 strings needed"},
    };
    for (const Case& c : cases) {
        const PlayerRun run = play(1, c.sections);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
    }
}

TEST_F(Procedural, OddValuesStillPlay)
{
    // negative and huge counts, a 1 x 1 picture with an alpha channel, a buffer never kept:
    // all in one demo, which plays to its end
    write_tga_picture(dir.file("box.tga"), 1, 1, 4, [](int, int) { return PictureColor{100, 100, 100, 7}; });
    dir.write("colour.spl", "1 1 1\n");
    dir.write("many.spl", "-0.5 0 0  0.5 0 0  0.3 1000000000 1 1000000000\n");
    const std::string rayLines = "\nspline many.spl\nspline colour.spl\n";
    const PlayerRun run = play(
        1, camera_section(dir, 1) + macro_box(0, 1, "param -3 0.2 0.2 0 1 0") +
               macro_box(0, 1, "param 2 0.2 0.2 0 2 9") +
               // a frame of the most rays, segments and glow passes a frame draws
               section_block("ray", 0, 0.25f, 3, "param 1 1024" + rayLines) +
               section_block("ray", 0, 1, 3, "param 1 0" + rayLines) +
               section_block("ray", 0, 1, 3, "param 0 -5" + rayLines) +
               section_block("paintex", 0, 1, 4, "param 8\nstring box.tga\nstring box.tga\nspline many.spl\n"));
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(count_frames(dir), 4);
}
