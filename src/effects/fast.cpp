// The heavy effects as GLSL passes between framebuffer objects. The frame is copied once into
// a texture the size of the frame viewport, clamped to its edge (as the fixed passes' copies
// are padded with the frame's edge); the passes then draw from texture to texture, and the
// last one into the frame, blended as the fixed passes end.
#define GL_GLEXT_PROTOTYPES 1
#include "effects/fast.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "effects/filters.h"
#include "gfx/fbo.h"
#include "gfx/gldriver.h"
#include "gfx/shader.h"
#include "resources/texture.h"

namespace {

// ---------------------------------------------------------------- programs

// Every program reads the texture "source" at pixel positions of the texture; the pixel
// being drawn is gl_FragCoord less "origin" (the frame viewport's corner in the window, or 0
// in a texture).
#define FAST_COMMON                                                         \
    "#version 120\n"                                                        \
    "uniform sampler2D source;\n"                                           \
    "uniform vec2 origin;\n"                                                \
    "uniform vec2 size;\n" /* the frame in pixels, the size of every texture */ \
    "vec2 here() { return gl_FragCoord.xy - origin; }\n"                    \
    "vec3 at(vec2 p) { return texture2D(source, p / size).rgb; }\n"

// The high-pass filter: the threshold (in levels) off every channel, then times the gain,
// in whole levels as the frame holds them.
ShaderProgram brightPass{FAST_COMMON
                         "uniform vec3 threshold;\n"
                         "uniform float gain;\n"
                         "void main() {\n"
                         "    vec3 t = max(floor(at(here()) * 255.0 + 0.5) - threshold, 0.0);\n"
                         "    gl_FragColor = vec4(min(t * gain, 255.0) / 255.0, 1.0);\n"
                         "}\n"};

// Nine taps: offsets in pixels and weights. One blur pass of both axes at one offset (the
// two halves of a fixed pass, whose product this is: each axis clamps at its own edges).
ShaderProgram blurPass{FAST_COMMON
                       "uniform vec3 tap[9];\n"
                       "void main() {\n"
                       "    vec2 p = here();\n"
                       "    vec3 sum = vec3(0.0);\n"
                       "    for (int i = 0; i < 9; i++) sum += tap[i].z * at(p + tap[i].xy);\n"
                       "    gl_FragColor = vec4(sum, 1.0);\n"
                       "}\n"};

// Zoomed copies first..last-1 of "source" blended one after the other over "under", each
// step rounded to 8 bits as the frame would hold it. A blend factor is
// f.x + f.y * alpha + f.z * copy + f.w * below.
ShaderProgram zoomPass{FAST_COMMON
                       "uniform sampler2D under;\n"
                       "uniform int first, last;\n"
                       "uniform float count, strength, alpha;\n"
                       "uniform vec2 shift;\n"
                       "uniform vec4 srcFactor, dstFactor;\n"
                       "void main() {\n"
                       "    vec2 x = here() / size;\n"
                       "    vec3 r = texture2D(under, x).rgb;\n"
                       "    for (int i = first; i < last; i++) {\n"
                       "        float k = strength * float(i) * (float(i) / count);\n"
                       "        vec3 c = texture2D(source, shift * k + (x + k) / (1.0 + 2.0 * k)).rgb;\n"
                       "        vec3 f = srcFactor.x + srcFactor.y * alpha + srcFactor.z * c + srcFactor.w * r;\n"
                       "        vec3 g = dstFactor.x + dstFactor.y * alpha + dstFactor.z * c + dstFactor.w * r;\n"
                       "        r = floor(clamp(c * f + r * g, 0.0, 1.0) * 255.0 + 0.5) / 255.0;\n"
                       "    }\n"
                       "    gl_FragColor = vec4(r, 1.0);\n"
                       "}\n"};

// ---------------------------------------------------------------- targets and passes

FboTarget targets[3];   // the frame's copy and two to draw between
const FboTarget* frameCopy = nullptr;

// A value as an 8-bit channel holds it.
float level(float v) { return std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255) / 255; }

// Copies the frame into a texture of its size; false when there is no frame to copy.
bool begin_passes()
{
    const GlDriver& d = glDriver;
    if (d.viewportWidth < 1 || d.viewportHeight < 1) return false;
    for (FboTarget& t : targets) fbo_ensure(t, d.viewportWidth, d.viewportHeight);
    tex_activeUnit(0);
    glBindTexture(GL_TEXTURE_2D, targets[0].texture);
    gldrv_copyColorBuffer();
    frameCopy = &targets[0];
    return true;
}

void end_passes()
{
    shader_useNone();
    fbo_drawIntoWindow();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    tex_reset_bind();
}

// A target other than the ones given.
const FboTarget* other(const FboTarget* a, const FboTarget* b = nullptr)
{
    for (const FboTarget& t : targets)
        if (&t != a && &t != b) return &t;
    return nullptr;
}

// Draws the program in use over a texture (target) or over the frame (null), reading source.
void draw_pass(unsigned program, const FboTarget* source, const FboTarget* target)
{
    const GlDriver& d = glDriver;
    if (target)
        fbo_drawInto(*target);
    else
        fbo_drawIntoWindow();
    glBindTexture(GL_TEXTURE_2D, source->texture);
    shader_setInt(program, "source", 0);
    shader_setVec2(program, "origin", target ? 0.0f : float(d.viewportX), target ? 0.0f : float(d.viewportY));
    shader_setVec2(program, "size", float(d.viewportWidth), float(d.viewportHeight));
    // the unit projection is set: the unit square covers the viewport
    glBegin(GL_QUADS);
    glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(1, 1), glVertex2f(0, 1);
    glEnd();
}

// The high-pass filter of the frame's copy into a target; null when the program is missing.
const FboTarget* bright_pass(float red, float green, float blue, int passes)
{
    const unsigned program = shader_use(brightPass);
    if (!program) return nullptr;
    // the threshold comes off as the 8-bit colour the fixed pass blends with; each
    // amplification quad adds twice what remains
    shader_setVec3(program, "threshold", level(red) * 255, level(green) * 255, level(blue) * 255);
    shader_setFloat(program, "gain", 1 + 2.0f * std::clamp(passes / 2, 0, 128));
    const FboTarget* out = other(frameCopy);
    glDisable(GL_BLEND);
    draw_pass(program, frameCopy, out);
    return out;
}

// Weights of one blur half at the taps -o, 0 and +o.
struct HalfWeights {
    float minus, centre, plus;
};

// The single-unit blur: the tap at -o blended with alpha 0.5, then the one at +o with 0.33.
HalfWeights single_unit_half()
{
    const float a1 = level(0.5f), a2 = level(0.33f);
    return {(1 - a2) * a1, (1 - a2) * (1 - a1), a2};
}

// The two-unit blur: the mean of the taps at +o and -o blended with alpha 0.5.
HalfWeights two_unit_half()
{
    const float a = level(0.5f);
    return {a * 0.5f, 1 - a, a * 0.5f};
}

// The blur passes from source; the last one drawn over the frame with the blending set up
// now (by the caller), the others into targets. False when the program is missing.
bool blur_passes(const FboTarget* source, float radius, HalfWeights w, bool blendLast)
{
    const unsigned program = shader_use(blurPass);
    if (!program) return false;
    const std::vector<float> offsets = filter_blurOffsets(radius);
    const float weight[3] = {w.minus, w.centre, w.plus};
    for (size_t p = 0; p < offsets.size(); p++) {
        const float o = offsets[p];
        float taps[9][3];
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++) {
                taps[j * 3 + i][0] = (i - 1) * o;
                taps[j * 3 + i][1] = (j - 1) * o;
                taps[j * 3 + i][2] = weight[i] * weight[j];
            }
        shader_setVec3Array(program, "tap", &taps[0][0], 9);
        const bool last = p + 1 == offsets.size();
        const FboTarget* target = last ? nullptr : other(source, frameCopy);
        if (last && blendLast)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        draw_pass(program, source, target);
        source = target;
    }
    return true;
}

// A blend factor as parts of constant, alpha, copy and frame colour; false for factors the
// zoom program does not model.
bool factor_parts(GLint factor, float parts[4])
{
    const float table[][5] = {
        {GL_ZERO, 0, 0, 0, 0},           {GL_ONE, 1, 0, 0, 0},
        {GL_SRC_ALPHA, 0, 1, 0, 0},      {GL_ONE_MINUS_SRC_ALPHA, 1, -1, 0, 0},
        {GL_SRC_COLOR, 0, 0, 1, 0},      {GL_ONE_MINUS_SRC_COLOR, 1, 0, -1, 0},
        {GL_DST_COLOR, 0, 0, 0, 1},      {GL_ONE_MINUS_DST_COLOR, 1, 0, 0, -1},
    };
    for (const auto& row : table)
        if (static_cast<GLint>(row[0]) == factor) {
            std::copy(row + 1, row + 5, parts);
            return true;
        }
    return false;
}

// The blending GL is set up with now, for the zoom program.
struct BlendParts {
    float src[4], dst[4];
};
bool current_blend(BlendParts& b)
{
    if (!glIsEnabled(GL_BLEND)) {
        // each copy replaces what is below it
        const float one[4] = {1, 0, 0, 0}, zero[4] = {0, 0, 0, 0};
        std::copy(one, one + 4, b.src), std::copy(zero, zero + 4, b.dst);
        return true;
    }
    GLint src = 0, dst = 0, srcAlpha = 0, dstAlpha = 0, equation = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    return equation == GL_FUNC_ADD && factor_parts(src, b.src) && factor_parts(dst, b.dst);
}

// The zoomed copies of source over itself, as the fixed passes draw them with the blending b:
// all in one pass from one copy, or (multipass) one pass per copy, each zooming the result of
// the one before. The last pass is drawn over the frame, with GL blending as finalBlend says
// (the glow adds it to the frame), the others into targets.
bool zoom_passes(const FboTarget* source, const BlendParts& b, int copies, float strength, float cx, float cy,
                 int multipass, float alpha, bool finalBlend)
{
    const unsigned program = shader_use(zoomPass);
    if (!program) return false;
    const GlDriver& d = glDriver;
    // the fixed passes shift the copies by k times the offset in render-target coordinates
    const float ax = cx - 0.5f, ay = 0.5f - cy;
    shader_setVec2(program, "shift", ax * d.rttWidth / d.viewportWidth, ay * d.rttHeight / d.viewportHeight);
    shader_setFloat(program, "count", float(copies));
    shader_setFloat(program, "strength", strength);
    shader_setFloat(program, "alpha", level(alpha));
    shader_setVec4(program, "srcFactor", b.src);
    shader_setVec4(program, "dstFactor", b.dst);
    shader_setInt(program, "under", 1);
    const int step = multipass ? 1 : std::max(copies, 1);
    for (int first = 0; first < std::max(copies, 1); first += step) {
        const bool last = first + step >= copies;
        const FboTarget* target = last ? nullptr : other(source, frameCopy);
        shader_setInt(program, "first", first);
        shader_setInt(program, "last", std::min(first + step, copies));
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, source->texture);
        glActiveTexture(GL_TEXTURE0);
        if (last && finalBlend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        draw_pass(program, source, target);
        source = target;
    }
    return true;
}

}   // namespace

bool fast_effectsOn()
{
    return glDriver.fastEffects && shader_available() && fbo_available() && !glIsEnabled(GL_FOG);
}

bool fast_glow(float red, float green, float blue, int passes, float radius)
{
    if (!fast_effectsOn() || !begin_passes()) return false;
    const FboTarget* bright = bright_pass(red, green, blue, passes);
    // the blurred bright parts are added to the untouched frame, which the window still holds
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
    const bool done = bright && blur_passes(bright, radius, single_unit_half(), true);
    end_passes();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    return done;
}

bool fast_boxBlur(float radius)
{
    if (!fast_effectsOn() || !begin_passes()) return false;
    const bool done = blur_passes(frameCopy, radius, two_unit_half(), false);
    end_passes();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 0.33f);
    return done;
}

bool fast_radialBlur(int copies, float strength, float cx, float cy, int multipass, float alpha)
{
    BlendParts b;
    const bool blending = glIsEnabled(GL_BLEND);
    if (!fast_effectsOn() || !current_blend(b)) return false;
    glColor4f(1, 1, 1, alpha);
    if (copies <= 0) return true;   // nothing to draw
    if (!begin_passes()) return false;
    const bool done = zoom_passes(frameCopy, b, copies, strength, cx, cy, multipass, alpha, false);
    end_passes();
    if (blending) glEnable(GL_BLEND);
    return done;
}

bool fast_radialGlow(float red, float green, float blue, int passes, int copies, float strength, float cx,
                     float cy, int multipass, float alpha)
{
    BlendParts b;
    if (!fast_effectsOn() || !current_blend(b) || !begin_passes()) return false;
    const FboTarget* bright = bright_pass(red, green, blue, passes);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
    bool done = bright != nullptr;
    if (done && copies > 0)
        done = zoom_passes(bright, b, copies, strength, cx, cy, multipass, alpha, true);
    else if (done)
        done = blur_passes(bright, 0, {0, 1, 0}, true);   // no copies: the bright parts as they are
    end_passes();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    return done;
}
