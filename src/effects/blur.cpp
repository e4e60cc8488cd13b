// Blur and glow effects: efxBoxBlur, efxHighPassFilter, efxGlow, efxRadialBlur,
// efxRadialGlow, efxMotionBlur, efxMotionBlurAccum and efxAccum. They soften, smear or
// brighten the picture drawn so far in the frame, through the render targets and the
// filter kernels; they set their own blending, and take the section's blend line only
// where a type says so.
#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <memory>

#include "effects/filters.h"
#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

namespace {

struct BoxBlurVars : SectionVars {
    float radius = 0;   // pixels; rewritten every frame when a spline gives it
};

struct HighPassVars : SectionVars {
    float red = 0, green = 0, blue = 0;   // threshold colour
    int passes = 0;
};

struct GlowVars : SectionVars {
    float red = 0, green = 0, blue = 0;
    int passes = 0;
    float radius = 0;   // blur radius, pixels
};

// The zoomed copies shared by the radial blur and the radial glow.
struct ZoomParams {
    int copies = 0;
    int multipass = 0;                    // copy the frame again before every zoomed copy
    float alphaStart = 0, alphaEnd = 0;
    float strengthStart = 0, strengthEnd = 0;
    float xStart = 0, xEnd = 0;           // zoom centre, 0..1 across
    float yStart = 0, yEnd = 0;           // zoom centre, 0..1 down
};

struct RadialBlurVars : SectionVars {
    ZoomParams zoom;
};

struct RadialGlowVars : SectionVars {
    float red = 0, green = 0, blue = 0;
    int passes = 0;
    ZoomParams zoom;
};

struct MotionBlurVars : SectionVars {
    int texture = -1;                     // the previous frame, kept across frames
    float alphaStart = 0, alphaEnd = 0;
    int firstFrame = 1;                   // the texture holds nothing of this activation yet
};

struct MotionBlurAccumVars : SectionVars {
    float factor = 0;                     // weight of the accumulated picture
};

struct AccumVars : SectionVars {
    int copies = 0;
    float alphaStart = 0, alphaEnd = 0;
};

// params, from index first on: copies, multipass, alpha, strength, then the centre as
// x and y at the start followed by x and y at the end
ZoomParams zoom_params(int first)
{
    const auto& p = mySection->param;
    ZoomParams z;
    z.copies = section_count(first, kMaxEffectCopies);
    z.multipass = p[first + 1] == 1 ? 1 : 0;
    z.alphaStart = p[first + 2], z.alphaEnd = p[first + 3];
    z.strengthStart = p[first + 4], z.strengthEnd = p[first + 5];
    z.xStart = p[first + 6], z.yStart = p[first + 7];
    z.xEnd = p[first + 8], z.yEnd = p[first + 9];
    return z;
}

// Where the zoom stands at this frame.
struct ZoomFrame {
    float alpha, strength, cx, cy;
};

ZoomFrame zoom_frame(const ZoomParams& z)
{
    // the centre is the weighted mean of its start and end, which rounds unlike section_lerp
    const float t = section_progress();
    return {section_lerp(z.alphaStart, z.alphaEnd), section_lerp(z.strengthStart, z.strengthEnd),
            (1 - t) * z.xStart + t * z.xEnd, (1 - t) * z.yStart + t * z.yEnd};
}

// The frame drawn n times, copy i enlarged by k = s * i^2 / n on every side and shifted
// towards the centre; copy 0 is the frame itself. Copies into the texture bound on the
// active unit.
void draw_zoomed_copies(int n, float s, float cx, float cy, int multipass)
{
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    const float ax = cx - 0.5f, ay = 0.5f - cy;
    // an enlarged copy reaches as far past the frame as its zoom: every texel there holds the edge
    if (!multipass) {
        gldrv_copyColorBufferEdges(INT_MAX);
        glBegin(GL_QUADS);
    }
    for (int i = 0; i < n; i++) {
        const float k = s * i * (static_cast<float>(i) / n);
        const float tu = ax * k, tv = ay * k;
        if (multipass) {
            // every copy zooms the result of the previous ones
            gldrv_copyColorBufferEdges(INT_MAX);
            glBegin(GL_QUADS);
        }
        glTexCoord2f(tu, tv + v), glVertex2f(-k, 1 + k);
        glTexCoord2f(tu, tv), glVertex2f(-k, -k);
        glTexCoord2f(tu + u, tv), glVertex2f(1 + k, -k);
        glTexCoord2f(tu + u, tv + v), glVertex2f(1 + k, 1 + k);
        if (multipass) glEnd();
    }
    if (!multipass) glEnd();
}

// Adds the untouched frame kept in auxTexture on top of what the glows drew.
void add_aux_frame()
{
    tex_bind(demoSystem.targets.auxTexture);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1, 1, 1, 1);
    gldrv_texscreenquad();
}

}   // namespace

// ---------------------------------------------------------------- efxBoxBlur

void load_efxBoxBlur()
{
    Section& s = *mySection;
    if (s.paramCount != 1 && s.splineCount != 1) section_error("1 param or spline needed");
    auto vars = std::make_unique<BoxBlurVars>();
    if (s.paramCount == 1) vars->radius = s.param[0];
    s.vars = std::move(vars);
}
void render_efxBoxBlur()
{
    Section& s = *mySection;
    auto& v = s.varsAs<BoxBlurVars>();
    overlay_begin(OverlayBlend::On);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // a param wins over a spline
    if (s.paramCount != 1) {
        SplineSample sample{};
        dkernel_getSpline(0, s.elapsed, sample.data());
        v.radius = sample[0];
    }
    render_boxblur_ext(demoSystem.targets.frameTexture, v.radius);
    glClear(GL_DEPTH_BUFFER_BIT);
    overlay_end(OverlayBlend::On);
}
// ---------------------------------------------------------------- efxHighPassFilter

void load_efxHighPassFilter()
{
    Section& s = *mySection;
    if (s.paramCount != 4) section_error("4 params needed");
    auto vars = std::make_unique<HighPassVars>();
    vars->red = s.param[0], vars->green = s.param[1], vars->blue = s.param[2];
    vars->passes = section_paramInt(s.param[3]);
    s.vars = std::move(vars);
}
void render_efxHighPassFilter()
{
    const auto& v = mySection->varsAs<HighPassVars>();
    overlay_begin(OverlayBlend::On);
    render_highpassfilter_ext(demoSystem.targets.frameTexture, v.red, v.green, v.blue, v.passes);
    // the depth buffer is left as it is: later sections may still draw against it
    overlay_end(OverlayBlend::On);
}
// ---------------------------------------------------------------- efxGlow

void load_efxGlow()
{
    Section& s = *mySection;
    if (s.paramCount != 5) section_error("5 params needed");
    auto vars = std::make_unique<GlowVars>();
    vars->red = s.param[0], vars->green = s.param[1], vars->blue = s.param[2];
    vars->passes = section_paramInt(s.param[3]);
    vars->radius = s.param[4];
    s.vars = std::move(vars);
}
void render_efxGlow()
{
    const auto& v = mySection->varsAs<GlowVars>();
    // keep the untouched frame; the filters work on frameTexture
    tex_bind(demoSystem.targets.auxTexture);
    gldrv_copyColorBuffer();
    overlay_begin(OverlayBlend::On);
    render_highpassfilter_ext(demoSystem.targets.frameTexture, v.red, v.green, v.blue, v.passes);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    render_boxblur(demoSystem.targets.frameTexture, v.radius);
    add_aux_frame();
    glClear(GL_DEPTH_BUFFER_BIT);
    overlay_end(OverlayBlend::On);
}
// ---------------------------------------------------------------- efxRadialBlur

void load_efxRadialBlur()
{
    Section& s = *mySection;
    if (s.paramCount != 10) section_error("10 params needed");
    auto vars = std::make_unique<RadialBlurVars>();
    vars->zoom = zoom_params(0);
    s.vars = std::move(vars);
}
void render_efxRadialBlur()
{
    const auto& z = mySection->varsAs<RadialBlurVars>().zoom;
    const ZoomFrame f = zoom_frame(z);
    // without a blend line the copies overwrite each other: the most enlarged one remains
    overlay_begin(OverlayBlend::Section);
    tex_bind(demoSystem.targets.frameTexture);
    glColor4f(1, 1, 1, f.alpha);
    draw_zoomed_copies(z.copies, f.strength, f.cx, f.cy, z.multipass);
    glClear(GL_DEPTH_BUFFER_BIT);
    overlay_end(OverlayBlend::Section);
}
// ---------------------------------------------------------------- efxRadialGlow

void load_efxRadialGlow()
{
    Section& s = *mySection;
    if (s.paramCount != 14) section_error("14 params needed");
    auto vars = std::make_unique<RadialGlowVars>();
    vars->red = s.param[0], vars->green = s.param[1], vars->blue = s.param[2];
    vars->passes = section_paramInt(s.param[3]);
    vars->zoom = zoom_params(4);
    s.vars = std::move(vars);
}
void render_efxRadialGlow()
{
    Section& s = *mySection;
    const auto& v = s.varsAs<RadialGlowVars>();
    tex_bind(demoSystem.targets.auxTexture);
    gldrv_copyColorBuffer();
    overlay_begin(OverlayBlend::On);
    render_highpassfilter_ext(demoSystem.targets.frameTexture, v.red, v.green, v.blue, v.passes);
    const ZoomFrame f = zoom_frame(v.zoom);
    if (s.blend)
        glBlendFunc(s.blendSrc, s.blendDst);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, f.alpha);
    // the high-pass filter left frameTexture bound on unit 0 (behind the bind cache)
    draw_zoomed_copies(v.zoom.copies, f.strength, f.cx, f.cy, v.zoom.multipass);
    add_aux_frame();
    glClear(GL_DEPTH_BUFFER_BIT);
    overlay_end(OverlayBlend::On);
}
// ---------------------------------------------------------------- efxMotionBlur

void load_efxMotionBlur()
{
    Section& s = *mySection;
    if (s.paramCount != 2) section_error("2 params needed");
    auto vars = std::make_unique<MotionBlurVars>();
    vars->texture = tex_new(glDriver.settings.rttWidth, glDriver.settings.rttHeight, GL_RGB, 3);
    tex_properties(vars->texture, kTexNoMipmaps | kTexClamp | kTexModulate);
    tex_upload(vars->texture);
    vars->alphaStart = s.param[0], vars->alphaEnd = s.param[1];
    s.vars = std::move(vars);
}
void init_efxMotionBlur() { mySection->varsAs<MotionBlurVars>().firstFrame = 1; }
void render_efxMotionBlur()
{
    auto& v = mySection->varsAs<MotionBlurVars>();
    glClear(GL_DEPTH_BUFFER_BIT);
    overlay_begin(OverlayBlend::Section);
    glColor4f(1, 1, 1, section_lerp(v.alphaStart, v.alphaEnd));
    tex_bind(v.texture);
    // the texture holds a frame of an earlier activation, or nothing yet: no feedback
    if (v.firstFrame)
        v.firstFrame = 0;
    else
        gldrv_texscreenquad();
    gldrv_copyColorBuffer();   // for the next frame
    overlay_end(OverlayBlend::Section);
}
// ---------------------------------------------------------------- efxMotionBlurAccum

void load_efxMotionBlurAccum()
{
    Section& s = *mySection;
    if (!glDriver.settings.accum) section_error("accum buffer is not active");
    if (s.paramCount != 1) section_error("1 param needed");
    auto vars = std::make_unique<MotionBlurAccumVars>();
    vars->factor = s.param[0];
    s.vars = std::move(vars);
}
void init_efxMotionBlurAccum() { glClear(GL_ACCUM_BUFFER_BIT); }
void render_efxMotionBlurAccum()
{
    const float f = mySection->varsAs<MotionBlurAccumVars>().factor;
    glAccum(GL_MULT, f);
    glAccum(GL_ACCUM, 1 - f);
    glAccum(GL_RETURN, 1.0f);
}
// ---------------------------------------------------------------- efxAccum

void load_efxAccum()
{
    Section& s = *mySection;
    if (s.paramCount != 3) section_error("3 params needed");
    auto vars = std::make_unique<AccumVars>();
    vars->copies = section_count(0, kMaxEffectCopies);
    vars->alphaStart = s.param[1], vars->alphaEnd = s.param[2];
    s.vars = std::move(vars);
}
void render_efxAccum()
{
    const auto& v = mySection->varsAs<AccumVars>();
    glClear(GL_DEPTH_BUFFER_BIT);
    overlay_begin(OverlayBlend::Section);
    glColor4f(1, 1, 1, section_lerp(v.alphaStart, v.alphaEnd));
    tex_bind(demoSystem.targets.frameTexture);
    gldrv_copyColorBuffer();
    for (int i = 0; i < v.copies; i++) gldrv_texscreenquad();
    overlay_end(OverlayBlend::Section);
}
