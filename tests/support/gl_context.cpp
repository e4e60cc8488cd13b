// The shared test context: SDL 1.2 video with an OpenGL window, opened once per process.
#include "support/gl_context.h"

#include <GL/gl.h>
#include <SDL.h>

#include <stdexcept>
#include <string>

#include "gfx/gldriver.h"

namespace {

struct GlContext {
    bool ownsVideo = false;
    GlContext()
    {
        if (SDL_GetVideoSurface()) return;   // someone else's window: share it
        if (SDL_Init(SDL_INIT_VIDEO) < 0) throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
        ownsVideo = true;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        if (!SDL_SetVideoMode(640, 480, 0, SDL_OPENGL))
            throw std::runtime_error(std::string("SDL_SetVideoMode: ") + SDL_GetError());
        // an X server without a true-colour visual gives a window without a working context
        if (!glGetString(GL_VERSION)) throw std::runtime_error("no OpenGL context");
    }
    ~GlContext()
    {
        if (ownsVideo) SDL_Quit();
    }
};

}  // namespace

void gl_context_open()
{
    static GlContext context;
    glDriver.ext.generateMipmap = 1;
    while (glGetError() != GL_NO_ERROR) {
    }
}
