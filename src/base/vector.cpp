/*
 * Element-by-element arithmetic on float triples, and the camera's right and up axes taken from
 * the current OpenGL modelview matrix.
 */
#include "base/vector.h"

#include <GL/gl.h>

#include <cmath>

void vector_add(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 3; i++) out[i] = a[i] + b[i];
}

void vector_sub(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 3; i++) out[i] = b[i] - a[i];
}

void vector_scale(const float* v, float s, float* out)
{
    for (int i = 0; i < 3; i++) out[i] = s * v[i];
}

float vector_magnitude(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void vector_normalize(float* v)
{
    float inv = 1.0f / vector_magnitude(v);
    for (int i = 0; i < 3; i++) v[i] *= inv;
}

void vector_billboardAxes(float* right, float* up)
{
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // OpenGL stores the matrix column by column, so m[0], m[4], m[8] is its first row and m[1],
    // m[5], m[9] its second.
    right[0] = m[0], right[1] = m[4], right[2] = m[8];
    up[0] = m[1], up[1] = m[5], up[2] = m[9];
}
