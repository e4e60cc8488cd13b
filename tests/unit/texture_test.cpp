// The texture manager without a window: decoding and its refusals, the path cache, size
// limiting and the nearest-neighbour scaler, property flags, the memory estimate, slots.
// Nothing here reaches OpenGL: loading, creating and freeing textures that were never
// uploaded makes no GL call.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/report.h"
#include "resources/texture.h"
#include "support/demo_folder.h"
#include "support/picture.h"

namespace {

// Colour of texel (x, y) of a texture's data, in whichever channel order it is stored.
PictureColor texel(const Texture& t, int x, int y)
{
    // Rows are stepped with rowLength rather than width * components, so decoder padding at row
    // ends is skipped.
    const unsigned char* p = t.data + static_cast<size_t>(y) * t.rowLength + static_cast<size_t>(x) * t.components;
    // For blue-first formats the bytes are swapped, so the returned colour is always red, green,
    // blue whatever the stored order.
    const bool bgr = t.format == GL_BGR || t.format == GL_BGRA;
    PictureColor c{bgr ? p[2] : p[0], p[1], bgr ? p[0] : p[2], 255};
    // Alpha comes from the fourth byte only for four-component textures; three-component ones
    // report 255.
    if (t.components == 4) c.a = p[3];
    return c;
}

// A picture whose pixels name their own position, so a sampled pixel tells where it came from.
PictureColor position_colour(int x, int y) { return {uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 13), 255}; }

// Returns the DemoError text, or "(no error)" when the action returns normally, so a missing
// refusal shows up as a mismatched message.
std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DemoError& e) {
        return e.what();
    }
    return "(no error)";
}

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The texture table is global, so it is reset before each test so that slot numbers start
        // at 0 whatever ran earlier.
        tex_reset();
    }
    void TearDown() override
    {
        // Reset again afterwards, and live mode is turned off, so no slots or live reloading leak
        // into the next test.
        tex_reset();
        zfile_setLive(false);
    }
    // Writes a TGA into the test folder and returns its path. By default each pixel encodes its
    // own position, and runLength asks for a run-length encoded file.
    std::string picture(const std::string& name, int w, int h, int components = 3,
                        const PicturePixel& pixel = position_colour, bool runLength = false)
    {
        const std::string path = folder.file(name);
        write_tga_picture(path, w, h, components, pixel, runLength);
        return path;
    }
    DemoFolder folder;
};

// ---------------------------------------------------------------- scaler

struct ScaleCase {
    const char* name;
    int sw, sh, dw, dh;
    std::vector<int> columns;   // source column of each destination column
    std::vector<int> rows;      // source row of each destination row
};

// Gives each parameterised case its name in test output instead of a byte dump.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class TextureScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// Columns are sampled at pixel centres in 16.16 fixed point; rows take r * sh / dh uncentred.
INSTANTIATE_TEST_SUITE_P(Cases, TextureScaleTest,
                         ::testing::Values(ScaleCase{"halve", 4, 4, 2, 2, {1, 3}, {0, 2}},
                                           ScaleCase{"third", 3, 3, 1, 1, {1}, {0}},
                                           ScaleCase{"five_to_two", 5, 5, 2, 2, {1, 3}, {0, 2}},
                                           ScaleCase{"enlarge", 2, 2, 4, 4, {0, 0, 1, 1}, {0, 0, 1, 1}},
                                           ScaleCase{"same_size", 3, 2, 3, 2, {0, 1, 2}, {0, 1}},
                                           ScaleCase{"seven_to_three", 7, 7, 3, 3, {1, 3, 5}, {0, 2, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked case "five_to_two": step = (5 << 16) / 2 = 163840. Column 0 samples (81920 >> 16) = 1,
// and column 1 samples ((81920 + 163840) >> 16) = 3. Rows r * 5 / 2 give 0 and 2.
TEST_P(TextureScaleTest, SamplesTheSpecifiedSourcePixels)
{
    const ScaleCase& c = GetParam();
    constexpr int kPixel = 3;
    // rows padded to a multiple of 4 bytes like a decoded 24-bit picture, padding poisoned
    const int rowBytes = (c.sw * kPixel + 3) / 4 * 4;
    // Padding bytes hold 0xEE, so a scaler that read the padding instead of a pixel would produce
    // a wrong column value.
    std::vector<unsigned char> src(static_cast<size_t>(rowBytes) * c.sh, 0xEE);
    for (int y = 0; y < c.sh; ++y)
        for (int x = 0; x < c.sw; ++x) {
            unsigned char* p = &src[y * rowBytes + x * kPixel];
            // Byte 0 holds the column, byte 1 the row and byte 2 a fixed 0x55, which checks that
            // the third byte of each pixel is copied too.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0x55;
        }
    // The destination is tightly packed: rows of dw * kPixel bytes with no padding.
    std::vector<unsigned char> dst(static_cast<size_t>(c.dw) * c.dh * kPixel, 0);
    tex_scale(src.data(), c.sw, c.sh, rowBytes, dst.data(), c.dw, c.dh, kPixel);
    for (int r = 0; r < c.dh; ++r)
        for (int col = 0; col < c.dw; ++col) {
            const unsigned char* p = &dst[(r * c.dw + col) * kPixel];
            EXPECT_EQ(p[0], c.columns[col]) << "column " << col << " row " << r;
            EXPECT_EQ(p[1], c.rows[r]) << "column " << col << " row " << r;
            EXPECT_EQ(p[2], 0x55);
        }
}

TEST(TextureScale, CopiesFourBytePixelsWhole)
{
    const std::vector<unsigned char> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<unsigned char> dst(8, 0);
    // A 4 x 1 source of 4-byte pixels halved: step = 2 << 16, so the columns sampled are 1 and 3,
    // and all four bytes of each are copied together.
    tex_scale(src.data(), 4, 1, 16, dst.data(), 2, 1, 4);
    EXPECT_EQ(dst, (std::vector<unsigned char>{5, 6, 7, 8, 13, 14, 15, 16}));
}

// ---------------------------------------------------------------- memory estimate

struct MemoryCase {
    const char* name;
    int width, height, components;
    bool mipmapped;
    int bytes;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class TextureMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

// Unmipmapped is width * height * components (1024 * 512 * 3 = 1572864). Mipmapped adds each
// halved level with its sides rounded down and stops before 1 x 1. For example, 4 x 1 x 3 gives 12
// + 6 and 3 x 5 x 1 gives 15 + 2. For 256 x 256 x 3 that is 196608 plus every level from 128 down
// to 2, giving 262140. A zero side gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, TextureMemoryTest,
                         ::testing::Values(MemoryCase{"rgb256_mipmapped", 256, 256, 3, true, 262140},
                                           MemoryCase{"rgb256_linear", 256, 256, 3, false, 196608},
                                           MemoryCase{"render_target", 1024, 512, 3, false, 1572864},
                                           MemoryCase{"one_by_one_mipmapped", 1, 1, 4, true, 0},
                                           MemoryCase{"strip_mipmapped", 4, 1, 3, true, 12 + 6},
                                           MemoryCase{"tall_mipmapped", 1, 4, 1, true, 4 + 2},
                                           MemoryCase{"uneven_mipmapped", 3, 5, 1, true, 15 + 2},
                                           MemoryCase{"empty", 0, 5, 3, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TextureMemoryTest, Estimate)
{
    const MemoryCase& c = GetParam();
    // tex_mipmapMemory needs no texture slot, so this test needs no table reset.
    EXPECT_EQ(tex_mipmapMemory(c.width, c.height, c.components, c.mipmapped), c.bytes);
}

// ---------------------------------------------------------------- properties

struct FlagCase {
    int flags;
    GLenum minFilter, wrap, envMode, target;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << "flags " << c.flags; }

// Combines the resetting fixture with a flag parameter, so each flag value starts from an empty
// table.
class TexturePropertiesTest : public TextureTest, public ::testing::WithParamInterface<FlagCase> {};

// Read from the cases: bit 1 drops mipmapping to GL_LINEAR, bit 2 or bit 4 clamps to the edge, bit
// 8 modulates, and bit 16 selects a 1D target. Adding 32 to 8 changes none of these four fields.
INSTANTIATE_TEST_SUITE_P(
    Flags, TexturePropertiesTest,
    ::testing::Values(FlagCase{0, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_REPLACE, GL_TEXTURE_2D},
                      FlagCase{1, GL_LINEAR, GL_REPEAT, GL_REPLACE, GL_TEXTURE_2D},
                      FlagCase{2, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, GL_REPLACE, GL_TEXTURE_2D},
                      FlagCase{4, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, GL_REPLACE, GL_TEXTURE_2D},
                      FlagCase{5, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPLACE, GL_TEXTURE_2D},
                      FlagCase{6, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, GL_REPLACE, GL_TEXTURE_2D},
                      FlagCase{8, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_MODULATE, GL_TEXTURE_2D},
                      FlagCase{16, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_REPLACE, GL_TEXTURE_1D},
                      FlagCase{31, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_MODULATE, GL_TEXTURE_1D},
                      FlagCase{32 | 8, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_MODULATE, GL_TEXTURE_2D}),
    [](const auto& info) { return "flags_" + std::to_string(info.param.flags); });

TEST_P(TexturePropertiesTest, SetTheRecord)
{
    const FlagCase& c = GetParam();
    // A 4 x 4 RGB texture made in memory; setting its properties makes no GL call.
    const int id = tex_new(4, 4, GL_RGB, 3);
    tex_properties(id, 1 | 2 | 8 | 16);   // the last call wins entirely
    // Every field must match the case even though the earlier call had set other bits.
    tex_properties(id, c.flags);
    const Texture& t = *tex_array[id];
    EXPECT_EQ(t.properties, c.flags);
    EXPECT_EQ(t.minFilter, c.minFilter);
    EXPECT_EQ(t.wrap, c.wrap);
    EXPECT_EQ(t.envMode, c.envMode);
    EXPECT_EQ(t.target, c.target);
}

// ---------------------------------------------------------------- slots

TEST_F(TextureTest, NewTextureStartsUnuploadedUncompressedWithFlagsZero)
{
    // Slots are handed out from 0 in order. A one-byte luminance texture of width 6 has a row
    // length of 6, with no padding.
    const int a = tex_new(6, 2, GL_LUMINANCE, 1);
    const int b = tex_new(1024, 512, GL_RGB, 3);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(tex_count, 2);
    const Texture& t = *tex_array[b];
    EXPECT_TRUE(t.name.empty());
    // A glId of all ones marks a texture that has never been uploaded.
    EXPECT_EQ(t.glId, ~0u);
    EXPECT_EQ(t.width, 1024);
    EXPECT_EQ(t.height, 512);
    EXPECT_EQ(t.components, 3);
    EXPECT_EQ(t.format, static_cast<GLenum>(GL_RGB));
    EXPECT_EQ(t.uncompressed, 1);
    EXPECT_EQ(t.persistent, 0);
    EXPECT_EQ(t.properties, 0);
    EXPECT_EQ(t.minFilter, static_cast<GLenum>(GL_LINEAR_MIPMAP_NEAREST));
    EXPECT_EQ(t.surface, nullptr);
    // A texture from tex_new owns its pixels in pixelBuffer, which is width * height * components
    // bytes, and data points at them.
    ASSERT_NE(t.data, nullptr);
    EXPECT_EQ(t.rowLength, 1024 * 3);
    EXPECT_EQ(t.pixelBuffer.size(), 1024u * 512 * 3);
    EXPECT_EQ(tex_array[a]->rowLength, 6);
}

TEST_F(TextureTest, RefusesTheTwoHundredFiftySeventhSlot)
{
    // Fills all kMaxTextures slots, which the message below gives as 256.
    for (int i = 0; i < kMaxTextures; ++i) ASSERT_EQ(tex_new(1, 1, GL_RGB, 3), i);
    EXPECT_EQ(error_of([] { tex_new(1, 1, GL_RGB, 3); }), "Too many textures (limited to 256)");
    EXPECT_EQ(tex_count, kMaxTextures);
    // freed slots are never handed out again
    tex_free(3);
    // Freeing slot 3 leaves tex_count at the limit, so the next request is still refused.
    EXPECT_EQ(error_of([] { tex_new(1, 1, GL_RGB, 3); }), "Too many textures (limited to 256)");
}

TEST_F(TextureTest, NewTextureRefusesSizesThatCannotHoldItsPixels)
{
    // Zero and negative sides are refused before any slot is taken.
    EXPECT_EQ(error_of([] { tex_new(0, 4, GL_RGB, 3); }), "tex_new: invalid texture size 0 x 4 x 3");
    EXPECT_EQ(error_of([] { tex_new(4, -1, GL_RGB, 3); }), "tex_new: invalid texture size 4 x -1 x 3");
    // 65536 * 65536 * 3 bytes is too large to hold, so this size is refused with the same message.
    EXPECT_EQ(error_of([] { tex_new(65536, 65536, GL_RGB, 3); }),
              "tex_new: invalid texture size 65536 x 65536 x 3");
    // The format, shown in hex in the message, needs four bytes per pixel, so three components is
    // refused.
    EXPECT_EQ(error_of([] { tex_new(4, 4, GL_RGBA, 3); }), "tex_new: format 0x1908 needs 4 bytes per pixel, not 3");
    // None of the refused requests used up a slot.
    EXPECT_EQ(tex_count, 0);
}

TEST_F(TextureTest, FreeEmptiesTheSlotAndStopsCountingItsMemory)
{
    const int a = tex_new(2, 2, GL_RGB, 3);
    const int b = tex_new(2, 2, GL_RGB, 3);
    // memory is estimated at upload; set it by hand here, the GL tests upload for real
    tex_array[a]->usedMemory = 1000;
    tex_array[b]->usedMemory = 24;
    // tex_get_used_memory sums usedMemory over the occupied slots: 1000 + 24.
    EXPECT_EQ(tex_get_used_memory(), 1024);
    tex_free(a);
    EXPECT_EQ(tex_array[a], nullptr);
    // tex_count counts slots handed out, not live textures, so freeing leaves it at 2.
    EXPECT_EQ(tex_count, 2);
    EXPECT_EQ(tex_get_used_memory(), 24);
    // an empty slot, one never handed out and indices outside the table are ignored
    tex_free(a);
    tex_free(200);
    tex_free(-1);
    tex_free(kMaxTextures);
    EXPECT_EQ(tex_count, 2);
    // The next new texture takes slot 2, past the freed slot 0, because reuse is off by default.
    EXPECT_EQ(tex_new(1, 1, GL_RGB, 3), 2);
}

TEST_F(TextureTest, OperationsOnAMissingTextureStopWithAMessage)
{
    const int a = tex_new(2, 2, GL_RGB, 3);
    tex_free(a);
    // Each operation names itself and the index, whether the slot was freed, negative, past the
    // table or never handed out.
    EXPECT_EQ(error_of([a] { tex_properties(a, 1); }), "tex_properties: no texture 0");
    EXPECT_EQ(error_of([] { tex_persistent(-4, 1); }), "tex_persistent: no texture -4");
    EXPECT_EQ(error_of([] { tex_upload(kMaxTextures); }), "tex_upload: no texture 256");
    EXPECT_EQ(error_of([] { tex_bind(17); }), "tex_bind: no texture 17");
}

TEST_F(TextureTest, FreeAllStartsTheTableOver)
{
    tex_new(2, 2, GL_RGB, 3);
    // A loaded picture takes slot 1 next to the texture made in code; tex_freeAll clears both
    // kinds.
    tex_load(picture("a.tga", 4, 4));
    tex_freeAll();
    EXPECT_EQ(tex_count, 0);
    for (const auto& slot : tex_array) EXPECT_EQ(slot, nullptr);
    // After tex_freeAll, tex_count is 0 again, so numbering restarts at slot 0.
    EXPECT_EQ(tex_new(1, 1, GL_RGB, 3), 0);
}

// ---------------------------------------------------------------- loading

TEST_F(TextureTest, LoadKeepsTheDecodedPictureWhenWithinTheLimit)
{
    // A 3 x 2 picture is under every size limit, so it is used as decoded, without scaling.
    const int id = tex_load(picture("small.tga", 3, 2));
    const Texture& t = *tex_array[id];
    EXPECT_EQ(t.name, folder.file("small.tga"));
    ASSERT_NE(t.surface, nullptr);
    // The texture's data points straight into the decoded surface, and no copy is made in
    // pixelBuffer.
    EXPECT_EQ(t.data, t.surface->pixels);
    EXPECT_TRUE(t.pixelBuffer.empty());
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    // The original size equals the stored size because no scaling took place.
    EXPECT_EQ(t.origWidth, 3);
    EXPECT_EQ(t.origHeight, 2);
    EXPECT_EQ(t.components, 3);
    EXPECT_EQ(t.rowLength, 12);   // 9 bytes of pixels padded to 12 by the decoder
    EXPECT_EQ(t.glId, ~0u);
    EXPECT_EQ(t.properties, 0);
    // Every texel must match the position colour written into the file.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(texel(t, x, y), position_colour(x, y)) << x << "," << y;
}

TEST_F(TextureTest, FormatFollowsTheDecodedChannelOrder)
{
    // TGA decodes blue first, PNG red first
    const int bgr = tex_load(picture("rgb.tga", 2, 2, 3));
    // Alpha is 100 + x + y, so the texel at (1, 1) must read 102 once the channel order is undone.
    const int bgra = tex_load(picture("rgba.tga", 2, 2, 4, [](int x, int y) {
        return PictureColor{10, 20, 30, uint8_t(100 + x + y)};
    }));
    // A 2 x 1 binary PPM whose two pixels are written red first.
    const std::string ppm = folder.file("red_first.ppm");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n2 1\n255\n";
        out.write("\x01\x02\x03\x04\x05\x06", 6);
    }
    const std::string png = folder.file("red_first.png");
    // An external converter at that path turns the PPM into a 24-bit PNG. The test needs it
    // installed.
    ASSERT_EQ(std::system(("/usr/bin/convert " + ppm + " PNG24:" + png).c_str()), 0);
    const int rgb = tex_load(png);
    EXPECT_EQ(tex_array[bgr]->format, static_cast<GLenum>(GL_BGR));
    EXPECT_EQ(tex_array[bgra]->format, static_cast<GLenum>(GL_BGRA));
    EXPECT_EQ(tex_array[bgra]->components, 4);
    EXPECT_EQ(texel(*tex_array[bgra], 1, 1), (PictureColor{10, 20, 30, 102}));
    EXPECT_EQ(tex_array[rgb]->format, static_cast<GLenum>(GL_RGB));
    // The PNG decodes red first, so its format is GL_RGB and its second pixel reads 4, 5, 6.
    EXPECT_EQ(texel(*tex_array[rgb], 1, 0), (PictureColor{4, 5, 6, 255}));
}

TEST_F(TextureTest, SamePathInOtherCaseIsTheCachedTexture)
{
    const std::string path = picture("Wall.tga", 2, 2);
    const int first = tex_load(path);
    // Same folder, with the file name in capitals.
    const std::string shouted = folder.path() + "/WALL.TGA";
    // no such file exists: a second decode would fail, so the hit cannot have decoded anything
    const int second = tex_load(shouted);
    EXPECT_EQ(first, second);
    EXPECT_EQ(tex_count, 1);
    // A cache hit keeps the name the first load was given, not the spelling of the later request.
    EXPECT_EQ(tex_array[first]->name, path);   // the name stays as first given
}

TEST_F(TextureTest, WhileLiveAChangedPictureIsReadAgainAndClaimsNoteTheSlotsUsed)
{
    const std::string path = picture("pic.tga", 2, 2);
    // In live mode a load checks whether the file has changed since it was read.
    zfile_setLive(true);
    const int first = tex_load(path);
    // Between tex_claimStart and tex_claimStop, each slot that tex_load returns or tex_new makes
    // is recorded in order, including cache hits.
    tex_claimStart();
    EXPECT_EQ(tex_load(path), first);   // unchanged: the cached slot
    picture("pic.saving", 4, 4);
    // The new picture is written under another name and renamed over the old one, so a load never
    // sees a half-written file.
    std::filesystem::rename(folder.file("pic.saving"), path);
    // The changed file is decoded into a new slot instead of overwriting the cached one.
    const int second = tex_load(path);
    const int made = tex_new(1, 1, GL_RGB, 3);
    const std::vector<int> claimed = tex_claimStop();
    EXPECT_EQ(tex_load(path), second);  // the reading of the file as it is now is the one found
    zfile_setLive(false);
    EXPECT_NE(second, first);
    EXPECT_EQ(tex_array[second]->width, 4);
    // Both loads of the unchanged file count as one claim on the first slot, followed by the
    // reread slot and the slot made in code.
    EXPECT_EQ(claimed, (std::vector<int>{first, second, made}));
    // Releasing the old reading empties its slot outright.
    tex_release(first);
    EXPECT_EQ(tex_array[first], nullptr);
}

TEST_F(TextureTest, FreedSlotsAreTakenAgainOnlyWhenReuseIsOn)
{
    for (int i = 0; i < kMaxTextures; ++i) ASSERT_EQ(tex_new(1, 1, GL_RGB, 3), i);
    // Released in the order 7, then 3.
    tex_release(7);
    tex_release(3);
    // With reuse off, freed slots stay unused and the full table still refuses.
    EXPECT_EQ(error_of([] { tex_new(1, 1, GL_RGB, 3); }), "Too many textures (limited to 256)");
    tex_reuseSlots(true);
    // With reuse on, the lowest free slot is taken first (3 before 7), not the order of release.
    EXPECT_EQ(tex_new(1, 1, GL_RGB, 3), 3);
    EXPECT_EQ(tex_new(1, 1, GL_RGB, 3), 7);
    EXPECT_EQ(error_of([] { tex_new(1, 1, GL_RGB, 3); }), "Too many textures (limited to 256)");
    // The setting is global, so it is turned back off for the tests that follow.
    tex_reuseSlots(false);
}

TEST_F(TextureTest, FreedTextureLeavesTheCache)
{
    const std::string path = picture("gone.tga", 2, 2);
    const int first = tex_load(path);
    tex_new(2, 2, GL_RGB, 3);
    // Freeing drops the path from the cache, so the next load decodes again into slot 2, after the
    // texture made in code.
    tex_free(first);
    const int again = tex_load(path);
    EXPECT_EQ(again, 2);
    EXPECT_EQ(tex_count, 3);
}

TEST_F(TextureTest, SharedTextureStaysUntilItsLastUserFreesIt)
{
    // the loading screen and a section load the same picture; the loading screen frees its copy
    const std::string path = picture("logo.tga", 2, 2);
    const int screen = tex_load(path);
    // The second load of the same path returns the same slot, and each load counts as one user of
    // it.
    const int section = tex_load(path);
    ASSERT_EQ(screen, section);
    tex_free(screen);
    ASSERT_NE(tex_array[section], nullptr);
    // This lookup is a third load, so three frees in all are needed before the slot empties.
    EXPECT_EQ(tex_load(path), section);   // still in the cache
    tex_free(section);
    tex_free(section);
    EXPECT_EQ(tex_array[section], nullptr);
}

TEST_F(TextureTest, LongPathsLoadAndReportWhole)
{
    // nested folders so that no single name exceeds the file system's limit of 255
    const std::string base = folder.path() + "/";
    std::string relative;
    while (base.size() + relative.size() + 41 <= 250) relative += std::string(40, 'd') + "/";
    folder.mkdir(relative);
    // The file name is padded so that the whole path, ".tga" included, is exactly 300 characters.
    const std::string path = base + relative + std::string(300 - base.size() - relative.size() - 4, 'p') + ".tga";
    ASSERT_EQ(path.size(), 300u);
    write_tga_picture(path, 2, 2, 3, position_colour);
    EXPECT_EQ(tex_load(path), 0);
    EXPECT_EQ(tex_array[0]->name, path);

    // Same 296-character stem with ".png": 300 characters naming no file, and the message must
    // quote all of it.
    const std::string missing = path.substr(0, 296) + ".png";
    const std::string message = error_of([&] { tex_load(missing); });
    EXPECT_EQ(message, "Error loading '" + missing + "': No such file or directory");
}

// write makes the file (or folder) at the given path. An empty write leaves the path missing.
struct RefusalCase {
    const char* name;
    std::function<void(const std::string&)> write;
    const char* file;
    std::string expected;   // "%s" is the path; "@" is the SDL error text, read after the failure
};

// The pattern must contain "%s". SDL_GetError is read here, after the failed load, because that is
// when it holds the failure's text.
std::string expected_message(std::string pattern, const std::string& path)
{
    pattern.replace(pattern.find("%s"), 2, path);
    if (auto at = pattern.find('@'); at != std::string::npos) pattern.replace(at, 1, SDL_GetError());
    return pattern;
}

TEST_F(TextureTest, RefusesPicturesItCannotUse)
{
    const std::vector<RefusalCase> cases = {
        {"paletted", [](const std::string& p) { write_paletted_tga(p, 4, 4); }, "paletted.tga",
         "Unsupported paletted texture '%s'"},
        {"16-bit", [](const std::string& p) { write_tga16_picture(p, 4, 4); }, "sixteen.tga",
         "Unsupported format in '%s'"},
        {"not a picture",
         [](const std::string& p) { std::ofstream(p) << "this is not a picture"; }, "text.png",
         "Error loading '%s': not a picture this player reads (PNG, JPEG, BMP or TGA)"},
        {"not a picture named .tga",
         [](const std::string& p) { std::ofstream(p) << "this is not a picture"; }, "text.tga",
         "Error loading '%s': not a picture this player reads (TGA type 105)"},
        {"PNG signature alone",
         [](const std::string& p) { std::ofstream(p) << "\x89PNG\r\n\x1a\n"; }, "sig.png",
         "Error loading '%s': damaged PNG: the file ends before its IEND chunk"},
        {"header cut short",
         [](const std::string& p) {
             // A valid 8 x 8 TGA cut to 10 bytes, too short for its header.
             write_tga_picture(p, 8, 8, 3, position_colour);
             std::filesystem::resize_file(p, 10);
         },
         "short.tga", "Error loading '%s': damaged TGA: the file ends inside its header"},
        {"empty file", [](const std::string& p) { std::ofstream{p}; }, "empty.png",
         "Error loading '%s': not a picture this player reads (PNG, JPEG, BMP or TGA)"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "folder.tga",
         "Error loading '%s': not a regular file"},
        {"zero size",
         [](const std::string& p) {
             // An 18-byte header with no pixel data after it, which the loader reports as 0 x 0
             // pixels.
             const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0x20};
             std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(header), 18);
         },
         "nothing.tga", "Error loading '%s': empty picture (0 x 0 pixels)"},
        {"missing", [](const std::string&) {}, "missing.tga", "Error loading '%s': No such file or directory"},
        {"cut short in its pixels",
         [](const std::string& p) {
             // A 16 x 16 TGA kept to its 18-byte header, 5 full rows of 48 bytes and 7 more bytes,
             // so the pixels run out partway.
             write_tga_picture(p, 16, 16, 3, position_colour);
             std::filesystem::resize_file(p, 18 + 16 * 3 * 5 + 7);
         },
         "cut.tga", "Error loading '%s': picture of 16 x 16 pixels needs more data than the file holds (damaged or cut short)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.file);
        c.write(path);
        const std::string message = error_of([&] { tex_load(path); });
        EXPECT_EQ(message, expected_message(c.expected, path));
        // The full path must appear in each message, including for missing files and folders.
        EXPECT_NE(message.find(path), std::string::npos);
    }
}

// ---------------------------------------------------------------- size limit

TEST_F(TextureTest, DetailLimitsEachSideOnItsOwn)
{
    // Detail 1 limits each side to 256. From the cases below, the limit is 128 << detail, with
    // detail held between 0 and 5.
    tex_detail = 1;
    // x / 16 in red, y / 4 in green, the offset inside the 16 x 4 block in blue
    const std::string path = picture("wide.tga", 4096, 1024, 3, [](int x, int y) {
        // Red is x / 16, green is y / 4, and blue is the position within the 16 x 4 block, so a
        // texel shows exactly which source pixel was taken.
        return PictureColor{uint8_t(x / 16), uint8_t(y / 4), uint8_t((x % 16) * 16 + y % 4), 255};
    });
    const int id = tex_load(path);
    const Texture& t = *tex_array[id];
    // 4096 and 1024 both become 256, because each side is capped on its own and the aspect ratio
    // is not kept.
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 256);
    EXPECT_EQ(t.origWidth, 4096);
    EXPECT_EQ(t.origHeight, 1024);
    // A scaled texture keeps its pixels in pixelBuffer with unpadded rows, and the decoded surface
    // is gone.
    EXPECT_EQ(t.surface, nullptr);
    EXPECT_EQ(t.data, t.pixelBuffer.data());
    EXPECT_EQ(t.rowLength, 256 * 3);
    // Scaling keeps the decoder's blue-first order.
    EXPECT_EQ(t.format, static_cast<GLenum>(GL_BGR));
    // destination (c, r) reads source column 16c + 8 (the centre) and row 4r (uncentred)
    for (int r = 0; r < 256; r += 17)
        for (int c = 0; c < 256; c += 15) ASSERT_EQ(texel(t, c, r), (PictureColor{uint8_t(c), uint8_t(r), 128, 255}));
}

TEST_F(TextureTest, ScalingStepsThroughPaddedRows)
{
    // 130 pixels of 3 bytes: 390-byte rows, padded to 392 by the decoder
    tex_detail = 0;
    // Detail 0 caps width at 128, so 130 becomes 128 while the height of 7 stays.
    const int id = tex_load(picture("padded.tga", 130, 7));
    const Texture& t = *tex_array[id];
    ASSERT_EQ(t.width, 128);
    ASSERT_EQ(t.height, 7);
    // step = (130 << 16) / 128 = 66560. Column 127 samples (33280 + 127 * 66560) >> 16 = 129, the
    // last source column. Stepping rows by 390 bytes instead of the padded 392 would shift every
    // later row.
    const uint32_t step = (130u << 16) / 128;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 128; ++c)
            ASSERT_EQ(texel(t, c, r), position_colour(static_cast<int>(((step >> 1) + c * step) >> 16), r))
                << c << "," << r;
}

TEST_F(TextureTest, ScalesFourBytePictures)
{
    tex_detail = 0;
    // A 4-component 300 x 2 picture is scaled to 128 wide. Alpha 255 - x checks that the fourth
    // byte follows its pixel.
    const int id = tex_load(picture("alpha.tga", 300, 2, 4, [](int x, int y) {
        return PictureColor{uint8_t(x), uint8_t(y), 9, uint8_t(255 - x)};
    }));
    const Texture& t = *tex_array[id];
    ASSERT_EQ(t.width, 128);
    EXPECT_EQ(t.rowLength, 128 * 4);
    const uint32_t step = (300u << 16) / 128;
    for (int c = 0; c < 128; ++c) {
        const int x = static_cast<int>(((step >> 1) + c * step) >> 16);
        ASSERT_EQ(texel(t, c, 1), (PictureColor{uint8_t(x), 1, 9, uint8_t(255 - x)}));
    }
}

TEST_F(TextureTest, ExtremeShapesLoad)
{
    struct Shape {
        int detail, w, h, expectedW, expectedH;
    };
    // One case for each edge: a 1 x 1 picture, a 4096-pixel side at the largest detail, the same
    // side cut to 128, and a wide strip cut to 512 at detail 2.
    for (const Shape& s : {Shape{5, 1, 1, 1, 1}, Shape{5, 1, 4096, 1, 4096}, Shape{0, 1, 4096, 1, 128},
                           Shape{2, 4096, 1, 512, 1}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " detail " + std::to_string(s.detail));
        tex_detail = s.detail;
        const int id = tex_load(picture(std::to_string(s.w) + "x" + std::to_string(s.h) + "_" +
                                            std::to_string(s.detail) + ".tga",
                                        s.w, s.h));
        const Texture& t = *tex_array[id];
        EXPECT_EQ(t.width, s.expectedW);
        EXPECT_EQ(t.height, s.expectedH);
        // the last destination pixel samples the source where the scaler's rule puts it
        const uint64_t step = (static_cast<uint64_t>(s.w) << 16) / s.expectedW;
        const int x = static_cast<int>(((step >> 1) + (s.expectedW - 1) * step) >> 16);
        // Rows are taken uncentred: for 4096 rows cut to 128, the last row samples 127 * 4096 /
        // 128 = 4064.
        const int y = (s.expectedH - 1) * s.h / s.expectedH;
        EXPECT_EQ(texel(t, t.width - 1, t.height - 1), position_colour(x, y));
    }
}

TEST_F(TextureTest, HugePictureIsCutToTheLargestSize)
{
    // quadrants of four colours; run-length encoded so the file stays small
    const PicturePixel quadrant = [](int x, int y) {
        return PictureColor{uint8_t(x < 4096 ? 200 : 10), uint8_t(y < 4096 ? 150 : 20), 30, 255};
    };
    // 8192 on each side is beyond 4096, the largest size any detail allows; run-length encoding
    // keeps the file small.
    const int id = tex_load(picture("huge.tga", 8192, 8192, 3, quadrant, true));
    const Texture& t = *tex_array[id];
    EXPECT_EQ(t.width, 4096);
    EXPECT_EQ(t.height, 4096);
    EXPECT_EQ(t.origWidth, 8192);
    EXPECT_EQ(t.origHeight, 8192);
    EXPECT_EQ(texel(t, 2047, 2047), quadrant(0, 0));
    // step = 2 << 16, so column 2047 samples source 4095 and column 2048 samples 4097, on either
    // side of the colour boundary. Rows use 2r, so 2047 and 2048 read 4094 and 4096.
    EXPECT_EQ(texel(t, 2048, 2047), quadrant(8191, 0));
    EXPECT_EQ(texel(t, 2047, 2048), quadrant(0, 8191));
    EXPECT_EQ(texel(t, 4095, 4095), quadrant(8191, 8191));
}

TEST_F(TextureTest, DetailOutsideTheTableIsClamped)
{
    struct Case {
        int detail, expectedWidth;
    };
    // Values below 0 act as 0 (128 wide) and values above the top act as the top (4096), so a
    // 5000-wide strip never exceeds 4096.
    for (const Case& c : {Case{-3, 128}, Case{0, 128}, Case{3, 1024}, Case{6, 4096}, Case{99, 4096}}) {
        tex_detail = c.detail;
        const int id = tex_load(picture("strip" + std::to_string(c.detail) + ".tga", 5000, 1));
        EXPECT_EQ(tex_array[id]->width, c.expectedWidth) << "detail " << c.detail;
    }
}

}  // namespace
