// Building blocks of the demo folders of end-to-end tests: a loading section with its two
// pictures, the debug font, and the recording folder.
#pragma once
#include <string>

#include "support/demo_folder.h"

// The loading section block (17 params, 2 strings) naming "load_bg.tga" and "load_ov.tga".
std::string loading_block(float start = 0, float end = 1);

// Writes everything a demo needs besides its own sections: the loading section's pictures
// (background grey 64, overlay red), a 256 x 256 debug font with white glyph boxes, and video/.
// The loading section itself goes into "loading.tvk" with the given global variables before it.
void write_demo_base(const DemoFolder& dir, const std::string& globals = "record 1\nsound 0\n");
// The debug font alone: "data/fonts/font.tga", as write_demo_base writes it.
void write_debug_font(const DemoFolder& dir);

// A section block: header, start, end, layer, then the extra lines given.
std::string section_block(const std::string& type, float start, float end, int layer, const std::string& lines);
