// Frame capture: the recorded frames "video/%08d.tga" and the screenshots "screenNN.tga".
// Both read the whole window from the back buffer and write it with the TGA writer,
// run-length encoded when the kernel's compress_tga is set. A recording never loses a frame
// silently: a frame that cannot be written (a full disk, a folder that is not writable, a
// name that is a link) stops the player with an error naming the file and the reason, and
// a missing folder is created. Each recorded frame also adds its samples to the sound track.
#include "gfx/capture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/tga.h"
#include "base/demo.h"
#include "base/report.h"
#include "base/zfile.h"
#include "music/soundtrack.h"

namespace {

constexpr int kScreenshotNames = 100;   // screen00.tga to screen99.tga

// Reads the window as blue, green, red, which is the file's order, so that no swap is
// needed on the way out; the bytes written are those of tga_save with an RGB read-back.
// Returns the reason of a failure, empty when the file was written.
std::string capture_window(const std::string& path)
{
    const int width = glDriver.settings.width, height = glDriver.settings.height;
    if (width <= 0 || height <= 0) return dkernel_format("the window is %d x %d pixels", width, height);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);

    // Rows are width x 3 bytes with no padding, as the writer expects.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    return tga_save_bgr(path, pixels.data(), width, height, demoSystem.config.compressTga);
}

void make_record_folder()
{
    std::string why;
    if (!zfile_makeFolder(demoOptions.recordFolder, why))
        dkernel_error("cannot record into the folder '%s': %s", demoOptions.recordFolder.c_str(), why.c_str());
}

}  // namespace

std::string capture_frameName(int frame)
{
    return demoOptions.recordFolder + dkernel_format("/%08d.tga", frame);
}

void capture_begin()
{
    make_record_folder();
    soundtrack_open(demoOptions.recordFolder + "/" + kSoundtrackName, demoSystem.config.recordFps);
}

void capture_end() { soundtrack_close(); }

void gldrv_capture()
{
    // the folder may have gone since the recording began
    make_record_folder();
    std::string name = capture_frameName(demoSystem.clock.frameCount);
    std::string why = capture_window(name);
    if (!why.empty()) dkernel_error("cannot write the frame '%s': %s", name.c_str(), why.c_str());
    soundtrack_frame(demoSystem.clock.frameCount);
}

void gldrv_screenshot()
{
    for (int i = 0; i < kScreenshotNames; ++i) {
        std::string name = dkernel_format("screen%02d.tga", i);
        // a name already taken (also by a link or a folder) is skipped
        if (zfile_exists(name)) continue;
        std::string why = capture_window(name);
        // a lost screenshot is worth a warning, not the end of the demo
        if (!why.empty()) dkernel_warn("cannot write the screenshot '%s': %s", name.c_str(), why.c_str());
        return;
    }
}
