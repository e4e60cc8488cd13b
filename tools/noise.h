// Repeatable pseudo-random numbers and value noise for the procedural pictures: the same
// seed gives the same picture on every machine and every build.
#pragma once
#include <cstdint>

float noise_hash(int x, int y, uint32_t seed);                 // uniform in [0, 1)
float noise_value(float x, float y, uint32_t seed);            // smooth, in [0, 1], one feature per unit
float noise_fbm(float x, float y, int octaves, uint32_t seed); // octaves of value noise, in [0, 1]
