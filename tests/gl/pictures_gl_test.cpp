// Pictures with a real window, in-process: the sky box, the debug overlays and the
// key-driven placement of image2D and imageMatrix.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "app/mainloop.h"
#include "base/report.h"
#include "script/section.h"
#include "app/scheduler.h"
#include "app/text.h"
#include "render/camera.h"
#include "render/quad.h"
#include "resources/texture.h"
#include "sections/section_types.h"
#include "support/demo_script.h"
#include "support/kernel_run.h"
#include "support/picture.h"

TEST(ImageQuad, CornersArePixelsCentredOnTheOrigin)
{
    ImageQuad q;
    rect3d_init(&q, 3, 256, 128);
    const float expected[4][3] = {{-128, 64, 0}, {128, 64, 0}, {128, -64, 0}, {-128, -64, 0}};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(q.corner[i][k], expected[i][k]);
    EXPECT_EQ(q.texcoord[2][0], 1);
    EXPECT_EQ(q.left, -128);
    EXPECT_EQ(q.top, 64);
}

TEST(SkyBox, BufferOnEveryFaceWithoutTouchingDepth)
{
    DemoFolder dir;
    driver_start();
    write_tga_picture(dir.file("sky.tga"), 8, 8, 3, [](int, int) { return PictureColor{255, 0, 0}; });
    SkyCube* cube = skybox_make(dir.file("sky.tga").c_str());
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(skybox_make(nullptr), nullptr);
    skybox_upload(cube);
    EXPECT_EQ(cube->face[5].texture, cube->face[0].texture);
    EXPECT_EQ(cube->corner[6][0], -10);

    // buffer 3 holds green
    gldrv_initRender(1);
    glDisable(GL_TEXTURE_2D);
    camera_set2d();
    glColor3f(0, 1, 0);
    gldrv_screenquad();
    camera_restore();
    glEnable(GL_TEXTURE_2D);
    tex_bind(demoSystem.targets.bufferTexture[3]);
    gldrv_copyColorBuffer();

    Camera* cam = camera_init(0);
    camera_fov_aspect(cam, 90, glDriver.geometry.aspect);
    camera_locate(cam, 1, 2, 3);
    for (int yaw : {0, 90, 180, 270}) {
        glClearDepth(0.5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        camera_angle(cam, 0, static_cast<float>(yaw), 0);
        camera_glprojection(cam);
        camera_glmatrix(cam);
        float before[16], after[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        glDepthFunc(GL_ALWAYS);
        skybox_render(cube, cam, 3);
        glDepthFunc(GL_LEQUAL);
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; i++) EXPECT_EQ(before[i], after[i]);
        unsigned char* p = read_window_pixel(320, 240);
        EXPECT_EQ(p[1], 255) << "yaw " << yaw;
        EXPECT_EQ(p[0], 0) << "yaw " << yaw;
        float depth = 0;
        glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.5f, 1e-3) << "the sky box writes no depth";
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, GL_TRUE);
    }
}

TEST(Overlay, TimingBlockInTheTopLeftCorner)
{
    DemoFolder dir;
    write_demo_base(dir, "sound 0\ntiming 1\ndemo_end 5\n");
    // a dark frame so that the additive glyph boxes stand out
    kernel_start(dir);
    ASSERT_FLOAT_EQ(debugFont.size, 16);
    dkernel_doExec();
    // five lines of 16-pixel glyph boxes from the top-left corner: "fps 0", "0 - 0.0/5.0",
    // "sound 0.0% chan 0", "texmem ...M", "play"
    auto lit = [](int x, int yFromTop) { return read_window_pixel(x, 479 - yFromTop)[0] > 200; };
    for (int line = 0; line < 5; line++) EXPECT_TRUE(lit(8, line * 16 + 8)) << "line " << line;
    EXPECT_FALSE(lit(8, 5 * 16 + 8));        // no sixth line
    EXPECT_FALSE(lit(3 * 16 + 8, 8));        // the blank after "fps" leaves a gap
    EXPECT_TRUE(lit(4 * 16 + 8, 8));         // "0"
    EXPECT_FALSE(lit(5 * 16 + 8, 8));        // "fps 0" ends there
    EXPECT_TRUE(lit(3 * 16 + 8, 4 * 16 + 8));   // "play": the fourth glyph
}

TEST(Overlay, TimingText)
{
    dkernel_resetDemo();
    tex_freeAll();
    demoSystem.clock.fpsValue = 59.6f;
    demoSystem.clock.frameCount = 42;
    demoSystem.clock.runTime = 3.25f;
    demoSystem.config.demoEnd = 20;
    demoSystem.clock.state = kStatePaused | kStateForward;
    int t = tex_new(4, 4, GL_RGB, 3);
    tex_array[t]->usedMemory = 3145728;
    EXPECT_EQ(text_timingString(), "fps 60\n42 - 3.2/20.0\nsound 0.0% chan 0\ntexmem 3.00M\npaused - FF");
}

TEST(Overlay, CharactersOutsideTheMapLeaveAGap)
{
    DemoFolder dir;
    write_demo_base(dir);
    driver_start();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga");
    glClear(GL_COLOR_BUFFER_BIT);
    glPrintf(debugFont, "a_b\nc");
    auto lit = [](int x, int yFromTop) { return read_window_pixel(x, 479 - yFromTop)[0] > 200; };
    EXPECT_TRUE(lit(8, 8));
    EXPECT_FALSE(lit(24, 8));   // "_" is not in the map
    EXPECT_TRUE(lit(40, 8));
    EXPECT_TRUE(lit(8, 24));    // after the line feed, back at the left
    EXPECT_FALSE(lit(24, 24));
}

namespace {

// A section of the given type loaded by hand from a demo folder's files.
struct HandSection {
    explicit HandSection(int type)
    {
        s.type = type;
        s.start = 0, s.end = 10, s.duration = 10;
        mySection = &s;
    }
    Section s;
};

}   // namespace

TEST(Image2D, KeyboardPlacementAndPrint)
{
    DemoFolder dir;
    driver_start();
    write_tga_picture(dir.file("p.tga"), 400, 200, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    HandSection h(getSectionByName("image2D"));
    h.s.stringCount = 1;
    h.s.string[0] = dir.file("p.tga");
    load_image2D();
    demoSystem.input.keys[SDLK_m] = 1;   // works without debug
    render_image2D();
    demoSystem.input.keys[SDLK_m] = 0;
    demoSystem.input.keys[SDLK_u] = demoSystem.input.keys[SDLK_i] = 1;
    render_image2D();
    demoSystem.input.keys[SDLK_u] = demoSystem.input.keys[SDLK_i] = 0;
    testing::internal::CaptureStdout();
    demoSystem.input.keys[SDLK_c] = 1;
    render_image2D();
    render_image2D();   // one line per press
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.010000 1.010000 1.000000 0.007812 0.000000\n");
    EXPECT_EQ(demoSystem.input.keys[SDLK_c], 0);
    demoSystem.input.keys[SDLK_r] = 1;
    testing::internal::CaptureStdout();
    demoSystem.input.keys[SDLK_c] = 1;
    render_image2D();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.000000 1.000000 0.000000 0.000000 0.000000\n");
}

TEST(ImageMatrix, EditModeOnlyWithDebug)
{
    DemoFolder dir;
    driver_start();
    write_tga_picture(dir.file("p.tga"), 8, 8, 3, [](int, int) { return PictureColor{255, 255, 255}; });
    dir.write("s.spl", "1 1 1 0 0 0 0 0 1\n");
    HandSection h(getSectionByName("imageMatrix"));
    Section& s = h.s;
    s.paramCount = 5;
    s.param = {2, 0, 0, 1, 1};
    s.stringCount = 1;
    s.string[0] = dir.file("p.tga");
    s.splineCount = 2;
    for (int i = 0; i < 2; i++) {
        s.spline[i] = motion_load(dir.file("s.spl"));
        motion_setDuration(*s.spline[i], 10);
    }
    load_imageMatrix();

    auto step_line = [&] {
        testing::internal::CaptureStdout();
        demoSystem.input.keys[SDLK_d] = 1;
        render_imageMatrix();
        demoSystem.input.keys[SDLK_d] = 0;
        return testing::internal::GetCapturedStdout();
    };
    const std::string header = ";ScaleX ScaleY ScaleZ RotateX RotateY RotateZ TranslateX TranslateY TranslateZ\n";
    EXPECT_EQ(step_line(), "");   // debug off: no edit mode at all

    demoSystem.config.debug = 1;
    EXPECT_EQ(step_line(), header + "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n");
    // digit 9 (TranslateZ) with Q: once per press, released after the first step
    demoSystem.input.keys[SDLK_9] = demoSystem.input.keys[SDLK_q] = 1;
    render_imageMatrix();
    EXPECT_EQ(demoSystem.input.keys[SDLK_q], 0);
    demoSystem.input.keys[SDLK_9] = 0;
    EXPECT_EQ(step_line(), header + "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.500000\n");
    // left Alt repeats at every transform step: 3 steps of 0.1 on ScaleX (digit 1) with A
    demoSystem.input.keys[SDLK_1] = demoSystem.input.keys[SDLK_a] = demoSystem.input.keys[SDLK_LALT] = 1;
    render_imageMatrix();
    demoSystem.input.keys[SDLK_1] = demoSystem.input.keys[SDLK_a] = demoSystem.input.keys[SDLK_LALT] = 0;
    std::string line = step_line();
    EXPECT_EQ(line.substr(header.size(), 8), "0.700000");
    demoSystem.input.keys[SDLK_r] = 1;
    render_imageMatrix();
    demoSystem.input.keys[SDLK_r] = 0;
    EXPECT_EQ(step_line(), header + "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n");
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

// The error band of a live reload: letters about 14 pixels tall in a 640 x 480 window, and a
// message longer than a line wrapped over lines of its own instead of being cut.
TEST(Overlay, ErrorBandScalesWithTheWindowAndWraps)
{
    DemoFolder dir;
    write_demo_base(dir);
    driver_start();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga");
    auto band_rows = [] {
        // white frame: the band darkens it, the glyph boxes stay light
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        drawBanner();
        int rows = 0;
        while (rows < 480 && read_window_pixel(639, rows)[0] < 128) rows++;   // from the bottom up
        return rows;
    };
    text_banner = "a.tvk:14: 8 params needed";
    const int one = band_rows();
    EXPECT_GE(one, 16);   // a line of 14-pixel letters with its margins
    EXPECT_LE(one, 24);
    text_banner = "layers/a_very_long_name_of_a_layer_file.lay:3: Unknown render mode: the layer names "
                  "'shadedd', which is none of vertexes, wireframe, color, flat, shaded, normals, texture, "
                  "environment, cell, outline or bump";
    const int wrapped = band_rows();
    EXPECT_GE(wrapped, 2 * one);   // two or three lines, nothing cut at the right edge
    EXPECT_LE(wrapped, 240);
    // the last line has letters too
    int lit = 0;
    for (int x = 0; x < 200; x++) lit += read_window_pixel(x, one / 2)[0] > 128;
    EXPECT_GT(lit, 20);
    text_banner.clear();
}
