// The TGA writer behind frame capture and screenshots. Recording writes one full-window
// file per frame, so the run-length encoder makes a single pass over the pixels, compares
// them three bytes at a time, and collects its packets in a memory buffer that goes to
// the file in chunks of about one row.
#include "gfx/tga.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/zfile.h"

namespace {

constexpr int kTgaTypeTrueColour = 2;
constexpr int kTgaTypeRleTrueColour = 10;
constexpr int kTgaBitsPerPixel = 24;
constexpr int kTgaMaxDimension = 65535;          // width and height are 16-bit fields
constexpr unsigned char kTgaRunBit = 0x80;
// One encoder step adds at most a run packet and a raw packet of 127 pixels.
constexpr size_t kMaxStepBytes = 4 + 1 + kTgaMaxPacketPixels * 3;
// Pixels compared per block while following a long run.
constexpr size_t kRunBlockPixels = 16;

inline const unsigned char* pixel_at(const unsigned char* pixels, size_t index)
{
    return pixels + index * 3;
}

inline bool same_pixel(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// First pixel after the run that starts at p, no further than limit. Long runs (flat areas,
// letterbox bands) are followed a block at a time: pixels q..q+15 all equal the run's pixel
// when each equals the one before it, i.e. when the bytes match the same bytes shifted by
// one pixel.
size_t run_end(const unsigned char* pixels, size_t p, size_t limit)
{
    const unsigned char* first = pixel_at(pixels, p);
    size_t q = p + 1;
    while (q + kRunBlockPixels <= limit
           && std::memcmp(pixel_at(pixels, q - 1), pixel_at(pixels, q), kRunBlockPixels * 3) == 0)
        q += kRunBlockPixels;
    while (q < limit && same_pixel(pixel_at(pixels, q), first)) ++q;
    return q;
}

// First pixel after the raw stretch that starts at p: a pixel is taken while it differs from
// its follower; the image's last pixel has no follower and is always taken.
size_t raw_end(const unsigned char* pixels, size_t p, size_t limit, size_t count)
{
    size_t stop = std::min(limit, count - 1);
    size_t q = p;
    while (q < stop && !same_pixel(pixel_at(pixels, q), pixel_at(pixels, q + 1))) ++q;
    if (q == count - 1 && q < limit) ++q;
    return q;
}

template <bool kSwap>
inline unsigned char* put_pixels(unsigned char* out, const unsigned char* in, size_t n)
{
    if constexpr (kSwap) {
        for (size_t i = 0; i < n; ++i, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        return out;
    } else {
        std::memcpy(out, in, n * 3);
        return out + n * 3;
    }
}

// The packet stream of count pixels; kSwap when the pixels are red, green, blue.
template <bool kSwap>
void rle_write(FILE* file, const unsigned char* pixels, size_t count, size_t chunkBytes)
{
    std::vector<unsigned char> buffer(chunkBytes + kMaxStepBytes);
    unsigned char* const start = buffer.data();
    unsigned char* out = start;
    size_t p = 0;
    while (p < count) {
        size_t limit = std::min(count, p + kTgaMaxPacketPixels);
        size_t q = run_end(pixels, p, limit);
        if (q - p >= 2) {
            *out++ = static_cast<unsigned char>(kTgaRunBit | (q - p - 1));
            out = put_pixels<kSwap>(out, pixel_at(pixels, p), 1);
            p = q;
        }
        if (p < count) {
            limit = std::min(count, p + kTgaMaxPacketPixels);
            q = raw_end(pixels, p, limit, count);
            if (q > p) {
                *out++ = static_cast<unsigned char>(q - p - 1);
                out = put_pixels<kSwap>(out, pixel_at(pixels, p), q - p);
                p = q;
            }
        }
        if (static_cast<size_t>(out - start) > chunkBytes) {
            std::fwrite(start, 1, out - start, file);
            out = start;
        }
    }
    if (out != start) std::fwrite(start, 1, out - start, file);
}

bool valid_size(int width, int height)
{
    return width >= 0 && height >= 0 && width <= kTgaMaxDimension && height <= kTgaMaxDimension;
}

template <bool kSwap>
void rle_write_image(FILE* file, const unsigned char* pixels, int width, int height)
{
    if (!valid_size(width, height) || width == 0 || height == 0) return;
    rle_write<kSwap>(file, pixels, static_cast<size_t>(width) * height, static_cast<size_t>(width) * 3);
}

}  // namespace

void write_tga_header(FILE* file, uint16_t width, uint16_t height, int compress)
{
    unsigned char header[kTgaHeaderSize] = {};
    header[2] = compress ? kTgaTypeRleTrueColour : kTgaTypeTrueColour;
    header[12] = width & 0xff;
    header[13] = width >> 8;
    header[14] = height & 0xff;
    header[15] = height >> 8;
    header[16] = kTgaBitsPerPixel;
    header[17] = 0;   // origin at the lower left, no alpha bits
    std::fwrite(header, 1, sizeof header, file);
}

void write_tga_rle_data(FILE* file, const unsigned char* pixels, int width, int height)
{
    rle_write_image<true>(file, pixels, width, height);
}

void write_tga_rle_data_bgr(FILE* file, const unsigned char* pixels, int width, int height)
{
    rle_write_image<false>(file, pixels, width, height);
}

namespace {

// Opens the file without following a link, writes header and pixels, then closes it; the
// reason of the first failure, or empty when the whole file is on disk.
template <class WritePixels>
std::string tga_write_file(const std::string& path, int width, int height, int compress, WritePixels writePixels)
{
    if (!valid_size(width, height)) return "a picture of that size cannot be written";
    std::string why;
    ZWriteFile file = zfile_create(path, why);
    if (!file) return why;
    errno = 0;
    write_tga_header(file.get(), width, height, compress);
    writePixels(file.get());
    if (std::ferror(file.get())) return std::strerror(errno ? errno : EIO);
    if (!zfile_finish(std::move(file), why)) return why;
    return "";
}

}  // namespace

std::string tga_save(const std::string& path, unsigned char* pixels, int width, int height, int compress)
{
    return tga_write_file(path, width, height, compress, [&](FILE* f) {
        if (compress) {
            write_tga_rle_data(f, pixels, width, height);
            return;
        }
        size_t rowBytes = static_cast<size_t>(width) * 3;
        for (int y = 0; y < height; ++y) {
            unsigned char* row = pixels + y * rowBytes;
            for (size_t i = 0; i < rowBytes; i += 3) std::swap(row[i], row[i + 2]);
            if (std::fwrite(row, 1, rowBytes, f) != rowBytes) return;
        }
    });
}

std::string tga_save_bgr(const std::string& path, const unsigned char* pixels, int width, int height, int compress)
{
    return tga_write_file(path, width, height, compress, [&](FILE* f) {
        if (compress)
            write_tga_rle_data_bgr(f, pixels, width, height);
        else
            std::fwrite(pixels, 1, static_cast<size_t>(width) * height * 3, f);
    });
}
