// A bare OpenGL context for tests that need one, without the player's driver: a 640 x 480
// double-buffered SDL window opened the first time it is asked for and kept until the test
// process exits. When a window is already open (another fixture or the driver opened one),
// that one is used.
#pragma once

// Opens the context once per process and marks GL_SGIS_generate_mipmap as present in
// glDriver.ext, as the driver's probe would. Throws std::runtime_error when no window can be
// opened (no display). Clears any pending GL error on every call.
void gl_context_open();
