// Colour and fade effects: efxColor, efxFader, efxInverse, efxBlackWhite and efxFog. They
// draw no geometry of their own and ignore the section's blend and alpha lines.
#include <GL/gl.h>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

namespace {

// A full-screen quad of the current colour under the unit projection, blended as given.
void draw_blended_screen(GLenum src, GLenum dst)
{
    // Texturing is off only between these calls, so the quad takes just the current colour; it is
    // turned back on before the overlay is closed, undoing the steps in reverse order.
    overlay_begin(OverlayBlend::On);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(src, dst);
    gldrv_screenquad();
    glEnable(GL_TEXTURE_2D);
    overlay_end(OverlayBlend::On);
}

// The luminance texture shared by every efxBlackWhite section.
int blackWhiteTexture = -1;

// With three params the alpha slot stays 0, but render_efxColor then uses glColor3f, which sets
// alpha to 1.
struct ColorVars : SectionVars {
    float color[4] = {};
    bool withAlpha = false;   // four params given: the alpha too
};

struct FaderVars : SectionVars {
    float from[4] = {}, to[4] = {};   // colour at the start and at the end
};

struct BlackWhiteVars : SectionVars {
    float alphaStart = 0, alphaEnd = 0;
};

struct FogVars : SectionVars {
    GLenum mode = GL_LINEAR;
    float density = 0, start = 0, end = 0;
    float color[4] = {};
};

}   // namespace

// ---------------------------------------------------------------- efxColor

void load_efxColor()
{
    Section& s = *mySection;
    if (s.paramCount != 3 && s.paramCount != 4) section_error("3 or 4 params needed");
    auto vars = std::make_unique<ColorVars>();
    // Copies exactly paramCount values, so color[3] is written only when the alpha is given.
    for (int i = 0; i < s.paramCount; i++) vars->color[i] = s.param[i];
    vars->withAlpha = s.paramCount == 4;
    s.vars = std::move(vars);
}
// Draws nothing: it only sets the GL current colour, which stays in effect for whatever is drawn
// afterwards.
void render_efxColor()
{
    const auto& v = mySection->varsAs<ColorVars>();
    if (v.withAlpha)
        glColor4f(v.color[0], v.color[1], v.color[2], v.color[3]);
    else
        glColor3f(v.color[0], v.color[1], v.color[2]);
}
// ---------------------------------------------------------------- efxFader

void load_efxFader()
{
    Section& s = *mySection;
    if (s.paramCount != 8) section_error("8 params needed");
    auto vars = std::make_unique<FaderVars>();
    // Params 0 to 3 are the start colour and 4 to 7 the end colour; for example (0,0,0,1, 0,0,0,0)
    // fades from opaque black to fully clear.
    for (int k = 0; k < 4; k++) vars->from[k] = s.param[k], vars->to[k] = s.param[k + 4];
    s.vars = std::move(vars);
}
void render_efxFader()
{
    const auto& v = mySection->varsAs<FaderVars>();
    float c[4];
    // Each channel is interpolated on its own, alpha included, so the fade's opacity can change
    // along with its colour.
    for (int k = 0; k < 4; k++) c[k] = section_lerp(v.from[k], v.to[k]);
    glColor4fv(c);
    draw_blended_screen(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
// ---------------------------------------------------------------- efxInverse

void render_efxInverse()
{
    glColor4f(1, 1, 1, 1);
    // With a white source this gives 1 × (1 − dst) + 0, e.g. a channel at 0.2 becomes 0.8; the
    // source alpha plays no part.
    draw_blended_screen(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
}
// ---------------------------------------------------------------- efxBlackWhite

void preload_efxBlackWhite()
{
    // Created once, the size of the render target and with a single luminance channel, before any
    // section loads or renders with it.
    blackWhiteTexture = tex_new(glDriver.settings.rttWidth, glDriver.settings.rttHeight, GL_LUMINANCE, 1);
    tex_properties(blackWhiteTexture, kTexNoMipmaps | kTexClamp);
    tex_upload(blackWhiteTexture);
}
void load_efxBlackWhite()
{
    Section& s = *mySection;
    if (s.paramCount != 2) section_error("2 params needed");
    auto vars = std::make_unique<BlackWhiteVars>();
    vars->alphaStart = s.param[0], vars->alphaEnd = s.param[1];
    s.vars = std::move(vars);
}
void render_efxBlackWhite()
{
    const auto& v = mySection->varsAs<BlackWhiteVars>();
    overlay_begin(OverlayBlend::On);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The texture must be bound before the copy so that the frame lands in the luminance texture.
    tex_bind(blackWhiteTexture);
    gldrv_copyColorBuffer();   // the red component becomes the luminance
    // White leaves the grey copy unchanged, and the interpolated alpha sets how far it covers the
    // colour frame.
    glColor4f(1, 1, 1, section_lerp(v.alphaStart, v.alphaEnd));
    gldrv_texscreenquad();
    overlay_end(OverlayBlend::On);
}
// ---------------------------------------------------------------- efxFog

void load_efxFog()
{
    Section& s = *mySection;
    // Params 0 to 3 are the fog colour, 4 the mode (0 linear, 1 exp, 2 exp2), 5 the start or the
    // density, and 6 the end in linear mode.
    if (s.paramCount != 6 && s.paramCount != 7) section_error("invalid number of params");
    float mode = s.param[4];
    // The mode is compared as a float, so a value such as 1.5 is rejected rather than rounded.
    if (mode != 0 && mode != 1 && mode != 2) section_error("invalid fog mode");
    auto vars = std::make_unique<FogVars>();
    for (int i = 0; i < 4; i++) vars->color[i] = s.param[i];
    if (mode == 0) {
        vars->mode = GL_LINEAR;
        vars->start = s.param[5];
        vars->end = s.param[6];
    } else {
        vars->mode = mode == 1 ? GL_EXP : GL_EXP2;
        vars->density = s.param[5];
    }
    s.vars = std::move(vars);
}
void init_efxFog()
{
    const auto& v = mySection->varsAs<FogVars>();
    // Fog stays enabled for everything drawn until end_efxFog turns it off again.
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, v.mode);
    glFogfv(GL_FOG_COLOR, v.color);
    if (v.mode == GL_LINEAR) {
        glFogf(GL_FOG_START, v.start);
        glFogf(GL_FOG_END, v.end);
    } else {
        glFogf(GL_FOG_DENSITY, v.density);
    }
}
void end_efxFog() { glDisable(GL_FOG); }
