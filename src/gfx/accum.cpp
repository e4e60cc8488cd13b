// Emulates the accumulation buffer in main memory while an offscreen context is open, and
// otherwise passes each call straight to GL. Clear and every operation first fit one shared copy
// to the window size. Load and accumulate read the frame into its bytes, return writes them back
// with glDrawPixels, and add and multiply touch only the stored values. accum_reset drops the
// copy.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/accum.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/gldriver_record.h"
#include "gfx/offscreen.h"

namespace {

struct AccumCopy {
    int width = 0, height = 0;
    std::vector<int16_t> values;           // RGBA a pixel, rows from the bottom
    std::vector<uint8_t> pixels;           // the frame read or written, RGBA
};
AccumCopy copy;

bool inMemory() { return offscreen_isOpen(); }

// The arithmetic of OpenGL's accumulation buffer as Mesa keeps it: values stored as 16-bit
// integers (32767 for 1), each product cut towards 0, sums wrapping as 16-bit integers do,
// colours read as c / 255 and a return rounded to the nearest level.
int16_t cut(float v) { return int16_t(int(v)); }
// Wraps rather than saturating: for example 30000 + 5000 stores -30536.
int16_t sum(int16_t a, int16_t b) { return int16_t(uint16_t(a) + uint16_t(b)); }

void fitWindow()
{
    const int w = glDriver.settings.width, h = glDriver.settings.height;
    // A change in window size zeroes both buffers, so accumulated values do not survive it.
    if (copy.width == w && copy.height == h) return;
    copy.width = w, copy.height = h;
    copy.values.assign(size_t(w) * h * 4, 0);
    copy.pixels.assign(size_t(w) * h * 4, 0);
}

void readFrame()
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, copy.width, copy.height, GL_RGBA, GL_UNSIGNED_BYTE, copy.pixels.data());
}

void writeFrame()
{
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT);
    // With texturing, blending, tests, fog and lighting off, the returned bytes land as they are;
    // the pushed attributes restore these enables and the pixel zoom.
    for (GLenum cap : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                       GL_FOG, GL_LIGHTING, GL_COLOR_LOGIC_OP})
        glDisable(cap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelZoom(1, 1);
    glWindowPos2i(0, 0);
    glDrawPixels(copy.width, copy.height, GL_RGBA, GL_UNSIGNED_BYTE, copy.pixels.data());
    glPopAttrib();
}

}   // namespace

void accum_clear()
{
    if (!inMemory()) {
        glClear(GL_ACCUM_BUFFER_BIT);
        return;
    }
    fitWindow();
    std::fill(copy.values.begin(), copy.values.end(), int16_t(0));
}

void accum_op(GLenum op, float value)
{
    if (!inMemory()) {
        glAccum(op, value);
        return;
    }
    fitWindow();
    std::vector<int16_t>& acc = copy.values;
    std::vector<uint8_t>& px = copy.pixels;
    const size_t n = acc.size();
    switch (op) {
    case GL_ACCUM:
    case GL_LOAD: {
        readFrame();
        // For example, a byte of 255 with value 0.5 gives 16383.5, which is cut to 16383.
        const float scale = value * 32767.0f;
        for (size_t i = 0; i < n; ++i) {
            const int16_t c = cut(float(px[i]) * (1.0f / 255.0f) * scale);
            acc[i] = op == GL_ACCUM ? sum(acc[i], c) : c;
        }
        break;
    }
    case GL_ADD: {
        const int16_t bias = cut(value * 32767.0f);
        for (int16_t& a : acc) a = sum(a, bias);
        break;
    }
    case GL_MULT:
        for (int16_t& a : acc) a = cut(float(a) * value);
        break;
    case GL_RETURN: {
        // For example, 16383 with value 2 gives 0.99997, which becomes level 255.
        const float scale = value / 32767.0f;
        for (size_t i = 0; i < n; ++i)
            px[i] = uint8_t(std::nearbyint(std::clamp(float(acc[i]) * scale, 0.0f, 1.0f) * 255.0f));
        writeFrame();
        break;
    }
    // Any other operation leaves the values unchanged.
    default:
        break;
    }
}

// Frees both buffers; the next call sizes and zeroes them again.
void accum_reset() { copy = AccumCopy{}; }
