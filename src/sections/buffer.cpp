// Buffer sections: saveBuffer keeps a copy of the frame drawn so far in one of the ten render
// buffers; renderBuffer draws a buffer back over the frame or as a rectangle in the 3D view.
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

struct BufferVars : SectionVars {
    int texture = -1;          // the render target of the buffer (param 0)
    bool clearColor = false;   // param 1 = 1
    bool clearDepth = false;   // param 2 = 1
    bool fullScreen = false;   // renderBuffer, param 3 = 1: over the frame rather than in the 3D view
};

// Checks the param count and the buffer number (param 0, truncated; missing params read 0).
void load_buffer_section(const char* type, int maxParams)
{
    Section& s = *mySection;
    if (s.paramCount > maxParams) section_error("%s: %d params required.", type, maxParams);
    // truncated first, then checked: -0.5 is buffer 0
    const int buffer = section_bufferNumber(s.param[0]);
    if (buffer < 0) section_error("%s: Invalid texture buffer number: %i", type, section_paramInt(s.param[0]));
    auto vars = std::make_unique<BufferVars>();
    vars->texture = demoSystem.targets.bufferTexture[buffer];
    vars->clearColor = s.param[1] == 1;
    vars->clearDepth = s.param[2] == 1;
    vars->fullScreen = s.param[3] == 1;
    s.vars = std::move(vars);
}

}   // namespace

void load_saveBuffer() { load_buffer_section("saveBuffer", 3); }
void render_saveBuffer()
{
    const auto& v = mySection->varsAs<BufferVars>();
    tex_bind(v.texture);
    gldrv_copyColorBuffer();
    if (v.clearColor) glClear(GL_COLOR_BUFFER_BIT);
    if (v.clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
}
void load_renderBuffer() { load_buffer_section("renderBuffer", 4); }
void render_renderBuffer()
{
    const auto& v = mySection->varsAs<BufferVars>();
    if (v.clearColor) glClear(GL_COLOR_BUFFER_BIT);
    if (v.clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
    tex_bind(v.texture);
    // over the whole frame in the unit view, or as a rectangle in the 3D view
    overlay_begin(OverlayBlend::Section, v.fullScreen);
    if (v.fullScreen) {
        gldrv_texscreenquad();
    } else {
        const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV, a = glDriver.geometry.aspect;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(u, 0), glVertex2f(a, 0);
        glTexCoord2f(u, v), glVertex2f(a, 1);
        glTexCoord2f(0, v), glVertex2f(0, 1);
        glEnd();
    }
    overlay_end(OverlayBlend::Section, v.fullScreen);
}
