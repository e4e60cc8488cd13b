// Frame geometry of the normal, panoramic and low-quality modes.
#include <gtest/gtest.h>

#include "gfx/gldriver.h"

TEST(FrameGeometry, Modes)
{
    // x, y, w and h are the viewport, letterbox the height of the band in low quality, and rttU
    // and rttV the share of the render texture used; the expected values fit a 1024x512 target, so
    // 640 wide gives 640 / 1024 = 0.625.
    struct Case {
        const char* name;
        int width, height, panoramic, lowquality;
        int x, y, w, h, letterbox;
        float rttU, rttV;
    } cases[] = {
        {"640x480 panoramic", 640, 480, 1, 0, 0, 60, 640, 360, 0, 0.625f, 0.703125f},
        {"800x600 panoramic", 800, 600, 1, 0, 0, 75, 800, 450, 0, 0.78125f, 450 / 512.0f},
        {"640x480 full window", 640, 480, 0, 0, 0, 0, 640, 480, 0, 0.625f, 0.9375f},
        {"window lower than the band", 640, 300, 1, 0, 0, -30, 640, 360, 0, 0.625f, 0.703125f},
        {"1280x1024 low quality", 1280, 1024, 1, 1, 0, 0, 1024, 512, 720, 1, 1},
        {"1024x768 low quality", 1024, 768, 1, 1, 0, 0, 1024, 512, 576, 1, 1},
        // a render target larger than the window: the corner is cut to the window
        {"640x480 low quality", 640, 480, 1, 1, 0, 0, 640, 480, 360, 0.625f, 0.9375f},
        {"800x400 low quality", 800, 400, 0, 1, 0, 0, 800, 400, 600, 0.78125f, 400 / 512.0f},
    };
    for (const Case& c : cases) {
        // Recreating the driver each case keeps one case's geometry from carrying into the next.
        gldrv_create();
        glDriver.settings.width = c.width, glDriver.settings.height = c.height;
        glDriver.settings.panoramic = c.panoramic, glDriver.settings.lowquality = c.lowquality;
        // The aspect is set by hand to match the mode, since gldrv_computeGeometry reads it rather
        // than deriving it from the panoramic flag.
        glDriver.geometry.aspect = c.panoramic ? 16.0f / 9.0f : 4.0f / 3.0f;
        gldrv_computeGeometry();
        EXPECT_EQ(glDriver.geometry.viewportX, c.x) << c.name;
        EXPECT_EQ(glDriver.geometry.viewportY, c.y) << c.name;
        EXPECT_EQ(glDriver.geometry.viewportWidth, c.w) << c.name;
        EXPECT_EQ(glDriver.geometry.viewportHeight, c.h) << c.name;
        EXPECT_EQ(glDriver.geometry.letterboxHeight, c.letterbox) << c.name;
        EXPECT_FLOAT_EQ(glDriver.geometry.rttU, c.rttU) << c.name;
        EXPECT_FLOAT_EQ(glDriver.geometry.rttV, c.rttV) << c.name;
    }
}
