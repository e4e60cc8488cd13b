// The TGA writer: header bytes, the packets of the run-length encoder, uncompressed files,
// round trips through the test reader and through ImageMagick, and silent skipping of
// files that cannot be created. ImageMagick also checks the test reader itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gfx/tga.h"
#include "support/tga_reader.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* kConvert = "/usr/bin/convert";   // ImageMagick itself, not a stand-in

struct Image {
    int width = 0;
    int height = 0;
    Bytes rgb;   // rows bottom-up, red, green, blue
};

Bytes read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TgaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device seed;
        // Each test gets its own folder under the temporary directory, named with a random number
        // so that tests run at the same time do not share files; TearDown removes it with
        // everything written into it.
        dir_ = fs::temp_directory_path() / ("tga_test_" + std::to_string(seed()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Saves a copy (uncompressed saving swaps the buffer) and returns the file's bytes.
    Bytes save(const Image& image, int compress, const std::string& name = "out.tga")
    {
        Bytes copy = image.rgb;
        tga_save(path(name), copy.data(), image.width, image.height, compress);
        return read_bytes(path(name));
    }

    fs::path dir_;
};

// --- images -------------------------------------------------------------------------------

Image uniform(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    Image image{w, h, {}};
    // Each pixel appends its three bytes, so a 2 by 3 image holds 18 bytes and pixel i sits at
    // bytes i*3 to i*3+2.
    for (int i = 0; i < w * h; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
    return image;
}

// Random pixels from a palette of the given size: small palettes give runs of every length.
Image random_image(int w, int h, int palette, unsigned seed)
{
    std::mt19937 rng(seed);
    // Colours are random bytes, so two palette entries can happen to be equal; the tests compare
    // against reference_packets and never rely on the entries differing.
    Bytes colours(palette * 3);
    for (auto& c : colours) c = static_cast<unsigned char>(rng());
    Image image{w, h, {}};
    // Both ends are included, so a palette of 1 always picks entry 0 and gives a single colour.
    std::uniform_int_distribution<int> pick(0, palette - 1);
    for (int i = 0; i < w * h; ++i) {
        int c = pick(rng);
        image.rgb.insert(image.rgb.end(), {colours[c * 3], colours[c * 3 + 1], colours[c * 3 + 2]});
    }
    return image;
}

// A frame as the player draws it: black letterbox bands, a sky gradient, a flat floor,
// a noisy patch.
Image structured_image(int w, int h)
{
    // The buffer starts zeroed, so the rows below band and from h - band up stay black. For h =
    // 480, band is 60, and rows 0 to 59 and 420 to 479 are never touched.
    Image image{w, h, Bytes(static_cast<size_t>(w) * h * 3, 0)};
    std::mt19937 rng(7);
    int band = h / 8;
    for (int y = band; y < h - band; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &image.rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Rows are stored bottom-up, so y > h / 2 is the upper half of the picture. There, red
            // grows with x: for w = 640, x = 639 gives 639 * 255 / 640 = 254.
            if (y > h / 2) {
                p[0] = static_cast<unsigned char>(x * 255 / w);
                p[1] = static_cast<unsigned char>(y * 255 / h);
                p[2] = 200;
            } else if (x < w / 2) {
                // A flat colour across half of every row gives long runs, and these continue from
                // one row into the next.
                p[0] = 90, p[1] = 60, p[2] = 30;
            } else {
                // The generator is seeded with 7, so every call draws the same noisy patch.
                p[0] = static_cast<unsigned char>(rng()), p[1] = static_cast<unsigned char>(rng()), p[2] = 0;
            }
        }
    return image;
}

// Pixels named by letters, one row.
Image letters(const std::string& names)
{
    Image image{static_cast<int>(names.size()), 1, {}};
    // Only the red byte changes with the letter, so two pixels are equal exactly when their
    // letters are.
    for (char c : names) image.rgb.insert(image.rgb.end(), {static_cast<unsigned char>(c), 0x11, 0x22});
    return image;
}

// --- a plain encoder written from the packet rules, and a packet parser ------------------

bool same(const Bytes& rgb, size_t a, size_t b)
{
    return rgb[a * 3] == rgb[b * 3] && rgb[a * 3 + 1] == rgb[b * 3 + 1] && rgb[a * 3 + 2] == rgb[b * 3 + 2];
}

void put_bgr(Bytes& out, const Bytes& rgb, size_t i)
{
    out.insert(out.end(), {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3]});
}

// Greedy packing. At each position it counts equal pixels, up to 127, and writes a run packet for
// two or more. It then collects raw pixels for as long as each one differs from its follower.
// Trace "ABB": at A the run is 1, so no run packet; the raw packet takes A and stops at B because
// B equals the next B, giving 0x00 A; the next pass writes 0x81 B.
Bytes reference_packets(const Image& image)
{
    const Bytes& rgb = image.rgb;
    size_t n = static_cast<size_t>(image.width) * image.height, p = 0;
    Bytes out;
    while (p < n) {
        size_t run = 1;
        while (run < 127 && p + run < n && same(rgb, p, p + run)) ++run;
        if (run >= 2) {
            // With run at most 127, the header is at most 0x80 | 126 = 0xfe.
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            put_bgr(out, rgb, p);
            p += run;
        }
        // If the pixel after a run equals its follower, raw stays 0 and nothing is written; the
        // outer loop then starts a new run. With 129 A this gives 0xfe A, then 0x81 A.
        if (p < n) {
            size_t raw = 0;
            while (raw < 127 && p + raw < n && (p + raw == n - 1 || !same(rgb, p + raw, p + raw + 1))) ++raw;
            if (raw > 0) {
                out.push_back(static_cast<unsigned char>(raw - 1));
                for (size_t k = 0; k < raw; ++k) put_bgr(out, rgb, p + k);
                p += raw;
            }
        }
    }
    return out;
}

struct Packet {
    bool run;
    // A count is the header's low seven bits plus one, so from 1 to 128.
    int count;
    size_t first;   // index of its first pixel in the image
};

// Splits the packet stream; fails the test on a stream that does not cover the pixels.
std::vector<Packet> parse_packets(const Bytes& data, size_t pixels)
{
    std::vector<Packet> packets;
    size_t at = 0, covered = 0;
    while (at < data.size()) {
        unsigned char h = data[at++];
        Packet packet{(h & 0x80) != 0, (h & 0x7f) + 1, covered};
        // A run packet carries one pixel of three bytes; a raw packet carries count pixels.
        at += packet.run ? 3 : 3 * packet.count;
        covered += packet.count;
        packets.push_back(packet);
    }
    // A packet whose pixel bytes run past the end leaves at beyond the data size.
    EXPECT_EQ(at, data.size()) << "last packet cut short";
    EXPECT_EQ(covered, pixels);
    return packets;
}

// Drops the fixed header of kTgaHeaderSize bytes; 18 in the size checks below.
Bytes pixel_data(const Bytes& file) { return Bytes(file.begin() + kTgaHeaderSize, file.end()); }

// --- PPM files for ImageMagick ------------------------------------------------------------

void write_ppm(const std::string& path, const Image& image)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    size_t row = static_cast<size_t>(image.width) * 3;
    for (int y = image.height - 1; y >= 0; --y)   // PPM rows run top-down
        out.write(reinterpret_cast<const char*>(&image.rgb[y * row]), static_cast<std::streamsize>(row));
}

bool read_ppm(const std::string& path, Image& image)
{
    Bytes bytes = read_bytes(path);
    size_t at = 0;
    // Skips whitespace and comments from '#' to the end of the line, then reads one word. At the
    // end of the bytes it returns an empty word.
    auto token = [&]() {
        std::string t;
        while (at < bytes.size()) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            else if (std::isspace(bytes[at]))
                ++at;
            else
                break;
        }
        while (at < bytes.size() && !std::isspace(bytes[at])) t += static_cast<char>(bytes[at++]);
        return t;
    };
    if (token() != "P6") return false;
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    if (token() != "255") return false;
    // The maximum is followed by exactly one whitespace byte, and the raster starts right after
    // it.
    ++at;   // the single blank after the maximum
    size_t row = static_cast<size_t>(image.width) * 3;
    // The raster must fill the rest exactly. For 61 by 40, a row is 183 bytes and the raster 7320
    // bytes.
    if (bytes.size() - at != row * image.height) return false;
    image.rgb.resize(row * image.height);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&bytes[at + (image.height - 1 - y) * row], row, &image.rgb[y * row]);
    return true;
}

// ImageMagick 6 reads a bottom-up TGA into memory as stored and only marks its orientation,
// so the picture is put upright before it is written out.
std::string decode_arguments(const std::string& tga, const std::string& ppm)
{
    // The tga: and ppm: prefixes give the formats regardless of the file names. -depth 8 keeps the
    // maximum at 255, which read_ppm requires.
    return "tga:" + tga + " -auto-orient -depth 8 ppm:" + ppm;
}

bool run_convert(const std::string& arguments)
{
    std::string command = std::string(kConvert) + " " + arguments + " 2>/dev/null";
    // Error output is discarded; only exit status 0 counts as success.
    return std::system(command.c_str()) == 0;
}

// --- header and packet layout ------------------------------------------------------------

TEST(TgaHeader, Bytes)
{
    struct Case {
        const char* name;
        uint16_t width, height;
        int compress;
        Bytes expected;
    };
    // Byte 2 is the image type: 2 is uncompressed, 10 is run-length. Bytes 12 to 15 hold width and
    // height low byte first, so 640 = 0x0280 becomes 0x80, 0x02. Byte 16 is 24 bits per pixel, and
    // byte 17 is 0.
    const Case cases[] = {
        {"640x480 plain", 640, 480, 0, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xe0, 0x01, 24, 0}},
        {"640x480 rle", 640, 480, 1, {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xe0, 0x01, 24, 0}},
        {"any non-zero compresses", 0x1234, 0xabcd, 5, {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0xcd, 0xab, 24, 0}},
    };
    for (const Case& c : cases) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        write_tga_header(file, c.width, c.height, c.compress);
        // Up to 64 bytes are asked for, so anything the header writer adds past its 18 bytes would
        // make the comparison fail.
        Bytes got(64);
        std::rewind(file);
        got.resize(std::fread(got.data(), 1, got.size(), file));
        std::fclose(file);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// 640 * 480 = 307200 pixels make 2418 packets of 127 (307086 pixels) and one of 114 (header 0x80 |
// 113). Each packet is 4 bytes, so the file is 18 + 2419 * 4 = 9694 bytes.
TEST_F(TgaTest, UniformFrameCompressedIs9694Bytes)
{
    Bytes file = save(uniform(640, 480, 10, 20, 30), 1);
    ASSERT_EQ(file.size(), 9694u);
    Bytes data = pixel_data(file);
    for (size_t i = 0; i < 2418; ++i) {
        ASSERT_EQ(Bytes(data.begin() + i * 4, data.begin() + i * 4 + 4), (Bytes{0xfe, 30, 20, 10})) << "packet " << i;
    }
    EXPECT_EQ(Bytes(data.begin() + 2418 * 4, data.end()), (Bytes{0x80 | 113, 30, 20, 10}));
}

TEST_F(TgaTest, PacketsOfShortSequences)
{
    // Pixel 'X' is written as the three bytes 0x22, 0x11, 'X' (blue, green, red).
    auto px = [](char c) { return Bytes{0x22, 0x11, static_cast<unsigned char>(c)}; };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::string distinct130;
    for (int i = 0; i < 130; ++i) distinct130 += static_cast<char>(i);
    // 130 different pixels make a raw packet of 127 (header 0x7e) and one of 3 (header 0x02).
    Bytes rawHead{0x7e}, rawTail{0x02};
    for (int i = 0; i < 127; ++i) rawHead.insert(rawHead.end(), {0x22, 0x11, static_cast<unsigned char>(i)});
    for (int i = 127; i < 130; ++i) rawTail.insert(rawTail.end(), {0x22, 0x11, static_cast<unsigned char>(i)});

    struct Case {
        const char* name;
        std::string pixels;
        Bytes expected;
    };
    const Case cases[] = {
        {"A B B B C", "ABBBC", cat({{0x00}, px('A'), {0x82}, px('B'), {0x00}, px('C')})},
        {"A B C", "ABC", cat({{0x02}, px('A'), px('B'), px('C')})},
        {"one pixel", "A", cat({{0x00}, px('A')})},
        {"A A", "AA", cat({{0x81}, px('A')})},
        {"A B B", "ABB", cat({{0x00}, px('A'), {0x81}, px('B')})},
        {"A A B", "AAB", cat({{0x81}, px('A'), {0x00}, px('B')})},
        {"127 A", std::string(127, 'A'), cat({{0xfe}, px('A')})},
        {"128 A: the last one is raw", std::string(128, 'A'), cat({{0xfe}, px('A'), {0x00}, px('A')})},
        {"129 A", std::string(129, 'A'), cat({{0xfe}, px('A'), {0x81}, px('A')})},
        {"128 A then B", std::string(128, 'A') + "B", cat({{0xfe}, px('A'), {0x01}, px('A'), px('B')})},
        {"130 different", distinct130, cat({rawHead, rawTail})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_data(save(letters(c.pixels), 1)), c.expected) << c.name;
    }
}

TEST_F(TgaTest, PacketsAcrossRows)
{
    // Three rows of two pixels, all equal: one run packet spans the row ends.
    EXPECT_EQ(pixel_data(save(uniform(2, 3, 1, 2, 3), 1)), (Bytes{0x85, 3, 2, 1}));
}

TEST_F(TgaTest, UncompressedFrameIsBgrBottomUpAndSwapsInPlace)
{
    Image image = random_image(640, 480, 256, 1);
    Bytes pixels = image.rgb;
    tga_save(path("plain.tga"), pixels.data(), 640, 480, 0);
    Bytes file = read_bytes(path("plain.tga"));
    // 640 * 480 pixels of 3 bytes each follow the 18-byte header.
    ASSERT_EQ(file.size(), 18u + 921600u);
    EXPECT_EQ(file[2], 2);
    Bytes bgr = image.rgb;
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    EXPECT_EQ(pixel_data(file), bgr);
    EXPECT_EQ(pixels, bgr) << "the buffer is swapped in place";
}

TEST_F(TgaTest, CompressedSavingLeavesTheBufferAlone)
{
    Image image = random_image(37, 11, 4, 2);
    Bytes pixels = image.rgb;
    tga_save(path("rle.tga"), pixels.data(), image.width, image.height, 1);
    EXPECT_EQ(pixels, image.rgb);
}

// --- the encoder against the packet rules ------------------------------------------------

TEST_F(TgaTest, EncoderFollowsThePacketRules)
{
    struct Case {
        const char* name;
        Image image;
    };
    // A palette of 1 gives only full runs and a remainder, a palette of 2 or 3 gives runs of many
    // short lengths, and a palette of 1 << 20 makes almost every neighbour differ.
    const Case cases[] = {
        {"two colours, 1 wide", random_image(1, 3000, 2, 3)},
        {"two colours, 7 wide", random_image(7, 500, 2, 4)},
        {"three colours", random_image(640, 48, 3, 5)},
        {"all different", random_image(333, 21, 1 << 20, 6)},
        {"long runs", random_image(640, 48, 1, 7)},
        {"structured frame", structured_image(640, 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = pixel_data(save(c.image, 1));
        // The exact comparison is backed by the checks below, which hold for any valid stream and
        // not only for this greedy packing.
        EXPECT_EQ(data, reference_packets(c.image));
        size_t pixels = static_cast<size_t>(c.image.width) * c.image.height;
        for (const Packet& p : parse_packets(data, pixels)) {
            ASSERT_LE(p.count, 127) << "packet at pixel " << p.first;
            if (p.run) {
                ASSERT_GE(p.count, 2);
                continue;
            }
            // no pixel of a raw packet equals its follower
            for (size_t i = p.first; i < p.first + p.count && i + 1 < pixels; ++i)
                ASSERT_FALSE(same(c.image.rgb, i, i + 1)) << "raw pixel " << i;
        }
    }
}

TEST_F(TgaTest, BgrSavingWritesTheSameBytes)
{
    Image image = structured_image(320, 200);
    Bytes bgr = image.rgb;
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress);
        Bytes kept = bgr;
        tga_save_bgr(path("bgr.tga"), kept.data(), image.width, image.height, compress);
        EXPECT_EQ(read_bytes(path("bgr.tga")), save(image, compress));
        // Even uncompressed, tga_save_bgr leaves its buffer as it was, unlike tga_save.
        EXPECT_EQ(kept, bgr);
    }
}

// --- round trips ----------------------------------------------------------------------------

std::vector<std::pair<std::string, Image>> round_trip_images()
{
    // Odd sizes and a single pixel put packet edges and row ends at uneven places.
    return {
        {"random 640x480", random_image(640, 480, 256, 11)},
        {"random few colours 97x31", random_image(97, 31, 3, 12)},
        {"structured 640x480", structured_image(640, 480)},
        {"uniform 13x7", uniform(13, 7, 255, 0, 128)},
        {"one pixel", uniform(1, 1, 1, 2, 3)},
    };
}

TEST_F(TgaTest, RoundTripThroughTheReader)
{
    for (const auto& [name, image] : round_trip_images())
        for (int compress : {0, 1}) {
            SCOPED_TRACE(name + (compress ? " rle" : " plain"));
            save(image, compress);
            std::string error;
            auto read = tga_read_file(path("out.tga"), &error);
            ASSERT_TRUE(read) << error;
            // The type the reader reports follows compress: 10 for run-length, 2 for plain.
            EXPECT_EQ(read->type, compress ? 10 : 2);
            EXPECT_EQ(read->width, image.width);
            EXPECT_EQ(read->height, image.height);
            EXPECT_EQ(read->rgb, image.rgb);
        }
}

TEST_F(TgaTest, RoundTripThroughImageMagick)
{
    // Every call to convert below needs the program, so the test skips as a whole without it.
    if (!fs::exists(kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
    for (const auto& [name, image] : round_trip_images())
        for (int compress : {0, 1}) {
            SCOPED_TRACE(name + (compress ? " rle" : " plain"));
            save(image, compress);
            ASSERT_TRUE(run_convert(decode_arguments(path("out.tga"), path("out.ppm"))));
            Image back;
            ASSERT_TRUE(read_ppm(path("out.ppm"), back));
            EXPECT_EQ(back.width, image.width);
            EXPECT_EQ(back.height, image.height);
            EXPECT_EQ(back.rgb, image.rgb);
        }
}

// The reader is checked against ImageMagick's own reading of the files ImageMagick writes,
// in every layout it knows. (How ImageMagick places the rows of a bottom-up file it writes
// differs between versions, so the two readers are compared on the same file.)
TEST_F(TgaTest, ReaderAgreesWithImageMagick)
{
    if (!fs::exists(kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* name;
        const char* options;
        int type, bits;
        bool topDown;
    };
    const Case cases[] = {
        {"24-bit", "", 2, 24, false},
        {"24-bit rle", "-compress RLE", 10, 24, false},
        {"32-bit", "-alpha set", 2, 32, false},
        {"32-bit rle", "-alpha set -compress RLE", 10, 32, false},
        {"24-bit top-down", "-orient TopLeft", 2, 24, true},
        {"32-bit rle top-down", "-alpha set -compress RLE -orient TopLeft", 10, 32, true},
    };
    // Width 61 is odd, so rows do not line up with any power of two.
    for (const Image& source : {structured_image(61, 40), random_image(61, 40, 5, 21)}) {
        write_ppm(path("in.ppm"), source);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(run_convert(path("in.ppm") + " " + c.options + " tga:" + path("im.tga")));
            Bytes file = read_bytes(path("im.tga"));
            ASSERT_GE(file.size(), 18u);
            // Bit 0x20 of byte 17 marks a top-down file. The case stops here when convert chose a
            // different row order than the one being tested.
            ASSERT_EQ((file[17] & 0x20) != 0, c.topDown) << "ImageMagick wrote another layout";
            ASSERT_TRUE(run_convert(decode_arguments(path("im.tga"), path("im.ppm"))));
            Image expected;
            ASSERT_TRUE(read_ppm(path("im.ppm"), expected));
            std::string error;
            auto read = tga_read_memory(file, &error);
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(read->type, c.type);
            EXPECT_EQ(read->bitsPerPixel, c.bits);
            EXPECT_EQ(read->width, expected.width);
            EXPECT_EQ(read->height, expected.height);
            EXPECT_EQ(read->rgb, expected.rgb);
            // Row placement is only uncertain for bottom-up files, so a top-down file must also
            // give back the source pixels.
            if (c.topDown) {
                EXPECT_EQ(read->rgb, source.rgb);
            }
        }
    }
}

TEST_F(TgaTest, ReaderRefusesCutFiles)
{
    for (int compress : {0, 1}) {
        Bytes file = save(random_image(20, 10, 3, 31), compress);
        // 17 is one byte short of the header, 18 is a header with no pixels, and the last size is
        // one byte short of the whole file.
        for (size_t size : {size_t{0}, size_t{17}, size_t{18}, file.size() / 2, file.size() - 1}) {
            std::string error;
            EXPECT_FALSE(tga_read_memory(Bytes(file.begin(), file.begin() + size), &error))
                << "cut to " << size << " bytes, compress " << compress;
            EXPECT_FALSE(error.empty());
        }
    }
}

// --- files that cannot be created -------------------------------------------------------------

// The writer itself never throws: it says why a file could not be written, and the caller
// decides (a lost frame is fatal, a lost screenshot a warning).
TEST_F(TgaTest, UnwritablePathGivesTheReason)
{
    // The targets are: a file in a missing folder, a path below a regular file, an empty name, and
    // a link to an existing file. For each, both save functions must return a reason in both
    // modes.
    std::ofstream(path("plain-file")) << "x";
    fs::create_symlink(path("plain-file"), path("link.tga"));
    const std::string paths[] = {path("missing/out.tga"), path("plain-file/out.tga"), "", path("link.tga")};
    Image image = uniform(4, 4, 1, 2, 3);
    for (const std::string& target : paths)
        for (int compress : {0, 1}) {
            // A fresh copy each time, because an uncompressed save may swap the bytes.
            Bytes pixels = image.rgb;
            EXPECT_NE(tga_save(target, pixels.data(), 4, 4, compress), "") << target;
            EXPECT_NE(tga_save_bgr(target, pixels.data(), 4, 4, compress), "") << target;
        }
    EXPECT_EQ(tga_save(path("link.tga"), image.rgb.data(), 4, 4, 0),
              "it is a symbolic link, and the player does not write through links");
    // Failed saves create no folder, and writing to the link leaves the one-byte file it points to
    // unchanged.
    EXPECT_FALSE(fs::exists(path("missing")));
    EXPECT_EQ(fs::file_size(path("plain-file")), 1u);
}

}  // namespace
