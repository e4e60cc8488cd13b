// Writers of TGA test pictures. The files follow the TGA layout directly: an 18-byte header,
// an optional colour map, then the pixels in blue, green, red(, alpha) order.
#include "support/picture.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace {

// Largest side, since the TGA header stores width and height in two bytes each.
constexpr int kMaxSide = 65535;
constexpr uint8_t kTypeColourMapped = 1;
constexpr uint8_t kTypeTrueColour = 2;
constexpr uint8_t kTypeRleTrueColour = 10;
// Descriptor bit that puts row 0 at the top of the picture; the low four bits of the same byte
// hold the number of alpha bits.
constexpr uint8_t kTopLeftOrigin = 0x20;
// A packet header keeps its pixel count minus one in seven bits, so a packet holds 128 pixels at
// most.
constexpr size_t kMaxPacketPixels = 128;

void check_size(int width, int height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::runtime_error("picture size does not fit a TGA file");
}

// Fills the 18-byte header: byte 1 colour-map type, 2 image type, 5-7 map length and entry size
// (24 bits), 12-15 width and height little-endian, 16 bits per pixel, 17 descriptor; the id length
// and the first map index stay zero.
std::vector<uint8_t> tga_header(uint8_t type, int width, int height, int bitsPerPixel, uint8_t descriptor,
                                int colourMapLength = 0)
{
    std::vector<uint8_t> h(18, 0);
    h[1] = colourMapLength > 0 ? 1 : 0;
    h[2] = type;
    if (colourMapLength > 0) {
        h[5] = colourMapLength & 0xff;
        h[6] = colourMapLength >> 8;
        h[7] = 24;
    }
    h[12] = width & 0xff;
    h[13] = width >> 8;
    h[14] = height & 0xff;
    h[15] = height >> 8;
    h[16] = static_cast<uint8_t>(bitsPerPixel);
    h[17] = descriptor;
    return h;
}

// Writes the header, then the body, to a truncated file, then passes the finished file to
// save_picture_seed, which reads it back from disk.
void write_file(const std::string& path, const std::vector<uint8_t>& header, const std::vector<uint8_t>& body)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    if (!out) throw std::runtime_error("cannot write picture " + path);
    out.close();
    save_picture_seed(path);
}

// Appends one pixel in TGA byte order, blue, green, red, with alpha only for 4 components.
void append_pixel(std::vector<uint8_t>& out, const PictureColor& c, int components)
{
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    if (components == 4) out.push_back(c.a);
}

// Alpha is compared only for 32-bit pictures, because 24-bit files do not store it.
bool same_pixel(const PictureColor& x, const PictureColor& y, int components)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && (components == 3 || x.a == y.a);
}

// Run-length packets never cross a row: runs of equal pixels as run packets, the rest as raw packets.
void append_rle_row(std::vector<uint8_t>& out, const std::vector<PictureColor>& row, int components)
{
    size_t x = 0;
    while (x < row.size()) {
        // Measures the run of pixels equal to row[x], up to 128; for the row A A B C C this gives
        // a run packet 0x81 with A, then a run of 1 at B.
        size_t run = 1;
        while (x + run < row.size() && run < kMaxPacketPixels && same_pixel(row[x + run], row[x], components)) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            append_pixel(out, row[x], components);
            x += run;
            continue;
        }
        // A raw packet grows until it holds 128 pixels or the next pixel starts a pair of equal
        // pixels, which is left to a run packet: for B C C it holds B alone, with header 0x00.
        size_t raw = 1;
        while (x + raw < row.size() && raw < kMaxPacketPixels &&
               !(x + raw + 1 < row.size() && same_pixel(row[x + raw], row[x + raw + 1], components)))
            ++raw;
        out.push_back(static_cast<uint8_t>(raw - 1));
        for (size_t i = 0; i < raw; ++i) append_pixel(out, row[x + i], components);
        x += raw;
    }
}

}  // namespace

void write_tga_picture(const std::string& path, int width, int height, int components, const PicturePixel& pixel,
                       bool runLength)
{
    check_size(width, height);
    if (components != 3 && components != 4) throw std::runtime_error("TGA pictures have 3 or 4 components");
    // The descriptor's low bits give the alpha bits per pixel: 8 for 32-bit pictures, 0 otherwise.
    const uint8_t alphaBits = components == 4 ? 8 : 0;
    std::vector<uint8_t> body;
    // The size of a run-length body is not known in advance, so it gets only a small reservation.
    body.reserve(runLength ? 1024 : static_cast<size_t>(width) * height * components);
    // One row is gathered at a time because packets are cut at row ends.
    std::vector<PictureColor> row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[x] = pixel(x, y);
        if (runLength) {
            append_rle_row(body, row, components);
        } else {
            for (const PictureColor& c : row) append_pixel(body, c, components);
        }
    }
    write_file(path,
               tga_header(runLength ? kTypeRleTrueColour : kTypeTrueColour, width, height, components * 8,
                          kTopLeftOrigin | alphaBits),
               body);
}

void write_tga_picture(const std::string& path, int width, int height, int components,
                       const std::vector<uint8_t>& pixels)
{
    check_size(width, height);
    if (pixels.size() != static_cast<size_t>(width) * height * components)
        throw std::runtime_error("pixel buffer does not match the picture size");
    // The buffer holds R, G, B(, A) per pixel with row 0 first; for 3 components the alpha set
    // here is never written.
    write_tga_picture(path, width, height, components, [&](int x, int y) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * components];
        return PictureColor{p[0], p[1], p[2], components == 4 ? p[3] : uint8_t(255)};
    });
}

void write_paletted_tga(const std::string& path, int width, int height)
{
    check_size(width, height);
    constexpr int kEntries = 2;
    // The colour map comes first in the body: 2 entries of 3 bytes, matching the header's 24-bit
    // entry size. The indices then alternate 0, 1 in file order, so a 3 x 2 picture holds 0 1 0 1
    // 0 1.
    std::vector<uint8_t> body = {0, 0, 255, 255, 255, 255};   // red and white, blue-green-red each
    for (int i = 0; i < width * height; ++i) body.push_back(static_cast<uint8_t>(i % kEntries));
    write_file(path, tga_header(kTypeColourMapped, width, height, 8, kTopLeftOrigin, kEntries), body);
}

void write_tga16_picture(const std::string& path, int width, int height)
{
    check_size(width, height);
    std::vector<uint8_t> body;
    // Each pixel is the little-endian word 0x801F: five blue bits all set, red and green zero, top
    // bit alpha; the descriptor's 1 gives that single alpha bit.
    for (int i = 0; i < width * height; ++i) {
        body.push_back(0x1f);   // blue
        body.push_back(0x80);   // alpha bit
    }
    write_file(path, tga_header(kTypeTrueColour, width, height, 16, kTopLeftOrigin | 1), body);
}

void write_bmp_picture(const std::string& path, int width, int height, const PicturePixel& pixel)
{
    check_size(width, height);
    // For example, width 5 needs 15 bytes, which are rounded up to 18.
    const int row = (width * 3 + 3) / 4 * 4;   // rows padded to four bytes
    const uint32_t fileSize = 54 + static_cast<uint32_t>(row * height);
    // The 54 bytes are the 14-byte file header and the 40-byte BITMAPINFOHEADER; fields left
    // unset, such as compression at offset 30, stay zero.
    std::vector<uint8_t> header(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);       // pixels after the two headers
    put32(14, 40);       // BITMAPINFOHEADER
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    header[26] = 1;      // planes
    header[28] = 24;     // bits per pixel, no compression
    std::vector<uint8_t> body;
    for (int y = height - 1; y >= 0; --y) {   // bottom row first
        for (int x = 0; x < width; ++x) {
            const PictureColor c = pixel(x, y);
            body.insert(body.end(), {c.b, c.g, c.r});
        }
        // Pads each row with zero bytes up to the 4-byte row size.
        body.resize(body.size() + static_cast<size_t>(row - width * 3), 0);
    }
    write_file(path, header, body);
}

void save_picture_seed(const std::string& path)
{
    // When the variable is unset or empty, no seed is saved.
    const char* folder = std::getenv("TRAVEK_FUZZ_SEEDS");
    if (!folder || !*folder) return;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return;
    // one file per content; the extension kept, as it tells a TGA
    const size_t dot = path.find_last_of("./");
    // find_last_of("./") stops at the last dot or slash: "a/b.tga" keeps ".tga", while "dir.x/pic"
    // finds the slash and keeps no extension.
    const std::string ext = dot != std::string::npos && path[dot] == '.' ? path.substr(dot) : "";
    // The name is the std::hash of the content, so identical pictures written by several tests end
    // up as one seed file.
    std::ofstream out(std::string(folder) + "/" + std::to_string(std::hash<std::string>{}(bytes)) + ext,
                      std::ios::binary | std::ios::trunc);
    out << bytes;
}
