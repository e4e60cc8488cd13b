// A small TGA reader for tests, written from the file format alone so that it can check the
// player's writer. It trusts nothing in the file: every length is checked against the bytes
// that are left.
#include "support/tga_reader.h"

#include <fstream>
#include <iterator>

namespace {

constexpr size_t kHeaderSize = 18;
constexpr int kTypeTrueColour = 2;
constexpr int kTypeRleTrueColour = 10;
constexpr unsigned kRightToLeftBit = 0x10;
constexpr unsigned kTopDownBit = 0x20;
constexpr size_t kMaxPacketPixels = 128;

// Reads a little-endian 16-bit field, the byte order of every TGA header number.
unsigned read16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Records the reason when the caller asked for one, and returns false so that callers can write
// return fail(...).
bool fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

// Pixels in file order (blue, green, red[, alpha] each) into rgb at the place the
// descriptor's origin bits give them.
struct Placer {
    const TgaImage& image;
    bool rightToLeft, topDown;
    // Maps the index-th pixel in file order to its byte offset in rgb, which runs bottom-up and
    // left to right. For example, width 4, height 2, top-down, index 5 gives row 1, column 1, y 0,
    // offset 3.
    size_t at(size_t index) const
    {
        size_t row = index / image.width, column = index % image.width;
        size_t y = topDown ? image.height - 1 - row : row;
        size_t x = rightToLeft ? image.width - 1 - column : column;
        return (y * image.width + x) * 3;
    }
};

bool decode(const std::vector<unsigned char>& bytes, TgaImage& image, std::string* error)
{
    if (bytes.size() < kHeaderSize) return fail(error, "shorter than the 18-byte header");
    const unsigned char* h = bytes.data();
    size_t idLength = h[0];
    int colourMapType = h[1];
    image.type = h[2];
    size_t mapLength = read16(h + 5);
    size_t mapEntryBits = h[7];
    image.width = static_cast<int>(read16(h + 12));
    image.height = static_cast<int>(read16(h + 14));
    image.bitsPerPixel = h[16];
    unsigned descriptor = h[17];

    if (image.type != kTypeTrueColour && image.type != kTypeRleTrueColour)
        return fail(error, "image type " + std::to_string(image.type) + " is not true-colour");
    if (image.bitsPerPixel != 24 && image.bitsPerPixel != 32)
        return fail(error, std::to_string(image.bitsPerPixel) + " bits per pixel");
    if (colourMapType > 1) return fail(error, "unknown colour-map type");

    // A true-colour file may still carry a colour map: skip it with the image id.
    size_t offset = kHeaderSize + idLength;
    // Map entries are rounded up to whole bytes: 15-bit entries take 2.
    if (colourMapType == 1) offset += mapLength * ((mapEntryBits + 7) / 8);
    if (offset > bytes.size()) return fail(error, "image id or colour map past the end of the file");

    const size_t pixelBytes = image.bitsPerPixel / 8;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    const size_t left = bytes.size() - offset;
    // Both length checks run before rgb is allocated, so a short file cannot make the reader
    // reserve the width x height its header claims. Division avoids overflow. For example, 8 bytes
    // of 24-bit run-length data hold at most 2 packets, which is 256 pixels.
    if (image.type == kTypeTrueColour && left / pixelBytes < count)
        return fail(error, "pixel data cut short");
    // Every packet holds at most 128 pixels in at least 1 + pixelBytes bytes.
    if (image.type == kTypeRleTrueColour && left / (1 + pixelBytes) * kMaxPacketPixels < count)
        return fail(error, "pixel data cut short");

    image.rgb.assign(count * 3, 0);
    Placer place{image, (descriptor & kRightToLeftBit) != 0, (descriptor & kTopDownBit) != 0};
    const unsigned char* in = bytes.data() + offset;
    const unsigned char* end = bytes.data() + bytes.size();
    // Swaps the file's blue, green, red into red, green, blue; the alpha byte of 32-bit input is
    // skipped by the callers' pixelBytes stride.
    auto put = [&](size_t index, const unsigned char* bgr) {
        unsigned char* out = &image.rgb[place.at(index)];
        out[0] = bgr[2];
        out[1] = bgr[1];
        out[2] = bgr[0];
    };

    if (image.type == kTypeTrueColour) {
        for (size_t i = 0; i < count; ++i, in += pixelBytes) put(i, in);
        return true;
    }
    size_t i = 0;
    while (i < count) {
        if (in == end) return fail(error, "packets end before the last pixel");
        unsigned header = *in++;
        size_t n = (header & 0x7f) + 1;
        // Limits each packet to the pixels still to place, so put never writes past the end of
        // rgb.
        if (n > count - i) return fail(error, "packet runs past the last pixel");
        if (header & 0x80) {
            if (static_cast<size_t>(end - in) < pixelBytes) return fail(error, "run packet cut short");
            // A run packet stores one pixel, which fills all n places.
            for (size_t k = 0; k < n; ++k) put(i + k, in);
            in += pixelBytes;
        } else {
            if (static_cast<size_t>(end - in) / pixelBytes < n) return fail(error, "raw packet cut short");
            for (size_t k = 0; k < n; ++k, in += pixelBytes) put(i + k, in);
        }
        i += n;
    }
    return true;
}

}  // namespace

std::optional<TgaImage> tga_read_memory(const std::vector<unsigned char>& bytes, std::string* error)
{
    TgaImage image;
    if (!decode(bytes, image, error)) return std::nullopt;
    return image;
}

// Reads the whole file and decodes it from memory; a file that cannot be opened gives nothing,
// with "cannot open" as the error.
std::optional<TgaImage> tga_read_file(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot open " + path);
        return std::nullopt;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return tga_read_memory(bytes, error);
}
