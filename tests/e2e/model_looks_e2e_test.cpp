// What models as modelling tools write them look like in the player: a 3DS shininess gives a
// highlight, not a white model; a model scaled by its spline keeps its light; an LWO2
// concave polygon keeps its notch (and its outline in line modes), a subdivision patch shows
// its control cage, a surface's TRAN lets what is behind through, and an image named by clip
// index 0 shows. objectShader sections draw the models the test writes, seen by a camera 10
// units in front of the origin (90 degrees: 24 window pixels a unit at z = 0) in a 640 x 480
// window, lit by light 0 as OpenGL starts it (from the viewer). One recorded run holds one
// window of half a second per case; frames are taken 4 times a second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace {

const Rgb kBlack{0, 0, 0};

// Window pixel of model point (x, y) in the plane z = 0.
int window_x(float x) { return static_cast<int>(std::lround(320 + 24 * x)); }
int window_y(float y) { return static_cast<int>(std::lround(240 + 24 * y)); }

// A 3DS sphere of radius 4 whose faces all use one material.
Bytes tds_sphere(const Bytes& materialChunks)
{
    TestMesh sphere = test_sphere_mesh(32, 16, 4);
    for (auto& p : sphere.points) p = {p[0], -p[2], p[1]};   // the file is z-up
    std::vector<unsigned> all(sphere.triangles.size());
    for (unsigned i = 0; i < all.size(); ++i) all[i] = i;
    const Bytes mesh = tds_vertices(sphere.points) + tds_faces(sphere.triangles, tds_group("m", all));
    return tds_file(tds_editor(tds_material("m", materialChunks) + tds_object("sphere", mesh)));
}

// Grey 0.5, no ambient colour, a near-white specular colour at 10 % shininess (as 3ds Max
// writes its default material), with the strength given.
Bytes shiny_material(unsigned strength)
{
    return tds_colour_f(0xA010, 0, 0, 0) + tds_colour_f(0xA020, 0.5f, 0.5f, 0.5f) +
           tds_colour_b(0xA030, 229, 229, 229) + tds_percent_i(0xA040, 10) + tds_percent_i(0xA041, strength);
}

// One LWO2 layer: points, polygons of the kind given, all of surface 0, and the chunks after.
Bytes lwo_model(const std::vector<std::array<float, 3>>& points, const std::vector<std::vector<uint32_t>>& polygons,
                const std::string& surfaces, const Bytes& more, const char* kind = "FACE")
{
    Bytes pols(kind, 4);
    std::vector<std::array<uint32_t, 2>> tags;
    for (uint32_t i = 0; i < polygons.size(); ++i) {
        pols += be16(static_cast<unsigned>(polygons[i].size()));
        for (uint32_t v : polygons[i]) pols += lwo_vx(v);
        tags.push_back({i, 0});
    }
    return lwo_file(lwo_tags({surfaces}) + lwo_points(points) + lwo_chunk("POLS", pols) + lwo_ptag("SURF", tags) + more);
}

// A square of side 8 facing the camera at depth z, from (left, bottom).
std::vector<std::array<float, 3>> square_points(float z, float left = -4, float bottom = -4, float side = 8)
{
    return {{left, bottom, z}, {left + side, bottom, z}, {left + side, bottom + side, z}, {left, bottom + side, z}};
}

// A U: a square of side 8 with a notch 4 wide from its top edge down to y = -2. The fan
// from its first corner would cover part of the notch.
const std::vector<std::array<float, 3>> kU = {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {2, 4, 0},
                                             {2, -2, 0},  {-2, -2, 0}, {-2, 4, 0}, {-4, 4, 0}};

class ModelLooks : public testing::Test {
protected:
    PlayerRun play(const std::vector<std::array<std::string, 3>>& windows)
    {
        const float seconds = 0.5f * static_cast<float>(windows.size());
        write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndemo_end " +
                                 std::to_string(seconds - 0.25f) + "\n");
        dir.write("front.spl", "0 0 10  0 0 0  0 0 0  90 0.1 500\n");
        std::string script = section_block("camera", 0, seconds, 1, "param 0\nspline front.spl\n");
        for (size_t k = 0; k < windows.size(); ++k) {
            const float start = 0.5f * static_cast<float>(k);
            std::string lines = "param 0\nstring data/\nstring " + windows[k][0] + "\nstring data/" + windows[k][1] + "\n";
            if (!windows[k][2].empty()) lines += "spline data/" + windows[k][2] + "\n";
            script += section_block("objectShader", start, start + 0.5f, 3, lines);
        }
        dir.write("a.tvk", script);
        return dir.run();
    }
    TgaImage frame(int window) const { return read_frame(dir, 2 * window + 1); }
    DemoFolder dir;
};

}   // namespace

TEST_F(ModelLooks, MaterialsScalesAndPolygonsOfModellingTools)
{
    dir.mkdir("data");
    dir.write("data/shaded.lay", "{\nmode shaded\ncolor 1 1 1 1\n}\n");
    dir.write("data/color.lay", "{\nmode color\ncolor 1 1 1 1\n}\n");
    dir.write("data/wire.lay", "{\nmode wireframe\ncolor 1 1 1 1\n}\n");
    dir.write("data/texture.lay", "{\nmode texture\ncolor 1 1 1 1\n}\n");
    dir.write("data/quarter.spl", "0.25 0.25 0.25  0 0 0  0 0 0\n");
    write_bytes(dir.file("data/matte.3ds"), tds_sphere(shiny_material(0)));
    write_bytes(dir.file("data/shiny.3ds"), tds_sphere(shiny_material(100)));
    write_bytes(dir.file("data/plain.3ds"),
                tds_sphere(tds_colour_f(0xA010, 0, 0, 0) + tds_colour_f(0xA020, 0.5f, 0.5f, 0.5f) + tds_colour_f(0xA030, 0, 0, 0)));
    write_bytes(dir.file("data/u.lwo"), lwo_model(kU, {{0, 1, 2, 3, 4, 5, 6, 7}}, "u", lwo_surf("u", lwo_colr(1, 1, 1))));
    write_bytes(dir.file("data/patch.lwo"),
                lwo_model(square_points(0), {{0, 1, 2, 3}}, "cage", lwo_surf("cage", lwo_colr(1, 1, 1)), "PTCH"));
    // an opaque red square behind (z = -1) and a blue one half see-through in front (z = 1)
    std::vector<std::array<float, 3>> glass = square_points(-1, -4, -4, 6);
    for (const auto& p : square_points(1, -2, -2, 6)) glass.push_back(p);
    write_bytes(dir.file("data/glass.lwo"),
                lwo_file(lwo_tags({"red", "glass"}) + lwo_points(glass) + lwo_pols({{0, 1, 2, 3}, {4, 5, 6, 7}}) +
                         lwo_ptag("SURF", {{0, 0}, {1, 1}}) + lwo_surf("red", lwo_colr(1, 0, 0) + lwo_value("DIFF", 1)) +
                         lwo_surf("glass", lwo_colr(0, 0, 1) + lwo_value("DIFF", 1) + lwo_value("TRAN", 0.5f))));
    write_tga_picture(dir.file("data/green.tga"), 8, 8, 3, [](int, int) { return PictureColor{0, 255, 0}; });
    std::vector<LwoUv> uv;
    for (uint32_t i = 0; i < 4; ++i) uv.push_back({i, 0, float(i == 1 || i == 2), float(i >= 2)});
    write_bytes(dir.file("data/clip0.lwo"),
                lwo_model(square_points(0), {{0, 1, 2, 3}}, "pic",
                          lwo_vmap(uv, false) + lwo_clip(0, "green.tga") + lwo_surf("pic", lwo_imag_block(0))));

    const PlayerRun run = play({
        {"matte.3ds", "shaded.lay", ""},           // 0
        {"shiny.3ds", "shaded.lay", ""},           // 1
        {"plain.3ds", "shaded.lay", "quarter.spl"},   // 2
        {"u.lwo", "color.lay", ""},                // 3
        {"u.lwo", "wire.lay", ""},                 // 4
        {"patch.lwo", "color.lay", ""},            // 5
        {"glass.lwo", "shaded.lay", ""},           // 6
        {"clip0.lwo", "texture.lay", ""},          // 7
    });
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("Warning"), std::string::npos) << "an OpenGL error";

    const TgaImage matte = frame(0), shiny = frame(1);
    {   // no shininess strength: no highlight, the middle facing the light is the grey diffuse half
        const Rgb middle = image_pixel(matte, 320, 240);
        EXPECT_TRUE(near(middle, Rgb{128, 128, 128}, 6)) << to_string(middle);
    }
    {   // full strength at 10 % shininess (exponent 12.8): a highlight in the middle, gone where
        // the surface has turned about 55 degrees from the light (matte at 0.55 of its middle)
        EXPECT_GE(image_pixel(shiny, 320, 240)[0], 250) << to_string(image_pixel(shiny, 320, 240));
        int x = 320;
        while (x < 639 && image_pixel(matte, x, 240)[0] > 70) ++x;
        ASSERT_LT(x, 639);
        const Rgb side = image_pixel(shiny, x, 240), matteSide = image_pixel(matte, x, 240);
        EXPECT_NEAR(side[0], matteSide[0], 4) << "at " << x << ": " << to_string(side) << " against " << to_string(matteSide);
    }
    {   // a quarter of the size, lit as brightly as the whole sphere: grey 0.5 facing the light
        const Rgb middle = image_pixel(frame(2), 320, 240);
        EXPECT_TRUE(near(middle, Rgb{128, 128, 128}, 6)) << to_string(middle);
        EXPECT_TRUE(near(image_pixel(frame(2), window_x(1.5f), 240), kBlack)) << "not a quarter of the size";
    }
    {   // the U: both arms and the bottom filled, the notch empty
        const TgaImage f = frame(3);
        for (const auto& [x, y] : {std::pair{-3.0f, 2.0f}, {3.0f, 2.0f}, {0.0f, -3.0f}, {-3.0f, -3.0f}})
            EXPECT_TRUE(near(image_pixel(f, window_x(x), window_y(y)), Rgb{255, 255, 255}, 2)) << x << "," << y;
        for (const auto& [x, y] : {std::pair{0.0f, 2.0f}, {1.5f, -1.5f}, {-1.5f, 3.5f}, {1.5f, 0.0f}})
            EXPECT_TRUE(near(image_pixel(f, window_x(x), window_y(y)), kBlack)) << "notch at " << x << "," << y;
    }
    {   // the U in wireframe: only its outline; across the arms a row meets its four sides
        const TgaImage f = frame(4);
        int crossings = 0;
        bool inside = false;
        for (int x = 0; x < 640; ++x) {
            const bool lit = image_pixel(f, x, window_y(1.0f))[0] > 128;
            crossings += lit && !inside;
            inside = lit;
        }
        EXPECT_EQ(crossings, 4);
        for (const auto& [x, y] : {std::pair{-3.0f, -3.0f}, {0.0f, -3.0f}, {3.0f, -3.0f}, {3.0f, 0.0f}, {-3.0f, 3.0f}})
            EXPECT_TRUE(near(image_pixel(f, window_x(x), window_y(y)), kBlack)) << "a diagonal inside at " << x << "," << y;
    }
    {   // the subdivision patch drawn as its control cage, a square
        const TgaImage f = frame(5);
        EXPECT_TRUE(near(image_pixel(f, 320, 240), Rgb{255, 255, 255}, 2)) << to_string(image_pixel(f, 320, 240));
        EXPECT_TRUE(near(image_pixel(f, window_x(4.5f), 240), kBlack));
    }
    {   // the half see-through blue square over the red one: half of each; over black, half blue
        const TgaImage f = frame(6);
        EXPECT_TRUE(near(image_pixel(f, 320, 240), Rgb{128, 0, 128}, 4)) << to_string(image_pixel(f, 320, 240));
        EXPECT_TRUE(near(image_pixel(f, 400, 320), Rgb{0, 0, 128}, 4)) << to_string(image_pixel(f, 400, 320));
        EXPECT_TRUE(near(image_pixel(f, 255, 175), Rgb{255, 0, 0}, 4)) << to_string(image_pixel(f, 255, 175));
    }
    {   // the picture of clip 0
        const TgaImage f = frame(7);
        EXPECT_TRUE(near(image_pixel(f, 320, 240), Rgb{0, 255, 0}, 4)) << to_string(image_pixel(f, 320, 240));
    }
}

// Writers that count an outer size a few bytes off: an LWO2 FORM 4 bytes longer than the
// file, a 3DS editor chunk 4 bytes shorter than what it holds. Both play, drawn whole.
TEST_F(ModelLooks, OuterSizesAFewBytesOffStillPlay)
{
    dir.mkdir("data");
    dir.write("data/color.lay", "{\nmode color\ncolor 1 1 1 1\n}\n");
    Bytes lwo = lwo_model(square_points(0, -4, -4, 4), {{0, 1, 2, 3}}, "s", lwo_surf("s", lwo_colr(1, 1, 1)));
    lwo.replace(4, 4, be32(static_cast<uint32_t>(lwo.size() - 8 + 4)));
    write_bytes(dir.file("data/long.lwo"), lwo);
    TestMesh right;
    right.points = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};   // z-up: the square x 0..4, y 0..4
    right.triangles = {{0, 1, 2}, {0, 2, 3}};
    Bytes editor = tds_editor(tds_object("square", tds_vertices(right.points) + tds_faces(right.triangles)));
    editor.replace(2, 4, le32(static_cast<uint32_t>(editor.size() - 4)));
    write_bytes(dir.file("data/short.3ds"), tds_file(editor));

    const PlayerRun run = play({{"long.lwo", "color.lay", ""}, {"short.3ds", "color.lay", ""}});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("Error"), std::string::npos) << run.stderrText;
    EXPECT_TRUE(near(image_pixel(frame(0), window_x(-2), window_y(-2)), Rgb{255, 255, 255}, 2));
    EXPECT_TRUE(near(image_pixel(frame(1), window_x(2), window_y(2)), Rgb{255, 255, 255}, 2));
}
