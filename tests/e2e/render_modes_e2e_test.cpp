// The render modes in the player: objectShader sections draw models the tests write, through
// layer files, seen by a camera 10 units in front of the origin (90 degrees: 24 window
// pixels a unit at z = 0) in a 640 x 480 window. One recorded run holds one mode after the
// other, half a second each; frames are taken 4 times a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace {

using Points = std::vector<std::array<float, 3>>;

const Rgb kBlack{0, 0, 0};

// A square of side 8 facing +z at depth z (two triangles, counter-clockwise from the front),
// u along x and v along y from its lower left corner.
TestMesh square(float z, float left = -4, float bottom = -4, float side = 8)
{
    TestMesh m;
    m.points = {{left, bottom, z}, {left + side, bottom, z}, {left + side, bottom + side, z}, {left, bottom + side, z}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    m.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return m;
}

// A mesh in the axes of a 3DS file (z up), which the reader turns into the player's (y up).
TestMesh z_up(TestMesh m)
{
    for (auto& p : m.points) p = {p[0], -p[2], p[1]};
    return m;
}

// The square as a 3DS file whose faces use the material given (name and its chunks).
Bytes tds_square(const TestMesh& square, const std::string& material, const Bytes& materialChunks)
{
    const TestMesh m = z_up(square);
    const Bytes mesh =
        tds_vertices(m.points) + tds_faces(m.triangles, tds_group(material, {0, 1})) + tds_texcoords(m.uv);
    return tds_material(material, materialChunks) + tds_object(material, mesh);
}

// Where the ray through window pixel (x, y) meets a sphere of radius r at the origin, seen
// from the camera at (0, 0, 10); its brightness lit from a point light at the camera.
int lit_from_camera(int x, int y, float r)
{
    const double dx = (x + 0.5 - 320) / 240, dy = (y + 0.5 - 240) / 240, dz = -1;
    const double a = dx * dx + dy * dy + dz * dz, b = 2 * 10 * dz, c = 100 - r * r;
    const double t = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
    const double p[3] = {dx * t, dy * t, 10 + dz * t};
    const double l[3] = {-p[0], -p[1], 10 - p[2]};
    const double length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    const double dot = (p[0] * l[0] + p[1] * l[1] + p[2] * l[2]) / (r * length);
    return static_cast<int>(255 * std::max(0.0, dot));
}

// Runs of pixels in row y from x0 to x1 (inclusive) for which lit is true.
template <class Lit>
std::vector<int> runs(const TgaImage& image, int y, int x0, int x1, Lit lit)
{
    std::vector<int> lengths;
    int n = 0;
    for (int x = x0; x <= x1; ++x) {
        if (lit(image_pixel(image, x, y))) {
            n++;
        } else if (n) {
            lengths.push_back(n);
            n = 0;
        }
    }
    if (n) lengths.push_back(n);
    return lengths;
}

bool is_lit(const Rgb& c) { return c[0] + c[1] + c[2] > 150; }

class RenderModes : public testing::Test {
protected:
    void SetUp() override
    {
        dir.mkdir("data");
        write_bytes(dir.file("data/sphere.3ds"), tds_mesh_file({z_up(test_sphere_mesh(24, 12, 4))}));
        write_bytes(dir.file("data/square.3ds"), tds_mesh_file({z_up(square(0))}));
        // finer, for per-vertex light vectors close to the sphere's own
        write_bytes(dir.file("data/ball.3ds"), tds_mesh_file({z_up(test_sphere_mesh(48, 24, 4))}));
    }
    PlayerRun play(float seconds, const std::string& sections)
    {
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndemo_end " +
                                 std::to_string(seconds - 0.25f) + "\n");
        dir.write("a.tvk", sections);
        return dir.run();
    }
    // An objectShader section drawing data/<model> with the layer file data/<layers>.
    static std::string object(float start, float end, const std::string& model, const std::string& layers,
                              const std::string& more = "")
    {
        return section_block("objectShader", start, end, 3,
                             "param 0\nstring data/\nstring " + model + "\nstring data/" + layers + "\n" + more);
    }
    static std::string camera(float end)
    {
        return section_block("camera", 0, end, 1, "param 0\nspline front.spl\n");
    }
    void layer_file(const std::string& name, const std::string& text) const { dir.write("data/" + name, text); }
    DemoFolder dir;
};

}   // namespace

TEST_F(RenderModes, EveryModeDrawsWhatItShould)
{
    dir.write("front.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500\n");
    dir.write("colours.spl", "0 0 0  1 1 1  0 0 0\n");
    dir.write("right.spl", "1 0 0\n");
    dir.write("ahead.spl", "0 0 1\n");

    // the floor: a square at y = -4 facing up, whose two normals stand 10 units tall
    TestMesh floor;
    floor.points = {{-4, -4, -4}, {4, -4, -4}, {4, -4, 4}, {-4, -4, 4}};
    floor.triangles = {{0, 3, 2}, {0, 2, 1}};
    write_bytes(dir.file("data/floor.3ds"), tds_mesh_file({z_up(floor)}));

    // a checker of four colours: rows 0 to 31 (texture t below 1/2) red | green, then blue | yellow
    write_tga_picture(dir.file("data/checker.tga"), 64, 64, 3, [](int x, int y) {
        if (y < 32) return x < 32 ? PictureColor{255, 0, 0} : PictureColor{0, 255, 0};
        return x < 32 ? PictureColor{0, 0, 255} : PictureColor{255, 255, 0};
    });
    const Bytes checkerMaterial = tds_chunk(0xA200, tds_chunk(0xA300, cstr("checker.tga")));
    write_bytes(dir.file("data/checker.3ds"), tds_file(tds_editor(tds_square(square(0), "checker", checkerMaterial))));
    const TestMesh sq = square(0);
    std::vector<LwoUv> uv;
    for (uint32_t i = 0; i < 4; ++i) uv.push_back({i, 0, sq.uv[i][0], sq.uv[i][1]});
    write_bytes(dir.file("data/checker.lwo"),
                lwo_file(lwo_tags({"checker"}) + lwo_chunk("LAYR", be16(0) + be16(0) + bef(0) + bef(0) + bef(0) + lwo_str("")) +
                         lwo_points(sq.points) + lwo_pols({{0, 1, 2, 3}}) + lwo_ptag("SURF", {{0, 0}}) +
                         lwo_vmap(uv, false) + lwo_clip(1, "checker.tga") +
                         lwo_surf("checker", lwo_colr(1, 1, 1) + lwo_imag_block(1))));

    // an opaque red square behind (z = -1) and a blue one half see-through in front (z = 1)
    const Bytes noColour = tds_colour_f(0xA010, 0, 0, 0) + tds_colour_f(0xA030, 0, 0, 0);
    write_bytes(dir.file("data/glass.3ds"),
                tds_file(tds_editor(tds_square(square(-1, -4, -4, 6), "red", tds_colour_f(0xA020, 1, 0, 0) + noColour) +
                                    tds_square(square(1, -2, -2, 6), "glass",
                                               tds_colour_f(0xA020, 0, 0, 1) + noColour + tds_percent_i(0xA050, 50)))));

    write_tga_picture(dir.file("data/green.tga"), 8, 8, 3, [](int, int) { return PictureColor{0, 255, 0}; });
    // the ramp is the middle row: red then blue; the rows around it are green
    write_tga_picture(dir.file("data/ramp.tga"), 8, 3, 3, [](int x, int y) {
        if (y != 1) return PictureColor{0, 255, 0};
        return x < 4 ? PictureColor{255, 0, 0} : PictureColor{0, 0, 255};
    });
    write_tga_picture(dir.file("data/flat.tga"), 8, 8, 3, [](int, int) { return PictureColor{128, 128, 255}; });
    // ridges around the sphere: four texels facing out, four tilted far over, and so on
    write_tga_picture(dir.file("data/ridged.tga"), 64, 8, 3, [](int x, int) {
        return (x / 4) % 2 ? PictureColor{230, 128, 150} : PictureColor{128, 128, 255};
    });

    const std::string white = "color 1 1 1 1\n";
    layer_file("shaded.lay", "{\nmode shaded\n" + white + "}\n");
    layer_file("flat.lay", "{\nmode flat\n" + white + "}\n");
    layer_file("wire.lay", "{\nmode wireframe\ncolor 1 0 0 1\nlinewidth 3\n}\n");
    layer_file("outline.lay", "{\nmode color\ncolor 0.25 0.25 0.25 1\n}\n{\nmode outline\n" + white + "linewidth 5\n}\n");
    layer_file("points.lay", "{\nmode vertexes\n" + white + "linewidth 5\n}\n");
    layer_file("normals.lay", "{\nmode normals\n" + white + "}\n");
    layer_file("texture.lay", "{\nmode texture\n" + white + "}\n");
    layer_file("env0.lay", "{\nmode environment\n" + white + "}\n");
    layer_file("env.lay", "{\nmode environment\n" + white + "texture data/green.tga\n}\n");
    layer_file("cell.lay", "{\nmode cell\n" + white + "texture data/ramp.tga\n}\n");
    // the same ramp after a layer without a mode loaded it as an ordinary picture
    layer_file("shared.lay", "{\ntexture data/ramp.tga\n}\n{\nmode cell\n" + white + "texture data/ramp.tga\n}\n");
    layer_file("bump.lay", "{\nmode bump\n" + white + "texture data/flat.tga\n}\n");
    layer_file("ridged.lay", "{\nmode bump\n" + white + "texture data/ridged.tga\n}\n");

    const char* windows[][2] = {
        {"sphere.3ds", "shaded.lay"}, {"sphere.3ds", "flat.lay"},   {"square.3ds", "wire.lay"},
        {"sphere.3ds", "outline.lay"}, {"square.3ds", "points.lay"}, {"floor.3ds", "normals.lay"},
        {"checker.3ds", "texture.lay"}, {"checker.lwo", "texture.lay"}, {"sphere.3ds", "env0.lay"},
        {"sphere.3ds", "env.lay"},     {"sphere.3ds", "cell.lay"},   {"ball.3ds", "bump.lay"},
        {"ball.3ds", "ridged.lay"},  {"glass.3ds", "shaded.lay"},
        {"sphere.3ds", "shared.lay"},
    };
    std::string script = camera(7.5f) + section_block("light", 0, 1, 2, "param 0\nspline colours.spl\nspline right.spl\n") +
                         section_block("light", 6.5f, 7, 2, "param 0\nspline colours.spl\nspline ahead.spl\n");
    for (int k = 0; k < 15; ++k) script += object(k * 0.5f, k * 0.5f + 0.5f, windows[k][0], windows[k][1]);
    const PlayerRun run = play(7.5f, script);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("Warning"), std::string::npos) << "an OpenGL error";
    auto frame = [&](int window) { return read_frame(dir, 2 * window + 1); };

    {   // shaded, lit from the right: bright there, dark on the left, a smooth gradient
        const TgaImage f = frame(0);
        EXPECT_GT(image_pixel(f, 390, 240)[0], 90) << to_string(image_pixel(f, 390, 240));
        EXPECT_LT(image_pixel(f, 250, 240)[0], 30) << to_string(image_pixel(f, 250, 240));
        std::set<int> shades;
        for (int x = 330; x <= 410; ++x) shades.insert(image_pixel(f, x, 240)[0]);
        EXPECT_GT(shades.size(), 20u);
    }
    {   // flat: the same colour across each face, so few values along the row
        const TgaImage f = frame(1);
        EXPECT_GT(image_pixel(f, 390, 240)[0], 60);
        std::set<int> shades;
        for (int x = 330; x <= 410; ++x) shades.insert(image_pixel(f, x, 240)[0]);
        EXPECT_LE(shades.size(), 8u);
    }
    {   // wireframe: the square's left edge at x = 224 is a red line 3 pixels wide; inside is empty
        const TgaImage f = frame(2);
        auto red = [](const Rgb& c) { return c[0] > 128 && c[1] < 64; };
        EXPECT_EQ(runs(f, 300, 200, 250, red), std::vector<int>{3});
        EXPECT_TRUE(near(image_pixel(f, 300, 200), kBlack));
    }
    {   // outline over a grey fill: white only at the silhouette (radius about 105 pixels)
        const TgaImage f = frame(3);
        EXPECT_TRUE(near(image_pixel(f, 320, 240), Rgb{64, 64, 64}, 3)) << to_string(image_pixel(f, 320, 240));
        auto whiteish = [](const Rgb& c) { return c[0] > 200; };
        EXPECT_TRUE(runs(f, 240, 320, 390, whiteish).empty()) << "a line inside the silhouette";
        const std::vector<int> edge = runs(f, 240, 395, 440, whiteish);
        EXPECT_FALSE(edge.empty()) << "no outline at the silhouette";
        // lines 5 wide along the silhouette: the inner half lies behind the fill
        EXPECT_GE(edge.empty() ? 0 : *std::max_element(edge.begin(), edge.end()), 2) << "lines 5 pixels wide";
        EXPECT_TRUE(near(image_pixel(f, 470, 240), kBlack));
    }
    {   // vertexes: a 5-pixel point at each corner of the square, nothing between them
        const TgaImage f = frame(4);
        EXPECT_EQ(runs(f, 144, 200, 250, is_lit), std::vector<int>{5});
        EXPECT_TRUE(near(image_pixel(f, 320, 144), kBlack));
        EXPECT_TRUE(near(image_pixel(f, 320, 240), kBlack));
    }
    {   // normals: one vertical line per face of the floor, rising through the middle row
        const TgaImage f = frame(5);
        EXPECT_EQ(runs(f, 240, 0, 639, is_lit).size(), 2u);
    }
    {   // texture, 3DS: v as stored, so picture row 0 (red | green) is at the bottom
        const TgaImage f = frame(6);
        EXPECT_TRUE(near(image_pixel(f, 270, 190), Rgb{255, 0, 0}, 4)) << to_string(image_pixel(f, 270, 190));
        EXPECT_TRUE(near(image_pixel(f, 370, 190), Rgb{0, 255, 0}, 4)) << to_string(image_pixel(f, 370, 190));
        EXPECT_TRUE(near(image_pixel(f, 270, 290), Rgb{0, 0, 255}, 4)) << to_string(image_pixel(f, 270, 290));
        EXPECT_TRUE(near(image_pixel(f, 370, 290), Rgb{255, 255, 0}, 4)) << to_string(image_pixel(f, 370, 290));
    }
    {   // texture, LWO2 (one quad): v flipped by the reader, so picture row 0 is at the top
        const TgaImage f = frame(7);
        EXPECT_TRUE(near(image_pixel(f, 270, 290), Rgb{255, 0, 0}, 4)) << to_string(image_pixel(f, 270, 290));
        EXPECT_TRUE(near(image_pixel(f, 370, 290), Rgb{0, 255, 0}, 4)) << to_string(image_pixel(f, 370, 290));
        EXPECT_TRUE(near(image_pixel(f, 270, 190), Rgb{0, 0, 255}, 4)) << to_string(image_pixel(f, 270, 190));
    }
    // environment without a texture draws nothing; with one, the sphere shows it
    EXPECT_TRUE(near(image_pixel(frame(8), 320, 240), kBlack)) << to_string(image_pixel(frame(8), 320, 240));
    EXPECT_TRUE(near(image_pixel(frame(9), 320, 240), Rgb{0, 255, 0}, 4)) << to_string(image_pixel(frame(9), 320, 240));
    for (int window : {10, 14}) {   // cell: the ramp's two colours as two bands, never the green rows
        const TgaImage f = frame(window);
        EXPECT_TRUE(near(image_pixel(f, 250, 240), Rgb{255, 0, 0}, 8)) << window << to_string(image_pixel(f, 250, 240));
        EXPECT_TRUE(near(image_pixel(f, 390, 240), Rgb{0, 0, 255}, 8)) << window << to_string(image_pixel(f, 390, 240));
    }
    {   // bump with a flat normal map: diffuse light from a point at the camera; a light from
        // far away would give 211, 198 and 186 at the last three
        const TgaImage f = frame(11);
        for (const auto& [x, y] : {std::pair{320, 240}, {250, 240}, {400, 240}, {405, 260}, {390, 300}}) {
            const int want = lit_from_camera(x, y, 4);
            const Rgb got = image_pixel(f, x, y);
            EXPECT_NEAR(got[0], want, 24) << x << "," << y << " " << to_string(got);
            EXPECT_EQ(got[0], got[2]) << "grey: " << to_string(got);
        }
    }
    {   // bump with ridges: bright and dark stripes across the middle, where the flat map is even
        auto spread = [](const TgaImage& f) {
            int lo = 255, hi = 0;
            for (int x = 290; x <= 350; ++x) {
                lo = std::min(lo, image_pixel(f, x, 240)[0]);
                hi = std::max(hi, image_pixel(f, x, 240)[0]);
            }
            return hi - lo;
        };
        EXPECT_LT(spread(frame(11)), 30);
        EXPECT_GT(spread(frame(12)), 100);
    }
    {   // the half see-through blue square over the red one: half of each; over black, half blue
        const TgaImage f = frame(13);
        EXPECT_TRUE(near(image_pixel(f, 320, 240), Rgb{128, 0, 128}, 4)) << to_string(image_pixel(f, 320, 240));
        EXPECT_TRUE(near(image_pixel(f, 400, 320), Rgb{0, 0, 128}, 4)) << to_string(image_pixel(f, 400, 320));
        EXPECT_TRUE(near(image_pixel(f, 255, 175), Rgb{255, 0, 0}, 4)) << to_string(image_pixel(f, 255, 175));
    }
}

// Without a camera section the bump light is at the eye. The view is OpenGL's own (no
// projection): the sphere, scaled to 0.4 and placed 0.5 in front of the eye, lies in the
// unit cube; back faces are culled so the near half shows.
TEST_F(RenderModes, BumpWithoutCameraLightsFromTheEye)
{
    write_tga_picture(dir.file("data/flat.tga"), 8, 8, 3, [](int, int) { return PictureColor{128, 128, 255}; });
    layer_file("bump.lay", "{\nmode bump\ncolor 1 1 1 1\ncullface back\ntexture data/flat.tga\n}\n");
    dir.write("near.spl", "0.1 0.1 0.1  0 0 0  0 0 -5\n");
    const PlayerRun run = play(1, object(0, 1, "sphere.3ds", "bump.lay", "spline near.spl\n"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("Warning"), std::string::npos) << "an OpenGL error";
    const TgaImage f = read_frame(dir, 1);
    // the eye is 1 (5 model units) from the centre: the middle faces it, 0.7 of the radius out
    // the surface turns away from it (a light from far away would still give it 180)
    EXPECT_GT(image_pixel(f, 320, 240)[0], 200) << to_string(image_pixel(f, 320, 240));
    EXPECT_LT(image_pixel(f, 410, 240)[0], 60) << to_string(image_pixel(f, 410, 240));
}

// A camera that looks along -x from (10, 0, 0): the bump light is still at the camera, so the
// middle of the sphere, which faces it, is the brightest and the surface darkens away from it as
// under a light at the camera. (Turning
// the camera's position by the view's rotation alone would put the light at (0, 0, -10), off
// to the right of the picture, and leave the middle dark.)
TEST_F(RenderModes, BumpLightFollowsATurnedCamera)
{
    write_tga_picture(dir.file("data/flat.tga"), 8, 8, 3, [](int, int) { return PictureColor{128, 128, 255}; });
    layer_file("bump.lay", "{\nmode bump\ncolor 1 1 1 1\ntexture data/flat.tga\n}\n");
    dir.write("front.spl", "10 0 0  0 0 0  0 0 0  90 0.1 500\n");
    const PlayerRun run = play(0.5f, camera(0.5f) + object(0, 0.5f, "ball.3ds", "bump.lay"));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const TgaImage f = read_frame(dir, 1);
    for (const auto& [x, y] : {std::pair{320, 240}, {260, 240}, {380, 240}, {320, 300}, {400, 240}}) {
        const Rgb got = image_pixel(f, x, y);
        EXPECT_NEAR(got[0], lit_from_camera(x, y, 4), 24) << x << "," << y << " " << to_string(got);
    }
}

TEST_F(RenderModes, LoadErrors)
{
    layer_file("ok.lay", "{\nmode shaded\n}\n");
    layer_file("unknown.lay", "; a mode nobody knows\n{\nmode sparkle\n}\n");
    layer_file("nopicture.lay", "{\nmode texture\n\ntexture data/missing.tga\n}\n");
    write_bytes(dir.file("data/bad.lwo"), lwo_file(lwo_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo_pols({{0, 1, 70000}})));
    const std::string section = "objectShader (3, 0.000000 -> 1.000000): ";
    struct Case {
        const char* what;
        std::string lines;
        std::string error;   // the last line of stderr.txt starts with it
    } cases[] = {
        {"two params", "param 0 1\nstring data/\nstring sphere.3ds\nstring data/ok.lay\n", section + "1 param needed"},
        {"two strings", "param 0\nstring data/\nstring sphere.3ds\n", section + "at least 3 strings needed"},
        {"no model", "param 0\nstring data/\nstring none.3ds\nstring data/ok.lay\n",
         section + "ObjectShader: Error loading data/none.3ds: cannot be read (missing, or not a regular file)"},
        {"damaged model", "param 0\nstring data/\nstring bad.lwo\nstring data/ok.lay\n",
         section + "ObjectShader: Error loading data/bad.lwo: damaged: a polygon uses point 70000 of a layer with 3 points"},
        {"unknown mode", "param 0\nstring data/\nstring sphere.3ds\nstring data/unknown.lay\n",
         "Unknown render mode (file 'data/unknown.lay', line 3)"},
        {"missing picture", "param 0\nstring data/\nstring sphere.3ds\nstring data/nopicture.lay\n",
         "Error loading 'data/missing.tga'"},
    };
    for (const Case& c : cases) {
        const PlayerRun run = play(1, section_block("objectShader", 0, 1, 3, c.lines));
        EXPECT_EQ(run.status, 1) << c.what;
        const std::vector<std::string> lines = split_lines(dir.read("stderr.txt"));
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back().rfind("Error: " + c.error, 0), 0u) << c.what << ": " << lines.back();
        if (std::string(c.what) == "missing picture") {
            EXPECT_NE(lines.back().find("(file 'data/nopicture.lay', line 4)"), std::string::npos) << lines.back();
        }
    }
}
