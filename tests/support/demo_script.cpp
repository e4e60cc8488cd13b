/*
 * Builds the script text and picture files a demo folder needs: text blocks formatted with
 * snprintf, and TGA pictures drawn by per-pixel lambdas.
 */
#include "support/demo_script.h"

#include <cstdio>

#include "support/picture.h"

std::string loading_block(float start, float end)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "[loading]\nstart %g\nend %g\nlayer 0\n"
                  "param 1 1 1 1  0.1 0.1 0.9 0.15\n"
                  "param 1 1 1 1  0.05 0.05 0.95 0.2  0.005\n"
                  "string load_bg.tga\nstring load_ov.tga\n",
                  start, end);
    return text;
}

std::string section_block(const std::string& type, float start, float end, int layer, const std::string& lines)
{
    char text[256];
    // %g keeps times short, e.g. section_block("fade", 0, 2.5, 1, "x\n") gives "[fade]\nstart
    // 0\nend 2.5\nlayer 1\nx\n".
    std::snprintf(text, sizeof text, "[%s]\nstart %g\nend %g\nlayer %d\n", type.c_str(), start, end, layer);
    return text + lines;
}

void write_debug_font(const DemoFolder& dir)
{
    dir.mkdir("data/fonts");
    // 16 x 16 cells of 16 pixels, each glyph a white box inset by one pixel; the blank (cell 0) is empty
    write_tga_picture(dir.file("data/fonts/font.tga"), 256, 256, 4, [](int x, int y) {
        // E.g. pixel (17, 3) lies in cell 1 at cx 1, cy 3, so it is white; any pixel with cx or cy
        // of 0 or 15 stays transparent.
        int cx = x % 16, cy = y % 16, cell = (y / 16) * 16 + x / 16;
        bool inside = cell != 0 && cx > 0 && cx < 15 && cy > 0 && cy < 15;
        return inside ? PictureColor{255, 255, 255, 255} : PictureColor{0, 0, 0, 0};
    });
}

void write_demo_base(const DemoFolder& dir, const std::string& globals)
{
    write_tga_picture(dir.file("load_bg.tga"), 8, 8, 3, [](int, int) { return PictureColor{64, 64, 64}; });
    write_tga_picture(dir.file("load_ov.tga"), 8, 8, 3, [](int, int) { return PictureColor{255, 0, 0}; });
    write_debug_font(dir);
    dir.mkdir("video");
    // The globals come first in the file, ahead of the loading section.
    dir.write("loading.tvk", globals + loading_block());
}
