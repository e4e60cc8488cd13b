// FreeType glyph rendering for the sample demo's generators.
#include "glyphs.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

// Every failure in this file ends here, as a std::runtime_error naming the step, the font path and
// FreeType's numeric error code.
[[noreturn]] void glyph_fail(const std::string& what, const std::string& path, FT_Error error)
{
    throw std::runtime_error(what + " '" + path + "' (FreeType error " + std::to_string(error) + ")");
}

}   // namespace

GlyphFace glyph_open(const std::string& path)
{
    GlyphFace g;
    g.path = path;
    FT_Library library = nullptr;
    // Each face gets a library of its own, stored in g before FT_New_Face runs, so a font that
    // fails to open still has its library released when g is destroyed.
    if (FT_Error e = FT_Init_FreeType(&library)) glyph_fail("cannot start FreeType for", path, e);
    g.library.reset(library);
    FT_Face face = nullptr;
    if (FT_Error e = FT_New_Face(library, path.c_str(), 0, &face)) glyph_fail("cannot open the font", path, e);
    g.face.reset(face);
    return g;
}

void glyph_set_size(GlyphFace& face, int pixelWidth, int pixelHeight)
{
    // Width and height are set separately, which lets callers stretch glyphs sideways, as the font
    // sheet does at 1.5 times the height.
    if (FT_Error e = FT_Set_Pixel_Sizes(face.face.get(), pixelWidth, pixelHeight))
        glyph_fail("cannot size the font", face.path, e);
}

GlyphBitmap glyph_render(const GlyphFace& face, uint32_t codePoint)
{
    FT_Face f = face.face.get();
    // The rendered bitmap lives in the face's single glyph slot and the next load overwrites it,
    // so everything needed is copied out below.
    if (FT_Error e = FT_Load_Char(f, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
        glyph_fail("cannot render character " + std::to_string(codePoint) + " of", face.path, e);
    const FT_Bitmap& b = f->glyph->bitmap;
    GlyphBitmap g;
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    // Shifting drops the fraction: an advance of 650 in 26.6 is 10 pixels, not 10.16.
    g.advance = static_cast<int>(f->glyph->advance.x >> 6);   // 26.6 fixed point
    // a blank has no bitmap at all
    if (b.width == 0 || b.rows == 0) return g;
    // Only 8-bit grey with 256 levels is accepted, so each source byte copies straight into
    // coverage as 0 to 255.
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.num_grays != 256)
        throw std::runtime_error("unexpected glyph bitmap format in '" + face.path + "'");
    g.width = static_cast<int>(b.width);
    g.rows = static_cast<int>(b.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    // a negative pitch stores the rows bottom-up
    const int stride = std::abs(b.pitch);
    for (int y = 0; y < g.rows; y++) {
        // Rows are read in reverse for negative pitch so coverage is always top row first: with 10
        // rows, y = 0 reads source row 9.
        const int sourceRow = b.pitch >= 0 ? y : g.rows - 1 - y;
        // The stride can exceed the width through row padding, so only width bytes are copied per
        // row.
        std::copy_n(b.buffer + static_cast<size_t>(sourceRow) * stride, g.width,
                    g.coverage.begin() + static_cast<size_t>(y) * g.width);
    }
    return g;
}

int glyph_text_width(const GlyphFace& face, const std::string& text, int tracking)
{
    int width = 0;
    for (unsigned char c : text) width += glyph_render(face, c).advance + tracking;
    // Tracking follows every letter in the loop, so the last one is taken back: three letters with
    // tracking 2 add 4, not 6.
    return text.empty() ? 0 : width - tracking;
}

void glyph_draw_text(const GlyphFace& face, const std::string& text, int x, int baseline, Mask& mask, int tracking)
{
    int pen = x;
    for (unsigned char c : text) {
        GlyphBitmap g = glyph_render(face, c);
        for (int row = 0; row < g.rows; row++) {
            for (int col = 0; col < g.width; col++) {
                const int px = pen + g.left + col, py = baseline - g.top + row;
                // Pixels off the mask are skipped, so text may start or run past its edges.
                if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) continue;
                float& m = mask.at(px, py);
                m = std::min(1.0f, m + g.at(col, row) / 255.0f);
            }
        }
        // The pen moves exactly as glyph_text_width counts, so a measured width matches what is
        // drawn.
        pen += g.advance + tracking;
    }
}
