// Frame capture: the recorded frames "video/%08d.tga" and the screenshots "screenNN.tga".
// Both read the whole window from the back buffer and write it with the TGA writer,
// run-length encoded when the kernel's compress_tga is set. Nothing here reports a failure:
// a file that cannot be created (no video/ folder, say) is skipped.
#include "gfx/gldriver.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "gfx/tga.h"
#include "kernel/demo.h"
#include "kernel/report.h"
#include "kernel/zfile.h"

namespace {

constexpr int kScreenshotNames = 100;   // screen00.tga to screen99.tga

// Reads the window as blue, green, red, which is the file's order, so that no swap is
// needed on the way out; the bytes written are those of tga_save with an RGB read-back.
void capture_window(const std::string& path)
{
    const int width = glDriver.width, height = glDriver.height;
    if (width <= 0 || height <= 0) return;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);

    // Rows are width x 3 bytes with no padding, as the writer expects.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    tga_save_bgr(path, pixels.data(), width, height, demoSystem.compressTga);
}

}  // namespace

void gldrv_capture()
{
    capture_window(dkernel_format("video/%08d.tga", demoSystem.frameCount));
}

void gldrv_screenshot()
{
    for (int i = 0; i < kScreenshotNames; ++i) {
        std::string name = dkernel_format("screen%02d.tga", i);
        // a name that the file layer can open is taken
        if (ZFile::open(name, "rb")) continue;
        capture_window(name);
        return;
    }
}
