// Distortion and layout effects on recorded frames: efxDeform, efxSwirl, efxRenderMesh,
// efxViewport and efxRepeat, and their refusals. The window is 640 x 480 without the
// panoramic band, so the frame is the whole window; a background picture drawn on layer 1
// gives the effects something to move. Frames are taken 4 times a second; each effect gets
// a one-second slot, and the first slot shows the picture alone as the reference.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/picture.h"

namespace {

constexpr int kW = 640, kH = 480;
const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

std::string error_of(const PlayerRun& run)
{
    size_t at = run.stderrText.rfind("Error: ");
    return at == std::string::npos ? "" : run.stderrText.substr(at, run.stderrText.find('\n', at) - at);
}

// A one-key spline: the same values all the time.
std::string constant_spline(const std::string& values) { return values + "\n"; }

// The largest channel difference between two frames inside the window rectangle
// [x0, x1) x [y0, y1), y from the bottom.
int max_difference(const TgaImage& a, const TgaImage& b, int x0 = 0, int y0 = 0, int x1 = kW, int y1 = kH)
{
    int worst = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return worst;
}

// The first column of row y, from the left, whose pixel is nearer to `right` than to `left`.
int boundary_column(const TgaImage& image, int y, const Rgb& left, const Rgb& right)
{
    auto distance = [](const Rgb& a, const Rgb& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    for (int x = 0; x < image.width; x++) {
        Rgb p = image_pixel(image, x, y);
        if (distance(p, right) < distance(p, left)) return x;
    }
    return -1;
}

class Distort : public testing::Test {
protected:
    void SetUp() override
    {
        // quadrants as seen on the window: red upper left, green upper right, blue lower
        // left, yellow lower right (the writer's row 0 is the top)
        write_tga_picture(dir.file("quadrants.tga"), 256, 256, 3, [](int x, int y) {
            if (y < 128) return x < 128 ? PictureColor{255, 0, 0} : PictureColor{0, 255, 0};
            return x < 128 ? PictureColor{0, 0, 255} : PictureColor{255, 255, 0};
        });
        // red rising to the right, green rising upwards, inside a black border of 8 texels
        // (20 window pixels across, 15 up)
        write_tga_picture(dir.file("ramp.tga"), 256, 256, 3, [](int x, int y) {
            if (x < 8 || x >= 248 || y < 8 || y >= 248) return PictureColor{0, 0, 0};
            return PictureColor{static_cast<uint8_t>(x), static_cast<uint8_t>(255 - y), 128};
        });
    }

    // Plays the sections over the picture (on layer 1 from 0 to `seconds`) for `seconds`.
    PlayerRun play(const std::string& picture, float seconds, const std::string& sections,
                   const std::string& globals = "")
    {
        char base[160];
        std::snprintf(base, sizeof base, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndemo_end %g\n",
                      seconds - 0.25f);
        write_demo_base(dir, base + globals);
        std::string all = sections;
        if (!picture.empty()) all = section_block("background", 0, seconds, 1, "string " + picture + "\n") + all;
        dir.write("a.tvk", all);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 0) << run.stderrText;
        return run;
    }
    TgaImage frame(int n) { return read_frame(dir, n); }

    DemoFolder dir;
};

}   // namespace

// ---------------------------------------------------------------- efxDeform

TEST_F(Distort, DeformFollowsItsControlPoints)
{
    dir.write("corner.spl", constant_spline("3 0 100 0 0"));      // lower-right corner 100 pixels right
    dir.write("outside.spl", constant_spline("4 0 100 0 0"));     // a column the grid does not have
    dir.write("below.spl", constant_spline("0 -1 0 100 0"));      // a row the grid does not have
    play("quadrants.tga", 5,
         section_block("efxDeform", 1, 2, 2, "param 4 32 32\n") +
             section_block("efxDeform", 2, 3, 2, "param 4 32 32\nspline corner.spl\n") +
             section_block("efxDeform", 3, 4, 2, "param 260 32 32\nspline corner.spl\n") +
             section_block("efxDeform", 4, 5, 2, "param 4 32 32\nspline outside.spl\nspline below.spl\n"));
    const TgaImage reference = frame(1);
    EXPECT_LE(max_difference(frame(5), reference), 2) << "no spline: the frame unchanged";
    EXPECT_LE(max_difference(frame(17), reference), 2) << "points outside the grid move nothing";

    // the corner's control point pulls the surface by 100 * s^3 * (1 - t)^3 (s across, t up):
    // the vertical boundary (s = 1/2) moves 12.5 pixels right at the bottom, none at the top
    const TgaImage pulled = frame(9);
    struct Row {
        int y;
        Rgb left, right;
        float boundary;
    } rows[] = {
        {0, kBlue, kYellow, 320 + 12.5f},
        {120, kBlue, kYellow, 320 + 12.5f * std::pow(1 - 120.5f / kH, 3.f)},
        {360, kRed, kGreen, 320 + 12.5f * std::pow(1 - 360.5f / kH, 3.f)},
        {479, kRed, kGreen, 320},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(boundary_column(reference, r.y, r.left, r.right), 320) << r.y;
        EXPECT_NEAR(boundary_column(pulled, r.y, r.left, r.right), r.boundary, 1.5) << "row " << r.y;
    }
    // the horizontal boundary does not move at the left edge, where the corner has no weight
    EXPECT_EQ(image_pixel(pulled, 5, 236), kBlue);
    EXPECT_EQ(image_pixel(pulled, 5, 244), kRed);
    // a grid size of 260 is kept in 8 bits: 4
    EXPECT_LE(max_difference(frame(13), pulled), 1);
}

// ---------------------------------------------------------------- efxSwirl

TEST_F(Distort, SwirlTurnsFadesOrLeavesTheFrame)
{
    dir.write("still.spl", constant_spline("0.5 0.5 0 5"));            // radius 0
    dir.write("strong.spl", constant_spline("0.5 0.5 0.5 6.2831853"));  // half a turn at the centre
    const std::string blend = "blend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n";
    play("quadrants.tga", 5,
         section_block("efxSwirl", 1, 2, 2, "param 0 1 1\nspline still.spl\n") +
             section_block("efxSwirl", 2, 3, 2, "param 1 1 0\nspline still.spl\n" + blend) +
             section_block("efxSwirl", 3, 4, 2, "param 0 1 0\nspline still.spl\n" + blend) +
             section_block("efxSwirl", 4, 5, 2, "param 0 1 1\nspline strong.spl\n"));
    const TgaImage reference = frame(1);
    EXPECT_LE(max_difference(frame(5), reference), 2) << "radius 0: the frame unchanged";

    // elapsed 0.5 of 1: alpha 0.5; cleared first, the picture is half as bright over black
    const TgaImage faded = frame(11);
    for (auto [x, y, full] : {std::tuple{160, 360, kRed}, {480, 360, kGreen}, {160, 120, kBlue}, {480, 120, kYellow}}) {
        Rgb half{full[0] / 2, full[1] / 2, full[2] / 2};
        EXPECT_TRUE(near(image_pixel(faded, x, y), half, 3)) << x << "," << y << " " << to_string(image_pixel(faded, x, y));
    }
    // without the clear the same blend lays the picture over itself
    EXPECT_LE(max_difference(frame(15), reference), 2);

    // near the centre the quadrants change places diagonally; outside the radius nothing moves
    const TgaImage turned = frame(17);
    struct Point {
        int x, y;
        Rgb expected;
    } points[] = {
        {352, 264, kBlue}, {288, 216, kGreen}, {288, 264, kYellow}, {352, 216, kRed},
        {20, 20, kBlue},   {620, 460, kGreen}, {20, 460, kRed},     {620, 20, kYellow},
    };
    for (const Point& p : points)
        EXPECT_TRUE(near(image_pixel(turned, p.x, p.y), p.expected, 8))
            << p.x << "," << p.y << " " << to_string(image_pixel(turned, p.x, p.y));
}

// ---------------------------------------------------------------- efxRenderMesh

namespace {

// Where the mesh point (i, j) takes its texture from, as fractions of the frame, in the
// modes whose formulas do not move with time.
void mesh_source(int mode, int i, int j, double& x, double& y)
{
    const double pi = M_PI, u = i / 20.0, v = j / 20.0;
    switch (mode) {
    case 0: x = u + 0.01, y = v + 0.01; break;
    case 1: x = u + 0.001 * (i - 10.5), y = v + 0.001 * (j - 10.5); break;
    case 2: x = u * std::cos(pi * (i + j - 21) / 50), y = v * std::cos(pi * (i - j) / 100); break;
    case 3: {
        const double cx = u + 0.003 * (i - 10.5) - 0.5, cy = v + 0.003 * (j - 10.5) - 0.5;
        const double cs = std::cos(pi * (i - 9) / 32), sn = std::sin(pi * (j - 9) / 32);
        x = cs * cx - sn * cy + 0.5, y = sn * cx + cs * cy + 0.5;
        break;
    }
    case 4: {
        const double a = pi * std::hypot(i - 10.5, j - 10.5) / 64;
        x = 0.5 + (u - 0.5) * std::cos(a) - (v - 0.5) * std::sin(a);
        y = 0.5 + (u - 0.5) * std::sin(a) + (v - 0.5) * std::cos(a);
        break;
    }
    default: x = u, y = v;
    }
}

}   // namespace

TEST_F(Distort, RenderMeshModesMoveTheTexture)
{
    const int modes[] = {-1, 9, 0, 1, 2, 3, 4};
    std::string sections;
    for (int k = 0; k < 7; k++)
        sections += section_block("efxRenderMesh", k + 1, k + 2, 2, "param " + std::to_string(modes[k]) + " 1 1\n");
    play("ramp.tga", 8, sections);
    const TgaImage reference = frame(1);
    for (int k = 0; k < 7; k++) {
        const int mode = modes[k];
        const TgaImage mesh = frame(4 * (k + 1) + 1);
        if (mode == -1 || mode == 9) {
            // the plain mesh: unchanged inside the outer ring of cells (32 pixels across, 24 up)
            EXPECT_LE(max_difference(mesh, reference, 33, 25, kW - 33, kH - 25), 2) << "mode " << mode;
            // the ring is stretched: the black border of the picture is pushed out of the window
            for (auto [x, y] : {std::pair{14, 240}, {625, 240}, {320, 10}, {320, 469}}) {
                EXPECT_EQ(image_pixel(reference, x, y), kBlack) << x << "," << y;
                EXPECT_GT(image_pixel(mesh, x, y)[2], 100) << "mode " << mode << " at " << x << "," << y;
            }
            continue;
        }
        // at a mesh point the window shows the frame at the point's texture source (checked
        // where that source lies well inside the picture's border)
        int checked = 0;
        for (int i = 2; i <= 18; i += 4)
            for (int j = 2; j <= 18; j += 4) {
                double sx, sy;
                mesh_source(mode, i, j, sx, sy);
                if (sx < 0.08 || sx > 0.92 || sy < 0.08 || sy > 0.92) continue;
                checked++;
                Rgb expected = image_pixel(reference, static_cast<int>(sx * kW), static_cast<int>(sy * kH));
                Rgb got = image_pixel(mesh, 32 * i, 24 * j);
                EXPECT_TRUE(near(got, expected, 3))
                    << "mode " << mode << " point " << i << "," << j << ": " << to_string(got) << " expected "
                    << to_string(expected);
            }
        EXPECT_GE(checked, 12) << "mode " << mode;
    }
}

TEST_F(Distort, RenderMeshWobblesWithTimeAndTempo)
{
    // modes 5 to 8, one second each; mode 7 gets two, so that its beat clock reaches 1.25,
    // where the logarithm of its vertical offset has no finite value
    std::string sections;
    for (int mode = 5; mode <= 8; mode++) {
        float start = mode - 4.f + (mode == 8 ? 1 : 0);
        sections += section_block("efxRenderMesh", start, start + (mode == 7 ? 2 : 1), 2,
                                  "param " + std::to_string(mode) + " 1 1\n");
    }
    play("ramp.tga", 6, sections);
    std::vector<TgaImage> slow;
    for (int n = 0; n < 24; n++) slow.push_back(frame(n));
    play("ramp.tga", 6, sections, "bpm 240\n");
    std::vector<TgaImage> fast;
    for (int n = 0; n < 24; n++) fast.push_back(frame(n));

    // frame 4s + 2 renders with elapsed 0.25 in the slot starting at second s, 4s + 3 with 0.5
    const int start[] = {1, 2, 3, 5};
    for (int mode = 5; mode <= 8; mode++) {
        const int at = 4 * start[mode - 5];
        EXPECT_GT(max_difference(slow[at + 2], slow[at + 3]), 30) << "mode " << mode << " moves with time";
        if (mode < 8)
            // the beat clock: elapsed 0.25 at 240 beats a minute is elapsed 0.5 at 120
            EXPECT_LE(max_difference(fast[at + 2], slow[at + 3]), 1) << "mode " << mode;
        else
            EXPECT_LE(max_difference(fast[at + 2], slow[at + 2]), 1) << "mode 8 ignores the tempo";
    }
    // mode 7 at elapsed 1.25 (beat clock 1.25): no vertical offset, a horizontal one of at most
    // 0.001: the frame is nearly unchanged
    EXPECT_LE(max_difference(slow[4 * 3 + 6], slow[1], 33, 25, kW - 33, kH - 25), 3);
}

// ---------------------------------------------------------------- efxViewport

TEST_F(Distort, ViewportNarrowsTheRestOfTheFrame)
{
    dir.write("quarter.spl", constant_spline("0 0 0.5 0.5"));
    dir.write("upper.spl", constant_spline("0.5 0.5 0.5 0.5"));
    dir.write("empty.spl", constant_spline("0.25 0.25 0 0.001"));
    dir.write("white.spl", constant_spline("1 1 1 1"));
    dir.write("still.spl", constant_spline("0.5 0.5 0 0"));
    play("ramp.tga", 4,
         // frame 4 only: the lower-left quarter, then a swirl that clears and redraws its copy
         section_block("efxViewport", 1, 1.1f, 2, "spline quarter.spl\n") +
             section_block("efxSwirl", 1, 2, 3, "param 1 1 1\nspline still.spl\n") +
             section_block("efxViewport", 2, 3, 2, "spline upper.spl\nspline white.spl\n") +
             section_block("efxViewport", 3, 4, 2, "spline empty.spl\nspline white.spl\n"));
    const TgaImage reference = frame(1);

    // the swirl's copy and drawing kept to the 319 x 239 pixels at the lower left
    const TgaImage narrowed = frame(4);
    EXPECT_LE(max_difference(narrowed, reference, 0, 0, 319, 239), 2);
    for (auto [x, y] : {std::pair{319, 100}, {100, 239}, {400, 300}, {639, 479}})
        EXPECT_EQ(image_pixel(narrowed, x, y), kBlack) << x << "," << y;
    // the next frame is whole again
    EXPECT_LE(max_difference(frame(5), reference), 2);

    // the fill colour covers (320, 240) to (638, 478)
    const TgaImage filled = frame(9);
    const Rgb white{255, 255, 255};
    for (auto [x, y] : {std::pair{320, 240}, {638, 478}, {500, 300}})
        EXPECT_EQ(image_pixel(filled, x, y), white) << x << "," << y;
    for (auto [x, y] : {std::pair{319, 300}, {500, 239}, {639, 300}, {500, 479}})
        EXPECT_EQ(image_pixel(filled, x, y), image_pixel(reference, x, y)) << x << "," << y;

    // a rectangle of no width and one pixel's height still gets one pixel
    const TgaImage dot = frame(13);
    EXPECT_EQ(image_pixel(dot, 160, 120), white);
    for (auto [x, y] : {std::pair{161, 120}, {160, 121}, {159, 120}})
        EXPECT_EQ(image_pixel(dot, x, y), image_pixel(reference, x, y)) << x << "," << y;
}

// ---------------------------------------------------------------- efxRepeat

TEST_F(Distort, RepeatRestartsTheInnerSectionEveryPeriod)
{
    // a white fade-in of one second, repeated every two seconds from second 0
    play("", 5, section_block("efxRepeat", 0, 5, 1, "param 2 1 0 1 1 1 0 1 1 1 1\nstring efxFader\n"));
    auto grey = [&](int n) { return frame_pixel(dir, n, 320, 240)[0]; };
    // renders see the elapsed of the frame before: 0, 0, 0.25, 0.5, 0.75 in the first second
    EXPECT_NEAR(grey(3), 128, 2);
    EXPECT_NEAR(grey(4), 191, 2);
    // later repetitions start from the wrapper's clock of the frame before: 0, 0.25, 0.5, ...
    EXPECT_NEAR(grey(10), 128, 2);
    EXPECT_NEAR(grey(18), 128, 2);
    for (int n : {5, 6, 7, 13, 14, 15}) EXPECT_EQ(grey(n), 0) << "frame " << n << ": between repetitions";
}

TEST_F(Distort, RepeatsOfAtLeastThePeriodFollowOnEveryFrame)
{
    // a white fade-in over the inner length, every second, each repetition's clock starting
    // at 0.5: from the second repetition on, frames 4k to 4k + 3 show its clock at 0.5, 0.75,
    // 1.0 and 1.25 (the first repetition sees the wrapper's first frame twice)
    struct Case {
        const char* length;
        std::array<int, 4> grey;   // 255 x clock / length, at most 255
    } cases[] = {{"1", {128, 191, 255, 255}}, {"2", {64, 96, 128, 159}}};
    for (const Case& c : cases) {
        play("", 5,
             section_block("efxRepeat", 0, 5, 1,
                           std::string("param 1 ") + c.length + " 0.5 1 1 1 0 1 1 1 1\nstring efxFader\n"));
        for (int n = 0; n < 20; n++) {
            const int grey = frame_pixel(dir, n, 320, 240)[0];
            EXPECT_GT(grey, 0) << "length " << c.length << ", frame " << n << " drawn";
            if (n >= 4) {
                EXPECT_NEAR(grey, c.grey[n % 4], 2) << "length " << c.length << ", frame " << n;
            }
        }
    }
}

TEST_F(Distort, RepeatRunsTheInnerEndOnce)
{
    // the fog of the inner section turns everything drawn after it blue (linear fog from -1
    // to 0: the screen quads at depth 0 take the fog colour); it is switched on by the inner
    // init and off by its end only
    play("", 5,
         section_block("efxRepeat", 0, 3, 1, "param 2 1 0 0 0 1 1 0 -1 0\nstring efxFog\n") +
             section_block("efxFader", 0, 5, 2, "param 1 1 1 1 1 1 1 1\n"));
    for (int n : {1, 5, 6, 9, 11}) EXPECT_EQ(frame_pixel(dir, n, 320, 240), kBlue) << "frame " << n;
    for (int n : {13, 16, 19}) EXPECT_EQ(frame_pixel(dir, n, 320, 240), (Rgb{255, 255, 255})) << "frame " << n;
}

TEST_F(Distort, RepeatStartedLateKeepsThePeriod)
{
    // started at second 3.5 (in the gap after the second repetition): the next repetition
    // starts at second 4
    play("", 6, section_block("efxRepeat", 0, 6, 1, "param 2 1 0 1 1 1 0 1 1 1 1\nstring efxFader\n"),
         "demo_start 3.5\n");
    auto grey = [&](int n) { return frame_pixel(dir, n, 320, 240)[0]; };
    EXPECT_EQ(grey(0), 0);
    EXPECT_EQ(grey(1), 0);
    EXPECT_NEAR(grey(3), 64, 2);
    EXPECT_NEAR(grey(4), 128, 2);
}

// ---------------------------------------------------------------- bad input
// (the whole table of refusals runs in-process in the GL tests; here the player's own report)

TEST_F(Distort, BadInputStopsWithOneLineOrPlays)
{
    auto run = [&](const std::string& sections) {
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.5\n");
        dir.write("a.tvk", sections);
        return dir.run({}, 30);
    };
    const std::string at = " (2, 0.000000 -> 1.000000): ";
    struct Case {
        std::string sections, error;
    } cases[] = {
        {section_block("efxRepeat", 0, 1, 2, "param 2 1 0\nstring efxNothing\n"),
         "Error: efxRepeat" + at + "unknown section 'efxNothing'"},
        {section_block("efxRepeat", 0, 1, 2, "param 0 1 0\nstring efxInverse\n"),
         "Error: efxRepeat" + at + "the period (param 0) must be a positive number of seconds"},
        {section_block("efxRepeat", 0, 1, 2, "param 2 1 0 1 1\nstring efxFader\n"),
         "Error: efxFader" + at + "8 params needed"},
    };
    for (const Case& c : cases) {
        PlayerRun r = run(c.sections);
        EXPECT_EQ(r.status, 1) << c.sections;
        EXPECT_EQ(error_of(r), c.error);
    }
    // the most mesh steps, and repetitions far shorter than a frame, play to the end
    PlayerRun r = run(section_block("efxDeform", 0, 1, 2, "param 4 -1 255\n") +
                      section_block("efxRepeat", 0, 1, 3, "param 0.001 0.0005 -3\nstring efxInverse\n"));
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(count_frames(dir), 3);
    EXPECT_EQ(r.stderrText.find("Error in OpenGL"), std::string::npos) << r.stderrText;
}
