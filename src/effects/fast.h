// The faster passes of the heavy effects: GLSL fragment programs drawing between framebuffer
// objects, used when the driver offers both and gl_fast_effects is on. Each computes what the
// fixed passes of its effect compute (the same taps, weights, clamping at the frame's edges
// and blending order, rounded to 8 bits where those round), from one copy of the frame.
//
// Each takes the state the section has set up (unit projection, depth test off, blending as
// the fixed passes start with) and leaves the state the fixed passes leave that a later
// section could notice: colour, blend function and equation, unit 0 active, the bind cache
// forgotten. Each returns false, having drawn nothing, when it cannot run (no GLSL or
// framebuffer objects, gl_fast_effects 0, fog on, an empty viewport, a blending the program
// does not model, a program that did not compile): the caller then runs the fixed passes.
#pragma once

bool fast_effectsOn();
extern unsigned fast_runs;   // effects drawn by the faster passes so far (statistics, tests)   // gl_fast_effects set and the driver offers GLSL and framebuffer objects

// efxGlow: frame + blur(high-pass(frame)); the blur is the single-unit box blur.
bool fast_glow(float red, float green, float blue, int passes, float radius);
// efxBoxBlur: the two-unit box blur of the frame.
bool fast_boxBlur(float radius);
// The zoomed copies of efxRadialBlur over the frame, blended as GL is set up now. Not for
// multipass (every copy zooms the result of the one before: as many passes as copies, which
// the fixed passes draw as fast).
bool fast_radialBlur(int copies, float strength, float cx, float cy, int multipass, float alpha);
// efxRadialGlow: frame + zoomed copies of high-pass(frame), blended as GL is set up now; not
// for multipass either.
bool fast_radialGlow(float red, float green, float blue, int passes, int copies, float strength, float cx,
                     float cy, int multipass, float alpha);
