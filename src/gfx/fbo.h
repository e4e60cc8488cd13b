// Framebuffer objects: textures that passes draw into instead of the window's back buffer,
// so that a pass can read what the one before it drew without copying the frame.
#pragma once

// One colour texture (RGBA, 8 bits a channel, linear filtering, clamped to its edge) with the
// framebuffer object that draws into it. Names made in a context that is gone are forgotten,
// never used or deleted.
struct FboTarget {
    unsigned framebuffer = 0;
    unsigned texture = 0;
    int width = 0, height = 0;
    unsigned serial = 0;   // gldrv_contextSerial when the names were made
};

bool fbo_available();                              // the driver offers framebuffer objects
void fbo_ensure(FboTarget& target, int width, int height);   // made in this context, at this size
void fbo_drawInto(const FboTarget& target);        // draw into it, viewport (0, 0, width, height)
void fbo_drawIntoWindow();                         // back to the back buffer, viewport the frame's
