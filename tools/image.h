// Pictures of the sample demo in memory, and the TGA files the player reads them from.
// Pixels are 8-bit R, G, B (and A), rows from the top; colours in between are floats 0 to 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

struct Image {
    int width = 0, height = 0;
    int components = 0;              // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;     // width * height * components bytes, top row first
};

// A coverage or height field of one float per pixel, top row first.
struct Mask {
    int width = 0, height = 0;
    std::vector<float> value;

    float at(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
    float& at(int x, int y) { return value[static_cast<size_t>(y) * width + x]; }
};

Image image_make(int width, int height, int components);    // all pixels zero (transparent black)
Mask mask_make(int width, int height);                       // all zero
void image_set(Image& image, int x, int y, Rgba c);          // clamped to 0..1; alpha ignored for RGB
Rgba image_get(const Image& image, int x, int y);
void image_blend(Image& image, int x, int y, Rgba c, float coverage);   // c over the pixel, weighted by coverage
Mask mask_blur(const Mask& mask, int radius);                // three box passes: close to a Gaussian
void image_save_tga(const Image& image, const std::string& path);   // uncompressed, top-left origin; throws on failure

float clamp01(float v);
float mix(float a, float b, float t);
Rgba mix(Rgba a, Rgba b, float t);
float smoothstep(float edge0, float edge1, float x);
Rgba rgb(int r, int g, int b);                               // from 8-bit values, opaque
