/*
 * Opens one EGL display, context and pbuffer surface, kept in a single file-level record, and
 * makes them current; closing tears them down and resets the record. offscreen_open first closes
 * any earlier context, then goes display, initialize, bind desktop OpenGL, pick a configuration,
 * context, pbuffer, make current. Any failing step writes that step and the EGL error code into
 * why and closes whatever was made so far. offscreen_isOpen looks only at the context, and
 * offscreen_wanted looks only at DISPLAY.
 */
#include "gfx/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Offscreen {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};
Offscreen offscreen;

EGLDisplay surfacelessDisplay()
{
    // With EGL_NO_DISPLAY this asks for the client extensions, which may be null, so the strstr
    // below runs only when text came back.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The surfaceless platform is used only when the extension is listed and its entry point
    // resolves; otherwise the default display is used.
    if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") && getPlatformDisplay)
        return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The configuration a window would get. EGL lists deeper colour first (10 bits a channel)
// and the smallest depth buffer first; a window's visual has 8 bits a channel, no alpha
// channel and the deepest depth buffer, and frames must not differ from a window's.
EGLConfig windowLikeConfig(EGLDisplay display, const EGLint* attributes)
{
    EGLConfig configs[256];
    EGLint count = 0;
    // At most 256 configurations are examined; a failing query, or no 8-bit RGB match, returns
    // null.
    if (!eglChooseConfig(display, attributes, configs, 256, &count)) return nullptr;
    EGLConfig best = nullptr;
    EGLint bestAlpha = 0, bestDepth = 0;
    for (int i = 0; i < count; ++i) {
        auto get = [&](EGLint attribute) {
            EGLint value = 0;
            eglGetConfigAttrib(display, configs[i], attribute, &value);
            return value;
        };
        if (get(EGL_RED_SIZE) != 8 || get(EGL_GREEN_SIZE) != 8 || get(EGL_BLUE_SIZE) != 8) continue;
        EGLint alpha = get(EGL_ALPHA_SIZE), depth = get(EGL_DEPTH_SIZE);
        // Example: candidates (alpha 8, depth 16), (alpha 0, depth 16), (alpha 0, depth 24). The
        // second replaces the first because it has no alpha, and the third wins on depth; an alpha
        // config never replaces an alpha-free one.
        bool better = !best || (alpha == 0 && bestAlpha != 0) || (alpha == bestAlpha && depth > bestDepth);
        if (better) best = configs[i], bestAlpha = alpha, bestDepth = depth;
    }
    return best;
}

bool fail(std::string& why, const char* what)
{
    char code[32];
    // The error is read before offscreen_close, because the EGL calls made there would overwrite
    // it.
    std::snprintf(code, sizeof code, " (EGL error 0x%04x)", unsigned(eglGetError()));
    why = std::string(what) + code;
    offscreen_close();
    // Always false, so callers can return fail(...) directly.
    return false;
}

}   // namespace

bool offscreen_open(int width, int height, int depthBits, int stencilBits, std::string& why)
{
    // Closing first means a second open replaces the first context instead of leaving it behind.
    offscreen_close();
    Offscreen& o = offscreen;
    o.display = surfacelessDisplay();
    if (o.display == EGL_NO_DISPLAY) return fail(why, "no EGL display");
    if (!eglInitialize(o.display, nullptr, nullptr)) return fail(why, "EGL initialization failed");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(why, "EGL offers no desktop OpenGL");

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_DEPTH_SIZE, depthBits, EGL_STENCIL_SIZE, stencilBits, EGL_NONE};
    EGLConfig config = windowLikeConfig(o.display, configAttributes);
    if (!config) return fail(why, "no EGL configuration with an 8-bit RGB pbuffer and the depth and stencil asked");
    o.context = eglCreateContext(o.display, config, EGL_NO_CONTEXT, nullptr);
    if (o.context == EGL_NO_CONTEXT) return fail(why, "EGL could not create an OpenGL context");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    o.surface = eglCreatePbufferSurface(o.display, config, surfaceAttributes);
    if (o.surface == EGL_NO_SURFACE) return fail(why, "EGL could not create a pbuffer of the frame's size");
    if (!eglMakeCurrent(o.display, o.surface, o.surface, o.context)) return fail(why, "EGL could not make the context current");
    return true;
}

void offscreen_close()
{
    Offscreen& o = offscreen;
    if (o.display != EGL_NO_DISPLAY) {
        // The context and surface are released before being destroyed, so neither is still current
        // when its destroy call runs.
        eglMakeCurrent(o.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (o.surface != EGL_NO_SURFACE) eglDestroySurface(o.display, o.surface);
        if (o.context != EGL_NO_CONTEXT) eglDestroyContext(o.display, o.context);
        eglTerminate(o.display);
    }
    // Resetting the record makes a repeated close do nothing and makes offscreen_isOpen false.
    o = Offscreen{};
}

bool offscreen_isOpen() { return offscreen.context != EGL_NO_CONTEXT; }

bool offscreen_wanted()
{
    const char* display = std::getenv("DISPLAY");
    return !display || !*display;
}
