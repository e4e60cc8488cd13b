// The debug font "data/fonts/font.tga": one glyph of DejaVu Sans Mono per 16 x 16 cell, in
// the order of the player's character map, white with the anti-aliased coverage as alpha
// and transparent (all zero) elsewhere. Cell i is column i % 16 and row i / 16 counted from
// the top of the picture, which is the first row the player's picture decoder delivers.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "glyphs.h"
#include "image.h"
#include "app/text.h"
#include "sample_data.h"

namespace {

constexpr int kCellSize = 16;
constexpr int kGridCells = 16;
constexpr int kSheetSize = kCellSize * kGridCells;
constexpr int kLargestGlyph = 16;      // pixel height tried first
constexpr int kSmallestGlyph = 8;
// Glyphs are drawn a little wider than the font's own proportions: the player advances a
// whole cell per character, and narrow glyphs would leave wide gaps in the overlays.
constexpr float kGlyphStretch = 1.5f;

// Where one glyph goes in its cell: the pen position, with one baseline for the whole sheet.
struct CellPlacement {
    int baseline = 0;   // rows from the top of the cell
    bool fits = false;
};

uint32_t code_point(char c) { return static_cast<unsigned char>(c); }   // Latin-1 byte = Unicode code point

int pen_x(const GlyphBitmap& g) { return (kCellSize - g.advance) / 2; }   // the advance box centred in the cell

// The common baseline at which every glyph of the map fits its cell, if there is one.
CellPlacement fit(const GlyphFace& face)
{
    int above = 0, below = 0;
    for (int i = 0; i < kDebugFontChars; i++) {
        GlyphBitmap g = glyph_render(face, code_point(strDebugFont[i]));
        if (g.rows == 0) continue;
        above = std::max(above, g.top);
        below = std::max(below, g.rows - g.top);
        const int x0 = pen_x(g) + g.left;
        if (x0 < 0 || x0 + g.width > kCellSize) return {};
    }
    if (above + below > kCellSize) return {};
    return {above + (kCellSize - above - below) / 2, true};
}

}   // namespace

std::string sample_write_font(const std::string& folder)
{
    GlyphFace face = glyph_open(kMonoFontPath);
    CellPlacement place;
    // the largest size at which the tallest letter (an accented capital) and the deepest
    // descender share one baseline inside a cell
    for (int size = kLargestGlyph; size >= kSmallestGlyph && !place.fits; size--) {
        glyph_set_size(face, static_cast<int>(size * kGlyphStretch + 0.5f), size);
        place = fit(face);
    }
    if (!place.fits) throw std::runtime_error("the debug font's glyphs do not fit 16-pixel cells");

    Image sheet = image_make(kSheetSize, kSheetSize, 4);
    for (int i = 0; i < kDebugFontChars; i++) {
        const int cellX = i % kGridCells * kCellSize, cellY = i / kGridCells * kCellSize;
        GlyphBitmap g = glyph_render(face, code_point(strDebugFont[i]));
        const int x0 = cellX + pen_x(g) + g.left, y0 = cellY + place.baseline - g.top;
        for (int row = 0; row < g.rows; row++) {
            for (int col = 0; col < g.width; col++) {
                const uint8_t coverage = g.at(col, row);
                // white where the glyph covers anything, so filtering never darkens its edges
                if (coverage) image_set(sheet, x0 + col, y0 + row, {1, 1, 1, coverage / 255.0f});
            }
        }
    }

    const std::string path = folder + "/data/fonts/font.tga";
    std::filesystem::create_directories(folder + "/data/fonts");
    image_save_tga(sheet, path);
    return path;
}
