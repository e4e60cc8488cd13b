// Buffer sections: saveBuffer keeps a copy of the frame drawn so far in one of the ten render
// buffers; renderBuffer draws a buffer back over the frame or as a rectangle in the 3D view.
#include <GL/gl.h>

#include "gfx/gldriver.h"
#include "kernel/demo.h"
#include "kernel/report.h"
#include "kernel/section.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/section_types.h"

namespace {

// Checks the param count and the buffer number (param 0, truncated; missing params read 0).
void load_buffer_section(const char* type, int maxParams)
{
    const Section& s = *mySection;
    if (s.paramCount > maxParams) section_error("%s: %d params required.", type, maxParams);
    // truncated first, then checked: -0.5 is buffer 0
    if (section_bufferNumber(s.param[0]) < 0)
        section_error("%s: Invalid texture buffer number: %i", type, section_paramInt(s.param[0]));
}

int buffer_texture() { return demoSystem.bufferTexture[section_bufferNumber(mySection->param[0])]; }

}   // namespace

void preload_saveBuffer() {}
void load_saveBuffer() { load_buffer_section("saveBuffer", 3); }
void init_saveBuffer() {}
void render_saveBuffer()
{
    const auto& p = mySection->param;
    tex_bind(buffer_texture());
    gldrv_copyColorBuffer();
    if (p[1] == 1) glClear(GL_COLOR_BUFFER_BIT);
    if (p[2] == 1) glClear(GL_DEPTH_BUFFER_BIT);
}
void end_saveBuffer() {}

void preload_renderBuffer() {}
void load_renderBuffer() { load_buffer_section("renderBuffer", 4); }
void init_renderBuffer() {}
void render_renderBuffer()
{
    const auto& p = mySection->param;
    if (p[1] == 1) glClear(GL_COLOR_BUFFER_BIT);
    if (p[2] == 1) glClear(GL_DEPTH_BUFFER_BIT);
    tex_bind(buffer_texture());
    section_applyBlend();
    glDisable(GL_DEPTH_TEST);
    if (p[3] == 1) {
        camera_set2d();
        gldrv_texscreenquad();
        camera_restore();
    } else {
        const float u = glDriver.rttU, v = glDriver.rttV, a = glDriver.aspect;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(u, 0), glVertex2f(a, 0);
        glTexCoord2f(u, v), glVertex2f(a, 1);
        glTexCoord2f(0, v), glVertex2f(0, 1);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    section_undoBlend();
}
void end_renderBuffer() {}
