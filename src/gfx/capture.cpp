// Frame capture: the recorded frames "video/%08d.tga" and the screenshots "screenNN.tga".
// Both read the whole window from the back buffer and write it with the TGA writer,
// run-length encoded when the kernel's compress_tga is set. A recording never loses a frame
// silently: a frame that cannot be written (a full disk, a folder that is not writable, a
// name that is a link) stops the player with an error naming the file and the reason, and
// a missing folder is created. Each recorded frame also adds its samples to the sound track.
// An export hands the same pixels and samples to the encoder instead of writing files.
#include "gfx/capture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>

#include <string>
#include <vector>

#include "gfx/encoder.h"
#include "gfx/gldriver.h"
#include "gfx/tga.h"
#include "base/demo.h"
#include "base/progress.h"
#include "base/report.h"
#include "base/zfile.h"
#include "music/soundtrack.h"

namespace {

struct Capture {
    bool exporting = false;              // frames and samples go to the encoder
    bool recording = false;              // frames and the sound track go to files
    std::vector<unsigned char> pixels;   // one frame, kept between frames
    std::vector<int16_t> samples;        // one frame's sound
    int64_t bytes = 0;                   // written into the recording's folder
    int frames = 0;                      // captured
    int firstFrame = 0;                  // frames before this one are drawn but not captured (a part's pre-roll)
    std::string label;                   // of the progress line
    double readSeconds = 0;              // an export's time reading frames back
    double handSeconds = 0;              // and handing them to the encoder (waiting while it is behind)
};

Capture capture;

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

// Frames a recording of the played range holds: one at the start and one every 1 / fps up
// to its end.
int capture_totalFrames()
{
    const DemoSystem& ds = demoSystem;
    return int(std::floor((double(ds.config.recordEnd) - ds.config.demoStart) * ds.config.recordFps + 1e-6)) + 1;
}

// The progress line counts frames frames from the demo second firstSecond.
static void begin_progress(const std::string& label, int frames, double firstSecond)
{
    capture.label = label;
    ProgressState state;
    state.label = label;
    state.total = frames;
    state.fps = demoSystem.config.recordFps;
    state.startSecond = firstSecond;
    progress_begin(state);
}

void capture_begin()
{
    capture = Capture{};
    if (!demoOptions.exportFile.empty()) {
        EncoderSettings settings;
        settings.path = demoOptions.exportFile;
        settings.width = glDriver.settings.width;
        settings.height = glDriver.settings.height;
        settings.fps = demoSystem.config.recordFps;
        settings.crf = demoOptions.crf;
        settings.preset = demoOptions.preset;
        settings.draft = demoOptions.low;
        settings.piece = demoOptions.parts > 0;
        encoder_open(settings);
        capture.exporting = true;
        // the name alone: a line that a terminal wraps cannot be updated in place
        const std::string& path = demoOptions.exportFile;
        begin_progress("Exporting " + path.substr(path.find_last_of('/') + 1), capture_totalFrames(),
                       demoSystem.config.demoStart);
        return;
    }
    make_record_folder();
    soundtrack_open(demoOptions.recordFolder + "/" + kSoundtrackName, demoSystem.config.recordFps);
    capture.recording = true;
    begin_progress("Recording into '" + demoOptions.recordFolder + "'", capture_totalFrames(), demoSystem.config.demoStart);
}

// The seconds recorded, the time it took and the speed, for the last line.
static std::string recorded_summary()
{
    const double seconds = capture.frames / double(demoSystem.config.recordFps), wall = progress_seconds();
    return dkernel_format("%.2f s (%d frames at %g per second), in %s, %.2fx real time", seconds, capture.frames,
                          demoSystem.config.recordFps, progress_duration(wall).c_str(), wall > 0 ? seconds / wall : 0.0);
}

static double cpu_seconds()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Where an export's time went, for the log.
static void log_export_times()
{
    std::fprintf(stderr,
                 "Export: %.1f s in all; reading the frames back %.1f s, handing them to ffmpeg %.1f s (waiting while "
                 "it is behind); processor time: the player %.1f s, ffmpeg %.1f s\n",
                 progress_seconds(), capture.readSeconds, capture.handSeconds, cpu_seconds(), encoder_cpuSeconds());
}

static void end_export()
{
    if (!dkernel_recordingOver()) {
        // stopped before its end (a key, a signal, an error): no short video is left to pass for the whole
        encoder_abort();
        dkernel_error("the export stopped at second %.2f, before its end at %.2f: the unfinished video '%s' was removed",
                      demoSystem.clock.runTime, demoSystem.config.recordEnd, demoOptions.exportFile.c_str());
    }
    const int64_t size = encoder_close(capture.frames / double(demoSystem.config.recordFps));
    log_export_times();
    progress_end(dkernel_format("Wrote '%s': ", demoOptions.exportFile.c_str()) + recorded_summary() + ", " +
                 progress_size(double(size)));
}

void capture_end()
{
    const Capture done = capture;
    capture.exporting = capture.recording = false;
    if (done.exporting) end_export();
    if (!done.recording) return;
    soundtrack_close();
    // the last line for a whole recording; one stopped by an error ends with the error
    if (!dkernel_recordingOver()) return progress_clear();
    struct stat st;
    const std::string track = demoOptions.recordFolder + "/" + kSoundtrackName;
    const int64_t bytes = done.bytes + (stat(track.c_str(), &st) == 0 ? st.st_size : 0);
    progress_end(dkernel_format("Recorded '%s': ", demoOptions.recordFolder.c_str()) + recorded_summary() +
                 ", " + progress_size(double(bytes)) + " with the sound track");
}

static void export_frame()
{
    const int width = glDriver.settings.width, height = glDriver.settings.height;
    capture.pixels.resize(size_t(width) * height * 4);
    const double start = progress_seconds();
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // the framebuffer's own layout (blue, green, red, unused): read without a conversion
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, capture.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const int64_t count = soundtrack_mix(demoSystem.clock.frameCount, demoSystem.config.recordFps, capture.samples);
    const double read = progress_seconds();
    encoder_frame(capture.pixels.data(), capture.samples.data(), size_t(count));
    capture.readSeconds += read - start;
    capture.handSeconds += progress_seconds() - read;
}

void capture_setPart(int firstFrame, int frames, double firstSecond)
{
    capture.firstFrame = firstFrame;
    begin_progress(capture.label, frames, firstSecond);
}

void gldrv_capture()
{
    if (demoSystem.clock.frameCount < capture.firstFrame) {
        // the pre-roll: the music goes on as in a straight export, nothing is kept
        soundtrack_mix(demoSystem.clock.frameCount, demoSystem.config.recordFps, capture.samples);
        return;
    }
    if (capture.exporting) {
        export_frame();
    } else {
        // the folder may have gone since the recording began
        make_record_folder();
        std::string name = capture_frameName(demoSystem.clock.frameCount);
        std::string why = capture_window(name);
        if (!why.empty()) dkernel_error("cannot write the frame '%s': %s", name.c_str(), why.c_str());
        soundtrack_frame(demoSystem.clock.frameCount);
        struct stat st;
        if (stat(name.c_str(), &st) == 0) capture.bytes += st.st_size;
    }
    capture.frames++;
    progress_frame(demoSystem.clock.frameCount + 1 - capture.firstFrame);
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
