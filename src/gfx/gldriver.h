// The graphics driver: the SDL window and OpenGL context, extension checks and default
// state, the frame geometry, the per-frame bracket, render targets and screen quads.
#pragma once
#include <string>

#include "base/gldriver_record.h"

// Window and context
void gldrv_create();                       // defaults of the record; no GL or SDL call
GlSettings gldrv_defaultSettings();        // the window settings a demo without gl_ variables gets
// Open the window and context, probe, default state, render targets. Where nothing will be
// drawn (the check mode) the render targets are one texel each: loads take only their names.
void gldrv_init(bool drawn = true);
void gldrv_initEXT();                      // limits, extension flags, capability report, required set
int gldrv_checkEXT(const char* name);      // 1 when name occurs in the extension string
void gldrv_saveInfo();                     // driver report on standard output
void writeSpacedString(const char* list);  // one token per line, indented by three blanks
void gldrv_initState();                    // default GL state and frame geometry
void gldrv_close();                        // close the video subsystem
extern const char* (*gldrv_extensionString)();   // where the extension string is read (tests replace it)

// Frame geometry, render targets and the per-frame bracket
void gldrv_computeGeometry();              // viewport fields, letterbox height, rttU/rttV
void gldrv_initViewport(bool drawn = true);   // force low quality when needed, aspect, geometry, render targets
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
