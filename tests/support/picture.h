// Test pictures: writers of small TGA (and BMP) files that SDL_image decodes, for the texture manager's
// tests and for every end-to-end test that needs an image or a font.
//
// True-colour pictures are stored with a top-left origin, so row y = 0 of the writer is the
// first row SDL_image delivers and therefore texture coordinate t = 0 after upload.
// Every writer throws std::runtime_error when the file cannot be written or the size does
// not fit the format (1 to 65535 pixels per side).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PictureColor {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const PictureColor&) const = default;
};

using PicturePixel = std::function<PictureColor(int x, int y)>;   // colour of column x, row y

// components: 3 (24-bit, alpha ignored) or 4 (32-bit with alpha). runLength: a run-length
// encoded file (type 10), small on disk even for very large uniform pictures.
void write_tga_picture(const std::string& path, int width, int height, int components, const PicturePixel& pixel,
                       bool runLength = false);

// The same from a buffer of rows of width * components bytes, each pixel R, G, B(, A).
void write_tga_picture(const std::string& path, int width, int height, int components,
                       const std::vector<uint8_t>& pixels);

// An 8-bit colour-mapped TGA (type 1): SDL_image decodes it to a picture with a palette.
void write_paletted_tga(const std::string& path, int width, int height);

// A 16-bit true-colour TGA (A1R5G5B5): SDL_image decodes it to a 16-bit picture.
void write_tga16_picture(const std::string& path, int width, int height);

// A 24-bit uncompressed BMP: the player tells a BMP by its content, so it serves under any
// name a model gives its texture ("IMAGE1.JPG", "any_texture").
void write_bmp_picture(const std::string& path, int width, int height, const PicturePixel& pixel);

// Copies a picture a test wrote into the folder named by TRAVEK_FUZZ_SEEDS, when that is set:
// the seeds of the picture fuzz target. Every TGA writer above calls it.
void save_picture_seed(const std::string& path);
