// Screen filter kernels shared by the blur and glow sections: the single-unit and the
// two-unit box blur, the high-pass filter, and the offset quads they draw.
#define GL_GLEXT_PROTOTYPES 1
#include "effects/filters.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "gfx/gldriver.h"
#include "resources/texture.h"

namespace {

constexpr int kMaxChannelBits = 16;

// The amplification quads that can still change a pixel: after k quads a channel that kept
// one level above the threshold holds 1 + 2k levels, so with b bits per channel every
// non-zero channel is saturated after 2^(b-1) quads. A script's pass count beyond that only
// costs fill rate (and a huge one would stall the frame).
int amplify_quad_limit()
{
    GLint bits[3] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    const int b = std::clamp(std::max({bits[0], bits[1], bits[2]}), 1, kMaxChannelBits);
    return 1 << (b - 1);
}

// One full-screen quad with the frame's coordinates on both units.
void emit_frame_quad_multi()
{
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0, 0), glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0, 0), glVertex2f(0, 0);
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, u, 0), glMultiTexCoord2fARB(GL_TEXTURE1_ARB, u, 0), glVertex2f(1, 0);
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, u, v), glMultiTexCoord2fARB(GL_TEXTURE1_ARB, u, v), glVertex2f(1, 1);
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0, v), glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0, v), glVertex2f(0, 1);
}

// Texels past the frame's edge a tap at offset o pixels reads, with bilinear filtering.
int tap_reach(float offset) { return offset < 65536 ? static_cast<int>(std::ceil(offset)) + 1 : INT_MAX; }

}   // namespace

float filter_nextBlurOffset(float offset, float radius)
{
    if (!(radius > offset)) return 0;   // also ends a radius that is not a number
    return std::min(2 * offset, radius);
}

std::vector<float> filter_blurOffsets(float radius)
{
    std::vector<float> offsets;
    for (float o = 1; o != 0; o = filter_nextBlurOffset(o, radius)) offsets.push_back(o);
    return offsets;
}

void drawOffsetQuad(float du, float dv, float alpha)
{
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    // in GL_REPLACE mode only the alpha of this colour reaches the fragment
    glColor4f(0, 0, 0, alpha);
    glTexCoord2f(du, dv), glVertex2f(0, 0);
    glTexCoord2f(du + u, dv), glVertex2f(1, 0);
    glTexCoord2f(du + u, dv + v), glVertex2f(1, 1);
    glTexCoord2f(du, dv + v), glVertex2f(0, 1);
}

void drawOffsetQuadMulti(float du, float dv)
{
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    const float corner[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    const float vertex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, corner[i][0] + du, corner[i][1] + dv);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, corner[i][0] - du, corner[i][1] - dv);
        glVertex2f(vertex[i][0], vertex[i][1]);
    }
}

void render_boxblur(int texture, float radius)
{
    tex_bind(texture);
    for (float o = 1; o != 0; o = filter_nextBlurOffset(o, radius)) {
        const float du = o / glDriver.settings.rttWidth, dv = o / glDriver.settings.rttHeight;
        // alpha 0.5 then 0.33 over the frame leaves about a third of each of the three taps
        gldrv_copyColorBufferEdges(tap_reach(o));
        glBegin(GL_QUADS);
        drawOffsetQuad(-du, 0, 0.5f);
        drawOffsetQuad(du, 0, 0.33f);
        glEnd();
        gldrv_copyColorBufferEdges(tap_reach(o));
        glBegin(GL_QUADS);
        drawOffsetQuad(0, -dv, 0.5f);
        drawOffsetQuad(0, dv, 0.33f);
        glEnd();
    }
}

void render_boxblur_ext(int texture, float radius)
{
    const GLuint name = tex_array[texture]->glId;
    gldrv_enable_multitexture();

    tex_activeUnit(0);
    tex_bindName(GL_TEXTURE_2D, name);
    tex_envMode(GL_REPLACE);

    // unit 1: half of unit 0's tap plus half of its own, at the constant alpha 0.5
    tex_activeUnit(1);
    tex_bindName(GL_TEXTURE_2D, name);
    const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
    tex_envMode(GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);

    glColor4f(1, 1, 1, 0.33f);
    for (float o = 1; o != 0; o = filter_nextBlurOffset(o, radius)) {
        const float du = o / glDriver.settings.rttWidth, dv = o / glDriver.settings.rttHeight;
        // unit 1 is active: the copy lands in the same texture that both units sample
        gldrv_copyColorBufferEdges(tap_reach(o));
        glBegin(GL_QUADS);
        drawOffsetQuadMulti(du, 0);
        glEnd();
        gldrv_copyColorBufferEdges(tap_reach(o));
        glBegin(GL_QUADS);
        drawOffsetQuadMulti(0, dv);
        glEnd();
    }
    gldrv_disable_multitexture();
}

void render_highpassfilter_ext(int texture, float red, float green, float blue, int passes)
{
    const GLuint name = tex_array[texture]->glId;

    // the threshold comes off every pixel, channels clamping at 0
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    glColor4f(red, green, blue, 0);
    gldrv_screenquad();
    glBlendEquation(GL_FUNC_ADD);

    gldrv_enable_multitexture();
    tex_activeUnit(0);
    tex_bindName(GL_TEXTURE_2D, name);
    gldrv_copyColorBuffer();
    tex_envMode(GL_REPLACE);

    // unit 1 adds its own sample to unit 0's: each quad adds twice the thresholded frame
    tex_activeUnit(1);
    tex_bindName(GL_TEXTURE_2D, name);
    tex_envMode(GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_ADD);

    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1, 1, 1, 1);
    const int quads = std::min(passes / 2, amplify_quad_limit());
    glBegin(GL_QUADS);
    for (int i = 0; i < quads; i++) emit_frame_quad_multi();
    glEnd();
    gldrv_disable_multitexture();
}
