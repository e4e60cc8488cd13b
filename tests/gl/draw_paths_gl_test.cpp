// The two drawing paths give the same pixels: every render mode draws a few models once in
// immediate mode and then from the buffered arrays (built, then reused, then in client
// memory), into the same context, and the frames and the current attributes they leave
// must be identical. Then the arrays' lifetime: a morph's new positions, a new context, a
// model read again after the cache was emptied.
#define GL_GLEXT_PROTOTYPES 1   // buffer objects of the new-context test
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/demo.h"
#include "render/camera.h"
#include "render/draw.h"
#include "render/draw_buffered.h"
#include "render/layers.h"
#include "render/modes.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "support/demo_folder.h"
#include "support/kernel_run.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// What one drawing leaves: the frame and the current attributes.
struct Drawn {
    std::vector<unsigned char> pixels;
    std::array<float, 4> normal{}, color{}, texcoord0{}, texcoord1{};
};

std::string first_difference(const Drawn& a, const Drawn& b)
{
    for (size_t i = 0; i < a.pixels.size(); i += 4)
        if (std::memcmp(&a.pixels[i], &b.pixels[i], 4) != 0) {
            const size_t p = i / 4;
            char text[160];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu): %d %d %d %d against %d %d %d %d", p % kWidth,
                          p / kWidth, a.pixels[i], a.pixels[i + 1], a.pixels[i + 2], a.pixels[i + 3], b.pixels[i],
                          b.pixels[i + 1], b.pixels[i + 2], b.pixels[i + 3]);
            return text;
        }
    if (a.normal != b.normal) return "current normal";
    if (a.color != b.color) return "current colour";
    if (a.texcoord0 != b.texcoord0) return "current texture coordinates of unit 0";
    if (a.texcoord1 != b.texcoord1) return "current texture coordinates of unit 1";
    return "";
}

// The 3DS model: a sphere whose bands have an opaque, a textured, a transparent and no
// material (the transparent band in the middle of the face list), a second object without
// texture coordinates sharing the opaque material, and a third with the transparent material.
Bytes sphere_3ds()
{
    const TestMesh sphere = test_sphere_mesh(16, 10, 1.0f);
    std::vector<unsigned> red, checker, glass;
    for (unsigned i = 0; i < sphere.triangles.size(); i++) {
        const unsigned band = i * 5 / static_cast<unsigned>(sphere.triangles.size());
        if (band == 0 || band == 3) red.push_back(i);
        if (band == 1) checker.push_back(i);
        if (band == 2) glass.push_back(i);
        // band 4: no material
    }
    Bytes sphereMesh = tds_vertices(sphere.points) +
                       tds_faces(sphere.triangles, tds_group("red", red) + tds_group("checker", checker) +
                                                       tds_group("glass", glass)) +
                       tds_texcoords(sphere.uv);
    TestMesh box = test_grid_mesh(3, 2);
    for (auto& p : box.points) p = {p[0] * 0.4f + 0.6f, p[1] * 0.4f - 1.2f, p[2] + 0.8f};
    std::vector<unsigned> all(box.triangles.size());
    for (unsigned i = 0; i < all.size(); i++) all[i] = i;
    Bytes boxMesh = tds_vertices(box.points) + tds_faces(box.triangles, tds_group("red", all));
    TestMesh cap = test_sphere_mesh(6, 4, 0.3f);
    for (auto& p : cap.points) p = {p[0] - 0.9f, p[1] + 0.9f, p[2] + 0.5f};
    std::vector<unsigned> capFaces(cap.triangles.size());
    for (unsigned i = 0; i < capFaces.size(); i++) capFaces[i] = i;
    Bytes capMesh = tds_vertices(cap.points) + tds_faces(cap.triangles, tds_group("glass", capFaces)) +
                    tds_texcoords(cap.uv);
    const Bytes materials =
        tds_material("red", tds_colour_f(0xA010, 0.2f, 0, 0) + tds_colour_f(0xA020, 0.9f, 0.2f, 0.1f) +
                                tds_colour_f(0xA030, 1, 1, 1) + tds_percent_i(0xA040, 40)) +
        tds_material("checker", tds_colour_f(0xA020, 0.5f, 0.8f, 0.5f) +
                                    tds_chunk(0xA200, tds_chunk(0xA300, cstr("checker.tga")))) +
        tds_material("glass", tds_colour_f(0xA020, 0.2f, 0.4f, 1.0f) + tds_percent_i(0xA050, 40));
    return tds_file(tds_editor(materials + tds_object("sphere", sphereMesh) + tds_object("box", boxMesh) +
                               tds_object("cap", capMesh)));
}

// The LWO2 model: quads and triangles of a box, a hexagon, a concave pentagon that the fan
// from its first corner fits, and a U that it does not (drawn as triangles of its own), two
// surfaces (one with an image), u, v on every point.
Bytes polygons_lwo()
{
    std::vector<std::array<float, 3>> points = {
        {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
    };
    const int hexagon = static_cast<int>(points.size());
    for (int i = 0; i < 6; i++) {
        const float a = static_cast<float>(i) * 3.14159265f / 3;
        points.push_back({1.6f + 0.6f * std::cos(a), 0.6f * std::sin(a), 0.2f});
    }
    const int pentagon = static_cast<int>(points.size());
    for (const auto& p : {std::array<float, 3>{-2.2f, -0.6f, 0.3f}, {-1.4f, -0.6f, 0.3f}, {-1.4f, 0.6f, 0.3f},
                          {-1.8f, 0.2f, 0.3f}, {-2.2f, 0.6f, 0.3f}})
        points.push_back(p);
    std::vector<std::vector<uint32_t>> polygons = {
        {4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2}, {7, 2, 3}, {0, 1, 5, 4},
    };
    const int u = static_cast<int>(points.size());
    for (const auto& p : {std::array<float, 3>{-0.6f, -2.4f, 1.2f}, {0.6f, -2.4f, 1.2f}, {0.6f, -1.2f, 1.2f},
                          {0.2f, -1.2f, 1.2f}, {0.2f, -2.0f, 1.2f}, {-0.2f, -2.0f, 1.2f}, {-0.2f, -1.2f, 1.2f},
                          {-0.6f, -1.2f, 1.2f}})
        points.push_back(p);
    std::vector<uint32_t> hex, pent, notched;
    for (int i = 0; i < 6; i++) hex.push_back(static_cast<uint32_t>(hexagon + i));
    for (int i = 0; i < 5; i++) pent.push_back(static_cast<uint32_t>(pentagon + i));
    for (int i = 0; i < 8; i++) notched.push_back(static_cast<uint32_t>(u + i));
    polygons.push_back(hex);
    polygons.push_back(pent);
    polygons.push_back(notched);
    std::vector<LwoUv> uv;
    for (uint32_t i = 0; i < points.size(); i++)
        uv.push_back({i, 0, 0.5f + 0.4f * points[i][0], 0.5f + 0.4f * points[i][1]});
    const Bytes chunks =
        lwo_tags({"Paint", "Picture"}) + lwo_clip(1, "checker.tga") + lwo_points(points) + lwo_pols(polygons) +
        lwo_ptag("SURF", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 0}, {6, 0}, {7, 1}, {8, 0}, {9, 1}}) +
        lwo_vmap(uv, false) + lwo_surf("Paint", lwo_colr(0.9f, 0.6f, 0.2f) + lwo_value("DIFF", 1.0f)) +
        lwo_surf("Picture", lwo_colr(0.4f, 0.7f, 0.9f) + lwo_imag_block(1));
    return lwo_file(chunks);
}

// An object without texture coordinates only, drawn by every mode but texture and bump.
Bytes bare_3ds()
{
    TestMesh grid = test_grid_mesh(5, 4);
    for (auto& p : grid.points) p = {p[0] * 2 - 1, p[1] * 2 - 1, p[2]};
    grid.uv.clear();
    return tds_mesh_file({grid});
}

struct ModelCase {
    const char* name;
    Bytes (*bytes)();
    const char* file;
};
const ModelCase kModels[] = {
    {"sphere_3ds", sphere_3ds, "sphere.3ds"},
    {"polygons_lwo", polygons_lwo, "polygons.lwo"},
    {"without_uv_3ds", bare_3ds, "bare.3ds"},
};

enum LayerTexture { kNone, kEnvironment, kRamp, kNormalMap };
struct LayerSpec {
    int mode;
    std::array<float, 4> color;
    float width;
    LayerTexture texture;
    GLenum blendSrc = 0, blendDst = 0;   // 0: no blend line
    GLenum cull = 0;
};
struct ModeCase {
    const char* name;
    std::vector<LayerSpec> layers;
};
const std::array<float, 4> kWarm = {1, 0.85f, 0.7f, 1}, kGrey = {0.3f, 0.3f, 0.3f, 1};
const ModeCase kModes[] = {
    {"vertexes", {{kModeVertexes, kWarm, 3, kNone}}},
    {"vertexes_added", {{kModeVertexes, kGrey, 1, kNone, GL_ONE, GL_ONE}}},
    {"wireframe", {{kModeWireframe, kWarm, 2, kNone}}},
    {"wireframe_added", {{kModeWireframe, kGrey, 1, kNone, GL_ONE, GL_ONE}}},
    {"color", {{kModeColor, kWarm, 1, kNone}}},
    {"flat", {{kModeFlat, kWarm, 1, kNone}}},
    {"shaded", {{kModeShaded, kWarm, 1, kNone}}},
    {"normals", {{kModeNormals, kWarm, 2, kNone}}},
    {"texture", {{kModeTexture, kWarm, 1, kNone}}},
    {"environment", {{kModeEnvironment, kWarm, 1, kEnvironment}}},
    {"cell", {{kModeCell, kWarm, 1, kRamp}}},
    {"outline", {{kModeColor, kGrey, 1, kNone}, {kModeOutline, kWarm, 3, kNone}}},
    {"bump", {{kModeBump, kWarm, 1, kNormalMap}}},
    {"shaded_then_texture_culled",
     {{kModeShaded, kWarm, 1, kNone}, {kModeTexture, kWarm, 1, kNone, GL_ONE, GL_ONE, GL_BACK}}},
};

class DrawPaths : public testing::Test {
protected:
    void SetUp() override
    {
        driver_start(kWidth, kHeight, 0);
        model_freeAll();
        render_resetCubeMap();
        write_pictures();
    }
    void TearDown() override
    {
        render_immediate = true;
        buffered_clientArrays = false;
        demoSystem.frame.currentCamera = nullptr;
        model_freeAll();
    }

    void write_pictures()
    {
        write_tga_picture(dir.file("checker.tga"), 8, 8, 3, [](int x, int y) {
            return (x + y) % 2 ? PictureColor{250, 250, 250} : PictureColor{30, 60, 200};
        });
        write_tga_picture(dir.file("environment.tga"), 16, 16, 3, [](int x, int y) {
            return PictureColor{uint8_t(x * 16), uint8_t(y * 16), uint8_t(255 - x * 8)};
        });
        write_tga_picture(dir.file("ramp.tga"), 4, 1, 3, [](int x, int) {
            return x < 2 ? PictureColor{40, 40, 90} : PictureColor{240, 200, 120};
        });
        // a ridged normal map: the normal tilts left and right in stripes
        write_tga_picture(dir.file("normals.tga"), 16, 16, 3, [](int x, int) {
            return x % 4 < 2 ? PictureColor{200, 128, 220} : PictureColor{56, 128, 220};
        });
    }

    Model* load(const ModelCase& m)
    {
        write_bytes(dir.file(m.file), m.bytes());
        Model* model = model_load(dir.file(m.file).c_str());
        if (!model) ADD_FAILURE() << model_error();
        if (model) model_upload_tex(model, (dir.path() + "/").c_str());
        return model;
    }

    std::vector<RenderLayer> layers(const ModeCase& c)
    {
        std::vector<RenderLayer> out;
        for (const LayerSpec& spec : c.layers) {
            RenderLayer layer;
            layer.mode = spec.mode;
            layer.color = spec.color;
            layer.width = spec.width;
            if (spec.blendSrc) layer.blend = 1, layer.blendSrc = spec.blendSrc, layer.blendDst = spec.blendDst;
            if (spec.cull) layer.cull = 1, layer.cullFace = spec.cull;
            if (spec.texture == kEnvironment) layer.texture = texture("environment.tga", layers_textureFlags());
            if (spec.texture == kRamp) layer.texture = texture("ramp.tga", layers_textureFlags() | kTex1D);
            if (spec.texture == kNormalMap) layer.texture = texture("normals.tga", layers_textureFlags());
            layer.textured = layer.texture != 0;
            out.push_back(layer);
        }
        return out;
    }
    int texture(const char* name, int flags) { return tex_loadUploaded(dir.file(name), flags); }

    // A view from above and to the right, a positional light (so flat faces take their
    // colour from the corner the rules name), and the camera the bump mode reads.
    void view()
    {
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(50, double(kWidth) / kHeight, 0.5, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye[0], eye[1], eye[2], 0, 0, 0, 0, 1, 0);
        const float light[4] = {3, 4, 2, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        camera.position[0] = eye[0], camera.position[1] = eye[1], camera.position[2] = eye[2];
        demoSystem.frame.currentCamera = &camera;
    }

    Drawn draw(Model* model, const std::vector<RenderLayer>& list, bool immediate)
    {
        render_immediate = immediate;
        glClearColor(0.1f, 0.1f, 0.15f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4f(0.5f, 0.5f, 0.5f, 1);
        glNormal3f(0, 0, 1);
        glMultiTexCoord4fARB(GL_TEXTURE0_ARB, 0.25f, 0.25f, 0, 1);
        glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 0.75f, 0.75f, 0, 1);
        glEnable(GL_TEXTURE_2D);
        view();
        render_objectLayers(model, list, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        Drawn d;
        d.pixels.resize(size_t(kWidth) * kHeight * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, d.pixels.data());
        glGetFloatv(GL_CURRENT_NORMAL, d.normal.data());
        glGetFloatv(GL_CURRENT_COLOR, d.color.data());
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        glActiveTextureARB(GL_TEXTURE0_ARB);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, d.texcoord0.data());
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, d.texcoord1.data());
        glActiveTextureARB(static_cast<GLenum>(active));
        return d;
    }

    // How many pixels differ from the background: a drawing that shows nothing proves nothing.
    static int drawn_pixels(const Drawn& d)
    {
        int n = 0;
        for (size_t i = 0; i < d.pixels.size(); i += 4)
            if (d.pixels[i] != d.pixels[0] || d.pixels[i + 1] != d.pixels[1] || d.pixels[i + 2] != d.pixels[2]) n++;
        return n;
    }

    // The immediate path's drawing, after checking the buffered path's against it.
    Drawn expect_same_as_immediate(Model* model, const std::vector<RenderLayer>& list, const std::string& what)
    {
        const Drawn reference = draw(model, list, true);
        const Drawn built = draw(model, list, false);
        const Drawn reused = draw(model, list, false);
        buffered_clientArrays = true;
        const Drawn client = draw(model, list, false);
        buffered_clientArrays = false;
        EXPECT_EQ(first_difference(reference, built), "") << what << ": arrays built at this draw";
        EXPECT_EQ(first_difference(reference, reused), "") << what << ": arrays of the draw before";
        EXPECT_EQ(first_difference(reference, client), "") << what << ": client arrays";
        return reference;
    }

    DemoFolder dir;
    Camera camera;
    float eye[3] = {2.5f, 3.0f, 4.5f};
};

TEST_F(DrawPaths, EveryModeGivesTheSamePixelsOnBothPaths)
{
    for (const ModelCase& m : kModels) {
        Model* model = load(m);
        ASSERT_NE(model, nullptr) << m.name;
        if (m.bytes == polygons_lwo) {
            EXPECT_EQ(model->objects[0].faces[8].triangles, nullptr) << "the pentagon keeps the fan";
            EXPECT_NE(model->objects[0].faces[9].triangles, nullptr) << "the U has triangles of its own";
        }
        for (const ModeCase& c : kModes) {
            const std::vector<RenderLayer> list = layers(c);
            const Drawn reference = expect_same_as_immediate(model, list, std::string(m.name) + " in " + c.name);
            // texture and bump skip objects without texture coordinates
            const bool blank = !std::string(m.name).compare("without_uv_3ds") &&
                               (c.layers[0].mode == kModeTexture || c.layers[0].mode == kModeBump);
            if (!blank) {
                EXPECT_GT(drawn_pixels(reference), 5) << m.name << " in " << c.name;
            }
        }
    }
}

// A morph rewrites the positions and says so: the buffered path sends them again.
TEST_F(DrawPaths, MovedPositionsAreSentAgain)
{
    Model* model = load(kModels[1]);
    ASSERT_NE(model, nullptr);
    for (int mode : {kModeWireframe, kModeFlat, kModeShaded, kModeNormals, kModeTexture, kModeBump}) {
        const std::vector<RenderLayer> list = layers({"", {{mode, kWarm, 1, mode == kModeBump ? kNormalMap : kNone}}});
        draw(model, list, false);   // arrays built with the first positions
        for (MeshObject& o : model->objects)
            for (Vertex& v : o.vertices) v.position[0] += 0.3f, v.position[1] *= 0.8f;
        render_positionsChanged(model);
        expect_same_as_immediate(model, list, "moved, mode " + std::to_string(mode));
    }
}

// Arrays built in one context are never used in the next one: the names there mean nothing,
// or something else.
TEST_F(DrawPaths, ANewContextBuildsTheArraysAgain)
{
    Model* model = load(kModels[0]);
    ASSERT_NE(model, nullptr);
    const std::vector<RenderLayer> list = layers(kModes[6]);   // shaded
    const Drawn before = draw(model, list, false);
    driver_start(kWidth, kHeight, 0);
    // a buffer of the new context that takes the first names again
    GLuint other = 0;
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);
    const std::vector<float> junk(64, 7.0f);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(junk.size() * sizeof(float)), junk.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const Drawn after = draw(model, list, false);
    EXPECT_EQ(first_difference(before, after), "");
    EXPECT_EQ(first_difference(draw(model, list, true), after), "");
    glDeleteBuffers(1, &other);
}

// The arrays go with their model: a model read after the cache was emptied starts afresh,
// wherever it lands (the allocator often hands the freed model's address to the next one).
TEST_F(DrawPaths, AModelReadAgainStartsAfresh)
{
    const std::vector<RenderLayer> list = layers(kModes[4]);   // color
    for (int round = 0; round < 3; round++) {
        for (const ModelCase& m : {kModels[round % 3], kModels[(round + 1) % 3]}) {
            Model* model = load(m);
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(first_difference(draw(model, list, true), draw(model, list, false)), "") << m.name;
            model_freeAll();
        }
    }
}

}   // namespace
