// Integer hashing and value noise. No library random generator is used: its sequence may
// differ between standard libraries, and the pictures must not.
#include "noise.h"

#include <cmath>

namespace {

// Xor-shifts and odd multipliers are each invertible on 32 bits, so distinct inputs stay distinct
// while each input bit spreads across the output.
uint32_t noise_mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float fade(float t) { return t * t * (3 - 2 * t); }

}   // namespace

float noise_hash(int x, int y, uint32_t seed)
{
    // Mixing y with the seed before folding in x makes swapped coordinates give different values.
    uint32_t h = noise_mix(static_cast<uint32_t>(x) * 0x9e3779b1u ^ noise_mix(static_cast<uint32_t>(y) + seed * 0x85ebca6bu));
    // A float holds the top 24 bits exactly, so the largest result is 1 - 2^-24, below 1.
    return (h >> 8) * (1.0f / 16777216.0f);
}

float noise_value(float x, float y, uint32_t seed)
{
    // Floor rather than truncation: x = -0.25 lands in cell -1 with fraction 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = fade(x - fx), ty = fade(y - fy);
    const float a = noise_hash(ix, iy, seed), b = noise_hash(ix + 1, iy, seed);
    const float c = noise_hash(ix, iy + 1, seed), d = noise_hash(ix + 1, iy + 1, seed);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float noise_fbm(float x, float y, int octaves, uint32_t seed)
{
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int o = 0; o < octaves; o++) {
        // A different seed for each octave keeps the layers from repeating one another.
        sum += amplitude * noise_value(x, y, seed + static_cast<uint32_t>(o) * 101u);
        total += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed amplitudes brings the result back into [0, 1].
    return sum / total;
}
