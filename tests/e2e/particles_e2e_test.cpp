// Particle sections on recorded frames: the particleMatrix chain, particleObject's window over
// a model's vertices, particleTex's picture of sprites, the pathway trail, and repeatable runs.
// The window is 640 x 480 without the panoramic band. Frame k shows the section's clock at
// (k - 1) / record_fps.
#include <gtest/gtest.h>

#include <cmath>

#include "base/demo.h"
#include "render/random.h"
#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/kernel_run.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Looking straight down from 10 units above the origin with a 90 degree view: on the plane
// y = 0, +x runs right and +z down the window, 24 pixels a unit.
const char* kTopCamera = "0 10 0  0 0 0  0 0 -0.01  90 0.1 500\n";
// 10 units in front of the origin looking down -z: +x right, +y up, 24 pixels a unit.
const char* kFrontCamera = "0 0 10  0 0 0  0 0 0  90 0.1 500\n";

class Particles : public testing::Test {
protected:
    void SetUp() override
    {
        write_tga_picture(dir.file("dot.tga"), 8, 8, 3, [](int, int) { return PictureColor{255, 255, 255}; });
        dir.write("top.spl", kTopCamera);
        dir.write("front.spl", kFrontCamera);
    }
    PlayerRun play(const std::string& sections, int fps = 4, float end = 2)
    {
        write_demo_base(dir, "record 1\nsound 0\ngl_panoramic 0\nrecord_fps " + std::to_string(fps) +
                                 "\ndemo_end " + std::to_string(end) + "\n");
        dir.write("a.tvk", sections);
        PlayerRun run = dir.run();
        EXPECT_EQ(run.status, 0) << run.stderrText;
        return run;
    }
    Rgb at(int frame, int x, int y) { return frame_pixel(dir, frame, x, y); }
    bool lit(int frame, int x, int y) { return at(frame, x, y)[0] > 100; }
    // Sprites across row y of a frame: the runs of lit pixels.
    int sprites_on_row(int frame, int y)
    {
        const TgaImage image = read_frame(dir, frame);
        int runs = 0;
        bool was = false;
        for (int x = 0; x < image.width; x++) {
            const bool now = image_pixel(image, x, y)[0] > 100;
            runs += now && !was;
            was = now;
        }
        return runs;
    }
    // Lit pixels of a frame outside the rows y0 to y1.
    int lit_outside_rows(int frame, int y0, int y1)
    {
        const TgaImage image = read_frame(dir, frame);
        int count = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) count += (y < y0 || y > y1) && image_pixel(image, x, y)[0] > 100;
        return count;
    }
    DemoFolder dir;
};

// A particleMatrix block of 5 sprites of half size 0.2 along the chain of spline 1.
std::string matrix_block(const std::string& chainSpline)
{
    return section_block("particleMatrix", 0, 2, 2,
                         "param 5\nparam 1\nparam 0\nparam 0.2\nparam 0\nparam 0\nparam 0\nstring dot.tga\n"
                         "spline origin.spl\nspline " +
                             chainSpline + "\nspline white.spl\n");
}

}   // namespace

TEST_F(Particles, MatrixChainsAlongItsSphericalSteps)
{
    dir.write("origin.spl", "0 0 0\n");
    dir.write("white.spl", "1 1 1 1\n");
    dir.write("line.spl", "1 0 0 0.2\n");     // one unit along +z per sprite
    dir.write("square.spl", "1 90 0 0.2\n");  // a quarter turn per sprite
    struct Case {
        const char* spline;
        std::vector<std::pair<int, int>> litAt, darkAt;   // window pixels, y from the bottom
    } cases[] = {
        {"line.spl", {{320, 240}, {320, 216}, {320, 192}, {320, 168}, {320, 144}}, {{320, 228}, {344, 240}, {320, 120}}},
        // (0,0,0), (1,0,0), (1,0,-1), (0,0,-1), back to the start
        {"square.spl", {{320, 240}, {344, 240}, {344, 264}, {320, 264}}, {{332, 252}, {296, 240}, {320, 216}}},
    };
    for (const Case& c : cases) {
        play(section_block("camera", 0, 2, 1, "param 0\nspline top.spl\n") + matrix_block(c.spline));
        for (auto [x, y] : c.litAt) EXPECT_EQ(at(2, x, y), kWhite) << c.spline << " " << x << "," << y;
        for (auto [x, y] : c.darkAt) EXPECT_EQ(at(2, x, y), kBlack) << c.spline << " " << x << "," << y;
    }
}

TEST_F(Particles, ObjectShowsEveryVertexAndFadesThemIn)
{
    // a triangle on the plane y = 0 (the file's z is the player's y, its y the player's -z):
    // (-2, 0, 0), (2, 0, 0), (0, 0, 2), at window pixels (272, 240), (368, 240), (320, 192)
    TestMesh mesh;
    mesh.points = {{-2, 0, 0}, {2, 0, 0}, {0, -2, 0}};
    mesh.triangles = {{0, 1, 2}};
    write_bytes(dir.file("tri.3ds"), tds_mesh_file({mesh}));
    dir.write("place.spl", "1 1 1 0 0 0 0 0 0\n");
    dir.write("window.spl", "0 1\n");
    const std::string camera = section_block("camera", 0, 2, 1, "param 0\nspline top.spl\n");
    const std::string object = "param 0.3\nstring ./\nstring tri.3ds\nstring dot.tga\nspline place.spl\nspline window.spl\n";
    const int x[3] = {272, 368, 320}, y[3] = {240, 240, 192};

    // without blending every vertex in the window shows, whatever its alpha
    play(camera + section_block("particleObject", 0, 2, 2, object));
    for (int v = 0; v < 3; v++) EXPECT_EQ(at(2, x[v], y[v]), kWhite) << "vertex " << v;
    EXPECT_EQ(at(2, 320, 240), kBlack);

    // blended by alpha: vertex k of 3 has alpha k / 3 times the seconds it has been shown;
    // frame 0 is its first, and each frame adds a quarter second
    play(camera + section_block("particleObject", 0, 2, 2, object + "blend SRC_ALPHA ONE\n"));
    for (int frame = 0; frame <= 4; frame++) {
        const float age = frame * 0.25f;
        for (int v = 0; v < 3; v++) {
            const float want = std::min(1.0f, v / 3.0f * age) * 255;
            EXPECT_NEAR(at(frame, x[v], y[v])[0], want, 4) << "frame " << frame << " vertex " << v;
        }
    }
}

// The particleTex picture: 5 x 2 pixels 0.3 units apart (rows of 15 bytes: the decoder pads
// them), drawn under the identity view where -1..1 spans the window (320 pixels a unit
// across, 240 up).
class ParticleTex : public Particles {
protected:
    struct Pixel {
        int column, row;
        Rgb color;
    };
    // the pixels that make sprites, in row order; (0, 0) is (50, 50, 52), just too dark
    const std::vector<Pixel> bright = {
        {1, 0, {50, 50, 53}}, {2, 0, {255, 0, 0}}, {0, 1, {0, 255, 0}}, {2, 1, {0, 0, 255}}, {3, 1, {255, 255, 255}}};

    void SetUp() override
    {
        Particles::SetUp();
        const PicturePixel logo = [this](int x, int y) {
            for (const Pixel& p : bright)
                if (p.column == x && p.row == y) return PictureColor{uint8_t(p.color[0]), uint8_t(p.color[1]), uint8_t(p.color[2])};
            return x == 0 && y == 0 ? PictureColor{50, 50, 52} : PictureColor{0, 0, 0};
        };
        write_tga_picture(dir.file("logo.tga"), 5, 2, 3, logo);
        write_tga_picture(dir.file("logo_alpha.tga"), 5, 2, 4, logo);
    }
    // Section of 2 seconds that starts assembled, with the scatter range given, after the
    // sections given.
    void play_tex(float range, const std::string& picture = "logo.tga", const std::string& before = "")
    {
        play(before + section_block("particleTex", 0, 2, 1,
                           "param 0.3\nparam 0.05\nparam " + std::to_string(range) +
                               "\nparam 0\nparam 0\nparam 0\nparam 1\nparam 1\nparam 0\nstring " + picture +
                               "\nstring dot.tga\n"));
    }
    // Window pixel of a sprite of pixel (column, row) moved by g times its scatter (sx, sy).
    static std::pair<int, int> spot(int column, int row, double g, float sx, float sy)
    {
        const double x = g * sy + column * 0.3 - 0.75, y = -(g * sx + row * 0.3 - 0.3);
        return {static_cast<int>(std::lround(320 + x * 320)), static_cast<int>(std::lround(240 + y * 240))};
    }
    void expect_assembled(int frame, const std::string& what)
    {
        for (const Pixel& p : bright) {
            auto [x, y] = spot(p.column, p.row, 0, 0, 0);
            EXPECT_TRUE(near(at(frame, x, y), p.color, 3))
                << what << " frame " << frame << " pixel " << p.column << "," << p.row << ": " << to_string(at(frame, x, y));
        }
        for (auto [column, row] : {std::pair{0, 0}, {3, 0}, {4, 0}, {1, 1}, {4, 1}}) {
            auto [x, y] = spot(column, row, 0, 0, 0);
            EXPECT_EQ(at(frame, x, y), kBlack) << what << " frame " << frame << " pixel " << column << "," << row;
        }
    }
};

TEST_F(ParticleTex, SpritesSitOnTheirPixelsThenScatter)
{
    // at the start every bright pixel has its sprite, in its own colour, read alike from
    // pictures with and without an alpha channel
    play_tex(2, "logo_alpha.tga");
    expect_assembled(1, "with alpha");
    play_tex(2);
    expect_assembled(1, "without alpha");

    // at half time (frame 5) each sprite is half its scatter away: the generator's calls per
    // pixel are sign and size of x, then y, then z, from the seed of the start
    rand_seed(0, 0);
    std::vector<std::array<float, 3>> scatter;
    for (size_t i = 0; i < bright.size(); i++) {
        std::array<float, 3> s;
        for (float& c : s) {
            const float sign = (myRand() & 1) ? -1.0f : 1.0f;
            c = sign * static_cast<float>(myRand() % 2);
        }
        scatter.push_back(s);
    }
    int moved = 0;
    for (size_t i = 0; i < bright.size(); i++) {
        auto [x, y] = spot(bright[i].column, bright[i].row, 0.5, scatter[i][0], scatter[i][1]);
        moved += scatter[i][0] != 0 || scatter[i][1] != 0;
        if (x < 0 || x >= 640 || y < 0 || y >= 480) continue;   // scattered out of the window
        // a later sprite drawn over the same spot hides it
        bool covered = false;
        for (size_t j = i + 1; j < bright.size(); j++)
            covered |= spot(bright[j].column, bright[j].row, 0.5, scatter[j][0], scatter[j][1]) == std::pair{x, y};
        if (!covered) {
            EXPECT_TRUE(near(at(5, x, y), bright[i].color, 3)) << "sprite " << i << ": " << to_string(at(5, x, y));
        }
    }
    EXPECT_GT(moved, 0);
}

TEST_F(ParticleTex, PictureAnImageUploadedFirstKeepsItsOwnColours)
{
    // a background section loads the picture first: its upload keeps no pixels, and OpenGL
    // holds the 5 x 2 picture rescaled to 4 x 2, its colours blended
    play_tex(2, "logo.tga", section_block("background", 0, 0.1f, 0, "string logo.tga\n"));
    expect_assembled(1, "uploaded by a background first");
}

TEST_F(ParticleTex, RangeOfOneOrLessScattersNothing)
{
    for (float range : {1.0f, 0.0f, -3.0f}) {
        play_tex(range);
        for (int frame : {1, 5, 7}) expect_assembled(frame, "range " + std::to_string(range));
    }
}

TEST_F(Particles, PathwayLeavesOneSpritePerTenthOfASecond)
{
    // the path runs along x from -12 to 12 over the 3 seconds: 0.8 units (19 pixels) a sprite
    dir.write("path.spl", "-12 0 0\n12 0 0\n");
    play(section_block("camera", 0, 3, 1, "param 0\nspline front.spl\n") +
             section_block("pathway", 0, 3, 2, "param 10\nparam 0.25\nparam 1\nparam 1\nparam 1\nstring dot.tga\n"
                                               "spline path.spl\nblend ONE ZERO\n"),
         20, 1.5f);
    EXPECT_EQ(sprites_on_row(1, 240), 1);     // second 0
    EXPECT_EQ(sprites_on_row(22, 240), 11);   // second 1.05: those of seconds 0, 0.1, ..., 1.0
    EXPECT_TRUE(lit(22, 320 + 24 * -4, 240));    // the newest at x = -4
    EXPECT_FALSE(lit(22, 320 + 24 * -3, 240));
}

TEST_F(Particles, PathwayStartedLateOrResumedContinuesFromThePath)
{
    // the path runs along x from -12 to 12 over 30 seconds, a sprite every second (0.8 units,
    // 19 pixels apart) on the row y = 240; the demo starts at second 20 and is paused and
    // played again. A trail started there lies on the path and drifts off it only slowly
    // (at most 0.1 units, 2.4 pixels, in its first second): no burst from the seconds before.
    dir.write("path.spl", "-12 0 0\n12 0 0\n");
    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndebug 1\ndemo_start 20\ndemo_end 30\n");
    dir.write("a.tvk", section_block("camera", 0, 30, 1, "param 0\nspline front.spl\n") +
                           section_block("pathway", 0, 30, 2, "param 1\nparam 0.25\nparam 1\nparam 1\nparam 1\n"
                                                              "string dot.tga\nspline path.spl\n"));
    kernel_start(dir);
    run_frames(2);              // frames 0 and 1: seconds 20 and 20.25
    key_press(SDLK_SPACE);
    run_frames(2);              // frames 2 and 3: paused at second 20.5
    key_press(SDLK_SPACE);
    run_frames(5);              // frames 4 to 8: seconds 20.5 to 21.5
    EXPECT_EQ(demoSystem.clock.state, 0);
    EXPECT_EQ(sprites_on_row(0, 240), 21);   // those of seconds 0 to 20
    for (int frame = 0; frame <= 8; frame++)
        EXPECT_EQ(lit_outside_rows(frame, 230, 250), 0) << "frame " << frame << ": sprites left the path";
    EXPECT_EQ(sprites_on_row(8, 240), 22);
}

TEST_F(Particles, TwoRunsGiveTheSameFrames)
{
    write_tga_picture(dir.file("noise.tga"), 16, 16, 4,
                      [](int x, int y) { return PictureColor{uint8_t(x * 16), uint8_t(y * 16), 200, 128}; });
    dir.write("path.spl", "-8 -2 0\n0 3 1\n8 -2 0\n");
    const std::string demo =
        section_block("camera", 0, 2, 1, "param 0\nspline front.spl\n") +
        section_block("particleTex", 0, 2, 2,
                      "param 0.5\nparam 0.2\nparam 5\nparam 0\nparam 0\nparam 0\nparam 1\nparam 0.5\nparam 1\n"
                      "string noise.tga\nstring dot.tga\nblend SRC_ALPHA ONE_MINUS_SRC_ALPHA\n") +
        section_block("pathway", 0, 2, 3, "param 20\nparam 0.3\nparam 1\nparam 0.5\nparam 0\nstring dot.tga\nspline path.spl\n");
    play(demo, 10, 1.9f);
    const int frames = count_frames(dir);
    ASSERT_GT(frames, 15);
    std::vector<std::string> first;
    for (int i = 0; i < frames; i++) first.push_back(dir.read(frame_name(i)));
    play(demo, 10, 1.9f);
    ASSERT_EQ(count_frames(dir), frames);
    for (int i = 0; i < frames; i++) EXPECT_TRUE(dir.read(frame_name(i)) == first[i]) << "frame " << i;
}
