// The faster passes of the heavy effects (GLSL between framebuffer objects) against the fixed
// passes they stand for: each effect over a table of radii, strengths, copies and blendings,
// on a small scene with sharp edges, fine stripes and bright parts touching the frame's
// edges, drawn once each way. Per case the largest channel difference, the share of pixels
// off by more than 2 levels and the PSNR are printed; no more than 0.1 % of the pixels may be
// off by more than 2 levels. And the fixed passes between framebuffer objects (gl_fast_effects
// 2) against the same passes copying the frame: the very same pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/fast.h"
#include "gfx/gldriver.h"
#include "base/demo.h"
#include "script/section.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/section_types.h"
#include "support/kernel_run.h"

namespace {

constexpr int kW = 640, kH = 360, kY = 60;   // the band of the 640 x 480 window

// Flat rectangles in frame units over a dark blue ground: a bright sun, a warm square on the
// left edge, a white bar along the top edge, fine grey stripes, a colour ramp.
void draw_scene()
{
    gldrv_initRender(1);
    camera_set2d();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    auto rect = [](float x0, float y0, float x1, float y1, float r, float g, float b) {
        glColor3f(r, g, b);
        glVertex2f(x0, y0), glVertex2f(x1, y0), glVertex2f(x1, y1), glVertex2f(x0, y1);
    };
    rect(0, 0, 1, 1, 0.05f, 0.08f, 0.25f);
    rect(0.6f, 0.55f, 0.72f, 0.75f, 1, 0.95f, 0.8f);
    rect(0, 0.1f, 0.15f, 0.4f, 0.95f, 0.7f, 0.3f);
    rect(0.3f, 0.97f, 0.7f, 1, 1, 1, 1);
    for (int i = 0; i < 40; i++) rect(0.2f + i * 0.005f, 0.5f, 0.2025f + i * 0.005f, 0.9f, 0.8f, 0.8f, 0.8f);
    for (int i = 0; i < 16; i++) rect(0.3f + i * 0.03f, 0.05f, 0.33f + i * 0.03f, 0.3f, i / 15.0f, 1 - i / 15.0f, 0.5f);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    camera_restore();
    tex_reset_bind();
}

std::vector<unsigned char> grab()
{
    std::vector<unsigned char> rgb(static_cast<size_t>(kW) * kH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, kY, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

struct Difference {
    int largest = 0;       // levels, any channel
    double overTwo = 0;    // share of pixels with a channel off by more than 2 levels
    double psnr = 0;       // dB; infinite when equal
};

Difference compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    Difference d;
    double squares = 0;
    size_t over = 0;
    for (size_t p = 0; p < a.size() / 3; p++) {
        int worst = 0;
        for (int c = 0; c < 3; c++) {
            const int e = std::abs(a[p * 3 + c] - b[p * 3 + c]);
            worst = std::max(worst, e);
            squares += e * e;
        }
        d.largest = std::max(d.largest, worst);
        over += worst > 2;
    }
    d.overTwo = double(over) / (a.size() / 3);
    const double mse = squares / a.size();
    d.psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

struct Case {
    const char* type;
    std::vector<float> params;
    GLenum blendSrc = 0, blendDst = 0;   // the section's blend line; 0: none
};

std::string describe(const Case& c)
{
    std::string s = c.type;
    for (float p : c.params) s += " " + std::to_string(p).substr(0, 5);
    if (c.blendSrc) s += c.blendDst == GL_ONE ? " blend SRC_ALPHA ONE" : " blend SRC_ALPHA ONE_MINUS_SRC_ALPHA";
    return s;
}

// The scene, then the case's section rendered as the kernel would, one way or the other.
std::vector<unsigned char> render(const Case& c, int fast)
{
    Section s;
    s.type = getSectionByName(c.type);
    s.paramCount = static_cast<int>(c.params.size());
    std::copy(c.params.begin(), c.params.end(), s.param.begin());
    if (c.blendSrc) s.blend = 1, s.blendSrc = c.blendSrc, s.blendDst = c.blendDst;
    s.duration = 10, s.end = 10, s.elapsed = 4;
    glDriver.settings.fastEffects = fast;
    draw_scene();
    kernel_op(s, &SectionType::load);
    kernel_op(s, &SectionType::init);
    tex_reset_bind();
    kernel_op(s, &SectionType::render);
    return grab();
}

constexpr GLenum kAlpha = GL_SRC_ALPHA, kOneMinus = GL_ONE_MINUS_SRC_ALPHA, kOne = GL_ONE;

const Case kCases[] = {
    // efxGlow: threshold r g b, passes, radius
    {"efxGlow", {0.6f, 0.6f, 0.6f, 2, 1}},
    {"efxGlow", {0.6f, 0.6f, 0.6f, 2, 6}},
    {"efxGlow", {0.7f, 0.7f, 0.9f, 2, 10}},
    {"efxGlow", {0.75f, 0.75f, 0.75f, 1, 4}},
    {"efxGlow", {0.3f, 0.4f, 0.5f, 5, 16}},
    {"efxGlow", {0.5f, 0.5f, 0.5f, 3, 5.5f}},
    // efxBoxBlur: radius
    {"efxBoxBlur", {0}},
    {"efxBoxBlur", {2.5f}},
    {"efxBoxBlur", {4}},
    {"efxBoxBlur", {8}},
    {"efxBoxBlur", {16}},
    // efxRadialBlur: copies, multipass, alpha, strength, centre (start, end)
    {"efxRadialBlur", {10, 0, 0.6f, 0.6f, 0.015f, 0.015f, 0.5f, 0.375f, 0.5f, 0.375f}, kAlpha, kOneMinus},
    {"efxRadialBlur", {10, 0, 0.3f, 0.3f, 0.05f, 0.05f, 0.3f, 0.6f, 0.3f, 0.6f}, kAlpha, kOneMinus},
    {"efxRadialBlur", {30, 0, 0.2f, 0.2f, 0.02f, 0.02f, 0.5f, 0.5f, 0.5f, 0.5f}, kAlpha, kOneMinus},
    {"efxRadialBlur", {6, 0, 0.15f, 0.15f, 0.03f, 0.03f, 0.7f, 0.2f, 0.7f, 0.2f}, kAlpha, kOne},
    {"efxRadialBlur", {8, 0, 1, 1, 0.02f, 0.02f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"efxRadialBlur", {1, 0, 0.5f, 0.5f, 0.02f, 0.02f, 0.5f, 0.5f, 0.5f, 0.5f}, kAlpha, kOneMinus},
    // efxRadialGlow: threshold r g b, passes, copies, multipass, alpha, strength, centre
    {"efxRadialGlow", {0.7f, 0.6f, 0.5f, 1, 12, 0, 0.5f, 0.5f, 0.03f, 0.03f, 0.674f, 0.488f, 0.632f, 0.493f}},
    {"efxRadialGlow", {0.5f, 0.5f, 0.5f, 2, 20, 0, 0.3f, 0.3f, 0.05f, 0.05f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {"efxRadialGlow", {0.6f, 0.6f, 0.6f, 3, 8, 0, 0.2f, 0.2f, 0.02f, 0.02f, 0.3f, 0.3f, 0.3f, 0.3f}, kAlpha, kOne},
    {"efxRadialGlow", {0.6f, 0.6f, 0.6f, 2, 0, 0, 0.5f, 0.5f, 0.02f, 0.02f, 0.5f, 0.5f, 0.5f, 0.5f}},
};

}   // namespace

TEST(FastEffects, LookLikeTheFixedPasses)
{
    driver_start();
    if (!glDriver.caps.ext.shaders || !glDriver.caps.ext.framebufferObject)
        GTEST_SKIP() << "the driver offers no GLSL or framebuffer objects";
    std::printf("%-90s %8s %9s %8s\n", "case", "largest", ">2 lvls", "PSNR dB");
    for (const Case& c : kCases) {
        const std::vector<unsigned char> fixed = render(c, 0);
        const unsigned before = fast_runs;
        const std::vector<unsigned char> fast = render(c, 1);
        EXPECT_EQ(fast_runs, before + 1) << describe(c) << ": the faster passes did not run";
        const Difference d = compare(fixed, fast);
        std::printf("%-90s %8d %8.4f%% %8.2f\n", describe(c).c_str(), d.largest, 100 * d.overTwo, d.psnr);
        EXPECT_LE(d.overTwo, 0.001) << describe(c) << ": largest difference " << d.largest;
        EXPECT_GE(d.psnr, 40) << describe(c);
    }
    glDriver.settings.fastEffects = 1;
}

// Multipass zooms, and gl_fast_effects 0, take the fixed passes.
TEST(FastEffects, FixedPassesWhereAsked)
{
    driver_start();
    const Case multipass{"efxRadialBlur", {10, 1, 0.6f, 0.6f, 0.015f, 0.015f, 0.5f, 0.5f, 0.5f, 0.5f}, kAlpha,
                         kOneMinus};
    const Case glow{"efxGlow", {0.6f, 0.6f, 0.6f, 2, 6}};
    const unsigned before = fast_runs;
    render(multipass, 1);
    render(glow, 0);
    EXPECT_EQ(fast_runs, before);
    glDriver.settings.fastEffects = 1;
}

// gl_fast_effects 2: the fixed passes of the blurs between framebuffer objects give the very
// same pixels as copying the frame for each pass, and leave the render target (which later
// effects read just past the frame) as the copies leave it.
TEST(FastEffects, FramebufferPassesGiveTheSamePixels)
{
    driver_start();
    if (!glDriver.caps.ext.framebufferObject) GTEST_SKIP() << "the driver offers no framebuffer objects";
    auto renderTarget = [] {
        std::vector<unsigned char> rgb(static_cast<size_t>(glDriver.settings.rttWidth) * glDriver.settings.rttHeight * 3);
        glBindTexture(GL_TEXTURE_2D, tex_array[demoSystem.targets.frameTexture]->glId);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        tex_reset_bind();
        return rgb;
    };
    int compared = 0;
    for (const Case& c : kCases) {
        if (std::string(c.type) != "efxGlow" && std::string(c.type) != "efxBoxBlur") continue;
        const std::vector<unsigned char> copies = render(c, 0), copiesTarget = renderTarget();
        const std::vector<unsigned char> passes = render(c, 2), passesTarget = renderTarget();
        EXPECT_TRUE(copies == passes) << describe(c) << ": largest difference " << compare(copies, passes).largest;
        EXPECT_TRUE(copiesTarget == passesTarget) << describe(c) << ": the render target differs";
        compared++;
    }
    EXPECT_EQ(compared, 11);
    glDriver.settings.fastEffects = 1;
}
