// The heavy effects as GLSL passes between framebuffer objects. The frame is copied once into
// a texture the size of the frame viewport, clamped to its edge (as the fixed passes' copies
// are padded with the frame's edge); the passes then draw from texture to texture, and the
// last one into the frame, blended as the fixed passes end.
#define GL_GLEXT_PROTOTYPES 1
#include "effects/fast.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "base/demo.h"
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
    "#version 130\n"                                                        \
    "uniform sampler2D source;\n"                                           \
    "uniform vec2 origin;\n"                                                \
    "uniform vec2 size;\n" /* the frame in pixels, the size of every texture */ \
    "vec2 here() { return gl_FragCoord.xy - origin; }\n"                    \
    "vec3 at(vec2 p) { return texture2D(source, p / size).rgb; }\n"            \
    "vec3 whole(sampler2D s) { return texelFetch(s, ivec2(here()), 0).rgb; }\n" /* at this pixel's texel */ \
    "vec3 levels(vec3 v) { return floor(v * 255.0 + 0.5); }\n"                  \
    "vec3 times(vec3 a, vec3 b) { return floor(a * b * (1.0 / 255.0) + 0.5); }\n" /* levels times levels */

// The high-pass filter: the threshold (in levels) off every channel, then times the gain,
// in whole levels as the frame holds them.
ShaderProgram brightPass{FAST_COMMON
                         "uniform vec3 threshold;\n"
                         "uniform float gain;\n"
                         "void main() {\n"
                         "    vec3 t = max(levels(whole(source)) - threshold, 0.0);\n"
                         "    gl_FragColor = vec4(min(t * gain, 255.0) / 255.0, 1.0);\n"
                         "}\n"};

// One half of a blur pass: the taps at -step, 0 and +step pixels along one axis, blended as
// the fixed passes blend them in 8 bits (alphas a1 and a2 in levels): the single-unit blur
// lays the tap at -step over the frame with a1, then the one at +step with a2; the
// two-unit blur lays the mean of both with a1. Taps outside the frame read its edge.
// "blurWhole" reads whole texels (steps of whole pixels: the same as filtering at texel
// centres, and much cheaper), "blurBetween" filters between texels.
#define FAST_BLUR(FETCH)                                                                   \
    "uniform vec2 step;\n"                                                                 \
    "uniform float a1, a2;\n"                                                              \
    "uniform bool twoUnit;\n"                                                              \
    "vec3 blend(vec3 src, float a, vec3 dst) { return min(times(src, vec3(a)) + times(dst, vec3(255.0 - a)), 255.0); }\n" \
    "void main() {\n"                                                                      \
    "    vec2 p = here();\n"                                                               \
    "    vec3 minus = levels(" FETCH "(p - step)), plus = levels(" FETCH "(p + step));\n"  \
    "    vec3 r = levels(" FETCH "(p));\n"                                                 \
    "    if (twoUnit) r = blend(floor((minus + plus) * 0.5 + 0.5), a1, r);\n"              \
    "    else r = blend(plus, a2, blend(minus, a1, r));\n"                                 \
    "    gl_FragColor = vec4(r / 255.0, 1.0);\n"                                           \
    "}\n"
ShaderProgram blurWhole{FAST_COMMON
                        "vec3 texel(vec2 p) {\n"
                        "    ivec2 i = clamp(ivec2(floor(p)), ivec2(0), ivec2(size) - 1);\n"
                        "    return texelFetch(source, i, 0).rgb;\n"
                        "}\n" FAST_BLUR("texel")};
ShaderProgram blurBetween{FAST_COMMON FAST_BLUR("at")};

// Zoomed copies of "source" blended one after the other over "under", in whole levels as
// the frame's 8-bit blending does: each term (copy times source factor, what is below times
// destination factor) rounded, then added and clamped. Copy i is read at x * place[i].x +
// place[i].yz, x being the pixel's place in the frame (0 to 1). "zoomConstant" takes
// factors that depend on the alpha alone (sf and df, in levels / 255); "zoomColour" any of
// constant, alpha, copy and below (a factor in levels is f.x * 255 + f.y * alpha + f.z * copy
// + f.w * below).
constexpr int kMaxZoomCopies = 64;
#define FAST_ZOOM(BLEND)                                                                            \
    "uniform sampler2D under;\n"                                                                    \
    "uniform int copies;\n"                                                                         \
    "uniform vec3 place[64];\n"                                                                     \
    "void main() {\n"                                                                               \
    "    vec2 x = here() / size;\n"                                                                 \
    "    vec3 r = levels(whole(under));\n"                                                          \
    "    for (int i = 0; i < copies; i++) {\n"                                                      \
    "        vec3 c = levels(texture2D(source, x * place[i].x + place[i].yz).rgb);\n"              \
    "        r = min(" BLEND ", 255.0);\n"                                                          \
    "    }\n"                                                                                       \
    "    gl_FragColor = vec4(r / 255.0, 1.0);\n"                                                    \
    "}\n"
ShaderProgram zoomConstant{FAST_COMMON "uniform float sf, df;\n" FAST_ZOOM("floor(c * sf + 0.5) + floor(r * df + 0.5)")};
ShaderProgram zoomColour{FAST_COMMON
                         "uniform float alpha;\n"
                         "uniform vec4 srcFactor, dstFactor;\n"
                         "vec3 factor(vec4 f, vec3 c, vec3 r) { return f.x * 255.0 + f.y * alpha + f.z * c + f.w * r; }\n"
                         FAST_ZOOM("times(c, factor(srcFactor, c, r)) + times(r, factor(dstFactor, c, r))")};

// ---------------------------------------------------------------- targets and passes

FboTarget targets[3];   // the frame's copy and two to draw between
const FboTarget* frameCopy = nullptr;

// A value as an 8-bit channel holds it.
float level(float v) { return std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255) / 255; }

// Copies the frame into a texture of its size; false when there is no frame to copy.
bool begin_passes()
{
    const GlDriver& d = glDriver;
    if (d.geometry.viewportWidth < 1 || d.geometry.viewportHeight < 1) return false;
    for (FboTarget& t : targets) fbo_ensure(t, d.geometry.viewportWidth, d.geometry.viewportHeight);
    tex_activeUnit(0);
    glBindTexture(GL_TEXTURE_2D, targets[0].texture);
    gldrv_copyColorBuffer();
    frameCopy = &targets[0];
    return true;
}

void end_passes()
{
    fast_runs++;
    shader_useNone();
    fbo_drawIntoWindow();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    tex_reset_bind();
}

// The fixed passes' copies leave the frame's edge repeated past the frame in frameTexture,
// up to reach texels, where a later effect sampling just past the frame reads it: the same
// from the frame in source.
void leave_edges(const FboTarget* source, int reach)
{
    fbo_repeatEdgesInto(*source, tex_array[demoSystem.targets.frameTexture]->glId, reach);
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
    shader_setVec2(program, "origin", target ? 0.0f : float(d.geometry.viewportX), target ? 0.0f : float(d.geometry.viewportY));
    shader_setVec2(program, "size", float(d.geometry.viewportWidth), float(d.geometry.viewportHeight));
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

// Which of the two box blurs the fixed passes draw.
enum class BlurKind { SingleUnit, TwoUnit };

// The blur passes from source in the order of the fixed passes: at each offset the
// horizontal half, then the vertical one. The last half is drawn over the frame with the
// blending set up now (by the caller) when blendLast, unblended otherwise; the others into
// targets. False when a program is missing.
bool blur_passes(const FboTarget* source, float radius, BlurKind kind, bool blendLast)
{
    const std::vector<float> offsets = filter_blurOffsets(radius);
    const size_t halves = offsets.size() * 2;
    for (size_t h = 0; h < halves; h++) {
        const float o = offsets[h / 2];
        const bool vertical = h % 2 == 1;
        const unsigned program = shader_use(o == std::floor(o) ? blurWhole : blurBetween);
        if (!program) return false;
        shader_setVec2(program, "step", vertical ? 0 : o, vertical ? o : 0);
        shader_setFloat(program, "a1", level(0.5f) * 255);
        shader_setFloat(program, "a2", level(0.33f) * 255);
        shader_setInt(program, "twoUnit", kind == BlurKind::TwoUnit);
        const bool last = h + 1 == halves;
        // the fixed passes leave their last copy's edges in the render target past the frame,
        // where later effects may read them
        if (last) leave_edges(source, filter_tapReach(o));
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
    GLint src = 0, dst = 0, equation = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    return equation == GL_FUNC_ADD && factor_parts(src, b.src) && factor_parts(dst, b.dst);
}

// The zoomed copies of source over itself, in one pass from one copy, as the fixed passes
// draw them with the blending b; drawn over the frame, GL-blended when finalBlend (the glow
// adds it to the frame).
bool zoom_pass(const FboTarget* source, const BlendParts& b, int copies, float strength, float cx, float cy,
               float alpha, bool finalBlend)
{
    const bool constant = b.src[2] == 0 && b.src[3] == 0 && b.dst[2] == 0 && b.dst[3] == 0;
    const unsigned program = copies <= kMaxZoomCopies ? shader_use(constant ? zoomConstant : zoomColour) : 0;
    if (!program) return false;
    const float a = level(alpha) * 255;
    if (constant) {
        shader_setFloat(program, "sf", (b.src[0] * 255 + b.src[1] * a) / 255);
        shader_setFloat(program, "df", (b.dst[0] * 255 + b.dst[1] * a) / 255);
    } else {
        shader_setFloat(program, "alpha", a);
        shader_setVec4(program, "srcFactor", b.src);
        shader_setVec4(program, "dstFactor", b.dst);
    }
    // copy i is the frame enlarged by k on every side, shifted by k times the offset of the
    // centre in render-target coordinates (as the fixed passes' texture coordinates are)
    const GlDriver& d = glDriver;
    const float ax = (cx - 0.5f) * d.settings.rttWidth / d.geometry.viewportWidth, ay = (0.5f - cy) * d.settings.rttHeight / d.geometry.viewportHeight;
    std::vector<float> place;
    for (int i = 0; i < copies; i++) {
        const float k = strength * i * (static_cast<float>(i) / copies);
        const float scale = 1 / (1 + 2 * k);
        place.insert(place.end(), {scale, ax * k + k * scale, ay * k + k * scale});
    }
    shader_setInt(program, "copies", copies);
    if (copies > 0) shader_setVec3Array(program, "place", place.data(), copies);
    shader_setInt(program, "under", 1);
    leave_edges(source, INT_MAX);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, source->texture);
    glActiveTexture(GL_TEXTURE0);
    if (finalBlend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    draw_pass(program, source, nullptr);
    return true;
}

}   // namespace

unsigned fast_runs = 0;

bool fast_effectsOn()
{
    return glDriver.settings.fastEffects == 1 && shader_available() && fbo_available() && !glIsEnabled(GL_FOG);
}

bool fast_glow(float red, float green, float blue, int passes, float radius)
{
    if (!fast_effectsOn() || !begin_passes()) return false;
    const FboTarget* bright = bright_pass(red, green, blue, passes);
    // the blurred bright parts are added to the untouched frame, which the window still holds
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
    const bool done = bright && blur_passes(bright, radius, BlurKind::SingleUnit, true);
    end_passes();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    return done;
}

bool fast_boxBlur(float radius)
{
    if (!fast_effectsOn() || !begin_passes()) return false;
    const bool done = blur_passes(frameCopy, radius, BlurKind::TwoUnit, false);
    end_passes();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 0.33f);
    return done;
}

bool fast_radialBlur(int copies, float strength, float cx, float cy, int multipass, float alpha)
{
    BlendParts b;
    const bool blending = glIsEnabled(GL_BLEND);
    if (multipass || !fast_effectsOn() || !current_blend(b)) return false;
    glColor4f(1, 1, 1, alpha);
    if (copies <= 0) return true;   // nothing to draw
    if (!begin_passes()) return false;
    const bool done = zoom_pass(frameCopy, b, copies, strength, cx, cy, alpha, false);
    end_passes();
    if (blending) glEnable(GL_BLEND);
    return done;
}

bool fast_radialGlow(float red, float green, float blue, int passes, int copies, float strength, float cx,
                     float cy, int multipass, float alpha)
{
    BlendParts b;
    if (multipass || !fast_effectsOn() || !current_blend(b) || !begin_passes()) return false;
    const FboTarget* bright = bright_pass(red, green, blue, passes);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
    // with no copies the bright parts are added as they are
    const bool done = bright && zoom_pass(bright, b, copies, strength, cx, cy, alpha, true);
    end_passes();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    return done;
}
