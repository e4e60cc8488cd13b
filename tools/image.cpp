// Pictures in memory and their TGA files: the sample demo's own small writer. Files are
// uncompressed true-colour TGA (24 or 32 bits) stored top row first, so the first row a
// picture decoder delivers is the top of the picture, which the player samples at t = 0.
#include "image.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace {

constexpr int kTgaHeaderSize = 18;
constexpr uint8_t kTgaTrueColour = 2;
// Bit 5 of the descriptor byte marks the first stored row as the top of the picture.
constexpr uint8_t kTgaTopLeftOrigin = 0x20;
// Width and height are stored in two-byte header fields, hence this limit.
constexpr int kTgaMaxSide = 65535;

// Clamping first keeps values in range; 0.5 becomes 127.5 and rounds to 128.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

// One box-filter pass along rows (horizontal) or columns, edges held.
Mask box_pass(const Mask& in, int radius, bool horizontal)
{
    Mask out = mask_make(in.width, in.height);
    const int lines = horizontal ? in.height : in.width;
    const int length = horizontal ? in.width : in.height;
    const float scale = 1.0f / (2 * radius + 1);
    for (int line = 0; line < lines; line++) {
        // Indices outside the line are clamped, so the edge value repeats into the window instead
        // of zero darkening the border.
        auto sample = [&](int i) {
            i = std::clamp(i, 0, length - 1);
            return horizontal ? in.at(i, line) : in.at(line, i);
        };
        float sum = 0;
        // The first window is centred on 0; with radius 1 it sums sample 0 twice and sample 1
        // once.
        for (int i = -radius; i <= radius; i++) sum += sample(i);
        for (int i = 0; i < length; i++) {
            (horizontal ? out.at(i, line) : out.at(line, i)) = sum * scale;
            // The window slides by adding the sample entering at the right and dropping the one
            // leaving at the left, so each pixel costs two lookups whatever the radius.
            sum += sample(i + radius + 1) - sample(i - radius);
        }
    }
    return out;
}

}   // namespace

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float mix(float a, float b, float t) { return a + (b - a) * t; }
Rgba mix(Rgba a, Rgba b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)}; }
Rgba rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

float smoothstep(float edge0, float edge1, float x)
{
    // The edges must differ or this divides by zero; halfway between them gives 0.5, a quarter
    // gives 0.15625.
    float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

Image image_make(int width, int height, int components)
{
    if (width < 1 || height < 1 || width > kTgaMaxSide || height > kTgaMaxSide || (components != 3 && components != 4))
        throw std::runtime_error("image_make: unsupported picture size or format");
    Image image{width, height, components, {}};
    // Zero bytes make the picture transparent black for RGBA and black for RGB.
    image.pixels.assign(static_cast<size_t>(width) * height * components, 0);
    return image;
}

Mask mask_make(int width, int height)
{
    Mask mask{width, height, {}};
    mask.value.assign(static_cast<size_t>(width) * height, 0.0f);
    return mask;
}

void image_set(Image& image, int x, int y, Rgba c)
{
    // Writes outside the picture are dropped silently, so glyphs and shapes may overhang the
    // border.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * image.components];
    p[0] = to_byte(c.r);
    p[1] = to_byte(c.g);
    p[2] = to_byte(c.b);
    if (image.components == 4) p[3] = to_byte(c.a);
}

Rgba image_get(const Image& image, int x, int y)
{
    // Reads are clamped to the nearest edge pixel rather than rejected.
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * image.components];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, image.components == 4 ? p[3] / 255.0f : 1.0f};
}

void image_blend(Image& image, int x, int y, Rgba c, float coverage)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    // Zero effective alpha leaves the pixel untouched.
    const float a = clamp01(c.a * coverage);
    if (a <= 0) return;
    Rgba d = image_get(image, x, y);
    // "over" with straight (not premultiplied) alpha
    const float outA = a + d.a * (1 - a);
    // Half-transparent colour over a transparent pixel gives outA 0.5 and keeps the source colour;
    // over an opaque pixel it gives outA 1 and an even mix.
    auto over = [&](float s, float dst) { return outA > 0 ? (s * a + dst * d.a * (1 - a)) / outA : 0.0f; };
    image_set(image, x, y, {over(c.r, d.r), over(c.g, d.g), over(c.b, d.b), outA});
}

Mask mask_blur(const Mask& mask, int radius)
{
    if (radius < 1) return mask;
    Mask m = mask;
    // Repeating the horizontal and vertical box pair three times is what makes the result approach
    // a Gaussian.
    for (int pass = 0; pass < 3; pass++) {
        m = box_pass(m, radius, true);
        m = box_pass(m, radius, false);
    }
    return m;
}

void image_save_tga(const Image& image, const std::string& path)
{
    const int bpp = image.components * 8;
    uint8_t header[kTgaHeaderSize] = {};
    header[2] = kTgaTrueColour;
    // Sizes are little-endian: a width of 256 stores bytes 0x00 and 0x01.
    header[12] = static_cast<uint8_t>(image.width & 0xff);
    header[13] = static_cast<uint8_t>(image.width >> 8);
    header[14] = static_cast<uint8_t>(image.height & 0xff);
    header[15] = static_cast<uint8_t>(image.height >> 8);
    header[16] = static_cast<uint8_t>(bpp);
    // the low bits count the alpha bits of a pixel
    header[17] = static_cast<uint8_t>(kTgaTopLeftOrigin | (image.components == 4 ? 8 : 0));

    // the file stores blue, green, red(, alpha)
    std::vector<uint8_t> body(image.pixels.size());
    // Red and blue swap places; green and alpha stay where they are.
    for (size_t i = 0; i + image.components <= image.pixels.size(); i += image.components) {
        body[i] = image.pixels[i + 2];
        body[i + 1] = image.pixels[i + 1];
        body[i + 2] = image.pixels[i];
        if (image.components == 4) body[i + 3] = image.pixels[i + 3];
    }

    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    out.close();
    // The check follows close, so a failed open, write or flush all throw.
    if (!out) throw std::runtime_error("cannot write '" + path + "'");
}
