// The TGA writer: 24-bit true-colour files, uncompressed or run-length encoded, for the
// recorded frames and the screenshots. Files are written bottom row first, pixels as
// blue, green, red, in run-length packets of at most 127 pixels when compressed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kTgaHeaderSize = 18;          // bytes before the pixel data
constexpr int kTgaMaxPacketPixels = 127;    // one pixel fewer than the format allows

// Pixels are width x height x 3 bytes, rows bottom-up, each pixel red, green, blue.
// Uncompressed saving swaps red and blue in place. The file is never written through a link.
// Returns the reason of a failure (open, write or close), empty when the file was written.
std::string tga_save(const std::string& path, unsigned char* pixels, int width, int height, int compress);
// As tga_save, for pixels already in the file's order (blue, green, red): the same bytes
// on disk, without the swap, and the buffer is left untouched. Used by frame capture.
std::string tga_save_bgr(const std::string& path, const unsigned char* pixels, int width, int height, int compress);
void write_tga_header(FILE* file, uint16_t width, uint16_t height, int compress);   // the 18-byte header
void write_tga_rle_data(FILE* file, const unsigned char* pixels, int width, int height);   // the packet stream of RGB pixels
void write_tga_rle_data_bgr(FILE* file, const unsigned char* pixels, int width, int height);   // the same for BGR pixels
