// Glyphs and lines of text drawn with FreeType from the fonts installed on the machine
// (DejaVu, Debian package fonts-dejavu-core): the debug font's cells and the titles of the
// sample demo's pictures.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "image.h"

constexpr const char* kMonoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kTitleFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct FtLibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// One font file opened at one pixel size. The face is released before its library.
struct GlyphFace {
    std::unique_ptr<FT_LibraryRec_, FtLibraryDeleter> library;
    std::unique_ptr<FT_FaceRec_, FtFaceDeleter> face;
    std::string path;
};

// One rendered glyph: 8-bit coverage rows and where they sit against the pen.
struct GlyphBitmap {
    int width = 0, rows = 0;
    int left = 0;          // pixels from the pen to the first column
    int top = 0;           // rows above the baseline
    int advance = 0;       // pixels the pen moves on
    std::vector<uint8_t> coverage;   // width * rows, top row first

    uint8_t at(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x]; }
};

GlyphFace glyph_open(const std::string& path);                          // throws when the font cannot be read
void glyph_set_size(GlyphFace& face, int pixelWidth, int pixelHeight);  // glyph width may differ from height
GlyphBitmap glyph_render(const GlyphFace& face, uint32_t codePoint);    // anti-aliased coverage
// Advance of a line of ASCII text, with tracking extra pixels between letters.
int glyph_text_width(const GlyphFace& face, const std::string& text, int tracking = 0);
// Adds the coverage of a line of ASCII text to a mask, the pen starting at (x, baseline).
void glyph_draw_text(const GlyphFace& face, const std::string& text, int x, int baseline, Mask& mask,
                     int tracking = 0);
