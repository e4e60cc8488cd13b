// An OpenGL context without a window, for rendering where there is no display (recording,
// export, the check mode's loads). EGL on Mesa's surfaceless platform, or the default EGL
// display where that platform is missing, with a pbuffer of the frame's size: the pbuffer
// is a default framebuffer, so frame copies and read-backs work as in a window. EGL and
// GLX share the GL library's dispatch, so every gl call of the player reaches whichever
// context is current. A pbuffer has no accumulation buffer; the motion blur that needs one
// keeps its own (gfx/accum).
#pragma once
#include <string>

bool offscreen_open(int width, int height, int depthBits, int stencilBits, std::string& why);   // make current
void offscreen_close();                    // context and pbuffer gone; harmless when none
bool offscreen_isOpen();
bool offscreen_wanted();                   // no display to open a window on (DISPLAY unset or empty)
