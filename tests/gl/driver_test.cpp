// The graphics driver with a real window: extensions, default state, render targets, the
// frame copy, the letterbox lines and the low-quality stretch.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "support/kernel_run.h"

// Extension list that gldrv_initEXT sees while a probe runs; fake_extension_string returns it
// through the same function pointer the driver calls.
static const char* fakeExtensions = "";
static const char* fake_extension_string() { return fakeExtensions; }

TEST(Driver, RequiredExtensions)
{
    driver_start();
    // The real query is kept and put back at the end, because every later test in this process
    // reads extensions through the same pointer.
    const auto real = gldrv_extensionString;
    // Returns "accepted" or the DemoError text, so each case is a single string comparison. The
    // list's c_str() stays valid because its temporary lives until the whole EXPECT_EQ expression
    // ends.
    auto probe = [](const char* list) {
        fakeExtensions = list;
        gldrv_extensionString = fake_extension_string;
        try {
            gldrv_initEXT();
            return std::string("accepted");
        } catch (const DemoError& e) {
            return std::string(e.what());
        }
    };
    // Holds five of the six names the accepted case needs. The trailing space lets a sixth name be
    // appended as a separate word.
    const std::string all =
        "GL_ARB_multitexture GL_ARB_texture_cube_map GL_ARB_texture_env_add GL_ARB_texture_env_combine "
        "GL_EXT_blend_subtract ";
    EXPECT_EQ(probe((all + "GL_SGIS_generate_mipmap").c_str()), "accepted");
    // Without GL_SGIS_generate_mipmap the check fails with this fixed message.
    EXPECT_EQ(probe(all.c_str()), "Required extension not available. OpenGL 1.5 required");
    // a prefix of a longer name counts as present
    EXPECT_EQ(probe((all + "GL_SGIS_generate_mipmap_extra").c_str()), "accepted");
    // No probed list contained their names, so these optional capability flags stay 0.
    EXPECT_EQ(glDriver.caps.ext.textureFilterAnisotropic, 0);
    EXPECT_EQ(glDriver.caps.ext.textureCompression, 0);
    gldrv_extensionString = real;
}

TEST(Driver, DefaultStateAndRenderTargets)
{
    driver_start();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint depthFunc = 0, shade = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(shade, GL_FLAT);
    // twelve render targets, in order, 1024 x 512 RGB without mipmaps
    EXPECT_EQ(demoSystem.targets.frameTexture, 0);
    EXPECT_EQ(demoSystem.targets.auxTexture, 1);
    EXPECT_EQ(demoSystem.targets.bufferTexture[9], 11);
    EXPECT_EQ(tex_array[11]->usedMemory, 1572864);
    EXPECT_EQ(tex_array[0]->wrap, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_GT(glDriver.caps.maxTextureSize, 0);
    EXPECT_EQ(glDriver.settings.multisampling, 0);
}

TEST(Driver, MultisamplingOutOfRangeIsOff)
{
    dkernel_resetDemo();
    gldrv_create();
    // 3 is outside the accepted range, so init falls back to 0 and the window has no sample
    // buffers.
    glDriver.settings.multisampling = 3;
    gldrv_init();
    EXPECT_EQ(glDriver.settings.multisampling, 0);
    GLint sampleBuffers = -1;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    EXPECT_EQ(sampleBuffers, 0);
}

TEST(Driver, RenderTargetsMustBePowersOfTwo)
{
    dkernel_resetDemo();
    gldrv_create();
    // 1000 is not a power of two. The height keeps its 512, which the message also shows. FAIL()
    // catches an init that returns without throwing.
    glDriver.settings.rttWidth = 1000;
    try {
        gldrv_init();
        FAIL();
    } catch (const DemoError& e) {
        EXPECT_STREQ(e.what(), "Render target size 1000 x 512 must be powers of two (gl_rttWidth, gl_rttHeight)");
    }
}

// A frame viewport filled with a pattern: red rising to the right, green rising upwards.
static void draw_pattern()
{
    // Texturing is off so the vertex colours alone decide the pixels, and camera_set2d's unit
    // square covers the frame viewport. Smooth shading is switched on so the four corner colours
    // blend across the quad instead of filling it with one colour. Texturing and a white current
    // colour are put back at the end.
    gldrv_initRender(1);
    glDisable(GL_TEXTURE_2D);
    camera_set2d();
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor3f(0, 0, 0.5f), glVertex2f(0, 0);
    glColor3f(1, 0, 0.5f), glVertex2f(1, 0);
    glColor3f(1, 1, 0.5f), glVertex2f(1, 1);
    glColor3f(0, 1, 0.5f), glVertex2f(0, 1);
    glEnd();
    camera_restore();
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

static std::vector<unsigned char> read_window()
{
    // Reads the whole 640 x 480 window, bottom row first, three bytes per pixel with no row
    // padding.
    std::vector<unsigned char> pixels(640 * 480 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST(Driver, CopiedFrameDrawsBackPixelForPixel)
{
    driver_start();
    draw_pattern();
    auto before = read_window();
    // The colour buffer is copied into whichever texture is bound at that moment. The window is
    // then cleared and that texture is drawn back over the unit square.
    tex_bind(demoSystem.targets.frameTexture);
    gldrv_copyColorBuffer();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera_set2d();
    gldrv_texscreenquad();
    camera_restore();
    auto after = read_window();
    int differing = 0;
    // Only rows 60 to 419, the letterboxed frame, are compared; the rows outside belong to the
    // bars.
    for (int y = 60; y < 420; y++)
        for (int x = 0; x < 640; x++)
            for (int c = 0; c < 3; c++) differing += before[(y * 640 + x) * 3 + c] != after[(y * 640 + x) * 3 + c];
    EXPECT_EQ(differing, 0);
    // At column 600, red is about 600 / 640 of full scale, near 239, so a blank window cannot pass
    // the comparison above.
    EXPECT_GT(before[(400 * 640 + 600) * 3], 200);   // the pattern is really there
}

TEST(Driver, LetterboxLinesWhiteOnlyInDebug)
{
    driver_start();
    for (int debug : {0, 1}) {
        // Both debug settings run in one test, each through the initRender(1), initRender(0),
        // endRender sequence.
        demoSystem.config.debug = debug;
        gldrv_initRender(1);
        gldrv_initRender(0);
        gldrv_endRender();
        // Rows 59 and 420 are the rows just outside the band 60..419, where lines are white only
        // with debug set. Row 60 inside the band and row 58 further out stay black either way.
        int expected = debug ? 255 : 0;
        EXPECT_EQ(read_window_pixel(320, 59)[0], expected) << debug;
        EXPECT_EQ(read_window_pixel(320, 420)[0], expected) << debug;
        EXPECT_EQ(read_window_pixel(320, 60)[0], 0) << debug;
        EXPECT_EQ(read_window_pixel(320, 58)[0], 0) << debug;
    }
}

TEST(Driver, LowQualityStretchShowsTheWholeFrame)
{
    // 1280 x 1024 is higher than the 1024 x 512 render target: low quality is forced
    driver_start(1280, 1024, 1);
    ASSERT_EQ(glDriver.settings.lowquality, 1);
    // 720 is 1280 * 9 / 16. Centred in 1024 rows, the band starts at (1024 - 720) / 2 = 152 and
    // ends at 152 + 719 = 871.
    EXPECT_EQ(glDriver.geometry.letterboxHeight, 720);
    gldrv_initRender(1);
    // a frame whose depths are near the viewer must not hide the stretched picture
    glDisable(GL_TEXTURE_2D);
    camera_set2d();
    glColor3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex3f(0, 0, 0.9f), glVertex3f(1, 0, 0.9f), glVertex3f(1, 1, 0.9f), glVertex3f(0, 1, 0.9f);
    glEnd();
    camera_restore();
    glColor3f(1, 1, 1);
    gldrv_initRender(0);
    gldrv_endRender();
    // the band runs from row 152 to 871
    EXPECT_EQ(read_window_pixel(640, 152)[1], 255);
    EXPECT_EQ(read_window_pixel(640, 512)[1], 255);
    EXPECT_EQ(read_window_pixel(1279, 871)[1], 255);
    EXPECT_EQ(read_window_pixel(640, 151)[1], 0);
    EXPECT_EQ(read_window_pixel(640, 872)[1], 0);
}
