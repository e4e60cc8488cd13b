// Debug text: a bitmap font of 16 x 16 glyph cells, printf-style drawing and the overlays.
#pragma once
#include <string>
#include <vector>

struct Font {
    std::string path;            // file of the glyph texture
    const char* charMap = nullptr;   // characters of the cells, in cell order
    int texture = -1;
    int columns = 0, rows = 0;
    float x = 0, y = 0;          // pixels: top-left of the first character, y downwards
    float size = 0;              // pixels: cell size on screen
    float spacing = 0;           // advance as a multiple of size
    float color[4] = {};
};

extern Font debugFont;                 // loaded after the loading pass
extern const char strDebugFont[];      // the 167-character map of the debug font
constexpr int kDebugFontChars = 167;

void text_reset();                     // no debug font loaded
void text_load_font(Font* font, const char* charMap, int columns, int rows, const char* path);
void glPrintf(Font font, const char* format, ...) __attribute__((format(printf, 2, 3)));
void glDrawChar(const Font& font, char c);
void drawFps();                        // "fps %.0f"
void drawTiming();                     // the five-line timing block
std::string text_timingString();       // the text of the timing block

// A message over the foot of the picture, on a dark band (a live reload's error until a good
// save); nothing is drawn while it is empty. Its letters scale with the window (14 pixels
// at 640 x 480), and it wraps over as many lines as it needs, up to half the window.
extern std::string text_banner;
void drawBanner();
// text in lines of at most width characters, broken at blanks where possible and at its own
// line ends; past maxLines the last line ends in "..."
std::vector<std::string> text_wrap(const std::string& text, size_t width, size_t maxLines);
