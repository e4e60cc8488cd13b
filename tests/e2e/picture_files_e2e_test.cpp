// Picture files that are damaged, cut short or claim more than they hold: the player ends
// with "Error loading" naming the file and the reason (or warns and plays, for a JPEG that
// still decodes), never hangs and never allocates what the header claims. Greyscale PNGs load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/demo_folder.h"
#include "support/demo_script.h"
#include "support/frames.h"
#include "support/picture.h"

namespace {

// Computes the CRC-32 used by PNG chunk checksums, with the reflected polynomial 0xedb88320, a
// start value of all ones and a final inversion.
uint32_t crc32_of(const std::string& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only on odd values, without a branch.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes v big-endian into four existing bytes starting at at; the string must already hold at + 4
// bytes. For example, 20000 is 0x00004E20 and becomes the bytes 00 00 4E 20.
void put_be32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A picture made by ImageMagick's convert, kept as a fuzzing seed; args may end with a
// format prefix such as "PNG24:".
std::string convert(const DemoFolder& dir, const std::string& args, const std::string& name)
{
    // A format prefix such as "PNG24:" has to touch the path, so the space is left out when args
    // ends with ':', giving "PNG24:<path>".
    const std::string command =
        "/usr/bin/convert " + args + (args.back() == ':' ? "" : " ") + dir.file(name);
    // EXPECT rather than ASSERT, so a failed command is reported and the file is still read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    save_picture_seed(dir.file(name));
    return dir.read(name);
}

// Offset of the first chunk of a type in a PNG file; npos when it has none.
size_t png_chunk(const std::string& png, const char* type)
{
    // Chunks start after the 8-byte signature, and each takes 4 length, 4 type and 4 checksum
    // bytes around its data, hence the step of 12 + length. The scan stops once fewer than 12
    // bytes remain.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = static_cast<uint32_t>(static_cast<unsigned char>(png[pos])) << 24 |
                                static_cast<unsigned char>(png[pos + 1]) << 16 |
                                static_cast<unsigned char>(png[pos + 2]) << 8 | static_cast<unsigned char>(png[pos + 3]);
        if (png.compare(pos + 4, 4, type) == 0) return pos;
        pos += 12 + length;
    }
    return std::string::npos;
}

// The PNG with a new width and height in its header (and the header's checksum made right).
std::string png_resized(std::string png, uint32_t width, uint32_t height)
{
    // Offsets follow the PNG layout: 8 signature bytes, then the IHDR chunk's 4-byte length and
    // 4-byte type, so width sits at 16 and height at 20; PNG requires IHDR to be the first chunk.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // The checksum covers the 4 type bytes and the 13 data bytes (offsets 12 to 28) and is stored
    // right after them, at 29.
    put_be32(png, 29, crc32_of(png.substr(12, 17)));
    return png;
}

// Builds an 18-byte TGA header with no pixel data. Byte 2 is the image type (2 is uncompressed
// true colour, 10 is run-length true colour), bytes 12 to 15 hold width and height little-endian,
// byte 16 holds bits per pixel, and 0x20 in byte 17 puts the origin at the top left. For example,
// 12288 = 0x3000 gives byte 12 = 0x00 and byte 13 = 0x30.
std::string tga_header(int type, int width, int height, int bits)
{
    std::string h(18, '\0');
    h[2] = static_cast<char>(type);
    h[12] = static_cast<char>(width & 0xff), h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xff), h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(bits);
    h[17] = 0x20;
    return h;
}

PlayerRun play_background(const DemoFolder& dir, const std::string& name)
{
    // At record_fps 4, a demo_end of 0.25 keeps the run to the first frames, and with sound 0 the
    // picture load is the only thing under test.
    write_demo_base(dir, "record 1\nrecord_fps 4\nsound 0\ndemo_end 0.25\n");
    dir.write("a.tvk", section_block("background", 0, 1, 1, "string " + name + "\n"));
    save_picture_seed(dir.file(name));
    return dir.run({}, 20);
}

}   // namespace

TEST(PictureFiles, DamagedAndOversizedPicturesAreRefused)
{
    struct Case {
        const char* name;
        const char* file;
        std::function<std::string(const DemoFolder&)> make;
        const char* reason;
    } cases[] = {
        {"PNG cut inside an ancillary chunk", "pic.png",
         [](const DemoFolder& d) {
             std::string png = convert(d, "-size 64x64 gradient:red-blue PNG24:", "full.png");
             // 20 bytes into the chunk keeps its 8-byte header and 12 data bytes, so the length
             // the chunk states overruns the file.
             return png.substr(0, png_chunk(png, "tEXt") + 20);
         },
         "damaged PNG: chunk 'tEXt' runs past the end of the file"},
        {"PNG cut before its data", "pic.png",
         [](const DemoFolder& d) {
             std::string png = convert(d, "-size 64x64 gradient:red-blue PNG24:", "full.png");
             // cHRM holds 32 data bytes, and only 22 of them remain after the 8-byte header.
             return png.substr(0, png_chunk(png, "cHRM") + 30);
         },
         "damaged PNG: chunk 'cHRM' runs past the end of the file"},
        {"PNG chunk length far past the end", "pic.png",
         [](const DemoFolder& d) {
             std::string png = convert(d, "-size 64x64 gradient:red-blue PNG24:", "full.png");
             // The length is changed but the file size is not, so the chunk claims about 2 GiB.
             put_be32(png, png_chunk(png, "tEXt"), 0x7ffffff0);
             return png;
         },
         "damaged PNG: chunk 'tEXt' runs past the end of the file"},
        {"PNG without its end", "pic.png",
         [](const DemoFolder& d) {
             std::string png = convert(d, "-size 64x64 gradient:red-blue PNG24:", "full.png");
             // Cutting exactly where IEND starts leaves every earlier chunk whole.
             return png.substr(0, png_chunk(png, "IEND"));
         },
         "damaged PNG: the file ends before its IEND chunk"},
        {"PNG claiming 20000 x 20000", "pic.png",
         [](const DemoFolder& d) {
             // 20000 exceeds 16384 on each side, and 20000 x 20000 = 400,000,000 also exceeds
             // 67,108,864.
             return png_resized(convert(d, "-size 64x64 gradient:red-blue PNG24:", "full.png"), 20000, 20000);
         },
         "picture of 20000 x 20000 pixels is beyond the limit of 16384 pixels a side and 67108864 in all"},
        {"PNG claiming more than its data inflates to", "pic.png",
         [](const DemoFolder& d) {
             // 4000 x 4000 = 16,000,000 stays within both limits, so the refusal must come from
             // the 64 x 64 image data inflating to far too few bytes.
             return png_resized(convert(d, "-size 64x64 gradient:red-blue PNG24:", "full.png"), 4000, 4000);
         },
         "picture of 4000 x 4000 pixels needs more data than the file holds"},
        {"18-byte TGA header claiming 12288 x 30464", "bomb.tga",
         [](const DemoFolder&) { return tga_header(2, 12288, 30464, 24); },
         "picture of 12288 x 30464 pixels is beyond the limit"},
        {"58-byte RLE TGA claiming 16000 x 16000", "bomb.tga",
         [](const DemoFolder&) { return tga_header(10, 16000, 16000, 24) + std::string(40, '\xff'); },
         "picture of 16000 x 16000 pixels is beyond the limit"},
        {"TGA holding a tenth of its pixels", "pic.tga",
         [](const DemoFolder&) { return tga_header(2, 100, 100, 24) + std::string(3000, '\x40'); },
         "picture of 100 x 100 pixels needs more data than the file holds"},
        {"RLE TGA cut short", "pic.tga",
         [](const DemoFolder&) {
             std::string runs;
             // Each packet's 0xff is the run flag plus a count of 0x7f + 1 = 128, followed by one
             // 3-byte pixel. Ten runs give 1280 of the 64 x 64 = 4096 pixels.
             for (int i = 0; i < 10; i++) runs += std::string("\xff\x10\x20\x30", 4);   // 10 runs of 128
             return tga_header(10, 64, 64, 24) + runs;
         },
         "picture of 64 x 64 pixels needs more data than the file holds"},
        {"BMP cut short", "pic.bmp",
         [](const DemoFolder& d) { return convert(d, "-size 64x64 gradient:red-blue BMP3:", "full.bmp").substr(0, 2000); },
         "picture of 64 x 64 pixels needs more data than the file holds"},
        {"JPEG header cut short", "pic.jpg",
         [](const DemoFolder& d) { return convert(d, "-size 64x64 gradient:red-blue", "full.jpg").substr(0, 12); },
         "damaged JPEG"},
        {"not a picture format that loads", "pic.gif",
         [](const DemoFolder& d) { return convert(d, "-size 8x8 xc:blue", "full.gif"); },
         "not a picture this player reads (PNG, JPEG, BMP or TGA)"},
    };
    // Each case gets a fresh folder, so one case's files cannot affect another.
    for (const Case& c : cases) {
        DemoFolder dir;
        dir.write(c.file, c.make(dir));
        PlayerRun run = play_background(dir, c.file);
        // Only the last 400 characters of stderr at most are printed; the min keeps the substr
        // start from underflowing when the output is shorter.
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.stderrText.substr(run.stderrText.size() - std::min<size_t>(run.stderrText.size(), 400));
        const std::string error = std::string("Error: Error loading '") + c.file + "': " + c.reason;
        EXPECT_NE(run.stderrText.find(error), std::string::npos) << c.name << "\n" << error;
        EXPECT_LT(run.stderrText.size(), 200000u) << c.name;   // no stream of decoder warnings
    }
}

TEST(PictureFiles, JpegCutShortPlaysWithAWarning)
{
    DemoFolder dir;
    std::string jpeg = convert(dir, "-size 64x64 gradient:red-blue", "full.jpg");
    // Two thirds of the file leaves a JPEG that still decodes, so the expected outcome is a
    // warning and exit status 0 rather than an error.
    dir.write("pic.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
    PlayerRun run = play_background(dir, "pic.jpg");
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("message 'Picture 'pic.jpg': the JPEG data is cut short"), std::string::npos)
        << run.stderrText;
}

TEST(PictureFiles, GreyscalePngsLoad)
{
    // Color-type 0 is greyscale PNG, tried at both 8 and 16 bits per sample.
    for (const char* depth : {"8", "16"}) {
        DemoFolder dir;
        convert(dir, std::string("-size 8x8 xc:gray50 -define png:bit-depth=") + depth + " -define png:color-type=0",
                "grey.png");
        PlayerRun run = play_background(dir, "grey.png");
        ASSERT_EQ(run.status, 0) << depth << " bits\n" << run.stderrText;
        // gray50 is about 128 in each channel; it is checked at the window centre of frame 0, with
        // a tolerance of 3.
        EXPECT_TRUE(near(frame_pixel(dir, 0, 320, 240), {128, 128, 128}, 3))
            << depth << " bits: " << to_string(frame_pixel(dir, 0, 320, 240));
    }
}
