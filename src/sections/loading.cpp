// The loading section: the loading screen drawn while every played section is loaded.
// It presents its own frames, outside the kernel's frame bracket.
#include <GL/gl.h>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "render/camera.h"
#include "render/quad.h"
#include "resources/texture.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

namespace {

struct LoadingVars : SectionVars {
    int overlayTexture = -1;       // string 1, fades in with progress
    int backgroundTexture = -1;    // string 0, opaque
    float barColor[4] = {};
    float barX0 = 0, barY0 = 0, barX1 = 0, barY1 = 0;
    float barWidth = 0;
    float frameColor[4] = {};
    float frameX0 = 0, frameY0 = 0, frameX1 = 0, frameY1 = 0;
    float frameLineWidth = 0;      // fraction of the window width
};

}   // namespace

void load_loading()
{
    Section& s = *mySection;
    if (s.paramCount != 17) section_error("17 params needed");
    if (s.stringCount != 2) section_error("2 strings needed");
    // loaded a second time by the loading pass: the pictures of the first load are given back
    // once the new record holds them (the path cache hands out the same slots)
    std::unique_ptr<SectionVars> earlier = std::move(s.vars);
    s.vars = std::make_unique<LoadingVars>();
    auto& v = s.varsAs<LoadingVars>();
    v.backgroundTexture = tex_loadUploaded(s.string[0], kTexClamp);
    v.overlayTexture = tex_loadUploaded(s.string[1], kTexClamp);
    if (earlier) {
        const auto& old = static_cast<const LoadingVars&>(*earlier);
        tex_free(old.overlayTexture);
        tex_free(old.backgroundTexture);
    }
    const float* p = s.param.data();
    for (int i = 0; i < 4; i++) v.barColor[i] = p[i];
    v.barX0 = p[4], v.barY0 = p[5], v.barX1 = p[6], v.barY1 = p[7];
    v.barWidth = p[6] - p[4];
    for (int i = 0; i < 4; i++) v.frameColor[i] = p[8 + i];
    v.frameX0 = p[12], v.frameY0 = p[13], v.frameX1 = p[14], v.frameY1 = p[15];
    v.frameLineWidth = p[16];
}

void render_loading()
{
    const DemoSystem& ds = demoSystem;
    // a second loading section on the timeline has released its record at its first end
    if (!mySection->vars) return;
    const auto& v = mySection->varsAs<LoadingVars>();
    float progress = ds.timeline.loadedCount ? static_cast<float>(ds.timeline.loadedCount) / (ds.timeline.preloadCount + ds.timeline.loadCount) : 0;

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    overlay_begin(OverlayBlend::On);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glColor4f(1, 1, 1, 1);
    tex_bind(v.backgroundTexture);
    quad_drawFlipped(quad_unitCorner);
    glColor4f(1, 1, 1, progress);
    tex_bind(v.overlayTexture);
    quad_drawFlipped(quad_unitCorner);

    glDisable(GL_TEXTURE_2D);
    glColor4fv(v.frameColor);
    glLineWidth(glDriver.settings.width * v.frameLineWidth);
    glBegin(GL_LINE_LOOP);
    glVertex2f(v.frameX0, v.frameY0);
    glVertex2f(v.frameX0, v.frameY1);
    glVertex2f(v.frameX1, v.frameY1);
    glVertex2f(v.frameX1, v.frameY0);
    glEnd();
    glLineWidth(1);

    glColor4fv(v.barColor);
    float x = v.barX0 + progress * v.barWidth;
    glBegin(GL_QUADS);
    glVertex2f(v.barX0, v.barY0);
    glVertex2f(v.barX0, v.barY1);
    glVertex2f(x, v.barY1);
    glVertex2f(x, v.barY0);
    glEnd();

    glEnable(GL_TEXTURE_2D);
    overlay_end(OverlayBlend::On);
    gldrv_swap();
}

void end_loading()
{
    if (!mySection->vars) return;
    auto& v = mySection->varsAs<LoadingVars>();
    // one user less each: a picture a section (or another loading section) also shows stays
    tex_free(v.overlayTexture);
    tex_free(v.backgroundTexture);
    mySection->vars.reset();
}
