// objectMatrix and objectMorph in-process: the step tuning keys of a running chain pressed
// through the event handler, the blend and colour a chain of no copies still leaves, and the
// three models of a morph kept apart from the model cache.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/demo.h"
#include "script/section.h"
#include "script/spline.h"
#include "resources/model.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/kernel_run.h"
#include "support/model_writer.h"
#include "support/object_scene.h"

namespace {

// The two colours the pixel checks expect: red is the colour every layer file below gives the
// squares, and black is what the probes must find between or beyond the copies.
const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0};

// A section of the type with the params, strings and one-key splines given.
std::unique_ptr<Section> hand_section(const DemoFolder& dir, const char* type, std::vector<float> params,
                                      std::vector<std::string> strings, std::vector<std::string> splines)
{
    // Builds the section by hand rather than from a script, with start 0, end 10 and duration 10.
    auto s = std::make_unique<Section>();
    s->type = getSectionByName(type);
    s->start = 0, s->end = 10, s->duration = 10;
    // Each count is taken from its vector's size, so a case with one value too few or too many
    // reaches the load check exactly as given.
    s->paramCount = static_cast<int>(params.size());
    for (size_t i = 0; i < params.size(); i++) s->param[i] = params[i];
    s->stringCount = static_cast<int>(strings.size());
    for (size_t i = 0; i < strings.size(); i++) s->string[i] = strings[i];
    s->splineCount = static_cast<int>(splines.size());
    for (size_t i = 0; i < splines.size(); i++) {
        // Each spline is written to a file named after the type and its index, so every section of
        // one type reuses the same names; each file is loaded right after it is written.
        const std::string name = std::string(type) + std::to_string(i) + ".spl";
        dir.write(name, splines[i] + "\n");
        s->spline[i] = motion_load(dir.file(name));
        // The spline is stretched to the section's duration of 10.
        motion_setDuration(*s->spline[i], 10);
    }
    return s;
}

}   // namespace

TEST(ObjectMatrix, StepTuningKeys)
{
    DemoFolder dir;
    // record 1 writes the frames that frame_pixel reads back after the run; debug 1 is cleared
    // again at the end of the test, since demoSystem is shared with the tests that follow.
    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ngl_panoramic 0\ndebug 1\ndemo_end 10\n");
    dir.mkdir("models");
    write_bytes(dir.file("models/square.3ds"), tds_mesh_file({object_square(0, 0, 0.5f)}));
    dir.write("red.lay", "{\nmode color\ncolor 1 0 0 1\n}\n");
    // three copies from the origin, 2 apart along x
    dir.write("place.spl", "1 1 1 0 0 0 -2 0 0\n");
    // The step moves each copy 2 along x. The tuning keys change an offset on top of it, which
    // print_step shows: translations start at 0 and scales at 1. So one Q on TranslateX makes the
    // step 2 + 0.5 and puts the copies at 0, 2.5 and 5, as the frame 1 probes expect.
    dir.write("step.spl", "1 1 1 0 0 0 2 0 0\n");
    // param 0 3 0 asks for three copies; the strings give the folder, the model in it and the
    // layer file.
    dir.write("a.tvk", object_camera(dir, 0, 10) +
                           section_block("objectMatrix", 0, 10, 2,
                                         "param 0 3 0\nstring models/\nstring square.3ds\nstring red.lay\n"
                                         "spline place.spl\nspline step.spl\n"));
    kernel_start(dir);
    const std::string header = ";ScaleX ScaleY ScaleZ RotateX RotateY RotateZ TranslateX TranslateY TranslateZ\n";
    // Holds D down for exactly one frame and returns what that frame printed: the header and one
    // line of the current tuning offsets.
    auto print_step = [&] {
        testing::internal::CaptureStdout();
        key_press(SDLK_d);
        run_frames(1);
        key_release(SDLK_d);
        return testing::internal::GetCapturedStdout();
    };

    run_frames(1);                           // frame 0: the spline's own step
    key_press(SDLK_7);                       // TranslateX
    key_press(SDLK_q);
    run_frames(1);                           // frame 1: one step of 0.5 more
    // The handler clears Q once it has used the press, so holding it over frame 2 adds nothing; 7,
    // the field chosen, stays down.
    EXPECT_EQ(demoSystem.input.keys[SDLK_q], 0) << "Q counts once per press";
    EXPECT_EQ(demoSystem.input.keys[SDLK_7], 1);
    run_frames(1);                           // frame 2: Q still down, but taken
    key_release(SDLK_q);
    key_release(SDLK_7);
    // This is frame 3. TranslateX is 0.5, not 1.0, although Q was held over two frames.
    EXPECT_EQ(print_step(), header + "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.500000 0.000000 0.000000\n");
    // D is taken the same way, so the next print_step needs a fresh press.
    EXPECT_EQ(demoSystem.input.keys[SDLK_d], 0);
    key_press(SDLK_3);                       // ScaleZ down by 0.1
    key_press(SDLK_a);
    // Frame 4: A lowers the chosen ScaleZ by 0.1 in the same frame that prints it, while the
    // earlier TranslateX offset stays.
    EXPECT_EQ(print_step(), header + "1.000000 1.000000 0.900000 0.000000 0.000000 0.000000 0.500000 0.000000 0.000000\n");
    key_release(SDLK_a);
    key_release(SDLK_3);
    key_press(SDLK_r);
    run_frames(1);                           // frame 5: back to the spline's step
    key_release(SDLK_r);
    // Printed in frame 6: every offset is back at its start, matching the frame 5 probes at 0, 2
    // and 4.
    EXPECT_EQ(print_step(), header + "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n");

    struct Probe {
        int frame;
        float x;
        Rgb want;
    } probes[] = {
        {0, 0, kRed}, {0, 2, kRed}, {0, 4, kRed}, {0, 5, kBlack},
        {1, 0, kRed}, {1, 1.5f, kBlack}, {1, 2.5f, kRed}, {1, 4, kBlack}, {1, 5, kRed},
        {2, 2.5f, kRed}, {2, 5, kRed}, {2, 5.5f, kBlack},
        {5, 0, kRed}, {5, 2, kRed}, {5, 4, kRed}, {5, 5, kBlack},
    };
    // Frames 3 and 4 are not probed. Frame 2 repeats frame 1's copies at 2.5 and 5, showing that
    // the Q still held added no second step.
    for (const Probe& p : probes) {
        // object_windowX turns a scene x into a window column on row 240; near accepts a
        // difference of up to 8.
        const Rgb got = frame_pixel(dir, p.frame, object_windowX(p.x), 240);
        EXPECT_TRUE(near(got, p.want, 8)) << "frame " << p.frame << " x " << p.x << ": " << to_string(got);
    }
    // demoSystem is global, so debug mode is switched off for the tests that follow.
    demoSystem.config.debug = 0;
}

TEST(ObjectMatrix, NoCopiesStillSetTheLayersBlendAndColour)
{
    DemoFolder dir;
    driver_start();
    write_bytes(dir.file("square.3ds"), tds_mesh_file({object_square(0, 0, 0.5f)}));
    dir.write("two.lay", "{\nmode color\ncolor 1 0 0 1\n}\n{\nmode color\nblend SRC_ALPHA ONE\ncolor 0 0.5 1 0.25\n}\n");
    // Zero and a negative count both draw no copy, yet the render must still go through both
    // layers: the state checked below is the second layer's blend and colour.
    for (float copies : {0.0f, -3.0f}) {
        // The strings are the folder with its trailing slash, the model's name within it and the
        // full path of the layer file; the step spline moves 2 along x, though no copy is drawn.
        auto s = hand_section(dir, "objectMatrix", {0, copies, 0}, {dir.path() + "/", "square.3ds", dir.file("two.lay")},
                              {"1 1 1 0 0 0 0 0 0", "1 1 1 0 0 0 2 0 0"});
        ASSERT_EQ(kernel_loadError(*s), "");
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The depth is read before rendering and must equal the depth after it, so every matrix
        // push made by the render is popped even when there are no copies.
        GLint depth = 0, after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        kernel_op(*s, &SectionType::render);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // Green 0.5 and alpha 0.25 belong only to the second layer, so the colour left is the last
        // layer's, not the first layer's red.
        EXPECT_FLOAT_EQ(colour[1], 0.5f);
        EXPECT_FLOAT_EQ(colour[3], 0.25f);
        // The blend factors stay set while blending itself is off.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        EXPECT_EQ(after, depth);
        const unsigned char* p = read_window_pixel(320, 240);
        // The window was cleared to black, so any drawn copy would raise the sum above 0.
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "nothing drawn";
    }
}

TEST(ObjectMatrix, AxisGizmoLeavesTheCopiesTheirLayerColour)
{
    DemoFolder dir;
    driver_start();
    write_bytes(dir.file("square.3ds"), tds_mesh_file({object_square(0, 0, 0.5f)}));
    dir.write("red.lay", "{\nmode color\ncolor 1 0 0 1\n}\n");
    auto s = hand_section(dir, "objectMatrix", {0, 2, 0}, {dir.path() + "/", "square.3ds", dir.file("red.lay")},
                          {"1 1 1 0 0 0 0 0 0", "1 1 1 0 0 0 0 0 0"});
    ASSERT_EQ(kernel_loadError(*s), "");
    demoSystem.config.debug = demoSystem.config.showTiming = 1;   // the gizmo is drawn at every copy
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    kernel_op(*s, &SectionType::render);
    // Switched off right after the render, so later tests that share demoSystem do not draw the
    // gizmo.
    demoSystem.config.debug = demoSystem.config.showTiming = 0;
    // the square covers the middle half of the window; the gizmo's lines start at its centre
    const unsigned char* p = read_window_pixel(250, 200);
    // 250, 200 lies inside the square but away from its centre at 320, 240, so only the copies'
    // own colour can show there.
    EXPECT_EQ(Rgb({p[0], p[1], p[2]}), kRed) << "not the gizmo's white";
}

TEST(ObjectMorph, ModelsStayApartFromTheCache)
{
    DemoFolder dir;
    driver_start();
    model_freeAll();
    // The two squares differ in place (x -4 and 4) and in size, so their vertices tell the start
    // model from the end model.
    write_bytes(dir.file("small.3ds"), tds_mesh_file({object_square(-4, 0, 0.5f)}));
    write_bytes(dir.file("big.3ds"), tds_mesh_file({object_square(4, 0, 1)}));
    dir.write("red.lay", "{\nmode color\ncolor 1 0 0 1\n}\n");
    // another section loaded the start file before
    Model* shared = model_load(dir.file("small.3ds").c_str());
    ASSERT_NE(shared, nullptr);
    // Params 0 and 1; the strings are the start model, the end model, the layer file and an empty
    // fourth; one identity spline.
    auto s = hand_section(dir, "objectMorph", {0, 1}, {dir.file("small.3ds"), dir.file("big.3ds"), dir.file("red.lay"), ""},
                          {"1 1 1 0 0 0 0 0 0"});
    ASSERT_EQ(kernel_loadError(*s), "");
    // Still one entry: the morph loaded both of its files without adding them to the cache.
    EXPECT_EQ(sceneCount, 1) << "the morph's models are not cached";
    EXPECT_EQ(sceneCache[0].model, shared);
    s->elapsed = 5;   // halfway
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    kernel_op(*s, &SectionType::render);
    // -4.5 is the start square's own vertex 0 (centre -4 less 0.5), so rendering at elapsed 5 left
    // the cached model's vertices as they were.
    EXPECT_FLOAT_EQ(shared->objects[0].vertices[0].position[0], -4.5f) << "the cached model keeps its shape";
    // the end file, loaded by another section afterwards, is read as it is
    Model* end = model_load(dir.file("big.3ds").c_str());
    ASSERT_NE(end, nullptr);
    // 3 is 4 less the big square's 1: the end file comes back unmorphed.
    EXPECT_FLOAT_EQ(end->objects[0].vertices[0].position[0], 3);
    // Frees the cache, so these models do not reach later tests.
    model_freeAll();
}

TEST(ObjectSectionLoad, RefusalsInTheirOrder)
{
    DemoFolder dir;
    driver_start();
    model_freeAll();
    write_bytes(dir.file("square.3ds"), tds_mesh_file({object_square(0, 0, 0.5f)}));
    // A single triangle of three points, with fewer vertices than the square; two.3ds holds two
    // squares, so it has more objects than square.3ds.
    write_bytes(dir.file("triangle.3ds"), tds_mesh_file({{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}, {}}}));
    write_bytes(dir.file("two.3ds"), tds_mesh_file({object_square(0, 0, 1), object_square(2, 0, 1)}));
    dir.write("red.lay", "{\nmode color\ncolor 1 0 0 1\n}\n");
    const std::string folder = dir.path() + "/", layers = dir.file("red.lay");
    const std::string square = dir.file("square.3ds"), none = dir.file("none.3ds");
    const std::string unreadable = ": cannot be read (missing, or not a regular file)";   // the reason given
    // An identity spline: scales 1, no rotation and no translation.
    const std::string n = "1 1 1 0 0 0 0 0 0";
    struct Case {
        const char* type;
        std::vector<float> params;
        std::vector<std::string> strings;
        std::vector<std::string> splines;
        std::string message;
    } cases[] = {
        // objectMatrix: params, then strings, then splines, then the count, then the model
        {"objectMatrix", {0, 3}, {folder}, {}, "3 params needed"},
        {"objectMatrix", {0, 3, 0, 1}, {folder, "square.3ds", layers}, {n, n}, "3 params needed"},
        {"objectMatrix", {0, 3, 0}, {folder}, {}, "3 strings needed"},
        {"objectMatrix", {0, 3, 0}, {folder, "square.3ds", layers, "more"}, {n, n}, "3 strings needed"},
        {"objectMatrix", {0, 3, 0}, {folder, "square.3ds", layers}, {n}, "2 splines needed"},
        {"objectMatrix", {0, 3, 0}, {folder, "square.3ds", layers}, {n, n, n}, "2 splines needed"},
        {"objectMatrix", {0, 1e7f, 0}, {folder, "square.3ds", layers}, {n, n}, "Too many copies: 1e+07 (at most 1000000)"},
        {"objectMatrix", {0, 3, 0}, {folder, "none.3ds", layers}, {n, n}, "error loading " + none + unreadable},
        {"objectMatrix", {0, 1e6f, 0}, {folder, "square.3ds", layers}, {n, n}, ""},
        // objectMorph: params, then strings, then the files in turn
        {"objectMorph", {0, 1, 2}, {square, square, layers, ""}, {}, "2 params needed"},
        {"objectMorph", {0}, {square, square, layers, ""}, {}, "2 params needed"},
        {"objectMorph", {0, 1}, {square}, {}, "at least 2 strings needed"},
        {"objectMorph", {0, 1}, {square, square}, {}, "4 strings needed"},
        {"objectMorph", {0, 1}, {square, square, layers}, {}, "4 strings needed"},
        {"objectMorph", {0, 1}, {none, square, layers, ""}, {}, "ObjectMorph: Error loading start object " + none + unreadable},
        {"objectMorph", {0, 1}, {square, none, layers, ""}, {}, "ObjectMorph: Error loading end object " + none + unreadable},
        {"objectMorph", {0, 1}, {square, dir.file("triangle.3ds"), layers, ""}, {},
         "ObjectMorph: end object " + dir.file("triangle.3ds") + " has fewer objects or vertices than start object " + square},
        {"objectMorph", {0, 1}, {dir.file("two.3ds"), square, layers, ""}, {},
         "ObjectMorph: end object " + square + " has fewer objects or vertices than start object " + dir.file("two.3ds")},
        {"objectMorph", {0, 1}, {square, dir.file("two.3ds"), layers, ""}, {}, ""},   // more in the end model is fine
    };
    // Each case is valid up to the check it fails, so its message shows which check comes first;
    // the case with 1e6 copies and the case with more in the end model are accepted and expect no
    // message.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ": " + c.message);
        // Each case gets a new section, and the spline files of its type are rewritten under the
        // same names.
        auto s = hand_section(dir, c.type, c.params, c.strings, c.splines);
        const std::string error = kernel_loadError(*s);
        if (c.message.empty()) {
            EXPECT_EQ(error, "");
        } else {
            // Every refusal is prefixed by the type, layer 0 and the start and end times that
            // hand_section set.
            EXPECT_EQ(error, std::string(c.type) + " (0, 0.000000 -> 10.000000): " + c.message);
        }
    }
    // Frees the models loaded by the accepted cases.
    model_freeAll();
}
