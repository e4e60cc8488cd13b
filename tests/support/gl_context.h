// A bare OpenGL context for tests that need one, without the player's driver: a 640 x 480
// double-buffered SDL window, opened the first time it is asked for and kept until the test
// process exits. When a window is already open (the driver or another fixture opened one),
// that one is used; when someone closed the video subsystem since, a new one is opened.
#pragma once

// Makes sure a context is current, marks GL_SGIS_generate_mipmap as present in glDriver.caps.ext
// (as the driver's probe would) and clears any pending GL error. Throws std::runtime_error
// when no window can be opened (no display, or no true-colour visual).
void gl_context_open();
