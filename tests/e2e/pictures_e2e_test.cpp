// Pictures on recorded frames: image, imagePart, background, image2D, imageMatrix and the
// buffer sections. The 640 x 480 window shows the frame in the band of rows 60 to 419; under
// the default (identity) projection the band spans -1..1 on both axes.
#include <gtest/gtest.h>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/picture.h"

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// Window pixel of a point of the band given in the identity projection's -1..1 coordinates.
int px(float x) { return static_cast<int>(320 + x * 320); }
int py(float y) { return static_cast<int>(240 + y * 180); }

class Pictures : public testing::Test {
protected:
    void SetUp() override
    {
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 1\n");
        // 320 x 200: top half red, bottom half green
        write_tga_picture(dir.file("halves.tga"), 320, 200, 3,
                          [](int, int y) { return y < 100 ? PictureColor{255, 0, 0} : PictureColor{0, 255, 0}; });
        // 64 x 64 blue square
        write_tga_picture(dir.file("blue.tga"), 64, 64, 3, [](int, int) { return PictureColor{0, 0, 255}; });
        // red rising from left to right, alpha rising the same way
        write_tga_picture(dir.file("ramp.tga"), 256, 16, 4, [](int x, int) {
            auto v = static_cast<uint8_t>(x);
            return PictureColor{v, 0, 0, v};
        });
        dir.write("neutral.spl", "; ScaleX ScaleY ScaleZ RotateX RotateY RotateZ TranslateX TranslateY TranslateZ\n"
                                 "1 1 1 0 0 0 0 0 0\n");
        // a 320 x 200 picture scaled to half the band in each direction
        dir.write("half.spl", "0.003125 0.005 1 0 0 0 0 0 0\n");
        // a 256 x 16 picture scaled to the whole band
        dir.write("fill.spl", "0.0078125 0.125 1 0 0 0 0 0 0\n");
    }
    PlayerRun play(const std::string& sections)
    {
        dir.write("a.tvk", sections);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 0) << run.stderrText;
        return run;
    }
    Rgb at(int frame, int x, int y) { return frame_pixel(dir, frame, x, y); }
    DemoFolder dir;
};

}   // namespace

TEST_F(Pictures, ImageIsItsPictureSizeCentredOnTheOrigin)
{
    play(section_block("image", 0, 2, 1, "string halves.tga\nspline half.spl\n"));
    // the quad spans -0.5..0.5: 320 x 180 pixels in the middle of the band, upright
    EXPECT_EQ(at(1, px(0), py(0.25f)), kRed);
    EXPECT_EQ(at(1, px(0), py(-0.25f)), kGreen);
    EXPECT_EQ(at(1, px(-0.49f), py(0.4f)), kRed);
    EXPECT_EQ(at(1, px(0.49f), py(-0.4f)), kGreen);
    for (auto [x, y] : {std::pair{-0.53f, 0.f}, {0.53f, 0.f}, {0.f, 0.53f}, {0.f, -0.53f}})
        EXPECT_EQ(at(1, px(x), py(y)), kBlack) << x << " " << y;
}

TEST_F(Pictures, NeutralSplineFillsTheBand)
{
    // one unit per pixel under the identity projection: far larger than the band
    play(section_block("image", 0, 2, 1, "string blue.tga\nspline neutral.spl\n"));
    EXPECT_EQ(at(1, 5, 415), kBlue);
    EXPECT_EQ(at(1, 635, 65), kBlue);
    EXPECT_EQ(at(1, 320, 30), kBlack);   // the letterbox stays black
}

TEST_F(Pictures, AlphaTestHidesProgressively)
{
    // reference from 0 at the start to 1 at the end (second 1): pixels whose alpha is above it stay
    play(section_block("image", 0, 1, 1, "string ramp.tga\nspline fill.spl\nalpha GREATER 0 1\n"));
    // frames 1 and 3 render with elapsed 0 and 0.5 (a render sees the previous frame's clock)
    auto red = [&](int frame, float u) { return at(frame, static_cast<int>(u * 639), 240)[0]; };
    EXPECT_GT(red(1, 0.25f), 0);
    EXPECT_EQ(red(2, 0.2f), 0);     // elapsed 0.25: alpha below 0.25 is gone
    EXPECT_GT(red(2, 0.3f), 0);
    EXPECT_EQ(red(3, 0.45f), 0);    // elapsed 0.5
    EXPECT_GT(red(3, 0.55f), 0);
}

TEST_F(Pictures, ImagePartRevealsAndHides)
{
    // red ramp across the picture: the visible part shows the ramp, the rest its last column
    write_tga_picture(dir.file("ramp3.tga"), 256, 16, 3, [](int x, int) {
        return PictureColor{static_cast<uint8_t>(x), 0, 0};
    });
    play(section_block("imagePart", 0, 1, 1, "param 0 1\nstring ramp3.tga\nspline fill.spl\n"));
    // under the neutral spline the picture covers the band; u is the fraction across the window
    auto red = [&](int frame, float u) { return at(frame, static_cast<int>(u * 639), 240)[0]; };
    // elapsed 0.5: the left half shows the ramp, the right half the column at 0.5 (about 128)
    EXPECT_NEAR(red(3, 0.25f), 64 + 20, 25);
    EXPECT_NEAR(red(3, 0.75f), 128, 6);
    EXPECT_NEAR(red(3, 0.95f), 128, 6);
    // elapsed 0: nothing revealed, the first column everywhere
    EXPECT_LT(red(1, 0.9f), 6);
}

TEST_F(Pictures, BackgroundCoversTheBand)
{
    play(section_block("background", 0, 2, 1, "string halves.tga\n") +
         section_block("image", 0, 2, 2, "string blue.tga\nspline half.spl\n"));
    // the picture's top half at the top of the band
    EXPECT_EQ(at(1, 100, 410), kRed);
    EXPECT_EQ(at(1, 540, 70), kGreen);
    EXPECT_EQ(at(1, 320, 240), kBlue);   // drawn after the background, on top
    EXPECT_EQ(at(1, 320, 59), kBlack);
}

TEST_F(Pictures, ClampedEdgesKeepThePictureColour)
{
    // clamped pictures never mix a border colour into their edges
    write_tga_picture(dir.file("white.tga"), 64, 64, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    write_tga_picture(dir.file("first_red.tga"), 64, 64, 3, [](int x, int) {
        return x == 0 ? PictureColor{255, 0, 0} : PictureColor{0, 255, 0};
    });
    play(section_block("background", 0, 2, 1, "string white.tga\n"));
    const Rgb white{255, 255, 255};
    for (auto [x, y] : {std::pair{320, 60}, {320, 61}, {320, 63}, {320, 419}, {320, 417}, {0, 240}, {1, 240},
                        {639, 240}, {638, 240}, {0, 60}, {639, 419}})
        EXPECT_EQ(at(1, x, y), white) << x << " " << y;

    // nothing revealed: the whole area is the stretched first column
    dir.write("cover.spl", "0.03125 0.03125 1 0 0 0 0 0 0\n");   // the 64 x 64 picture over the band
    play(section_block("imagePart", 0, 2, 1, "param 0 0\nstring first_red.tga\nspline cover.spl\n"));
    for (int x : {2, 100, 320, 637}) EXPECT_EQ(at(1, x, 240), kRed) << x;
    EXPECT_EQ(at(1, 320, 61), kRed);
}

TEST(PicturesLowQuality, RenderTargetLargerThanTheWindowFillsTheBand)
{
    // the default 1024 x 512 target in the 640 x 480 window: the frame is cut to the window
    // and stretched over the whole band, with no columns from outside the window
    DemoFolder dir;
    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.25\ngl_lowquality 1\n");
    write_tga_picture(dir.file("blue.tga"), 64, 64, 3, [](int, int) { return PictureColor{0, 0, 255}; });
    dir.write("a.tvk", section_block("background", 0, 2, 1, "string blue.tga\n"));
    PlayerRun run = dir.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    for (auto [x, y] : {std::pair{5, 240}, {320, 240}, {420, 240}, {634, 240}, {634, 65}, {634, 414}, {320, 414}})
        EXPECT_EQ(frame_pixel(dir, 0, x, y), kBlue) << x << " " << y;
    EXPECT_EQ(frame_pixel(dir, 0, 320, 30), kBlack);   // the letterbox
}

TEST_F(Pictures, Image2DKeepsTheAspect)
{
    write_tga_picture(dir.file("wide.tga"), 400, 200, 3, [](int, int) { return PictureColor{0, 255, 0}; });
    play(section_block("image2D", 0, 2, 1, "string wide.tga\n"));
    // x from -1 to 1 in a view 3.56 wide: 360 pixels; y from -0.5 to 0.5 of 2: 90 rows each side
    EXPECT_EQ(at(1, 142, 240), kGreen);
    EXPECT_EQ(at(1, 497, 240), kGreen);
    EXPECT_EQ(at(1, 137, 240), kBlack);
    EXPECT_EQ(at(1, 503, 240), kBlack);
    EXPECT_EQ(at(1, 320, 152), kGreen);
    EXPECT_EQ(at(1, 320, 147), kBlack);
}

TEST_F(Pictures, ImageMatrixCopiesStepByTheSecondSpline)
{
    // first copy: the 64-pixel square scaled to 64 window pixels at x = -0.5; each step moves
    // it by 64 picture units, which the first transform scales to 64 window pixels
    dir.write("first.spl", "0.003125 0.0055556 1 0 0 0 -0.5 0 0\n");
    dir.write("step.spl", "1 1 1 0 0 0 64 0 0\n");
    for (auto [copies, drawn] : {std::pair{"3", 3}, {"0", 0}, {"2.5", 3}}) {
        play(section_block("imageMatrix", 0, 2, 1,
                           std::string("param ") + copies + " 0 0 1 0\nstring blue.tga\nspline first.spl\nspline step.spl\n"));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(at(1, 160 + 64 * i, 240), i < drawn ? kBlue : kBlack) << copies << " copy " << i;
    }
}

TEST_F(Pictures, BuffersSaveAndReplayInOneFrame)
{
    const std::string blueBackground = section_block("background", 0, 2, 0, "string blue.tga\n");
    const std::string redCover = section_block("efxFader", 0, 2, 3, "param 1 0 0 1 1 0 0 1\n");
    struct Case {
        const char* name;
        std::string sections;
        Rgb centre;
    } cases[] = {
        {"saved after layer 0, drawn over the red of layer 3",
         blueBackground + section_block("saveBuffer", 0, 2, 1, "param 2\n") + redCover +
             section_block("renderBuffer", 0, 2, 5, "param 2 0 0 1\n"),
         kBlue},
        {"without the replay the red stays", blueBackground + section_block("saveBuffer", 0, 2, 1, "param 2\n") + redCover,
         kRed},
        {"save with clears leaves an empty frame", blueBackground + section_block("saveBuffer", 0, 2, 1, "param 0 1 1\n"),
         kBlack},
        {"buffer 9.5 is buffer 9", blueBackground + section_block("saveBuffer", 0, 2, 1, "param 9.5 1\n") +
                                       section_block("renderBuffer", 0, 2, 5, "param 9 0 0 1\n"),
         kBlue},
        {"buffer -0.5 is buffer 0 for all three",
         blueBackground + section_block("saveBuffer", 0, 2, 1, "param -0.5 1\n") +
             section_block("renderBuffer", 0, 2, 5, "param -0.5 0 0 1\n") +
             section_block("imageMatrix", 0, 2, 6, "param 1 1 -0.5 1 0\nstring blue.tga\nspline m0.spl\nspline m0.spl\n"),
         kBlue},
        {"imageMatrix shows a render buffer",
         blueBackground + section_block("saveBuffer", 0, 2, 1, "param 4 1 1\n") +
             section_block("imageMatrix", 0, 2, 2, "param 1 1 4 1 0\nstring blue.tga\nspline m0.spl\nspline m0.spl\n"),
         kBlue},
    };
    // the render target's frame part (640 x 360 of 1024 x 512) scaled to cover the band
    dir.write("m0.spl", "0.001953 0.003906 1 0 0 0 0 0 0\n");
    for (const Case& c : cases) {
        play(c.sections);
        EXPECT_EQ(at(1, 320, 240), c.centre) << c.name;
    }
}

TEST_F(Pictures, Refusals)
{
    struct Case {
        std::string block;
        const char* error;
    } cases[] = {
        {section_block("image", 0, 1, 1, "spline neutral.spl\n"), "image (1, 0.000000 -> 1.000000): image: 1 string needed"},
        {section_block("image", 0, 1, 1, "string blue.tga\n"), "image (1, 0.000000 -> 1.000000): image: 1 spline needed"},
        {section_block("imagePart", 0, 1, 1, "param 1\nstring a\nspline neutral.spl\n"), "imagePart (1, 0.000000 -> 1.000000): 2 params needed"},
        {section_block("background", 0, 1, 1, ""), "background (1, 0.000000 -> 1.000000): 1 string needed"},
        {section_block("image2D", 0, 1, 1, "string blue.tga\nspline neutral.spl\nspline neutral.spl\n"),
         "image2D (1, 0.000000 -> 1.000000): Found 2 splines, but only needed 1"},
        {section_block("imageMatrix", 0, 1, 1, "param 1 2 0 0 0\nstring blue.tga\nspline neutral.spl\nspline neutral.spl\n"),
         "imageMatrix (1, 0.000000 -> 1.000000): imageMatrix: Invalid value for texture or buffer usage selection"},
        {section_block("imageMatrix", 0, 1, 1, "param 1 1 10 0 0\nstring blue.tga\nspline neutral.spl\nspline neutral.spl\n"),
         "imageMatrix (1, 0.000000 -> 1.000000): imageMatrix: Invalid texture buffer number: 10"},
        {section_block("imageMatrix", 0, 1, 1, "param 1 0 0 0\nstring blue.tga\n"), "imageMatrix (1, 0.000000 -> 1.000000): imageMatrix: 5 params needed"},
        {section_block("saveBuffer", 0, 1, 1, "param 10\n"), "saveBuffer (1, 0.000000 -> 1.000000): saveBuffer: Invalid texture buffer number: 10"},
        {section_block("saveBuffer", 0, 1, 1, "param 1 1 1 1\n"), "saveBuffer (1, 0.000000 -> 1.000000): saveBuffer: 3 params required."},
        {section_block("renderBuffer", 0, 1, 1, "param -1\n"), "renderBuffer (1, 0.000000 -> 1.000000): renderBuffer: Invalid texture buffer number: -1"},
        {section_block("image", 0, 1, 1, "string missing.tga\nspline neutral.spl\n"), "Error loading 'missing.tga': "},
    };
    for (const Case& c : cases) {
        dir.write("a.tvk", c.block);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_NE(run.stderrText.find(std::string("Error: ") + c.error), std::string::npos) << c.error << "\n"
                                                                                          << run.stderrText;
    }
}
