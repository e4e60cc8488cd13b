// Picture files before the decoder sees them: which of the four formats a file is, whether
// its structure stays within the file, and whether its declared size is within the limits and
// within what the file can hold. A damaged PNG could otherwise keep the PNG decoder looping,
// and a header of a few bytes could make it allocate gigabytes.
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/report.h"
#include "resources/texture.h"

namespace {

// Byte-order readers for header fields: be puts the most significant byte first, le the least.
// None of them checks bounds, so each caller first makes sure that every byte it reads lies within
// the file.
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// TGA is recognised only by its name, and tex_checkPicture tries it only after the PNG, JPEG and
// BMP byte signatures all fail. For example, "Sky.TGA" matches once its last four characters are
// lowered.
bool has_tga_extension(const std::string& path)
{
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".tga";
}

// The declared size against the limits; false with the reason set.
bool size_allowed(PictureCheck& c)
{
    // BMP widths clamped to -1 are refused here as not positive, so the product below never
    // multiplies a negative side.
    if (c.width <= 0 || c.height <= 0) {
        c.error = dkernel_format("empty picture (%d x %d pixels)", c.width, c.height);
        return false;
    }
    // The product is taken in long long so that two sides, each already within kMaxPictureSide,
    // cannot overflow int before the comparison.
    if (c.width > kMaxPictureSide || c.height > kMaxPictureSide ||
        static_cast<long long>(c.width) * c.height > kMaxPicturePixels) {
        c.error = dkernel_format("picture of %d x %d pixels is beyond the limit of %d pixels a side and %lld in all",
                                 c.width, c.height, kMaxPictureSide, kMaxPicturePixels);
        return false;
    }
    return true;
}

// It sets the error without returning anything, so every caller uses it as its last step.
void needs_more_data(PictureCheck& c)
{
    c.error = dkernel_format("picture of %d x %d pixels needs more data than the file holds (damaged or cut short)",
                             c.width, c.height);
}

// zlib inflates at most about 1032 bytes from one compressed byte
constexpr long long kMaxInflateRatio = 1032;

// Walks the chunks from the end of the 8-byte signature to IEND. It takes the size and sample
// layout from IHDR, sums the IDAT lengths, and then asks whether that much compressed data could
// inflate to every declared row.
void check_png(PictureCheck& c, const unsigned char* b, size_t size)
{
    c.type = "PNG";
    size_t pos = 8;
    long long idatBytes = 0;
    int bitDepth = 0, colourType = 0;
    bool ended = false;
    for (int chunk = 0; !ended; chunk++) {
        // pos never passes size, because each chunk is skipped only once it has been shown to fit,
        // so this subtraction cannot wrap. A chunk needs 12 bytes of length, type and CRC around
        // its data.
        if (size - pos < 12) {
            c.error = "damaged PNG: the file ends before its IEND chunk";
            return;
        }
        const uint32_t length = be32(b + pos);
        char type[5] = {};
        for (int i = 0; i < 4; i++) {
            const unsigned char ch = b[pos + 4 + i];
            // Non-letters become '?' so that the type can be printed as a string in the error
            // message.
            type[i] = std::isalpha(ch) ? static_cast<char>(ch) : '?';
        }
        // The subtraction cannot wrap here, because at least 12 bytes remain. Comparing the length
        // this way, rather than adding it to pos, cannot overflow.
        if (length > 0x7fffffffu || length > size - pos - 12) {
            c.error = dkernel_format("damaged PNG: chunk '%s' runs past the end of the file", type);
            return;
        }
        const unsigned char* data = b + pos + 8;
        if (chunk == 0) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
                c.error = "damaged PNG: it does not start with its header chunk";
                return;
            }
            // Sides above 0x7fffffff are capped so that the int stays positive and size_allowed
            // refuses it as too large instead of seeing a negative.
            c.width = static_cast<int>(std::min<uint32_t>(be32(data), 0x7fffffff));
            c.height = static_cast<int>(std::min<uint32_t>(be32(data + 4), 0x7fffffff));
            bitDepth = data[8];
            colourType = data[9];
            // An oversized header stops the walk before any later chunk is read.
            if (!size_allowed(c)) return;
        }
        if (!std::memcmp(type, "IDAT", 4)) idatBytes += length;
        if (!std::memcmp(type, "IEND", 4)) ended = true;
        // Steps past the length, type, data and CRC to the next chunk.
        pos += 12 + static_cast<size_t>(length);
    }
    c.greyscale = colourType == 0;
    static constexpr int kSamples[] = {1, 0, 3, 1, 2, 0, 4};   // by colour type
    // Colour types 1, 5 and 7 or above give 0 samples and are refused below.
    const int samples = colourType < 7 ? kSamples[colourType] : 0;
    if (samples == 0 || bitDepth == 0) {
        c.error = dkernel_format("damaged PNG: colour type %d with %d bits", colourType, bitDepth);
        return;
    }
    // every row: a filter byte and its pixels
    const long long rowBytes = 1 + (static_cast<long long>(c.width) * samples * bitDepth + 7) / 8;
    // For example, 1000 x 1000 pixels of colour type 2 at 8 bits make rows of 1 + 24000/8 = 3001
    // bytes, 3,001,000 bytes in all. 2907 IDAT bytes allow 2907 * 1032 + 1024 = 3,001,048 and
    // pass; 2906 bytes allow only 3,000,016 and fail.
    if (rowBytes * c.height > idatBytes * kMaxInflateRatio + 1024) needs_more_data(c);
}

// Walks the marker segments up to the start of scan, taking the size from each frame header it
// meets. A missing end marker only warns.
void check_jpeg(PictureCheck& c, const unsigned char* b, size_t size)
{
    c.type = "JPG";
    size_t pos = 2;
    for (;;) {
        // markers may be padded with any number of 0xFF
        while (pos < size && b[pos] == 0xFF) pos++;
        // The marker byte and its two-byte length must all lie within the file.
        if (pos + 3 > size) {
            c.error = "damaged JPEG: the file ends inside its headers";
            return;
        }
        const unsigned char marker = b[pos];
        // These markers carry no length and are stepped over one byte at a time.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos++;
            continue;
        }
        const uint32_t length = be16(b + pos + 1);
        // The length counts its own two bytes but not the marker byte, so it must be at least 2
        // and must fit in what follows the marker.
        if (length < 2 || length > size - pos - 1) {
            c.error = "damaged JPEG: a header segment runs past the end of the file";
            return;
        }
        // Markers C0 to CF are frame headers except C4, C8 and CC, which share the range.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7) {
                c.error = "damaged JPEG: frame header too short";
                return;
            }
            // After the length comes a one-byte precision, then the height before the width, each
            // two bytes big-endian. A length of at least 7 keeps both within the segment.
            c.height = static_cast<int>(be16(b + pos + 4));
            c.width = static_cast<int>(be16(b + pos + 6));
            if (!size_allowed(c)) return;
        }
        // Only the scan header's marker is reached; the compressed data after it is never walked.
        if (marker == 0xDA) break;   // the compressed data follows
        pos += 1 + length;
    }
    // A frame header with a zero width was already refused by size_allowed, so a zero here means
    // no frame header was seen.
    if (c.width == 0) {
        c.error = "damaged JPEG: no frame header before the image data";
        return;
    }
    // a JPEG cut short still decodes (the rest grey); its end marker is missing
    size_t end = size;
    while (end > 2 && b[end - 1] == 0) end--;
    // Trailing zero bytes are dropped first, so padding after FF D9 still counts as the end
    // marker. Since end stays above 2, both reads lie within the file.
    if (!(b[end - 2] == 0xFF && b[end - 1] == 0xD9)) c.warning = "the JPEG data is cut short (its end marker is missing)";
}

// Reads either the 12-byte core header, which has 16-bit sides, or a header of 40 bytes or more,
// which has signed 32-bit sides. Only uncompressed and bit-mask data are measured against the
// file.
void check_bmp(PictureCheck& c, const unsigned char* b, size_t size)
{
    c.type = "BMP";
    if (size < 26) {
        c.error = "damaged BMP: the file ends inside its header";
        return;
    }
    const uint32_t offset = le32(b + 10), infoSize = le32(b + 14);
    long long width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (infoSize == 12) {
        width = le16(b + 18), height = le16(b + 20), bits = le16(b + 24);
    } else if (infoSize >= 40 && size >= 34) {
        // The cast through int32_t lets a negative height, meaning top-down rows, keep its sign
        // when widened.
        width = static_cast<int32_t>(le32(b + 18));
        height = static_cast<int32_t>(le32(b + 22));
        bits = le16(b + 28);
        compression = le32(b + 30);
    } else {
        c.error = "damaged BMP: unknown header";
        return;
    }
    if (height < 0) height = -height;   // rows stored top-down
    // The height has already been made non-negative, so it needs only the upper cap.
    c.width = static_cast<int>(std::clamp<long long>(width, -1, 0x7fffffff));
    c.height = static_cast<int>(std::min<long long>(height, 0x7fffffff));
    if (!size_allowed(c)) return;
    if (bits == 0 || bits > 32) {
        c.error = dkernel_format("damaged BMP: %u bits per pixel", bits);
        return;
    }
    // Data with any other compression value is not measured against the file.
    if (compression == 0 || compression == 3) {   // rows as they are, or with bit masks
        // Rows are padded to whole 4-byte words: 3 pixels of 24 bits take (72 + 31) / 32 * 4 = 12
        // bytes.
        const long long row = (c.width * static_cast<long long>(bits) + 31) / 32 * 4;
        // offset is compared with size first so that size - offset cannot wrap.
        if (offset > size || row * c.height > static_cast<long long>(size - offset)) needs_more_data(c);
    }
}

// Checks the 18-byte header and skips the ID field and the colour map. For plain data it compares
// the byte count; for run-length data it walks the packets until every declared pixel is covered.
void check_tga(PictureCheck& c, const unsigned char* b, size_t size)
{
    c.type = "TGA";
    if (size < 18) {
        c.error = "damaged TGA: the file ends inside its header";
        return;
    }
    const int imageType = b[2];
    // Bit 3 marks run-length data. With it masked off, only types 1 to 3 are read.
    const int runLength = imageType & 8;
    if ((imageType & ~8) < 1 || (imageType & ~8) > 3) {
        c.error = dkernel_format("not a picture this player reads (TGA type %d)", imageType);
        return;
    }
    c.width = static_cast<int>(le16(b + 12));
    c.height = static_cast<int>(le16(b + 14));
    if (!size_allowed(c)) return;
    // Bits are rounded up to whole bytes: 15 or 16 bits give 2 bytes, and 24 bits give 3.
    const int bytesPerPixel = (b[16] + 7) / 8;
    if (bytesPerPixel == 0) {
        c.error = "damaged TGA: 0 bits per pixel";
        return;
    }
    // The colour map is counted only when byte 1 says one is present. Its entry count is at offset
    // 5 and its bits per entry at offset 7.
    const size_t mapBytes = b[1] ? static_cast<size_t>(le16(b + 5)) * ((b[7] + 7) / 8) : 0;
    // The first byte is the length of the ID field that follows the header.
    size_t pos = 18 + b[0] + mapBytes;
    if (pos > size) {
        needs_more_data(c);
        return;
    }
    const long long pixels = static_cast<long long>(c.width) * c.height;
    if (!runLength) {
        if (pixels * bytesPerPixel > static_cast<long long>(size - pos)) needs_more_data(c);
        return;
    }
    // packets: a run of one pixel repeated, or raw pixels, 1 to 128 at a time
    long long covered = 0;
    while (covered < pixels) {
        if (pos >= size) {
            needs_more_data(c);
            return;
        }
        const int header = b[pos++];
        const int count = (header & 0x7f) + 1;
        // A packet with the top bit set stores one pixel for all of its count; otherwise every
        // pixel is stored. So 0x83 is a run of 4 taking bytesPerPixel bytes, while 0x03 is 4 raw
        // pixels taking four times that.
        const size_t valueBytes = static_cast<size_t>(header & 0x80 ? 1 : count) * bytesPerPixel;
        if (valueBytes > size - pos) {
            needs_more_data(c);
            return;
        }
        pos += valueBytes;
        covered += count;
    }
}

// Frees the decoded surface when tex_decodePicture replaces it through reset, or when the pointer
// leaves scope without release.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Grey levels come from the PNG decoder as 8-bit pictures with a grey palette: as RGB they load.
SDL_Surface* tex_greyToRgb(SDL_Surface* grey)
{
    // The masks depend on byte order so that the three bytes always lie in memory as R, G, B.
    SDL_PixelFormat rgb{};
    rgb.BitsPerPixel = 24;
    rgb.BytesPerPixel = 3;
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    rgb.Rmask = little ? 0x0000ff : 0xff0000;
    rgb.Gmask = 0x00ff00;
    rgb.Bmask = little ? 0xff0000 : 0x0000ff;
    rgb.Rshift = little ? 0 : 16;
    rgb.Gshift = 8;
    rgb.Bshift = little ? 16 : 0;
    // Returns a new surface; the grey one stays with its owner.
    return SDL_ConvertSurface(grey, &rgb, SDL_SWSURFACE);
}

}   // namespace

// Tests the leading bytes for PNG, JPEG and BMP in that order, each only once the file is long
// enough for the comparison, and falls back to the name for TGA.
PictureCheck tex_checkPicture(const std::string& path, const unsigned char* b, size_t size)
{
    PictureCheck c;
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && !std::memcmp(b, kPng, 8))
        check_png(c, b, size);
    else if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        check_jpeg(c, b, size);
    else if (size >= 2 && b[0] == 'B' && b[1] == 'M')
        check_bmp(c, b, size);
    else if (has_tga_extension(path))
        check_tga(c, b, size);
    else
        c.error = "not a picture this player reads (PNG, JPEG, BMP or TGA)";
    return c;
}

SDL_Surface* tex_decodePicture(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const PictureCheck check = tex_checkPicture(path, bytes.data(), bytes.size());
    if (!check.error.empty()) dkernel_error("Error loading '%s': %s", path.c_str(), check.error.c_str());
    // A warning, unlike an error, lets the load go on; a JPEG cut short still decodes.
    if (!check.warning.empty()) dkernel_warn("Picture '%s': %s", path.c_str(), check.warning.c_str());

    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!source) dkernel_error("Error loading '%s': %s", path.c_str(), SDL_GetError());
    // The check's type is passed on so that SDL_image decodes the format that was measured. The 1
    // hands the RWops over to be closed.
    SurfacePtr decoded(IMG_LoadTyped_RW(source, 1, const_cast<char*>(check.type)));
    if (!decoded) dkernel_error("Error loading '%s': %s", path.c_str(), SDL_GetError());
    // The decoded size must match the header that the limits were checked against.
    if (decoded->w != check.width || decoded->h != check.height)
        dkernel_error("Error loading '%s': decoded as %d x %d pixels, not the %d x %d its header says", path.c_str(),
                      decoded->w, decoded->h, check.width, check.height);
    // greyscale is set only by check_png. The palette of such a picture holds grey levels, and
    // converting to RGB makes the result load as 24-bit pixels.
    if (check.greyscale && decoded->format->palette) {
        decoded.reset(tex_greyToRgb(decoded.get()));
        if (!decoded) dkernel_error("Error loading '%s': %s", path.c_str(), SDL_GetError());
    }
    // The caller takes ownership of the surface.
    return decoded.release();
}
