// Debug text: the bitmap font, printf-style drawing and the fps and timing overlays.
#include "app/text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "music/sound.h"
#include "resources/texture.h"

Font debugFont;

void text_reset() { debugFont = Font{}; }

// Cells 0-94: printable ASCII with "-" where "_" would be; then accented Latin-1 letters.
const char strDebugFont[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^-`abcdefghijklmnopqrstuvwxyz{|}~"
    "\x20\x43\xaa\x3c\xba\x2b\x27\xba\x27\x3e\xbf\xc0\xc1\xc2\x41\x41\x41\x41\xc7\xc8\xc9\x45\x45\xcc\xcd\x49"
    "\x49\xd1\xd2\xd3\x4f\x4f\x4f\x30\xd9\xda\x55\x55\xdd\x70\x62\xe0\xe1\x61\x61\x61\x61\x61\xe7\xe8\xe9\x65"
    "\x65\xec\xed\x69\x69\xf1\xf2\xf3\x6f\x6f\x6f\x6f\xf9\xfa\x75\x75\xfd\x79\x79\x20";
static_assert(sizeof strDebugFont - 1 == kDebugFontChars);

void text_load_font(Font* font, const char* charMap, int columns, int rows, const char* path)
{
    font->path = path;
    font->charMap = charMap;
    font->columns = columns;
    font->rows = rows;
    font->texture = tex_loadUploaded(path, 3);
    font->x = font->y = 0;
    font->spacing = 1;
    font->size = static_cast<float>(tex_array[font->texture]->width) / columns;
    for (float& c : font->color) c = 1;
}

void glDrawChar(const Font& font, char c)
{
    if (c == '\0') return;
    const char* at = std::strchr(font.charMap, c);
    if (!at) return;
    int i = static_cast<int>(at - font.charMap);
    int column = i % font.columns, row = (i / font.columns) % font.rows;
    float s0 = static_cast<float>(column) / font.columns, t0 = static_cast<float>(row) / font.rows;
    float ds = 1.0f / font.columns, dt = 1.0f / font.rows, size = font.size;
    glPushMatrix();
    glTranslatef(font.x, font.y, 0);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0), glVertex2f(0, 0);
    glTexCoord2f(s0, t0 + dt), glVertex2f(0, size);
    glTexCoord2f(s0 + ds, t0 + dt), glVertex2f(size, size);
    glTexCoord2f(s0 + ds, t0), glVertex2f(size, 0);
    glEnd();
    glPopMatrix();
}

namespace {

// The 2D view of window pixels, y downwards, pushed over the current matrices; pixel_viewEnd
// puts them back and leaves the modelview matrix current.
void pixel_viewBegin()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, glDriver.settings.width, glDriver.settings.height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void pixel_viewEnd()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

}   // namespace

void glPrintf(Font font, const char* format, ...)
{
    if (!format) return;
    char text[256];   // text is cut at 255 characters
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    tex_bind(font.texture);
    pixel_viewBegin();
    glColor4fv(font.color);

    const float advance = font.spacing * font.size;
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c == '\n') {
            font.x = -font.size;
            font.y += font.size;
        }
        glDrawChar(font, c);
        if (i + 1 < n) font.x += advance;
    }

    glDisable(GL_BLEND);
    pixel_viewEnd();
}

void drawFps() { glPrintf(debugFont, "fps %.0f", demoSystem.clock.fpsValue); }

std::string text_timingString()
{
    const DemoSystem& ds = demoSystem;
    return dkernel_format("fps %.0f\n%d - %.1f/%.1f\nsound %0.1f%% chan %d\ntexmem %.2fM\n%s", ds.clock.fpsValue,
                          ds.clock.frameCount, ds.clock.runTime, ds.config.demoEnd, sound_cpu(), sound_channels(),
                          tex_get_used_memory() / 1048576.0, dkernel_stateName(ds.clock.state));
}

void drawTiming() { glPrintf(debugFont, "%s", text_timingString().c_str()); }

std::string text_banner;

namespace {

constexpr float kBannerLinesPerHeight = 33;   // letters 1/33 of the window tall: 14.5 pixels at 480
constexpr float kBannerMinSize = 10, kBannerMaxSize = 28;   // pixels
constexpr float kBannerLineStep = 1.2f;       // line pitch, in letter sizes

// Plain shapes in window pixels, blended over the frame: the band, the underscores.
void banner_shapesBegin(const float* colour)
{
    pixel_viewBegin();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(colour);
}

void banner_shapesEnd()
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    pixel_viewEnd();
}

// The font has no underscore, and file names have many: drawn as bars under the cells.
void banner_underscores(const Font& font, const std::string& line)
{
    banner_shapesBegin(font.color);
    const float advance = font.size * font.spacing, thick = std::max(1.0f, font.size / 10);
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] != '_') continue;
        const float x = font.x + advance * static_cast<float>(i), y = font.y + font.size * 0.9f;
        glRectf(x + font.size * 0.1f, y - thick, x + font.size * 0.9f, y);
    }
    banner_shapesEnd();
}

}   // namespace

std::vector<std::string> text_wrap(const std::string& text, size_t width, size_t maxLines)
{
    std::vector<std::string> lines;
    if (width == 0 || maxLines == 0) return lines;
    size_t from = 0;
    while (from <= text.size()) {
        size_t eol = text.find('\n', from);
        if (eol == std::string::npos) eol = text.size();
        std::string rest = text.substr(from, eol - from);
        do {
            size_t cut = rest.size();
            if (cut > width) {
                // at the last blank that fits, or in the middle of a word longer than a line
                const size_t blank = rest.rfind(' ', width);
                cut = blank != std::string::npos && blank > 0 ? blank : width;
            }
            lines.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        } while (!rest.empty());
        from = eol + 1;
    }
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        std::string& last = lines.back();
        last = (last.size() + 3 > width ? last.substr(0, width > 3 ? width - 3 : 0) : last) + "...";
    }
    return lines;
}

void drawBanner()
{
    if (text_banner.empty() || debugFont.texture < 0 || !(debugFont.size > 0)) return;
    const float width = static_cast<float>(glDriver.settings.width), height = static_cast<float>(glDriver.settings.height);
    Font font = debugFont;
    font.size = std::clamp(height / kBannerLinesPerHeight, kBannerMinSize, kBannerMaxSize);
    const float pitch = font.size * kBannerLineStep;
    const size_t fits = static_cast<size_t>(std::max(1.0f, (width - font.size * 0.5f) / (font.size * font.spacing)));
    // at most half the window: the picture stays in view above the band
    const size_t most = static_cast<size_t>(std::max(1.0f, height * 0.5f / pitch));
    const std::vector<std::string> lines = text_wrap(text_banner, fits, most);
    const float top = height - pitch * static_cast<float>(lines.size()) - font.size * 0.3f;
    // the band, so that the letters (added to the picture) read on a bright frame
    const float shade[4] = {0, 0, 0, 0.75f};
    banner_shapesBegin(shade);
    glRectf(0, top, width, height);
    banner_shapesEnd();
    font.x = font.size * 0.25f;
    font.y = top + font.size * 0.25f;
    for (const std::string& line : lines) {
        glPrintf(font, "%s", line.c_str());
        banner_underscores(font, line);
        font.y += pitch;
    }
    glColor4f(1, 1, 1, 1);
}
