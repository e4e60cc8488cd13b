// The graphics driver's record: window settings, capabilities and the frame geometry, each a
// record of its own writer and lifetime. Kept
// apart from the driver's functions so that the modules the driver uses (textures) can read
// it without depending on the driver.
#pragma once
#include <cstdint>

struct GlExtensions {
    uint8_t multitexture = 0;
    uint8_t multisample = 0;
    uint8_t textureCompression = 0;       // never probed: uploads stay uncompressed
    uint8_t textureCubeMap = 0;
    uint8_t textureEnvAdd = 0;
    uint8_t textureEnvCombine = 0;
    uint8_t textureEnvDot3 = 0;
    uint8_t textureFilterAnisotropic = 0;
    uint8_t compiledVertexArray = 0;
    uint8_t blendSubtract = 0;
    uint8_t generateMipmap = 0;
    // beyond the required set: what the effects' faster passes need
    uint8_t shaders = 0;                  // OpenGL 2.0: GLSL fragment shaders
    uint8_t framebufferObject = 0;        // OpenGL 3.0 or GL_ARB_framebuffer_object
};

// The window settings: the gl_ variables, with the defaults of gldrv_create; the window takes
// them when it opens (gldrv_init may force low quality and learn the desktop depth), and a
// live reload leaves them for the next start.
struct GlSettings {
    int offscreen = 0;           // render off screen, no window (recording or exporting without a display)
    int fullscreen = 0;          // gl_fullscreen
    int panoramic = 0;           // gl_panoramic: 16:9 band letterboxed in the window
    int info = 0;                // gl_info: print the driver report
    int lowquality = 0;          // gl_lowquality: render at render-target size, stretch at the end
    int width = 0;               // gl_width: window pixels
    int height = 0;              // gl_height
    int rttWidth = 0;            // gl_rttWidth: size of every render target
    int rttHeight = 0;           // gl_rttHeight
    int bpp = 0;                 // gl_bpp; the desktop depth in windowed mode
    int zbuffer = 0;             // gl_zbuffer: depth bits
    int stencil = 0;             // gl_stencil: stencil bits, also cleared each frame when > 0
    int accum = 0;               // gl_accum: request an accumulation buffer
    int multisampling = 0;       // gl_multisampling: 1 = 2 samples, 2 = 4 samples
    float gamma = 0;             // gl_gamma
    int fastEffects = 0;         // gl_fast_effects: glow, blurs and radial effects as GLSL passes when offered
};

// What the context can do: probed once when it opens (gldrv_initEXT).
struct GlCaps {
    int maxTextureSize = 0;      // queried, reported only
    int maxTextureUnits = 0;     // queried, reported only
    GlExtensions ext;
};

// The frame geometry: computed when the window opens and twice per frame
// (gldrv_computeGeometry); the viewport effect narrows it for one frame.
struct GlGeometry {
    int viewportWidth = 0;       // frame viewport
    int viewportHeight = 0;
    int viewportY = 0;           // may be negative when the window is lower than the band
    int viewportX = 0;           // 0 unless the viewport effect narrowed it
    int letterboxHeight = 0;     // low quality: height of the output band
    float rttU = 0;              // texture coordinates of the frame's upper-right corner
    float rttV = 0;              //   inside a render target after a copy
    float aspect = 0;            // 16/9 when panoramic, else 4/3
};

struct GlDriver {
    GlSettings settings;
    GlCaps caps;
    GlGeometry geometry;
};

constexpr int kMaxRenderTargetSide = 4096;   // gl_rttWidth and gl_rttHeight at most (and the driver's maximum)

extern GlDriver glDriver;   // written by gldrv_* (settings also by the variables and options)

// Counts the OpenGL contexts opened and closed (the driver's window, the tests' windows).
// GL objects made while it had another value belong to a context that is gone: their names
// must be neither used nor deleted.
extern unsigned gldrv_contextSerial;
