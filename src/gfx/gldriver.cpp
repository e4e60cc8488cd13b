// The window, the OpenGL context and its capabilities, the default state, the frame
// geometry, the render targets and the per-frame bracket.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/gldriver.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/demo.h"
#include "base/report.h"
#include "gfx/accum.h"
#include "gfx/glstate.h"
#include "gfx/offscreen.h"
#include "resources/texture.h"

// The one driver record: gldrv_create resets it, gldrv_init fills its capabilities and geometry,
// and the frame functions and the fbo code read it.
GlDriver glDriver;
// Raised once when a context opens and once when it closes, so an FboTarget whose serial differs
// holds names from a context that is gone and is rebuilt rather than used.
unsigned gldrv_contextSerial = 0;

static const char* gldrv_glExtensions() { return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)); }
// gldrv_checkEXT and gldrv_saveInfo both read the extension string through this pointer, so
// replacing it changes the probe and the report together.
const char* (*gldrv_extensionString)() = gldrv_glExtensions;

// The context's OpenGL version as major * 10 + minor (21 for "2.1 Mesa ..."), 0 when unknown.
static int gldrv_glVersion()
{
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // A null string (no current context) or text without "major.minor" gives 0, which later counts
    // as too old for shaders and framebuffer objects; "3.0 Mesa" gives 30 and "4.6.0" reads 4 and
    // 6 and gives 46.
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

static const char* glu_error(GLenum error) { return reinterpret_cast<const char*>(gluErrorString(error)); }

GlSettings gldrv_defaultSettings()
{
    // A 1024 x 512 render target is a power of two on each side, as gldrv_initViewport requires,
    // and covers the 640 x 480 window, so these defaults do not force low quality there.
    GlSettings s;
    s.panoramic = 1;
    s.width = 640;
    s.height = 480;
    s.rttWidth = 1024;
    s.rttHeight = 512;
    s.bpp = 32;
    s.zbuffer = 16;
    s.gamma = 1.0f;
    s.fastEffects = 1;
    return s;
}

void gldrv_create()
{
    // The whole record is replaced, so capabilities and geometry from an earlier context are
    // dropped; the aspect is only a start value until gldrv_initViewport picks it from panoramic.
    glDriver = GlDriver{};
    glDriver.settings = gldrv_defaultSettings();
    glDriver.geometry.aspect = 16.0f / 9.0f;
}

// The window: an SDL video mode with the buffers the settings ask.
static void gldrv_openWindow(GlSettings& g)
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) dkernel_error("Video initialization failed: %s", SDL_GetError());
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info) dkernel_error("Get video info failed: %s", SDL_GetError());
    SDL_ShowCursor(demoSystem.config.debug ? 1 : 0);

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, g.zbuffer);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, g.stencil);
    // An accumulation buffer is asked for with 8 bits on every channel, alpha included.
    if (g.accum) {
        SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 8);
    }
    // 1 asks for 2 samples and 2 for 4; any other value is stored back as 0, so gldrv_initState
    // and pingpong_begin both see multisampling off.
    if (g.multisampling == 1 || g.multisampling == 2) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, g.multisampling == 1 ? 2 : 4);
    } else {
        g.multisampling = 0;
    }
    SDL_WM_SetCaption(demoSystem.config.demoName.c_str(), nullptr);

    Uint32 flags = SDL_OPENGL | SDL_HWSURFACE;
    // A window takes the desktop's depth: the bpp setting is overwritten with the current video
    // format's and only a fullscreen mode uses it.
    if (g.fullscreen)
        flags |= SDL_FULLSCREEN;
    else
        g.bpp = info->vfmt->BitsPerPixel;
    if (!SDL_SetVideoMode(g.width, g.height, g.bpp, flags))
        dkernel_error("Set video mode failed: %s", SDL_GetError());
    // One gamma value is applied to all three channels.
    SDL_SetGamma(g.gamma, g.gamma, g.gamma);
}

// No window: a context of the window's size off screen (of one pixel where nothing will be
// drawn). Fullscreen, gamma and multisampling have nothing to act on there.
static void gldrv_openOffscreen(GlSettings& g, bool drawn)
{
    std::string why;
    // With drawn false the context is one pixel, whatever the window size.
    if (!offscreen_open(drawn ? g.width : 1, drawn ? g.height : 1, g.zbuffer, g.stencil, why))
        dkernel_error("Off-screen OpenGL context failed: %s", why.c_str());
    std::fprintf(stderr, offscreen_wanted() ? "No display: rendering off screen.\n" : "Rendering off screen, in no window.\n");
    // Cleared so that gldrv_initState never enables it and pingpong_begin does not refuse on its
    // account.
    g.multisampling = 0;
}

void gldrv_init(bool drawn)
{
    GlDriver& d = glDriver;
    if (d.settings.offscreen)
        gldrv_openOffscreen(d.settings, drawn);
    else
        gldrv_openWindow(d.settings);
    // Raised after the new context exists, so every FboTarget made before it is rebuilt on next
    // use.
    ++gldrv_contextSerial;
    accum_reset();

    GLbitfield clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;
    if (d.settings.stencil > 0) clear |= GL_STENCIL_BUFFER_BIT;
    glClear(clear);
    glGetError();   // clearing an absent accumulation buffer is harmless

    // The order matters: gldrv_initState reads caps.ext.multisample and gldrv_initViewport reads
    // maxTextureSize, both of which gldrv_initEXT fills first.
    gldrv_initEXT();
    if (d.settings.info) gldrv_saveInfo();
    gldrv_initState();
    gldrv_initViewport(drawn);
}

int gldrv_checkEXT(const char* name)
{
    const char* list = gldrv_extensionString();
    // A plain substring search: a name also counts as present when it only occurs inside a longer
    // listed name. A null list gives 0.
    return list && std::strstr(list, name) ? 1 : 0;
}

void gldrv_initEXT()
{
    GlDriver& d = glDriver;
    // Reset first so a second probe does not keep limits or flags from an earlier context.
    d.caps.maxTextureSize = d.caps.maxTextureUnits = 0;
    d.caps.ext = GlExtensions{};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &d.caps.maxTextureSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &d.caps.maxTextureUnits);

    GlExtensions& e = d.caps.ext;
    e.multitexture = gldrv_checkEXT("GL_ARB_multitexture");
    e.multisample = gldrv_checkEXT("GL_ARB_multisample");
    e.textureCubeMap = gldrv_checkEXT("GL_ARB_texture_cube_map");
    e.textureEnvAdd = gldrv_checkEXT("GL_ARB_texture_env_add");
    e.textureEnvCombine = gldrv_checkEXT("GL_ARB_texture_env_combine");
    e.textureEnvDot3 = gldrv_checkEXT("GL_ARB_texture_env_dot3");
    e.textureFilterAnisotropic = gldrv_checkEXT("GL_EXT_texture_filter_anisotropic");
    e.compiledVertexArray = gldrv_checkEXT("GL_EXT_compiled_vertex_array");
    e.blendSubtract = gldrv_checkEXT("GL_EXT_blend_subtract");
    e.generateMipmap = gldrv_checkEXT("GL_SGIS_generate_mipmap");
    const int version = gldrv_glVersion();
    // Example: "2.1" gives 21, so shaders are on and framebuffer objects depend on
    // GL_ARB_framebuffer_object; "3.0" gives 30 and turns both on.
    e.shaders = version >= 20;
    e.framebufferObject = version >= 30 || gldrv_checkEXT("GL_ARB_framebuffer_object");

    if (demoSystem.config.debug) {
        auto yes = [](uint8_t flag) { return flag ? "yes" : "no"; };
        std::printf("\n%s", log_separator);
        std::printf("Maximum texture size: %d\n", d.caps.maxTextureSize);
        std::printf("Number of TUs: %d\n", d.caps.maxTextureUnits);
        std::printf("\n%s", log_separator);
        std::printf("GL_ARB_multitexture: %s\n", yes(e.multitexture));
        std::printf("GL_ARB_multisample: %s\n", yes(e.multisample));
        std::printf("GL_ARB_texture_compression: %s\n", yes(e.textureCompression));
        std::printf("GL_ARB_texture_cube_map: %s\n", yes(e.textureCubeMap));
        std::printf("GL_ARB_texture_env_add: %s\n", yes(e.textureEnvAdd));
        std::printf("GL_ARB_texture_env_combine: %s\n", yes(e.textureEnvCombine));
        std::printf("GL_ARB_texture_env_dot3: %s\n", yes(e.textureEnvDot3));
        std::printf("GL_EXT_texture_filter_anisotropic: %s\n", yes(e.textureFilterAnisotropic));
        std::printf("GL_EXT_compiled_vertex_array: %s\n", yes(e.compiledVertexArray));
        std::printf("GL_EXT_blend_subtract: %s\n", yes(e.blendSubtract));
        std::printf("GL_SGIS_generate_mipmap: %s\n", yes(e.generateMipmap));
    }

    // The required set; shaders, framebuffer objects, multisampling, anisotropic filtering, dot3
    // and compiled vertex arrays stay optional.
    if (!(e.multitexture && e.textureCubeMap && e.textureEnvAdd && e.textureEnvCombine && e.blendSubtract &&
          e.generateMipmap))
        dkernel_error("Required extension not available. OpenGL 1.5 required");
}

void writeSpacedString(const char* list)
{
    if (!list) return;
    // Tokens are split on blanks, commas, tabs and newlines; when the last token has no separator
    // after it, end is npos and substr takes the rest; an empty string prints nothing.
    std::string copy(list);   // the driver's string is never modified
    const char* separators = " ,\t\n";
    size_t pos = copy.find_first_not_of(separators);
    while (pos != std::string::npos) {
        size_t end = copy.find_first_of(separators, pos);
        std::printf("   %s\n", copy.substr(pos, end - pos).c_str());
        pos = copy.find_first_not_of(separators, end);
    }
}

void gldrv_saveInfo()
{
    std::printf("\n%s", log_separator);
    std::printf("OpenGL driver information\n");
    std::printf("vendor: %s\n", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("standard extensions:\n");
    writeSpacedString(gldrv_extensionString());
}

void gldrv_initState()
{
    // Reading the flag also clears it, so the check at the end reports only errors raised by this
    // function; earlier ones are warned about only in debug mode.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR && demoSystem.config.debug) dkernel_warn("Error before init OpenGL state: %s", glu_error(error));

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    // whatever ran since the last frame bracket may have changed any switch
    glstate_invalidate();
    glstate_apply(GlState{}, kGlFrameDefault);
    // Multisampling is switched on only when the settings kept it and the driver offers the
    // extension.
    if (glDriver.settings.multisampling && glDriver.caps.ext.multisample) glEnable(GL_MULTISAMPLE_ARB);

    error = glGetError();
    if (error != GL_NO_ERROR) dkernel_error("Error setting OpenGL default state: %s", glu_error(error));
    // Runs on every frame bracket too, through gldrv_initRender, so the viewport fields always
    // follow the current settings.
    gldrv_computeGeometry();
}

void gldrv_close()
{
    // Closes whichever of the two gldrv_init opened; the serial is raised so framebuffer objects
    // are rebuilt after a reopen.
    if (offscreen_isOpen())
        offscreen_close();
    else
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ++gldrv_contextSerial;
}

// ---------------------------------------------------------------- frame geometry

void gldrv_computeGeometry()
{
    GlDriver& d = glDriver;
    // Example, 640 x 480 panoramic, target 1024 x 512: height ceil(640 / 1.778) = 360, y (480 -
    // 360) / 2 = 60, rttU 640 / 1024 = 0.625, rttV 360 / 512 = 0.703.
    if (!d.settings.lowquality) {
        d.geometry.viewportWidth = d.settings.width;
        d.geometry.viewportX = 0;
        if (d.settings.panoramic) {
            d.geometry.viewportHeight = static_cast<int>(std::ceil(static_cast<float>(d.settings.width) / d.geometry.aspect));
            d.geometry.viewportY = static_cast<int>((d.settings.height - d.geometry.viewportHeight) * 0.5f);
        } else {
            d.geometry.viewportHeight = d.settings.height;
            d.geometry.viewportY = 0;
        }
        d.geometry.rttU = static_cast<float>(d.settings.width) / d.settings.rttWidth;
        d.geometry.rttV = static_cast<float>(d.geometry.viewportHeight) / d.settings.rttHeight;
    } else {
        // the render-target corner, cut to the window where the target is larger: pixels
        // outside the window hold nothing a copy could use
        d.geometry.viewportX = d.geometry.viewportY = 0;
        // Example, window 1280 x 720, target 1024 x 512: viewport 1024 x 512 at the corner,
        // letterbox ceil(1280 / 1.778) = 720, rttU and rttV both 1; a zero-sized target keeps them
        // at 1.
        d.geometry.viewportWidth = std::min(d.settings.rttWidth, d.settings.width);
        d.geometry.viewportHeight = std::min(d.settings.rttHeight, d.settings.height);
        d.geometry.letterboxHeight = static_cast<int>(std::ceil(static_cast<float>(d.settings.width) / d.geometry.aspect));
        d.geometry.rttU = d.settings.rttWidth > 0 ? static_cast<float>(d.geometry.viewportWidth) / d.settings.rttWidth : 1;
        d.geometry.rttV = d.settings.rttHeight > 0 ? static_cast<float>(d.geometry.viewportHeight) / d.settings.rttHeight : 1;
    }
}

// 1 is refused along with 0, negatives and non-powers: 512 & 511 is 0, while 768 & 767 is not.
static bool is_power_of_two(int n) { return n > 1 && (n & (n - 1)) == 0; }

void gldrv_initViewport(bool drawn)
{
    GlDriver& d = glDriver;
    // render targets are copied into at their lower-left corner with glCopyTexSubImage2D:
    // they must be powers of two (no resampling at upload)
    if (!is_power_of_two(d.settings.rttWidth) || !is_power_of_two(d.settings.rttHeight))
        dkernel_error("Render target size %d x %d must be powers of two (gl_rttWidth, gl_rttHeight)", d.settings.rttWidth,
                      d.settings.rttHeight);
    // what the driver cannot hold is refused here, rather than by a start-up that never ends
    if (d.settings.rttWidth > d.caps.maxTextureSize || d.settings.rttHeight > d.caps.maxTextureSize)
        dkernel_error("Render target size %d x %d is beyond the driver's maximum texture size %d (gl_rttWidth, "
                      "gl_rttHeight)",
                      d.settings.rttWidth, d.settings.rttHeight, d.caps.maxTextureSize);
    // twelve render targets live in main memory and in the driver: 16384 x 16384 would take
    // about 19 GB, which a driver may accept and the machine then swaps for minutes
    if (d.settings.rttWidth > kMaxRenderTargetSide || d.settings.rttHeight > kMaxRenderTargetSide)
        dkernel_error("Render target size %d x %d is beyond the limit of %d pixels a side (gl_rttWidth, gl_rttHeight)",
                      d.settings.rttWidth, d.settings.rttHeight, kMaxRenderTargetSide);
    // Low quality is forced whenever the target is smaller than the window on either side, as 1024
    // x 512 against 1280 x 720 is.
    if (d.settings.rttWidth < d.settings.width || d.settings.rttHeight < d.settings.height) d.settings.lowquality = 1;
    // The aspect is set before the geometry is computed, as gldrv_computeGeometry divides by it.
    d.geometry.aspect = d.settings.panoramic ? 16.0f / 9.0f : 4.0f / 3.0f;
    gldrv_computeGeometry();

    // Every render target is an RGB texture without mipmaps, clamped at its edge, of the target
    // size or of one texel when nothing is drawn.
    auto target = [&] {
        int t = drawn ? tex_new(d.settings.rttWidth, d.settings.rttHeight, GL_RGB, 3) : tex_new(1, 1, GL_RGB, 3);
        tex_properties(t, kTexNoMipmaps | kTexClampToEdge);
        tex_upload(t);
        return t;
    };
    demoSystem.targets.frameTexture = target();
    demoSystem.targets.auxTexture = target();
    for (int& buffer : demoSystem.targets.bufferTexture) buffer = target();
}

// ---------------------------------------------------------------- the frame bracket

void gldrv_initRender(int clear)
{
    const GlDriver& d = glDriver;
    // The section draws only into the frame band, not the letterbox around it.
    glViewport(d.geometry.viewportX, d.geometry.viewportY, d.geometry.viewportWidth, d.geometry.viewportHeight);
    if (clear) {
        GLbitfield bits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        // The stencil buffer is cleared only when one was asked for.
        if (d.settings.stencil > 0) bits |= GL_STENCIL_BUFFER_BIT;
        glClear(bits);
    }
    gldrv_initState();
}

void gldrv_endRender()
{
    const GlDriver& d = glDriver;
    // Checked on every frame and warned each time, unlike gldrv_checkError, which warns once per
    // place.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) dkernel_warn("Error in OpenGL: %s", glu_error(error));

    // Low quality: the frame drawn at the window corner is copied into frameTexture, the window
    // cleared, and the texture stretched over the letterbox band or the whole window through
    // gldrv_texscreenquad.
    if (d.settings.lowquality) {
        tex_bind(demoSystem.targets.frameTexture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, d.geometry.viewportWidth, d.geometry.viewportHeight);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (d.settings.panoramic)
            glViewport(0, static_cast<int>((d.settings.height - d.geometry.letterboxHeight) * 0.5f), d.settings.width, d.geometry.letterboxHeight);
        else
            glViewport(0, 0, d.settings.width, d.settings.height);
        // the frame left its depths behind: the stretch must not be tested against them
        glDisable(GL_DEPTH_TEST);
        gldrv_texscreenquad();
        glEnable(GL_DEPTH_TEST);
    } else {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Pixel coordinates over the whole window, for the letterbox lines.
        glOrtho(0, d.settings.width, 0, d.settings.height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, d.settings.width, d.settings.height);
        if (d.settings.panoramic) {
            glDisable(GL_TEXTURE_2D);
            float white = demoSystem.config.debug ? 1.0f : 0.0f;
            // Black lines hide the band's edge rows; debug draws them white so the band shows.
            glColor4f(white, white, white, 0);
            // through pixel centres, so that the lines fall on the rows just outside the band
            const float below = d.geometry.viewportY - 1 + 0.5f, above = d.geometry.viewportY + d.geometry.viewportHeight + 0.5f;
            glBegin(GL_LINES);
            glVertex2f(0, below);
            glVertex2f(d.geometry.viewportWidth, below);
            glVertex2f(0, above);
            glVertex2f(d.geometry.viewportWidth, above);
            glEnd();
            glEnable(GL_TEXTURE_2D);
        }
    }
}

void gldrv_checkError(const char* where)
{
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    // every flag that is set goes with this report (a driver keeps a few at most)
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {}
    // reported where it arose, not by whatever GL call checks next; once per place, as a
    // place that fails once usually fails on every draw
    static std::set<std::string> reported;
    if (reported.insert(where).second) dkernel_warn("Error in OpenGL (%s): %s", where, glu_error(error));
}

unsigned gldrv_swapCount = 0;

void gldrv_swap()
{
    gldrv_swapCount++;
    glFlush();
    // Off screen there is no buffer to swap and the flush alone finishes the frame.
    if (!offscreen_isOpen()) SDL_GL_SwapBuffers();
}

void gldrv_copyColorBuffer()
{
    const GlDriver& d = glDriver;
    // Copies the frame viewport to texel (0, 0) of level 0 of whichever texture is bound, which
    // must be at least the viewport's size.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.geometry.viewportX, d.geometry.viewportY, d.geometry.viewportWidth, d.geometry.viewportHeight);
}

void gldrv_copyColorBufferEdges(int reach)
{
    gldrv_copyColorBuffer();
    const GlDriver& d = glDriver;
    const int w = d.geometry.viewportWidth, h = d.geometry.viewportHeight;
    // Example: viewport 640 x 360, target 1024 x 512, reach 4 gives right 4 and top 4; a negative
    // reach gives 0 on both sides and only the plain copy.
    const int right = std::clamp(d.settings.rttWidth - w, 0, std::max(reach, 0));
    const int top = std::clamp(d.settings.rttHeight - h, 0, std::max(reach, 0));
    if ((right == 0 && top == 0) || w <= 0 || h <= 0) return;

    // the frame's last column and last row, as the copy just took them
    std::vector<unsigned char> column(static_cast<size_t>(h) * 3), row(static_cast<size_t>(w) * 3);
    // Rows of 3-byte pixels are not 4-byte aligned, so packing is set to 1 for the reads and put
    // back to 4 after them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(d.geometry.viewportX + w - 1, d.geometry.viewportY, 1, h, GL_RGB, GL_UNSIGNED_BYTE, column.data());
    glReadPixels(d.geometry.viewportX, d.geometry.viewportY + h - 1, w, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    std::vector<unsigned char> block;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (right > 0) {
        // right of the frame: each row repeats its last pixel; above it, the top-right corner
        block.resize(static_cast<size_t>(right) * (h + top) * 3);
        for (int y = 0; y < h + top; y++) {
            const unsigned char* pixel = &column[static_cast<size_t>(std::min(y, h - 1)) * 3];
            for (int x = 0; x < right; x++) std::memcpy(&block[(static_cast<size_t>(y) * right + x) * 3], pixel, 3);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, w, 0, right, h + top, GL_RGB, GL_UNSIGNED_BYTE, block.data());
    }
    if (top > 0) {
        // above the frame: the last row, repeated
        block.resize(static_cast<size_t>(w) * top * 3);
        for (int y = 0; y < top; y++) std::memcpy(&block[static_cast<size_t>(y) * w * 3], row.data(), row.size());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, h, w, top, GL_RGB, GL_UNSIGNED_BYTE, block.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void gldrv_texscreenquad()
{
    // Texture coordinates reach only the part of the render target the frame was copied into.
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(u, 0), glVertex2f(1, 0);
    glTexCoord2f(u, v), glVertex2f(1, 1);
    glTexCoord2f(0, v), glVertex2f(0, 1);
    glEnd();
}

void gldrv_screenquad()
{
    // The quad reaches 0.005 past each side of the unit square.
    glBegin(GL_QUADS);
    glVertex2f(-0.005f, -0.005f);
    glVertex2f(1.005f, -0.005f);
    glVertex2f(1.005f, 1.005f);
    glVertex2f(-0.005f, 1.005f);
    glEnd();
}

// The unit for texture state (through the bind cache, which keeps one binding per unit) and
// for texture-coordinate arrays.
static void active_unit(int unit)
{
    tex_activeUnit(unit);
    // Texture state goes through the bind cache, while texture-coordinate arrays need the
    // client-side unit set as well.
    glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

void gldrv_enable_multitexture()
{
    // The bind cache is reset first, so the binds that follow are issued rather than taken from
    // the cache.
    tex_reset_bind();
    active_unit(0);
    glEnable(GL_TEXTURE_2D);
    active_unit(1);
    glEnable(GL_TEXTURE_2D);
}

void gldrv_disable_multitexture()
{
    active_unit(1);
    glDisable(GL_TEXTURE_2D);
    active_unit(0);
    // Unit 0 is switched off and on again, leaving it textured and active with unit 1 off; the
    // bind cache is then reset.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_2D);
    tex_reset_bind();
}
