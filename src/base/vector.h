// Three-component vector operations on plain float triples. The output may be either input.
#pragma once

using Vector3 = float[3];

void vector_add(const float* a, const float* b, float* out);   // out = a + b
void vector_sub(const float* a, const float* b, float* out);   // out = b - a (second minus first)
void vector_scale(const float* v, float s, float* out);        // out = s * v
float vector_magnitude(const float* v);                        // length
void vector_normalize(float* v);                               // v / length, in place (v must not be zero)
void vector_billboardAxes(float* right, float* up);            // camera axes from the modelview matrix
