// The shared test context: SDL 1.2 video with an OpenGL window, reused across tests.
#include "support/gl_context.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "gfx/gldriver.h"

constexpr int kConnectAttempts = 20;
constexpr Uint32 kConnectPauseMs = 100;

void gl_context_open()
{
    // glGetString answers null when no context is current, so it tells a live window apart
    if (!SDL_GetVideoSurface() || !glGetString(GL_VERSION)) {
        if (!std::getenv("DISPLAY")) throw std::runtime_error("no DISPLAY: run the GL tests under an X server");
        setenv("SDL_VIDEODRIVER", "x11", 0);   // never a text-mode fallback without OpenGL
        // a virtual X server that has just started or reset refuses connections for a moment
        int attempts = 0;
        while (SDL_Init(SDL_INIT_VIDEO) < 0) {
            if (++attempts == kConnectAttempts) throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
            SDL_Delay(kConnectPauseMs);
        }
        static const bool quitAtExit = std::atexit(SDL_Quit) == 0;
        (void)quitAtExit;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        if (!SDL_SetVideoMode(640, 480, 0, SDL_OPENGL))
            throw std::runtime_error(std::string("SDL_SetVideoMode: ") + SDL_GetError());
        ++gldrv_contextSerial;
        // an X server without a true-colour visual gives a window without a working context
        if (!glGetString(GL_VERSION)) throw std::runtime_error("no OpenGL context");
    }
    glDriver.caps.ext.generateMipmap = 1;
    while (glGetError() != GL_NO_ERROR) {
    }
}
