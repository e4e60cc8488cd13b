// The texture manager against a real OpenGL context: the four upload paths and their
// parameters, pixels read back from OpenGL, the memory estimate of uploaded textures, what
// upload keeps or releases, upload errors, the bind cache, and freeing GL names.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "base/report.h"
#include "resources/texture.h"
#include "support/demo_folder.h"
#include "support/gl_context.h"
#include "support/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives every pixel a colour of its own, so a moved, lost or reordered pixel shows in a
// comparison. For example, (1, 2) gives red 1*40+3 = 43, green 2*50+7 = 107, blue 7+26 = 33, and
// alpha 255. The uint8_t casts wrap large coordinates modulo 256.
PictureColor position_colour(int x, int y)
{
    return {uint8_t(x * 40 + 3), uint8_t(y * 50 + 7), uint8_t(x * 7 + y * 13), 255};
}

// Runs the action and returns the message of a DemoError it throws, or "(no error)" if it returns
// normally. Any other exception passes through to the test.
std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DemoError& e) {
        return e.what();
    }
    return "(no error)";
}

// gluErrorString hands back unsigned bytes; the cast lets the text join the std::string messages
// the tests expect. The tests pass it both GL and GLU error codes.
std::string glu_text(GLenum error) { return reinterpret_cast<const char*>(gluErrorString(error)); }

struct Level {
    // A width of 0 is what read_level leaves when OpenGL has no such level; the test cases use
    // that to mean "no level 1".
    int width = 0, height = 0;
    Bytes pixels;   // rows bottom to top as stored, tightly packed
};

// One mip level of an uploaded texture as OpenGL holds it. Binds behind the cache's back.
Level read_level(const Texture& t, int level, GLenum format = GL_RGB, int channels = 3)
{
    // The out-parameters are filled by glGetTexLevelParameteriv, so both sizes stay 0 if the level
    // is missing.
    Level out;
    glBindTexture(t.target, t.glId);
    // The texture was bound directly, not through tex_bind, so the cache is cleared; otherwise a
    // later tex_bind could skip a bind it still needs.
    tex_reset_bind();
    glGetTexLevelParameteriv(t.target, level, GL_TEXTURE_WIDTH, &out.width);
    glGetTexLevelParameteriv(t.target, level, GL_TEXTURE_HEIGHT, &out.height);
    // A missing level has nothing to read, so it comes back with empty pixels.
    if (out.width == 0) return out;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * channels);
    // With the default alignment of 4, a 2-pixel RGB row of 6 bytes would be written as 8 bytes,
    // overrunning the buffer and mismatching rgb_rows. Alignment 1 keeps the rows tight.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.target, level, format, GL_UNSIGNED_BYTE, out.pixels.data());
    // Puts the GL default back, so no later step inherits the test's setting.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

GLint texture_parameter(const Texture& t, GLenum name)
{
    GLint value = 0;
    glBindTexture(t.target, t.glId);
    // Same reason as in read_level: the direct bind must not leave the cache believing an older
    // binding.
    tex_reset_bind();
    glGetTexParameteriv(t.target, name, &value);
    return value;
}

// Tightly packed RGB rows of a picture made by a pixel function.
Bytes rgb_rows(int w, int h, const PicturePixel& pixel)
{
    Bytes out;
    // The outer loop walks rows from y = 0 upward, the same order read_level returns rows in, so
    // the two results compare byte for byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PictureColor c = pixel(x, y);
            out.insert(out.end(), {c.r, c.g, c.b});
        }
    return out;
}

// These counters are raised by the wrappers below. The bind-cache test installs the wrappers in
// place of the module's function pointers to count the calls that actually reach OpenGL.
int bind_calls = 0;
int env_calls = 0;
void counting_bind(GLenum target, GLuint texture)
{
    ++bind_calls;
    glBindTexture(target, texture);
}
void counting_env(GLenum target, GLenum pname, GLint param)
{
    ++env_calls;
    glTexEnvi(target, pname, param);
}

// Each test gets a live context and an empty texture table.
class TextureGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        gl_context_open();
        tex_reset();
    }
    void TearDown() override
    {
        // Tears down in order: empties the table, restores the original function pointers, then
        // drains the error flags. Without the drain, a test that left an error pending on purpose
        // would spoil the next test's checks.
        tex_reset();
        tex_glBindTexture = saved_bind;
        tex_glTexEnvi = saved_env;
        // glGetError clears one flag per call, so it loops until none is left.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    std::string picture(const std::string& name, int w, int h, int components = 3,
                        const PicturePixel& pixel = position_colour, bool runLength = false)
    {
        // Writes a TGA into the test's demo folder and returns its full path. tex_load and the
        // error messages see that path.
        const std::string path = folder.file(name);
        write_tga_picture(path, w, h, components, pixel, runLength);
        return path;
    }
    int uploaded(const std::string& path, int flags)
    {
        // The properties are set before the upload on purpose: SecondUploadDoesNothing shows that
        // properties set after an upload never reach OpenGL.
        const int id = tex_load(path);
        tex_properties(id, flags);
        tex_upload(id);
        return id;
    }
    DemoFolder folder;
    // Default member initialisers run at construction, before SetUp. That is before any test swaps
    // the pointers, so these hold the originals for TearDown.
    void (*saved_bind)(GLenum, GLuint) = tex_glBindTexture;
    void (*saved_env)(GLenum, GLenum, GLint) = tex_glTexEnvi;
};

// ---------------------------------------------------------------- upload paths

struct PathCase {
    const char* name;
    int width, height, flags;
    GLenum target;
    int level0Width, level0Height;
    int level1Width;        // 0: no level 1
    GLint generateMipmap;   // GL_GENERATE_MIPMAP on the texture
    GLenum wrap;
    // The expected estimate follows the picture's own size, not the rescaled one: 300*200*3 =
    // 180000, and 3*2*3 = 18. Mipmapped chains leave out the last 1 x 1 level. The 1 x 4096
    // column's levels hold 4096 + 2048 + ... + 1 = 8191 pixels, and 3 bytes of them are dropped. A
    // lone pixel therefore counts 0.
    int usedMemory;
};

// Without this, gtest would print the struct as raw bytes in failure messages.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TextureUploadPathTest : public TextureGl, public ::testing::WithParamInterface<PathCase> {};

// The final lambda names each instance after its case, so a failure reads as, for example,
// Paths/TextureUploadPathTest.CreatesTheTextureItDescribes/npot_linear.
INSTANTIATE_TEST_SUITE_P(
    Paths, TextureUploadPathTest,
    ::testing::Values(
        // sizes that are not powers of two go through GLU, which rescales and builds every level
        PathCase{"npot_linear", 300, 200, 1 | 6, GL_TEXTURE_2D, 256, 256, 128, GL_FALSE, GL_CLAMP_TO_EDGE, 180000},
        PathCase{"npot_mipmapped", 3, 2, 4, GL_TEXTURE_2D, 4, 2, 2, GL_FALSE, GL_CLAMP_TO_EDGE, 18},
        PathCase{"one_pixel", 1, 1, 0, GL_TEXTURE_2D, 1, 1, 0, GL_FALSE, GL_REPEAT, 0},
        PathCase{"column", 1, 4096, 0, GL_TEXTURE_2D, 1, 4096, 1, GL_FALSE, GL_REPEAT, 3 * 8191 - 3},
        // powers of two: generated mipmaps, or level 0 alone
        PathCase{"pot_mipmapped", 64, 32, 0, GL_TEXTURE_2D, 64, 32, 32, GL_TRUE, GL_REPEAT,
                 tex_mipmapMemory(64, 32, 3, true)},
        PathCase{"pot_linear", 64, 32, 1 | 8, GL_TEXTURE_2D, 64, 32, 0, GL_FALSE, GL_REPEAT, 64 * 32 * 3},
        PathCase{"one_d", 64, 1, 16 | 1 | 4, GL_TEXTURE_1D, 64, 1, 0, GL_FALSE, GL_CLAMP_TO_EDGE, 64 * 3},
        PathCase{"one_d_npot", 3, 2, 16 | 1, GL_TEXTURE_1D, 3, 1, 0, GL_FALSE, GL_REPEAT, 18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(TextureUploadPathTest, CreatesTheTextureItDescribes)
{
    const PathCase& c = GetParam();
    const int id = uploaded(picture("p.tga", c.width, c.height), c.flags);
    const Texture& t = *tex_array[id];
    // ~0u marks a texture with no GL name. The assertion stops the test before it queries levels
    // of nothing.
    ASSERT_NE(t.glId, ~0u);
    EXPECT_TRUE(glIsTexture(t.glId));
    EXPECT_EQ(t.target, c.target);
    EXPECT_EQ(t.usedMemory, c.usedMemory);
    const Level level0 = read_level(t, 0);
    EXPECT_EQ(level0.width, c.level0Width);
    EXPECT_EQ(level0.height, c.level0Height);
    // For cases without mipmaps, read_level returns width 0 here.
    EXPECT_EQ(read_level(t, 1).width, c.level1Width);
    EXPECT_EQ(texture_parameter(t, GL_GENERATE_MIPMAP), c.generateMipmap);
    // The texture's own record is the reference because the minification filter depends on the
    // flags; the magnification filter below is the same in every case.
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_MIN_FILTER), static_cast<GLint>(t.minFilter));
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_WRAP_S), static_cast<GLint>(c.wrap));
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_WRAP_T), static_cast<GLint>(c.wrap));
    // Checked last, so it covers the upload and every query made above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureGl, RenderTargetMemoryAndParameters)
{
    const int id = tex_new(1024, 512, GL_RGB, 3);
    tex_properties(id, 5);
    tex_upload(id);
    const Texture& t = *tex_array[id];
    // 1024 * 512 * 3 = 1572864. Flags 5 give a single level, so there is no mipmap share. The
    // table was emptied in SetUp, so the total equals this texture alone.
    EXPECT_EQ(t.usedMemory, 1572864);
    EXPECT_EQ(tex_get_used_memory(), 1572864);
    EXPECT_EQ(read_level(t, 0).width, 1024);
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texture_parameter(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(TextureGl, MemoryOfMipmappedAndLinearPictures)
{
    const int mipmapped = uploaded(picture("m.tga", 256, 256), 0);
    const int linear = uploaded(picture("l.tga", 256, 256), 1);
    // The full chain of a 256 x 256 RGB texture is 196608 + 49152 + ... + 3 = 262143 bytes.
    // Without the final 1 x 1 level that is 262140. Flags 1 keep only level 0: 256*256*3 = 196608.
    EXPECT_EQ(tex_array[mipmapped]->usedMemory, 262140);
    EXPECT_EQ(tex_array[linear]->usedMemory, 196608);
    EXPECT_EQ(tex_get_used_memory(), 262140 + 196608);
}

// ---------------------------------------------------------------- pixels

TEST_F(TextureGl, PicturesComeBackExactOnThePowerOfTwoPaths)
{
    // 2 pixels of 3 bytes: 6-byte rows that the decoder pads to 8
    for (int flags : {0, 1}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        // Each pass writes its own file name.
        const int id = uploaded(picture("exact" + std::to_string(flags) + ".tga", 2, 4), flags);
        const Level level0 = read_level(*tex_array[id], 0);
        // Equality with tight rows shows that the decoder's row padding never reaches OpenGL on
        // either path.
        EXPECT_EQ(level0.pixels, rgb_rows(2, 4, position_colour));
    }
    const PicturePixel translucent = [](int x, int y) {
        // Alpha 9x+y differs at each of the 8 pixels, so a dropped or shuffled alpha channel
        // shows. Rows of 16 bytes need no padding, so only the channel handling is tested here.
        return PictureColor{uint8_t(x), uint8_t(y), 77, uint8_t(9 * x + y)};
    };
    const int id = uploaded(picture("alpha.tga", 4, 2, 4, translucent), 1);
    const Level level0 = read_level(*tex_array[id], 0, GL_RGBA, 4);
    Bytes expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const PictureColor c = translucent(x, y);
            expected.insert(expected.end(), {c.r, c.g, c.b, c.a});
        }
    EXPECT_EQ(level0.pixels, expected);
}

TEST_F(TextureGl, PaddedPicturesThroughGluMatchTheirTightlyPackedRows)
{
    // widths 3 and 5: 9- and 15-byte rows padded by the decoder to 12 and 16; GLU must
    // rescale exactly what it would rescale from the same pixels without padding
    for (int width : {3, 5}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const int id = uploaded(picture("pad" + std::to_string(width) + ".tga", width, 2), 1);
        const Level level0 = read_level(*tex_array[id], 0);
        ASSERT_EQ(level0.height, 2);
        const Bytes tight = rgb_rows(width, 2, position_colour);
        // Sized from the width OpenGL actually chose, so the reference is scaled to the same size.
        Bytes reference(static_cast<size_t>(level0.width) * 2 * 3);
        // Both alignments are set to 1 so gluScaleImage reads the tight source and writes a tight
        // result, as read_level does. Both are restored to 4 right after.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // gluScaleImage returns 0 on success and a GLU error code otherwise.
        ASSERT_EQ(gluScaleImage(GL_RGB, width, 2, GL_UNSIGNED_BYTE, tight.data(), level0.width, 2, GL_UNSIGNED_BYTE,
                                reference.data()),
                  0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(level0.pixels, reference);
    }
}

TEST_F(TextureGl, RescaledPicturesKeepTheirEdges)
{
    // one side rescaled, the other kept: GLU's own rescaling in gluBuild2DMipmaps drops the
    // last row when only the width changes
    const PicturePixel rows = [](int, int y) {
        // The colour depends only on the row. A horizontal rescale leaves each row's colour
        // unchanged, while a lost last row would bring row 0's colour where row 1's belongs.
        return y == 0 ? PictureColor{200, 10, 20, 255} : PictureColor{30, 40, 250, 255};
    };
    // Used where the height is rescaled: blending rows of one colour still gives that colour, so
    // any exact filter result can be expected.
    const PicturePixel grey = [](int, int) { return PictureColor{60, 70, 80, 255}; };
    struct Shape {
        int width, height;
    };
    for (const Shape& s : {Shape{3, 2}, Shape{5, 2}, Shape{3, 1}, Shape{300, 2}, Shape{4, 3}, Shape{2, 3}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const PicturePixel& pixel = s.height == 3 ? grey : rows;
        const int id = uploaded(picture("edge" + std::to_string(s.width) + "x" + std::to_string(s.height) + ".tga",
                                        s.width, s.height, 3, pixel),
                                1);
        const Level level0 = read_level(*tex_array[id], 0);
        // The expected rows are built at the size OpenGL reports, so the test needs no knowledge
        // of the target width.
        EXPECT_EQ(level0.pixels, rgb_rows(level0.width, level0.height, pixel));
    }
}

TEST_F(TextureGl, TightBuffersComeBackExact)
{
    // a new texture 2 pixels wide has 6-byte rows, not a multiple of the default alignment
    const int id = tex_new(2, 4, GL_RGB, 3);
    const Bytes pixels = rgb_rows(2, 4, position_colour);
    // Fills the buffer tex_new gave the texture before upload; the upload takes its pixels from
    // there.
    std::copy(pixels.begin(), pixels.end(), tex_array[id]->data);
    tex_properties(id, 1);
    tex_upload(id);
    EXPECT_EQ(read_level(*tex_array[id], 0).pixels, pixels);

    // a scaled picture: rows of exactly width * 3 bytes
    tex_detail = 0;
    const int scaled = tex_load(picture("wide.tga", 300, 2));
    // Made persistent so the scaled bytes stay in t.data after upload and can serve as the
    // reference. OtherTexturesReleaseTheirPixels shows they are released otherwise.
    tex_persistent(scaled, 1);
    tex_properties(scaled, 1);
    tex_upload(scaled);
    const Texture& t = *tex_array[scaled];
    ASSERT_EQ(t.width, 128);
    const Bytes kept(t.data, t.data + 128 * 2 * 3);
    // the scaled buffer keeps the decoder's blue-first order; OpenGL hands it back red first
    Bytes expected(kept.size());
    // Swaps the first and third byte of each pixel; kept bytes {7, 3, 43} become {43, 3, 7}.
    for (size_t i = 0; i < kept.size(); i += 3) {
        expected[i] = kept[i + 2];
        expected[i + 1] = kept[i + 1];
        expected[i + 2] = kept[i];
    }
    EXPECT_EQ(read_level(t, 0).pixels, expected);

    // only the height cut: the width stays 2, rows of 6 bytes
    const int narrow = tex_load(picture("narrow.tga", 2, 300));
    tex_properties(narrow, 1);
    tex_upload(narrow);
    const Level level0 = read_level(*tex_array[narrow], 0);
    ASSERT_EQ(level0.height, 128);
    for (int r = 0; r < 128; ++r)
        for (int x = 0; x < 2; ++x) {
            // Expects nearest-row sampling by integer division. Output row 1 takes source row
            // 300/128 = 2, and row 127 takes 38100/128 = 297.
            const PictureColor c = position_colour(x, r * 300 / 128);
            const uint8_t* p = &level0.pixels[(r * 2 + x) * 3];
            // The message gives the pixel's column and row.
            ASSERT_EQ(Bytes(p, p + 3), (Bytes{c.r, c.g, c.b})) << x << "," << r;
        }
}

TEST_F(TextureGl, UploadLeavesTheDefaultRowLayout)
{
    // The upload runs without tex_properties. The check then confirms GL's default unpack layout,
    // alignment 4 and row length 0, is back in place for whatever uploads next.
    tex_upload(tex_load(picture("layout.tga", 3, 3)));
    GLint alignment = 0, rowLength = -1;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(rowLength, 0);
}

TEST_F(TextureGl, ExtremeShapesUpload)
{
    // The picture is 8192 square and run-length encoded; its quarters differ in red and green.
    // Level 0 is expected at 4096 a side.
    const int huge = uploaded(picture("huge.tga", 8192, 8192, 3, [](int x, int y) {
        return PictureColor{uint8_t(x < 4096 ? 200 : 10), uint8_t(y < 4096 ? 150 : 20), 30, 255};
    }, true), 0);
    const Level level0 = read_level(*tex_array[huge], 0);
    EXPECT_EQ(level0.width, 4096);
    EXPECT_EQ(level0.height, 4096);
    // The first pixel is bottom-left (x < 4096), so its red is 200. The last pixel's red, at size
    // minus 3, is top-right, where x >= 4096 gives 10.
    EXPECT_EQ(level0.pixels[0], 200);
    EXPECT_EQ(level0.pixels[level0.pixels.size() - 3], 10);
    // 4096 is 2^12, so level 12 is the 1 x 1 level. A non-zero width shows the whole chain was
    // built.
    EXPECT_GT(read_level(*tex_array[huge], 12).width, 0);   // generated down to 1 x 1

    const int dot = uploaded(picture("dot.tga", 1, 1), 0);
    EXPECT_EQ(read_level(*tex_array[dot], 0).pixels, rgb_rows(1, 1, position_colour));
}

// ---------------------------------------------------------------- what upload keeps

TEST_F(TextureGl, SecondUploadDoesNothing)
{
    const int id = uploaded(picture("twice.tga", 4, 4), 0);
    const GLuint name = tex_array[id]->glId;
    const int memory = tex_array[id]->usedMemory;
    // not even a pending error is looked at
    glBindTexture(0x1234, 0);
    tex_properties(id, 1);
    EXPECT_EQ(error_of([id] { tex_upload(id); }), "(no error)");
    // The second upload neither threw nor called glGetError, so the flag set above is still there.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(tex_array[id]->glId, name);
    EXPECT_EQ(tex_array[id]->usedMemory, memory);
    // The filter from flags 0 stays: flags 1, set after the upload, never reached OpenGL.
    EXPECT_EQ(texture_parameter(*tex_array[id], GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
}

TEST_F(TextureGl, PersistentTexturesKeepTheirPixels)
{
    const int decoded = tex_load(picture("keep.tga", 4, 4));
    tex_persistent(decoded, 1);
    tex_upload(decoded);
    const Texture& d = *tex_array[decoded];
    ASSERT_NE(d.surface, nullptr);
    // A decoded persistent picture keeps its surface, and data still points into the surface's
    // pixels.
    EXPECT_EQ(d.data, d.surface->pixels);

    tex_detail = 0;
    const int scaled = tex_load(picture("keep_scaled.tga", 200, 4));
    tex_persistent(scaled, 1);
    tex_upload(scaled);
    EXPECT_EQ(tex_array[scaled]->data, tex_array[scaled]->pixelBuffer.data());
    // 200 wide is cut to 128 and the height of 4 is kept: 128*4*3 = 1536 bytes held by the
    // texture.
    EXPECT_EQ(tex_array[scaled]->pixelBuffer.size(), 128u * 4 * 3);

    const int created = tex_new(4, 4, GL_RGB, 3);
    tex_persistent(created, 1);
    tex_upload(created);
    EXPECT_NE(tex_array[created]->data, nullptr);
}

TEST_F(TextureGl, PicturesUploadedWithoutTheirPixelsStillGiveTheirOwnColours)
{
    // the colours a section reads once the upload took the pixels are those it would have
    // read before: OpenGL's copy of a picture not a power of two a side is rescaled
    tex_detail = 0;
    struct Case {
        const char* name;
        int width, height, components;
    } cases[] = {{"odd.tga", 5, 2, 3}, {"odd_alpha.tga", 7, 3, 4}, {"cut.tga", 200, 3, 3}, {"square.tga", 4, 4, 3}};
    for (const Case& c : cases) {
        const int id = tex_load(picture(c.name, c.width, c.height, c.components));
        // Taken while the decoded pixels are still in memory.
        const Bytes before = tex_pixelsRgb(id);
        tex_properties(id, kTexClamp);
        tex_upload(id);
        // Not persistent, so upload drops the pixels; the colours read after must come from
        // somewhere else.
        ASSERT_EQ(tex_array[id]->data, nullptr) << c.name;
        EXPECT_EQ(tex_pixelsRgb(id), before) << c.name;
    }
    // a texture made in memory has no file: its pixels are read back from OpenGL
    const int made = tex_new(2, 2, GL_RGB, 3);
    // 2 x 2 RGB in 12 bytes: 6-byte rows, not a multiple of 4.
    const Bytes pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    tex_array[made]->pixelBuffer = pixels;
    // data points into the texture's own buffer, the only storage the upload reads.
    tex_array[made]->data = tex_array[made]->pixelBuffer.data();
    tex_properties(made, kTexNoMipmaps);
    tex_upload(made);
    EXPECT_EQ(tex_pixelsRgb(made), pixels);
}

TEST_F(TextureGl, OtherTexturesReleaseTheirPixels)
{
    tex_detail = 0;
    const int decoded = uploaded(picture("drop.tga", 4, 4), 0);
    const int scaled = uploaded(picture("drop_scaled.tga", 200, 4), 0);
    const int created = tex_new(4, 4, GL_RGB, 3);
    tex_upload(created);
    for (int id : {decoded, scaled, created}) {
        const Texture& t = *tex_array[id];
        // None of the three kinds keeps pixels, surface or buffer once uploaded, yet each keeps
        // its GL name.
        EXPECT_EQ(t.data, nullptr) << id;
        EXPECT_EQ(t.surface, nullptr) << id;
        EXPECT_TRUE(t.pixelBuffer.empty()) << id;
        EXPECT_NE(t.glId, ~0u) << id;
    }
}

// ---------------------------------------------------------------- errors

TEST_F(TextureGl, PendingErrorStopsTheUpload)
{
    const std::string path = picture("late.tga", 4, 4);
    const int loaded = tex_load(path);
    glBindTexture(0x1234, 0);
    // The message names the file by its path and gives GLU's text for the pending GL error.
    EXPECT_EQ(error_of([loaded] { tex_upload(loaded); }),
              "Error before upload texture '" + path + "': " + glu_text(GL_INVALID_ENUM));

    // This texture is never uploaded. It takes slot 1, after tex_load's slot 0, so the next one is
    // named "<new texture 2>".
    tex_new(4, 4, GL_RGB, 3);
    const int created = tex_new(4, 4, GL_RGB, 3);
    glBindTexture(0x1234, 0);
    EXPECT_EQ(error_of([created] { tex_upload(created); }),
              "Error before upload texture '<new texture 2>': " + glu_text(GL_INVALID_ENUM));
}

TEST_F(TextureGl, FailedUploadsAreReported)
{
    // seven components is no internal format
    const int bad = tex_new(4, 4, GL_RGB, 7);
    tex_properties(bad, 1);
    EXPECT_EQ(error_of([bad] { tex_upload(bad); }),
              "Error uploading texture '<new texture 0>': " + glu_text(GL_INVALID_VALUE));
    // Drained so the next upload does not stop on this error as a pending one.
    while (glGetError() != GL_NO_ERROR) {
    }
    // GLU reports through its result, not the GL error flag
    const int badFormat = tex_new(3, 3, 0x1234, 3);
    EXPECT_EQ(error_of([badFormat] { tex_upload(badFormat); }),
              "Error uploading texture '<new texture 1>': " + glu_text(GLU_INVALID_ENUM));
}

// ---------------------------------------------------------------- bind cache

TEST_F(TextureGl, BindCacheSparesRepeatedCalls)
{
    const int a = tex_new(2, 2, GL_RGB, 3);
    const int b = tex_new(2, 2, GL_RGB, 3);
    tex_properties(a, 1);
    // The second texture gets different flags from the first.
    tex_properties(b, 1 | 8);
    tex_upload(a);
    tex_upload(b);
    tex_glBindTexture = counting_bind;
    tex_glTexEnvi = counting_env;
    // Counting starts here because the uploads above bind on their own.
    bind_calls = env_calls = 0;

    struct Step {
        std::function<void()> action;
        int binds, envs;   // totals after the step
    };
    // Each bind that reaches OpenGL also sets the texture environment once, so the two totals move
    // together. Rebinding what the cache holds costs nothing. After tex_reset_bind, even the
    // texture OpenGL already has bound is bound again.
    const std::vector<Step> steps = {
        {[a] { tex_bind(a); }, 1, 1},
        {[a] { tex_bind(a); }, 1, 1},
        {[b] { tex_bind(b); }, 2, 2},
        {[b] { tex_bind(b); }, 2, 2},
        {tex_reset_bind, 2, 2},
        {[b] { tex_bind(b); }, 3, 3},
        {[a] { tex_bind(a); }, 4, 4},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].action();
        EXPECT_EQ(bind_calls, steps[i].binds) << "step " << i;
        EXPECT_EQ(env_calls, steps[i].envs) << "step " << i;
    }
    GLint bound = 0, mode = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(static_cast<GLuint>(bound), tex_array[a]->glId);
    // After the last step a is bound, with GL_REPLACE as the environment mode.
    EXPECT_EQ(mode, GL_REPLACE);
}

TEST_F(TextureGl, BindCacheTrustsItselfUntilReset)
{
    const int a = tex_new(2, 2, GL_RGB, 3);
    tex_properties(a, 1);
    tex_upload(a);
    tex_bind(a);
    // someone binds behind the cache's back
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint bound = -1;
    // The cache still records a as bound, so no call is made; OpenGL keeps 0, as checked next.
    tex_bind(a);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    // Clearing the cache makes the following bind go through to OpenGL.
    tex_reset_bind();
    tex_bind(a);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), tex_array[a]->glId);
}

TEST_F(TextureGl, UploadForgetsTheCache)
{
    const int a = tex_new(2, 2, GL_RGB, 3);
    const int b = tex_new(2, 2, GL_RGB, 3);
    tex_upload(a);
    tex_bind(a);
    tex_upload(b);   // leaves b bound
    // This only binds a if the upload of b cleared the cache. Otherwise the cache would still
    // record a, skip the call, and leave b bound.
    tex_bind(a);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), tex_array[a]->glId);
}

TEST_F(TextureGl, OneDimensionalTexturesBindToTheirTarget)
{
    const int id = uploaded(picture("line.tga", 8, 1), 16 | 1);
    // Unbinding and clearing the cache ensures the bind below must go through. The check then
    // reads the 1D binding point, not the 2D one.
    glBindTexture(GL_TEXTURE_1D, 0);
    tex_reset_bind();
    tex_bind(id);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), tex_array[id]->glId);
}

// ---------------------------------------------------------------- freeing

TEST_F(TextureGl, FreeDeletesTheGlTexture)
{
    const int a = uploaded(picture("a.tga", 4, 4), 1);
    const int b = uploaded(picture("b.tga", 8, 8), 1);
    const GLuint nameA = tex_array[a]->glId, nameB = tex_array[b]->glId;
    tex_bind(a);
    tex_free(a);
    // The GL name is deleted and the slot is emptied.
    EXPECT_FALSE(glIsTexture(nameA));
    EXPECT_EQ(tex_array[a], nullptr);
    // The count is still 2 after freeing: freeing empties a slot without lowering tex_count.
    EXPECT_EQ(tex_count, 2);
    // Only b remains: 8*8*3 = 192 bytes, since flags 1 keep level 0 alone.
    EXPECT_EQ(tex_get_used_memory(), 8 * 8 * 3);
    EXPECT_EQ(tex_current, ~0u);   // the freed name may come back from glGenTextures
    // Frees the rest, deleting b's name and bringing the total memory to 0.
    tex_freeAll();
    EXPECT_FALSE(glIsTexture(nameB));
    EXPECT_EQ(tex_get_used_memory(), 0);
}

}  // namespace
