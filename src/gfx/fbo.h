// Framebuffer objects: textures that passes draw into instead of the window's back buffer,
// so that a pass can read what the one before it drew without copying the frame.
#pragma once

// One colour texture (RGB, 8 bits a channel, as the render targets: a pass in GL_REPLACE mode
// takes its alpha from the colour, not the texture; linear filtering, clamped to its edge)
// with the framebuffer object that draws into it. Names made in a context that is gone are forgotten,
// never used or deleted.
struct FboTarget {
    unsigned framebuffer = 0;
    unsigned texture = 0;
    int width = 0, height = 0;
    unsigned serial = 0;   // gldrv_contextSerial when the names were made
};

bool fbo_available();
// The texels up to reach past the frame's right and top edges of the render target texture
// (a GL name, rttWidth x rttHeight) set to the last column and row of the frame held in
// from, as gldrv_copyColorBufferEdges leaves them after copying that frame.
void fbo_repeatEdgesInto(const FboTarget& from, unsigned texture, int reach);                              // the driver offers framebuffer objects
void fbo_ensure(FboTarget& target, int width, int height);   // made in this context, at this size
void fbo_drawInto(const FboTarget& target);        // draw into it, viewport (0, 0, width, height)
void fbo_drawIntoWindow();                         // back to the back buffer, viewport the frame's

// Multi-pass drawing between two framebuffer objects instead of the frame: each pass reads
// the result of the one before where it was drawn, and draws over a blit of it in the other.
// pingpong_begin starts when the driver allows (framebuffer objects, no multisampling, a
// frame viewport that is not empty) and says whether it did. The two are the render target
// the passes would copy into (texture, a GL name, rttWidth x rttHeight) and one of the same
// size; each of the steps pingpong_step makes stands for one copy of the frame into that
// render target (gldrv_copyColorBufferEdges): the last result becomes the texture to read,
// its edge repeated up to reach texels past the frame, and a copy of it the target the pass
// draws into (viewport the frame's size at the target's corner). The last step reads the
// render target itself, which is thus left as the copies would leave it. pingpong_end puts
// the last result into the frame viewport.
bool pingpong_begin(unsigned texture, int steps);
unsigned pingpong_step(int reach);   // the GL name of the texture to read, bound on the active unit
void pingpong_end();
