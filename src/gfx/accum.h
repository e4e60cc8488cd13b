// The accumulation buffer. A window asked for one (gl_accum) has it in OpenGL; an
// off-screen context has none, so there the same operations run on a copy in memory that
// stores what OpenGL's stores (16-bit signed values a channel) and writes back as a return
// does (past every test but the scissor box and the colour mask).
#pragma once
#include <GL/gl.h>

void accum_clear();                        // every value to 0, as glClear of the accumulation buffer
void accum_op(GLenum op, float value);     // GL_ACCUM, GL_LOAD, GL_ADD, GL_MULT or GL_RETURN, as glAccum
void accum_reset();                        // a new context: forget the copy in memory
