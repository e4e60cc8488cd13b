// The particle sections in-process: the refusals at load, in the order they are tested, and a
// restart with F1 bringing back the same frames.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/demo.h"
#include "app/mainloop.h"
#include "script/section.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/kernel_run.h"
#include "support/model_writer.h"
#include "support/picture.h"

namespace {

// Every test gets a new folder holding dot.tga, a white 4 by 4 picture of 3 channels; dark.tga, a
// 3 by 3 picture of 4 channels with no bright pixel; and one.spl, an identity spline.
class ParticleSections : public testing::Test {
protected:
    void SetUp() override
    {
        driver_start();
        write_tga_picture(dir.file("dot.tga"), 4, 4, 3, [](int, int) { return PictureColor{255, 255, 255}; });
        write_tga_picture(dir.file("dark.tga"), 3, 3, 4, [](int, int) { return PictureColor{10, 10, 10, 255}; });
        dir.write("one.spl", "1 1 1 0 0 0 0 0 0\n");
    }
    // A section of the type with the params, strings (file names in the folder) and splines.
    Section& make(const char* type, std::vector<float> params, std::vector<std::string> strings, int splines,
                  float duration = 10)
    {
        // Each section lives on the heap and is owned by sections until the fixture ends, so the
        // reference returned stays valid as the vector grows.
        Section& s = *sections.emplace_back(std::make_unique<Section>());
        s.type = getSectionByName(type);
        s.start = 0, s.end = duration, s.duration = duration;
        s.paramCount = static_cast<int>(params.size());
        for (size_t i = 0; i < params.size(); i++) s.param[i] = params[i];
        s.stringCount = static_cast<int>(strings.size());
        // Names become paths in the folder; an empty name stays empty rather than becoming the
        // folder's path.
        for (size_t i = 0; i < strings.size(); i++) s.string[i] = strings[i].empty() ? "" : dir.file(strings[i]);
        s.splineCount = splines;
        // Every spline is the same one.spl, stretched to the section's duration; a test that needs
        // another spline replaces it after make.
        for (int i = 0; i < splines; i++) {
            s.spline[i] = motion_load(dir.file("one.spl"));
            motion_setDuration(*s.spline[i], duration);
        }
        return s;
    }
    DemoFolder dir;
    std::vector<std::unique_ptr<Section>> sections;
};

// The message after the section's name, layer and times.
std::string message(const std::string& error)
{
    // Cuts everything up to the first "): " (the prefix with type, layer and times), so the cases
    // can list bare messages. An error without that prefix, the empty one included, comes back
    // whole.
    const size_t colon = error.find("): ");
    return colon == std::string::npos ? error : error.substr(colon + 3);
}

}   // namespace

TEST_F(ParticleSections, LoadRefusesInOrder)
{
    // Seven valid particleMatrix params. The cases change one or two of them with with, each case
    // being valid up to the check it should fail.
    const std::vector<float> matrix = {10, 1, 0, 0.2f, 0, 0, 0};
    // Takes the vector by value, so each case gets its own copy and matrix itself stays unchanged.
    auto with = [](std::vector<float> p, int index, float value) {
        p[index] = value;
        return p;
    };
    struct Case {
        const char* type;
        std::vector<float> params;
        std::vector<std::string> strings;
        int splines;
        std::string want;
    };
    // Texture buffer numbers 10 and -1 are refused while 9 is taken, and 2 is not a valid choice
    // for param 5. In the pathway cases, param 0 of 1e6 is refused with a count of 1e+07, while -5
    // loads.
    const Case cases[] = {
        {"particleMatrix", {1, 1}, {}, 0, "7 params needed"},
        {"particleMatrix", matrix, {}, 3, "1 string needed"},
        {"particleMatrix", matrix, {"dot.tga"}, 2, "3 splines needed"},
        {"particleMatrix", with(matrix, 0, 0.5f), {"dot.tga"}, 3, "At least 1 sprite needed: 0.5"},
        {"particleMatrix", with(matrix, 0, 1e9f), {"dot.tga"}, 3, "Too many sprites: 1e+09 (at most 2097152)"},
        {"particleMatrix", with(with(matrix, 5, 1), 6, 10), {"dot.tga"}, 3,
         "particleMatrix: Invalid texture buffer number: 10"},
        {"particleMatrix", with(with(matrix, 5, 1), 6, -1), {"dot.tga"}, 3,
         "particleMatrix: Invalid texture buffer number: -1"},
        {"particleMatrix", with(matrix, 5, 2), {"dot.tga"}, 3,
         "imageMatrix: Invalid value for texture or buffer usage selection"},
        {"particleMatrix", with(matrix, 1, 2), {"dot.tga"}, 3, "invalid modulation"},
        {"particleMatrix", with(with(matrix, 5, 1), 6, 9), {"dot.tga"}, 3, ""},
        {"particleObject", {1, 2}, {}, 0, "1 float needed"},
        {"particleObject", {1}, {"a", "b"}, 2, "3 strings needed"},
        {"particleObject", {1}, {"", "nomodel.3ds", "dot.tga"}, 1, "at least 2 splines needed"},
        {"particleObject", {1}, {"", "nomodel.3ds", "dot.tga"}, 2, "error loading " + dir.file("nomodel.3ds") + ": cannot be read (missing, or not a regular file)"},
        {"particleTex", {1}, {}, 0, "9 params needed"},
        {"particleTex", std::vector<float>(9, 1), {"dot.tga"}, 0, "2 strings needed"},
        {"particleTex", std::vector<float>(9, 1), {"dark.tga", "dot.tga"}, 5, ""},   // no bright pixel: no sprite
        {"pathway", {1}, {}, 0, "5 params needed"},
        {"pathway", {1, 1, 1, 1, 1}, {}, 1, "1 string needed"},
        {"pathway", {1, 1, 1, 1, 1}, {"dot.tga"}, 2, "1 spline needed"},
        {"pathway", {1e6f, 1, 1, 1, 1}, {"dot.tga"}, 1, "Too many sprites: 1e+07 (at most 2097152)"},
        {"pathway", {-5, 1, 1, 1, 1}, {"dot.tga"}, 1, ""},
    };
    // make adds a new section each time, so the sections of all cases stay alive until the test
    // ends.
    for (const Case& c : cases) {
        Section& s = make(c.type, c.params, c.strings, c.splines);
        EXPECT_EQ(message(kernel_loadError(s)), c.want) << c.type << " " << c.want;
    }
}

TEST_F(ParticleSections, EmptyAndDegenerateSectionsDraw)
{
    // a pathway without sprites and a picture without bright pixels still play their frames
    Section& path = make("pathway", {0, 1, 1, 1, 1}, {"dot.tga"}, 1);
    // dark.tga is the picture and dot.tga the sprite; with no bright pixel the section has no
    // sprite to draw.
    Section& tex = make("particleTex", std::vector<float>(9, 1), {"dark.tga", "dot.tga"}, 0);
    // Each section must load, init and render once at elapsed 1.
    for (Section* s : {&path, &tex}) {
        ASSERT_EQ(kernel_loadError(*s), "");
        kernel_op(*s, &SectionType::init);
        s->elapsed = 1;
        kernel_op(*s, &SectionType::render);
    }
    // a window of no width: its sprites are transparent, not a division by zero
    TestMesh mesh;
    // Four points and two triangles, written as a 3ds model for the particleObject below.
    mesh.points = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
    write_bytes(dir.file("quad.3ds"), tds_mesh_file({mesh}));
    dir.write("zero.spl", "0.5 0.5\n");
    Section& object = make("particleObject", {1}, {"", "quad.3ds", "dot.tga"}, 2);
    // Replaces the second identity spline with the two-value one, which must still load.
    object.spline[1] = motion_load(dir.file("zero.spl"));
    ASSERT_EQ(kernel_loadError(object), "");
    // Rendered twice; afterwards no GL error may be pending.
    kernel_op(object, &SectionType::render);
    kernel_op(object, &SectionType::render);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ParticleRestart, F1BringsBackTheSameFrames)
{
    // particleTex draws its scatter while loading, pathway its accelerations when it starts:
    // after a restart the trail must not take the numbers the picture took the first time
    DemoFolder dir;
    // Ten frames a second over a demo of 5 seconds; both sections cover its whole length.
    write_demo_base(dir, "record 1\nrecord_fps 10\nsound 0\ndebug 1\ndemo_end 5\n");
    write_tga_picture(dir.file("dot.tga"), 4, 4, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    // The red and green of the picture rise by 30 per column and per row, from 0 to 210 at index
    // 7.
    write_tga_picture(dir.file("logo.tga"), 8, 8, 3,
                      [](int x, int y) { return PictureColor{uint8_t(x * 30), uint8_t(y * 30), 200}; });
    // Two keys, from (-0.8, -0.5) to (0.8, 0.5), for the pathway to follow.
    dir.write("path.spl", "-0.8 -0.5 0\n0.8 0.5 0\n");
    dir.write("a.tvk", section_block("particleTex", 0, 5, 1,
                                     "param 0.1\nparam 0.02\nparam 3\nparam 0\nparam 0\nparam 0\nparam 1\nparam 1\n"
                                     "param 0\nstring logo.tga\nstring dot.tga\n") +
                           section_block("pathway", 0, 5, 2,
                                         "param 20\nparam 0.03\nparam 1\nparam 1\nparam 0\nstring dot.tga\n"
                                         "spline path.spl\n"));
    kernel_start(dir);
    expect_restart_repeats(dir, 12);
}

namespace {

// The largest x of the polygons drawn by op, in the units of a -4..4 orthographic view.
float drawn_right_edge(const std::function<void()>& op)
{
    // 4096 floats hold the feedback. GL_3D gives each vertex as window x, y and z, three floats,
    // and nothing is rasterised while in feedback mode.
    std::vector<GLfloat> feedback(4096);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    op();
    // Going back to GL_RENDER gives the number of floats written, or a negative count if the
    // buffer overflowed; in that case the loop does nothing and -100 is returned.
    const GLint n = glRenderMode(GL_RENDER);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    float right = -100;
    for (GLint i = 0; i < n;) {
        const GLfloat token = feedback[i++];
        if (token == GL_POLYGON_TOKEN) {
            const int count = static_cast<int>(feedback[i++]);
            // Turns a window x back into view units: for a viewport at 0 that is 640 wide, x 352
            // gives 352 / 640 * 8 - 4 = 0.4.
            for (int c = 0; c < count; c++, i += 3) right = std::max(right, (feedback[i] - vp[0]) / vp[2] * 8 - 4);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            // A line carries two vertices of three floats each, a pass-through one value, and a
            // point, bitmap or pixel token one vertex.
            i += 6;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            i += 3;   // a point, bitmap or pixel position
        }
    }
    return right;
}

}   // namespace

TEST_F(ParticleSections, MatrixEditKeysTuneTheChain)
{
    dir.write("origin.spl", "0 0 0\n");
    dir.write("chain.spl", "1 90 0 0.1\n");   // the second sprite one unit along +x
    dir.write("white.spl", "1 1 1 1\n");
    // Two sprites, so the right edge measured is the second sprite's: 1.1 while nothing is tuned.
    Section& s = make("particleMatrix", {2, 0, 1, 0.1f, 1, 0, 0}, {"dot.tga"}, 3);
    const char* files[3] = {"origin.spl", "chain.spl", "white.spl"};
    // The identity splines from make are replaced by an origin, the chain's step and a white
    // colour.
    for (int i = 0; i < 3; i++) {
        s.spline[i] = motion_load(dir.file(files[i]));
        motion_setDuration(*s.spline[i], 10);
    }
    ASSERT_EQ(kernel_loadError(s), "");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The -4..4 view that drawn_right_edge assumes when it turns window x into view units.
    glOrtho(-4, 4, -4, 4, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The edit keys act only in debug mode, as the check after the loop shows.
    demoSystem.config.debug = 1;
    auto& keys = demoSystem.input.keys;
    struct Step {
        const char* what;
        std::vector<int> press;   // held during the step (released after, except left Alt)
        float right;              // step length + half size
    };
    // Traced: Q raises the length from 1 to 1.1 (edge 1.2); left Alt lets it repeat to 1.2 and 1.3
    // (1.3, 1.4); A lowers it to 1.2 (1.3); 4 and Q raise the half size from 0.1 to 0.2 (1.4); R
    // returns both to 1 and 0.1.
    const Step steps[] = {
        {"untouched", {}, 1.1f},
        {"1 and Q: length up once", {SDLK_1, SDLK_q}, 1.2f},
        {"Q is taken: no repeat", {SDLK_1}, 1.2f},
        {"left Alt repeats", {SDLK_LALT, SDLK_1, SDLK_q}, 1.3f},
        {"and again", {SDLK_LALT, SDLK_1, SDLK_q}, 1.4f},
        {"1 and A: down once", {SDLK_1, SDLK_a}, 1.3f},
        {"4 and Q: half size up", {SDLK_4, SDLK_q}, 1.4f},
        {"R undoes all", {SDLK_r}, 1.1f},
    };
    for (const Step& st : steps) {
        // Keys are set directly in demoSystem.input.keys rather than sent as events; each step
        // renders once inside the feedback pass.
        for (int k : st.press) keys[k] = 1;
        EXPECT_NEAR(drawn_right_edge([&] { kernel_op(s, &SectionType::render); }), st.right, 1e-3) << st.what;
        for (int k : st.press) keys[k] = 0;
    }
    // without debug mode the keys do nothing
    demoSystem.config.debug = 0;
    // 1 and Q held without debug mode leave the edge at 1.1, the value that R restored.
    keys[SDLK_1] = keys[SDLK_q] = 1;
    EXPECT_NEAR(drawn_right_edge([&] { kernel_op(s, &SectionType::render); }), 1.1f, 1e-3);
    keys[SDLK_1] = keys[SDLK_q] = 0;
    // Puts back the identity projection and leaves the modelview matrix current for later tests.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}
