// The graphics driver: the SDL window and OpenGL context, extension checks and default
// state, the frame geometry, the per-frame bracket, render targets and screen quads.
#pragma once
#include <cstdint>
#include <string>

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
};

struct GlDriver {
    int fullscreen = 0;          // gl_fullscreen
    int panoramic = 0;           // gl_panoramic: 16:9 band letterboxed in the window
    int info = 0;                // gl_info: print the driver report
    int lowquality = 0;          // gl_lowquality: render at render-target size, stretch at the end
    int maxTextureSize = 0;      // queried, reported only
    int maxTextureUnits = 0;     // queried, reported only
    GlExtensions ext;
    int width = 0;               // gl_width: window pixels
    int height = 0;              // gl_height
    int viewportWidth = 0;       // frame viewport, recomputed twice per frame
    int viewportHeight = 0;
    int viewportY = 0;           // may be negative when the window is lower than the band
    int viewportX = 0;           // 0 unless the viewport effect narrowed it
    int letterboxHeight = 0;     // low quality: height of the output band
    float rttU = 0;              // texture coordinates of the frame's upper-right corner
    float rttV = 0;              //   inside a render target after a copy
    int rttWidth = 0;            // gl_rttWidth: size of every render target
    int rttHeight = 0;           // gl_rttHeight
    int bpp = 0;                 // gl_bpp; the desktop depth in windowed mode
    int zbuffer = 0;             // gl_zbuffer: depth bits
    int stencil = 0;             // gl_stencil: stencil bits, also cleared each frame when > 0
    int accum = 0;               // gl_accum: request an accumulation buffer
    int multisampling = 0;       // gl_multisampling: 1 = 2 samples, 2 = 4 samples
    float aspect = 0;            // 16/9 when panoramic, else 4/3
    float gamma = 0;             // gl_gamma
};

constexpr int kMaxRenderTargetSide = 4096;   // gl_rttWidth and gl_rttHeight at most (and the driver's maximum)

extern GlDriver glDriver;   // written by gldrv_*; the viewport effect narrows the frame geometry for one frame

// Window and context
void gldrv_create();                       // defaults of the record; no GL or SDL call
void gldrv_init();                         // open the window and context, probe, default state, render targets
void gldrv_initEXT();                      // limits, extension flags, capability report, required set
int gldrv_checkEXT(const char* name);      // 1 when name occurs in the extension string
void gldrv_saveInfo();                     // driver report on standard output
void writeSpacedString(const char* list);  // one token per line, indented by three blanks
void gldrv_initState();                    // default GL state and frame geometry
void gldrv_close();                        // close the video subsystem
extern const char* (*gldrv_extensionString)();   // where the extension string is read (tests replace it)

// Frame geometry, render targets and the per-frame bracket
void gldrv_computeGeometry();              // viewport fields, letterbox height, rttU/rttV
void gldrv_initViewport();                 // force low quality when needed, aspect, geometry, render targets
void gldrv_initRender(int clear);          // start (1) or end (0) of the sections of a frame
void gldrv_endRender();                    // GL error warning; low-quality stretch or letterbox lines
void gldrv_swap();                         // glFlush and swap buffers
extern unsigned gldrv_swapCount;           // frames presented so far (statistics)
void gldrv_checkError(const char* where);  // a pending GL error: warning naming where it arose (once per place)
void gldrv_copyColorBuffer();              // the frame viewport into the bound texture
// gldrv_copyColorBuffer, and the texels up to reach pixels right of and above the copied
// rectangle hold the frame's last column and row, so taps past the frame read its edge
// (beyond the texture the clamp-to-edge wrap does the same).
void gldrv_copyColorBufferEdges(int reach);
void gldrv_texscreenquad();                // full-screen quad with the frame's texture coordinates
void gldrv_screenquad();                   // full-screen quad, slightly oversized, untextured
void gldrv_enable_multitexture();          // units 0 and 1 textured, unit 1 active
void gldrv_disable_multitexture();         // unit 1 off, unit 0 active

// Frame capture
void gldrv_capture();                      // the window as "video/%08d.tga"
void gldrv_screenshot();                   // the window as the first free "screenNN.tga"
