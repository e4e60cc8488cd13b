// Framebuffer objects for the effects' passes.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/fbo.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gfx/gldriver.h"

bool fbo_available() { return glDriver.ext.framebufferObject != 0; }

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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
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
    glViewport(d.viewportX, d.viewportY, d.viewportWidth, d.viewportHeight);
}
