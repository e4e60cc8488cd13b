// Framebuffer objects for the effects' passes.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/fbo.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gfx/gldriver.h"

bool fbo_available() { return glDriver.caps.ext.framebufferObject != 0; }

void fbo_ensure(FboTarget& t, int width, int height)
{
    if (t.serial != gldrv_contextSerial) t = FboTarget{};   // the old context took its names with it
    if (t.framebuffer && t.width == width && t.height == height) return;
    if (!t.framebuffer) {
        glGenFramebuffers(1, &t.framebuffer);
        glGenTextures(1, &t.texture);
        t.serial = gldrv_contextSerial;
    }
    t.width = width, t.height = height;
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void fbo_drawInto(const FboTarget& t)
{
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glViewport(0, 0, t.width, t.height);
}

void fbo_drawIntoWindow()
{
    const GlDriver& d = glDriver;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(d.geometry.viewportX, d.geometry.viewportY, d.geometry.viewportWidth, d.geometry.viewportHeight);
}

// ---------------------------------------------------------------- ping-pong

namespace {

FboTarget pingpongOwn;        // the second texture
FboTarget pingpongWrapped;    // a framebuffer object for the caller's render target
FboTarget* pingpong[2] = {};  // read by the steps in turn
int pingpongCurrent = -1;     // the one holding the last result; -1: the frame holds it
int pingpongNext = 0;         // the one the next step reads when the frame holds the result

void blit(const FboTarget& from, const FboTarget& to, int x0, int y0, int x1, int y1, int tx0, int ty0, int tx1,
          int ty1)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.framebuffer);
    glBlitFramebuffer(x0, y0, x1, y1, tx0, ty0, tx1, ty1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The texels up to reach past the frame's right and top edges repeat its last column and row,
// as gldrv_copyColorBufferEdges leaves them (a blit inside one target, the regions apart).
void repeat_edges(const FboTarget& t, int reach)
{
    const GlDriver& d = glDriver;
    const int w = d.geometry.viewportWidth, h = d.geometry.viewportHeight;
    const int right = std::clamp(t.width - w, 0, std::max(reach, 0));
    const int top = std::clamp(t.height - h, 0, std::max(reach, 0));
    if (right > 0) blit(t, t, w - 1, 0, w, h, w, 0, w + right, h);
    if (top > 0) blit(t, t, 0, h - 1, w + right, h, 0, h, w + right, h + top);
}

// A framebuffer object drawing into the render target texture.
void wrap(FboTarget& t, unsigned texture)
{
    if (t.serial != gldrv_contextSerial || !t.framebuffer) {
        t = FboTarget{};
        glGenFramebuffers(1, &t.framebuffer);
        t.serial = gldrv_contextSerial;
    }
    t.texture = texture;
    t.width = glDriver.settings.rttWidth, t.height = glDriver.settings.rttHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}   // namespace

void fbo_repeatEdgesInto(const FboTarget& from, unsigned texture, int reach)
{
    const GlDriver& d = glDriver;
    const int w = d.geometry.viewportWidth, h = d.geometry.viewportHeight;
    const int right = std::clamp(d.settings.rttWidth - w, 0, std::max(reach, 0));
    const int top = std::clamp(d.settings.rttHeight - h, 0, std::max(reach, 0));
    if (right == 0 && top == 0) return;
    static FboTarget into;
    wrap(into, texture);
    if (right > 0) blit(from, into, w - 1, 0, w, h, w, 0, w + right, h);
    if (right > 0 && top > 0) blit(from, into, w - 1, h - 1, w, h, w, h, w + right, h + top);
    if (top > 0) blit(from, into, 0, h - 1, w, h, 0, h, w, h + top);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool pingpong_begin(unsigned texture, int steps)
{
    const GlDriver& d = glDriver;
    // a blit into a multisampled window is not allowed; an empty viewport has nothing to pass
    if (!fbo_available() || d.settings.multisampling || d.geometry.viewportWidth < 1 || d.geometry.viewportHeight < 1 || steps < 1) return false;
    fbo_ensure(pingpongOwn, d.settings.rttWidth, d.settings.rttHeight);
    wrap(pingpongWrapped, texture);
    // the steps read the two in turn, the last one the render target
    pingpong[0] = &pingpongWrapped, pingpong[1] = &pingpongOwn;
    pingpongNext = (steps - 1) % 2;
    pingpongCurrent = -1;
    return true;
}

unsigned pingpong_step(int reach)
{
    const GlDriver& d = glDriver;
    const int w = d.geometry.viewportWidth, h = d.geometry.viewportHeight;
    if (pingpongCurrent < 0) {
        // the first pass reads the frame itself
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, pingpong[pingpongNext]->texture);
        gldrv_copyColorBuffer();
        pingpongCurrent = pingpongNext;
    }
    const FboTarget& read = *pingpong[pingpongCurrent];
    const FboTarget& draw = *pingpong[1 - pingpongCurrent];
    repeat_edges(read, reach);
    blit(read, draw, 0, 0, w, h, 0, 0, w, h);
    fbo_drawInto(draw);
    glViewport(0, 0, w, h);
    pingpongCurrent = 1 - pingpongCurrent;
    glBindTexture(GL_TEXTURE_2D, read.texture);
    return read.texture;
}

void pingpong_end()
{
    const GlDriver& d = glDriver;
    if (pingpongCurrent >= 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pingpong[pingpongCurrent]->framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, d.geometry.viewportWidth, d.geometry.viewportHeight, d.geometry.viewportX, d.geometry.viewportY,
                          d.geometry.viewportX + d.geometry.viewportWidth, d.geometry.viewportY + d.geometry.viewportHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    pingpongCurrent = -1;
    fbo_drawIntoWindow();
}
