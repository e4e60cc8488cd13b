// Screen filter kernels: box blurs and the high-pass filter that work on the picture already
// drawn in the frame viewport. Each copies the frame into a render target and draws it back
// over the frame with offsets and blending; nothing is read back to main memory.
//
// The caller sets up the unit projection (camera_set2d), switches the depth test off and
// enables GL_BLEND; for the two blurs also the blend function, normally
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA). The high-pass filter sets its own blend function.
// Texture coordinates address the frame's part of a render target (0..rttU, 0..rttV).
#pragma once
#include <vector>

void render_boxblur(int texture, float radius);       // single-unit three-tap blur; leaves colour (0, 0, 0, 0.33)
void render_boxblur_ext(int texture, float radius);   // two-unit blur, both side taps in one quad; leaves unit 0 active
void render_highpassfilter_ext(int texture, float red, float green, float blue,
                               int passes);           // keep what exceeds the colour, times 1 + 2 * (passes / 2)
void drawOffsetQuad(float du, float dv, float alpha); // inside glBegin(GL_QUADS): the frame shifted by (du, dv)
void drawOffsetQuadMulti(float du, float dv);         // inside glBegin(GL_QUADS): unit 0 at +(du, dv), unit 1 at -(du, dv)

// The frame copy before each pass of a multi-pass filter. With gl_fast_effects other than 0
// the passes draw between framebuffer objects (pingpong_begin, gfx/fbo.h) where the driver
// allows: each pass reads the last result where it was drawn, and draws over a blit of it
// in the other target (the same pixels; the blended passes need the last result under
// them, so a blit stands in for each copy). Otherwise each is gldrv_copyColorBufferEdges
// into the bound texture.
bool filter_passesBegin(int texture, int copies);   // true: drawing between framebuffer objects
unsigned filter_passCopy(bool fbo, int reach);  // the texture to read when fbo (bound on the active unit), else 0
void filter_passesEnd(bool fbo);                // the last result into the frame; the bind cache forgotten

int filter_tapReach(float offset);   // texels past the frame's edge a tap at offset pixels reads (bilinear)

// Pixel offsets of the blur passes: 1, then doubled after each pass and capped at the radius,
// until the radius is reached. Any radius up to 1 (or not a number) gives the one offset 1.
float filter_nextBlurOffset(float offset, float radius);   // the offset after this one, or 0 when the blur ends
std::vector<float> filter_blurOffsets(float radius);        // the whole sequence
