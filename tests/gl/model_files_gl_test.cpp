// How the model files written by real modelling tools look: every model of the shared folder
// (tests/support/real_models.h) drawn whole in the window, lit (shaded) and, where its
// materials name textures by plain relative names, textured with small pictures written
// under exactly those names. A model must show (some pixels differ from the background) and
// must not come out white: at most a highlight's share of its pixels may be pure white. The
// concave ring keeps its hole. Skipped when the folder is absent.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gfx/glstate.h"
#include "render/layers.h"
#include "render/modes.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "support/demo_folder.h"
#include "support/kernel_run.h"
#include "support/picture.h"
#include "support/real_models.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
constexpr unsigned char kBackground[3] = {16, 32, 48};
constexpr int kLeastPixels = 200;               // a model that shows
constexpr double kMostWhite = 0.2;              // of its pixels: a highlight, not a white model
constexpr float kLight = 0.7f;                  // the layer colour: light 0's colour in the lit mode

struct Frame {
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * kWidth + x) * 3]; }
};

struct Look {
    int drawn = 0;   // pixels that differ from the background
    int white = 0;   // pure white ones among them
};

Look look_of(const Frame& f)
{
    Look l;
    for (size_t i = 0; i < f.rgb.size(); i += 3) {
        const unsigned char* p = &f.rgb[i];
        if (p[0] == kBackground[0] && p[1] == kBackground[1] && p[2] == kBackground[2]) continue;
        l.drawn++;
        l.white += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    return l;
}

// The model's box, every object and every point.
struct Box {
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
};
Box box_of(const Model& m)
{
    Box b;
    for (const MeshObject& o : m.objects)
        for (const Vertex& v : o.vertices)
            for (int i = 0; i < 3; ++i) {
                b.low[i] = std::min(b.low[i], v.position[i]);
                b.high[i] = std::max(b.high[i], v.position[i]);
            }
    return b;
}

// An orthographic view of the whole box: a flat model seen square on, from the side most of
// its faces turn to; any other from above, front and right. Light 0 shines from the viewer.
void view_model(const Model& m)
{
    const Box b = box_of(m);
    float centre[3], size[3];
    for (int i = 0; i < 3; ++i) centre[i] = (b.low[i] + b.high[i]) / 2, size[i] = b.high[i] - b.low[i];
    const float radius = std::max(0.5f * std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]), 1e-3f);
    const int thin = static_cast<int>(std::min_element(size, size + 3) - size);
    float dir[3] = {0.45f, 0.55f, 0.7f}, up[3] = {0, 1, 0};
    if (size[thin] < 0.05f * radius) {
        double facing = 0;
        for (const MeshObject& o : m.objects)
            for (const auto* faces : {&o.faces, &o.transparentFaces})
                for (const Face& f : *faces) facing += f.normal[thin];
        dir[0] = dir[1] = dir[2] = 0;
        dir[thin] = facing < 0 ? -1.0f : 1.0f;
        up[0] = up[1] = up[2] = 0;
        up[(thin + 1) % 3] = 1;
    }
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = double(kWidth) / kHeight;
    glOrtho(-radius * aspect * 1.1, radius * aspect * 1.1, -radius * 1.1, radius * 1.1, radius, 3 * radius);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float light[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    gluLookAt(centre[0] + 2 * radius * dir[0], centre[1] + 2 * radius * dir[1], centre[2] + 2 * radius * dir[2],
              centre[0], centre[1], centre[2], up[0], up[1], up[2]);
}

Frame draw(Model* model, int mode)
{
    glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glstate_invalidate();   // switches changed outside their owner, as a section operation starts
    view_model(*model);
    RenderLayer layer;
    layer.mode = mode;
    // a light below full strength: with OpenGL's ambient light only a highlight (or normals
    // too long) can take a surface to pure white, not a white material facing the light
    layer.color = {kLight, kLight, kLight, 1};
    render_objectLayers(model, {layer}, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Frame f;
    f.rgb.resize(size_t(kWidth) * kHeight * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
    return f;
}

// A texture name a demo folder can hold as it is: no drive, no absolute path.
bool plain_relative(const std::string& name)
{
    return !name.empty() && name.find(':') == std::string::npos && name[0] != '/' && name[0] != '\\';
}

class ModelFilesGl : public testing::Test {
protected:
    void SetUp() override
    {
        driver_start(kWidth, kHeight, 0);
        model_freeAll();
    }
    void TearDown() override { model_freeAll(); }
};

std::vector<fs::path> model_files()
{
    std::vector<fs::path> files;
    if (!fs::exists(real_models_folder())) return files;
    for (const auto& entry : fs::recursive_directory_iterator(real_models_folder()))
        if (entry.is_regular_file() && entry.path().extension() != ".md" && entry.file_size() > 0) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}   // namespace

TEST_F(ModelFilesGl, EveryModelShowsLitAndTexturedWithoutTurningWhite)
{
    const std::vector<fs::path> files = model_files();
    if (files.empty()) GTEST_SKIP() << real_models_folder() << " is not here";
    int textured = 0;
    for (const fs::path& file : files) {
        const std::string name = fs::relative(file, real_models_folder()).string();
        model_freeAll();
        Model* model = model_load(file.c_str());
        ASSERT_NE(model, nullptr) << name << ": " << model_error();

        const Look lit = look_of(draw(model, kModeShaded));
        EXPECT_GE(lit.drawn, kLeastPixels) << name << " shaded";
        EXPECT_LE(lit.white, kMostWhite * lit.drawn) << name << " shaded: " << lit.white << " of " << lit.drawn << " pure white";

        // the pictures the materials name, each under its own name, all the same small checker
        std::set<std::string> names;
        bool foreign = false;
        for (const auto& m : model->materials) {
            if (m->texture != 1) continue;
            if (plain_relative(m->textureFile)) names.insert(m->textureFile);
            else foreign = true;   // a drive or an absolute path: left to the name resolution
        }
        if (names.empty() || foreign) continue;
        DemoFolder pictures;
        for (const std::string& picture : names) {
            fs::create_directories(fs::path(pictures.file(picture)).parent_path());
            write_bmp_picture(pictures.file(picture), 8, 8, [](int x, int y) {
                return (x + y) % 2 ? PictureColor{200, 90, 40} : PictureColor{40, 120, 200};
            });
        }
        model_upload_tex(model, (pictures.path() + "/").c_str());
        const Look shown = look_of(draw(model, kModeTexture));
        EXPECT_GE(shown.drawn, kLeastPixels) << name << " textured";
        EXPECT_EQ(shown.white, 0) << name << " textured";
        ++textured;
        tex_freeAll();
    }
    EXPECT_GE(textured, 8) << "models drawn textured";
}

// The ring of concave_polygon.lwo, one polygon with a hole joined by a cut, keeps its hole:
// the middle of the picture, the middle of the ring, stays background, while the ring shows.
TEST_F(ModelFilesGl, TheConcaveRingKeepsItsHole)
{
    const fs::path file = real_models_folder() / "lwo2" / "assimp_concave_polygon.lwo";
    if (!fs::exists(file)) GTEST_SKIP() << file << " is not here";
    Model* model = model_load(file.c_str());
    ASSERT_NE(model, nullptr) << model_error();
    for (int mode : {kModeColor, kModeShaded}) {
        const Frame f = draw(model, mode);
        EXPECT_GE(look_of(f).drawn, kLeastPixels) << "mode " << mode;
        for (const auto& [x, y] : {std::pair{320, 240}, {300, 260}, {345, 215}}) {
            const unsigned char* p = f.at(x, y);
            EXPECT_TRUE(p[0] == kBackground[0] && p[1] == kBackground[1] && p[2] == kBackground[2])
                << "mode " << mode << ": the hole is filled at " << x << "," << y;
        }
    }
}
