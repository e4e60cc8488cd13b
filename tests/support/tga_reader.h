// A small TGA reader for tests: true-colour files (types 2 and 10), 24 or 32 bits per pixel,
// stored bottom-up or top-down, left-to-right or right-to-left. It shares no code with the
// player's writer, so a test can check what the player wrote.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TgaImage {
    int width = 0;
    int height = 0;
    int type = 0;                          // 2 uncompressed, 10 run-length encoded
    int bitsPerPixel = 0;                  // 24 or 32, as stored
    std::vector<unsigned char> rgb;        // width x height x 3, rows bottom-up like glReadPixels

    const unsigned char* pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }  // y from the bottom
};

// The picture in bytes, or nothing when it is not a TGA this reader knows or is cut short;
// error (when given) then says why.
std::optional<TgaImage> tga_read_memory(const std::vector<unsigned char>& bytes, std::string* error = nullptr);
std::optional<TgaImage> tga_read_file(const std::string& path, std::string* error = nullptr);
