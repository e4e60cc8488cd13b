// Start-up and shutdown of the player: the command line, the logs, the scripts, the window
// and sound, the loading pass, then the main loop.
#include "kernel/startup.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/capture.h"
#include "gfx/gldriver.h"
#include "kernel/check.h"
#include "kernel/demo.h"
#include "kernel/mainloop.h"
#include "kernel/parser.h"
#include "kernel/playback.h"
#include "kernel/report.h"
#include "kernel/scheduler.h"
#include "kernel/section.h"
#include "render/random.h"
#include "kernel/text.h"
#include "kernel/variables.h"
#include "kernel/zfile.h"
#include "music/sound.h"
#include "render/modes.h"
#include "resources/texture.h"

// ---- Command line -------------------------------------------------------------------

constexpr float kMaxRecordFps = 1000.0f;   // frames per demo second a recording may ask for
constexpr float kMaxSeconds = 100000.0f;   // --start and --end: seconds from 0 up to this
constexpr int kMinWindow = 32;             // --size: each side from this many pixels...
constexpr int kMaxWindow = 8192;           // ...up to this many (the largest viewports GL drivers give)

const char* const dkernel_usage =
    "usage: travek [--start S] [--end S] [--size WxH] [--window|--fullscreen] [--low] [--no-sound] "
    "[--record DIR] [--fps N] [--check] [--help] [FOLDER]";

const char* const dkernel_helpText =
    "usage: travek [--start S] [--end S] [--size WxH] [--window|--fullscreen] [--low] [--no-sound]\n"
    "              [--record DIR] [--fps N] [--check] [--help] [FOLDER]\n"
    "Plays the demo whose .tvk scripts are in FOLDER (default the working folder). Without\n"
    "options it does exactly what the scripts say.\n"
    "\n"
    "  --start S     begin at second S (demo_start), 0 <= S <= 100000\n"
    "  --end S       end at second S (demo_end; 0: no end), 0 <= S <= 100000; after the start\n"
    "  --size WxH    window of W x H pixels (gl_width, gl_height), each from 32 to 8192\n"
    "  --window      play in a window (gl_fullscreen 0)\n"
    "  --fullscreen  play full screen (gl_fullscreen 1)\n"
    "  --low         quick preview: a window of half the size, drawn in low quality\n"
    "                (gl_lowquality 1; render targets the largest powers of two that fit\n"
    "                the window, stretched over it)\n"
    "  --no-sound    no music (sound 0)\n"
    "  --record DIR  record every frame as DIR/%08d.tga and the music as it plays as\n"
    "                DIR/soundtrack.wav (44100 Hz stereo, in step with the frames); the\n"
    "                scripts cannot switch this off. DIR is created when missing.\n"
    "  --fps N       frames per demo second while recording (record_fps), 0 < N <= 1000\n"
    "  --check       play nothing: read every script of FOLDER (default the working folder)\n"
    "                and load every file its sections name, without a window or sound, then\n"
    "                print every problem as 'path:line: message' and a count; exit status 1\n"
    "                when there is an error, 0 otherwise (warnings do not count)\n"
    "  --help        this text\n"
    "\n"
    "Options apply after every script is read; stderr.txt says which variables they changed.\n"
    "The logs stderr.txt and stdout.txt are written in the demo's folder; a fatal error is\n"
    "also printed here, with the path of the log.\n";

namespace {

// A whole argument as a finite number, or false.
bool parse_number(const char* text, float& out)
{
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (*end || errno == ERANGE || !std::isfinite(v)) return false;
    out = float(v);
    return std::isfinite(out);
}

// A whole argument of one to five decimal digits, or -1.
int parse_side(const std::string& text)
{
    if (text.empty() || text.size() > 5) return -1;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "WxH" (or "WXH") with both sides in the window range.
bool parse_size(const std::string& text, int& width, int& height)
{
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    width = parse_side(text.substr(0, x));
    height = parse_side(text.substr(x + 1));
    return width >= kMinWindow && width <= kMaxWindow && height >= kMinWindow && height <= kMaxWindow;
}

bool parse_seconds(const std::string& text, float& out)
{
    return parse_number(text.c_str(), out) && out >= 0 && out <= kMaxSeconds;
}

// The largest power of two not above n (n >= 2).
int power_of_two_below(int n)
{
    int p = 2;
    while (p * 2 <= n) p *= 2;
    return p;
}

bool takes_value(const std::string& arg)
{
    return arg == "--record" || arg == "--fps" || arg == "--start" || arg == "--end" || arg == "--size";
}

bool is_flag(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "--window" || arg == "--fullscreen" || arg == "--low" ||
           arg == "--no-sound" || arg == "--check";
}

// What a missing value should have been, for the usage line.
const char* value_kind(const std::string& arg)
{
    if (arg == "--record") return "a folder";
    if (arg == "--size") return "WIDTHxHEIGHT";
    if (arg == "--fps") return "a number";
    return "a number of seconds";
}

// One option with its value; false with the reason in message when the value is bad.
bool take_value(const std::string& arg, std::string value, DemoOptions& options, std::string& message)
{
    if (arg == "--record") {
        if (value.empty()) {
            message = "--record needs a folder";
            return false;
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        options.record = true;
        options.recordFolder = value;
    } else if (arg == "--fps") {
        float fps = 0;
        if (!parse_number(value.c_str(), fps) || !(fps > 0) || fps > kMaxRecordFps) {
            message = "--fps '" + value + "' is not a number of frames per second above 0 and up to 1000";
            return false;
        }
        options.recordFps = fps;
    } else if (arg == "--size") {
        if (!parse_size(value, options.width, options.height)) {
            message = "--size '" + value + "' is not WIDTHxHEIGHT with each side from 32 to 8192 pixels";
            return false;
        }
    } else {
        float seconds = 0;
        if (!parse_seconds(value, seconds)) {
            message = arg + " '" + value + "' is not a number of seconds from 0 to 100000";
            return false;
        }
        (arg == "--start" ? options.hasStart : options.hasEnd) = true;
        (arg == "--start" ? options.start : options.end) = seconds;
    }
    return true;
}

}  // namespace

OptionsResult dkernel_parseOptions(int argc, char** argv, DemoOptions& options, std::string& message)
{
    bool optionsEnd = false;
    bool window = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {   // the folder argument
            if (options.folder.empty()) options.folder = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        if (is_flag(arg)) {
            if (inlineValue) {
                message = arg + " takes no value";
                return OptionsResult::Usage;
            }
            if (arg == "--help" || arg == "-h") return OptionsResult::Help;
            if (arg == "--window") window = true;
            if (arg == "--fullscreen") options.fullscreen = 1;
            if (arg == "--low") options.low = true;
            if (arg == "--no-sound") options.noSound = true;
            if (arg == "--check") options.check = true;
            continue;
        }
        if (!takes_value(arg)) {
            message = "unknown option '" + arg + "'";
            return OptionsResult::Usage;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                message = arg + " needs " + value_kind(arg);
                return OptionsResult::Usage;
            }
            value = argv[++i];
        }
        if (!take_value(arg, value, options, message)) return OptionsResult::Usage;
    }
    if (window && options.fullscreen == 1) {
        message = "--window and --fullscreen exclude each other";
        return OptionsResult::Usage;
    }
    if (window) options.fullscreen = 0;
    if (options.hasStart && options.hasEnd && options.end > 0 && options.start >= options.end) {
        message = dkernel_format("--start %g is not before --end %g", options.start, options.end);
        return OptionsResult::Usage;
    }
    return OptionsResult::Run;
}

void dkernel_applyOptions()
{
    const DemoOptions& o = demoOptions;
    if (o.record) {
        demoSystem.record = 1;
        std::fprintf(stderr, "Command line: record 1, frames and sound track into '%s'\n", o.recordFolder.c_str());
    }
    if (o.recordFps > 0) {
        demoSystem.recordFps = o.recordFps;
        std::fprintf(stderr, "Command line: record_fps %g\n", o.recordFps);
    }
    if (o.hasStart) {
        std::fprintf(stderr, "Command line: demo_start %g (the scripts said %g)\n", o.start, demoSystem.demoStart);
        demoSystem.demoStart = o.start;
    }
    if (o.hasEnd) {
        std::fprintf(stderr, "Command line: demo_end %g (the scripts said %g)\n", o.end, demoSystem.demoEnd);
        demoSystem.demoEnd = o.end;
    }
    // only a start the command line moved is refused: a plain start keeps what the scripts say
    if ((o.hasStart || o.hasEnd) && demoSystem.demoEnd > 0 && demoSystem.demoStart >= demoSystem.demoEnd)
        throw UsageError(dkernel_format("demo_start %g is not before demo_end %g", demoSystem.demoStart,
                                        demoSystem.demoEnd));
    GlDriver& d = glDriver;
    if (o.width > 0) {
        std::fprintf(stderr, "Command line: gl_width %d, gl_height %d (the scripts said %dx%d)\n", o.width,
                     o.height, d.width, d.height);
        d.width = o.width;
        d.height = o.height;
    }
    if (o.fullscreen >= 0) {
        std::fprintf(stderr, "Command line: gl_fullscreen %d (the scripts said %d)\n", o.fullscreen, d.fullscreen);
        d.fullscreen = o.fullscreen;
    }
    if (o.low) {
        // half the window; render targets (powers of two) no larger than it, so the frame is
        // drawn in its corner at that size and stretched over the window at the end of every frame
        int width = std::max(kMinWindow / 2, d.width / 2), height = std::max(kMinWindow / 2, d.height / 2);
        int rttWidth = std::min(d.rttWidth, power_of_two_below(width));
        int rttHeight = std::min(d.rttHeight, power_of_two_below(height));
        std::fprintf(stderr,
                     "Command line: --low: gl_width %d, gl_height %d, gl_rttWidth %d, gl_rttHeight %d, "
                     "gl_lowquality 1 (the scripts said %dx%d, render targets %dx%d, gl_lowquality %d)\n",
                     width, height, rttWidth, rttHeight, d.width, d.height, d.rttWidth, d.rttHeight, d.lowquality);
        d.width = width;
        d.height = height;
        d.rttWidth = rttWidth;
        d.rttHeight = rttHeight;
        d.lowquality = 1;
    }
    if (o.noSound) {
        std::fprintf(stderr, "Command line: sound 0 (the scripts said %d)\n", demoSystem.sound);
        demoSystem.sound = 0;
    }
}

// ---- Events during long loads ----------------------------------------------------------

namespace {

constexpr Uint32 kLoadPollMs = 50;   // events are handled this often during a long load

}  // namespace

void dkernel_loadPoll()
{
    static Uint32 last = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        Uint32 now = SDL_GetTicks();
        if (now - last >= kLoadPollMs) {
            last = now;
            SDL_Event event;
            while (SDL_PollEvent(&event)) eventHandler(event);
        }
    }
    if (dkernel_stopRequested()) demoSystem.exitDemo = 1;
    if (demoSystem.exitDemo) throw DemoQuit{};
}

// Shutdown steps that have run, so that each is safe before its subsystem started.
static bool soundStarted = false;
static bool videoStarted = false;
static bool recording = false;

void dkernel_getArguments(int argc, char** argv)
{
    demoSystem.argc = argc;
    demoSystem.argv = argv;
    if (argc > 1) demoSystem.dataFolder = argv[1];
}

void dkernel_loadScripts()
{
    dkernel_defaultVariables();
    section_clearAll();
    std::fprintf(stderr, "dkernel: variables inited.\n");
    gldrv_create();
    std::fprintf(stderr, "OpenGL environment created.\n");
    recurseDirectories(".");
    std::fprintf(stderr, "Scripts loaded\n");
    dkernel_applyOptions();
}

void dkernel_configDialog() {}

// The end of the last section of the played range; the loading screen is not counted.
static float last_section_end()
{
    float last = demoSystem.demoStart;
    for (const Section* s = demoSystem.sectionList; s; s = s->next)
        if (s->type != 0 && dkernel_inPlayedRange(*s)) last = std::max(last, s->end);
    return last;
}

// Settings whose values would make the player misbehave are refused before the window opens.
void dkernel_checkSettings()
{
    for (const ScriptCommand& row : scriptCommand) {
        if (row.type != VarType::Float) continue;
        float v = *static_cast<const float*>(row.target);
        if (!std::isfinite(v)) dkernel_error("%s must be a finite number, not %g", row.name, v);
    }
    if (tex_detail < 0 || tex_detail > 5) dkernel_error("texture_detail %d is out of range (0 to 5)", tex_detail);
    if (!demoSystem.record) return;

    // a recording must end: it neither loops nor pauses at its end, and its clock must advance
    const DemoSystem& ds = demoSystem;
    if (!(ds.recordFps > 0)) dkernel_error("record_fps %f must be greater than 0", ds.recordFps);
    if (ds.recordFps > kMaxRecordFps)
        dkernel_error("record_fps %g is more than %g frames per second", ds.recordFps, kMaxRecordFps);
    if (ds.demoEnd < 0) dkernel_error("demo_end %g is below 0: a recording needs an end", ds.demoEnd);
    // the second a recording ends: demo_end, or when that is 0, the end of the last section
    const float recordEnd = ds.demoEnd > 0 ? ds.demoEnd : last_section_end();
    demoSystem.recordEnd = recordEnd;
    if (ds.demoEnd == 0)
        std::fprintf(stderr, "Recording: demo_end is 0, the recording ends with the last section at %.2f\n",
                     recordEnd);
    float far = std::max(std::fabs(ds.demoStart), std::fabs(recordEnd));
    if (!(far + 1.0f / ds.recordFps > far))
        dkernel_error("record_fps %g is too fine for a demo clock at %g seconds: the frames would not advance",
                      ds.recordFps, far);
}

void dkernel_initDemo()
{
    dkernel_checkSettings();
    if (demoSystem.record) {
        recording = true;
        capture_begin();
    }
    videoStarted = true;
    gldrv_init();
    if (demoSystem.sound) {
        soundStarted = true;
        sound_init();
    }
    init_control_vars();
    init_sectionQueues(eventHandler);
    rand_markStart();
    text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga");
    init_timer();
}

std::string dkernel_benchScore()
{
    if (!(demoSystem.runTime > 0)) return "";
    // 60 frames per second scores 10000
    double score = demoSystem.frameCount / demoSystem.runTime * 10000.0 / 60.0;
    return dkernel_format("Score: %.2f", score);
}

void dkernel_closeDemo()
{
    if (demoSystem.sound && soundStarted) {
        soundStarted = false;
        sound_end();
    }
    if (recording) {
        recording = false;
        capture_end();
    }
    if (videoStarted) {
        videoStarted = false;
        render_resetCubeMap();   // GL objects go before the context
        tex_freeAll();
        gldrv_close();
    }
    if (demoSystem.bench) {
        std::string score = dkernel_benchScore();
        if (!score.empty()) std::printf("%s\n", score.c_str());
    }
    SDL_Quit();
}

namespace {

// The terminal the player was started from: its standard error before the logs took it.
int terminalFd = -1;

void terminal_write(const std::string& text)
{
    if (terminalFd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(terminalFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

std::string usage_line(const std::string& message)
{
    return "travek: " + message + " (" + dkernel_usage + ")\n";
}

std::string working_folder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// A descriptor numbered above the three standard ones (a closed standard descriptor's number
// would otherwise be taken, and lost again by dup2).
int above_standard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// Standard error and standard output go to the two logs, never through a link; the reason
// when that cannot be done.
bool open_logs(std::string& why)
{
    // the terminal first, before a log could take the number of a closed standard descriptor
    terminalFd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::string reason;
    int err = above_standard(zfile_createFd("stderr.txt", reason));
    if (err < 0) {
        why = "cannot write the log '" + working_folder() + "/stderr.txt': " + reason;
        return false;
    }
    int out = above_standard(zfile_createFd("stdout.txt", reason));
    if (out < 0) {
        ::close(err);
        why = "cannot write the log '" + working_folder() + "/stdout.txt': " + reason;
        return false;
    }
    std::fflush(stderr);
    std::fflush(stdout);
    dup2(err, STDERR_FILENO);
    dup2(out, STDOUT_FILENO);
    ::close(err);
    ::close(out);
    return true;
}

}  // namespace

int dkernel_main(int argc, char** argv)
{
    std::string message;
    switch (dkernel_parseOptions(argc, argv, demoOptions, message)) {
    case OptionsResult::Help: std::fputs(dkernel_helpText, stdout); return 0;
    case OptionsResult::Usage: std::fprintf(stderr, "%s", usage_line(message).c_str()); return 2;
    case OptionsResult::Run: break;
    }
    if (demoOptions.check) return check_main(demoOptions.folder);
    // the demo of FOLDER plays as if the player had been started in it
    if (!demoOptions.folder.empty() && chdir(demoOptions.folder.c_str()) != 0) {
        const std::string why = "cannot enter the folder '" + demoOptions.folder + "': " + std::strerror(errno);
        std::fprintf(stderr, "%s", usage_line(why).c_str());
        return 2;
    }
    std::string why;
    if (!open_logs(why)) {
        std::fprintf(stderr, "travek: %s\n", why.c_str());
        return 1;
    }
    setvbuf(stderr, nullptr, _IOLBF, 1 << 16);
    setvbuf(stdout, nullptr, _IOLBF, 1 << 16);
    dkernel_installSignals();
    zfile_setPoll(dkernel_loadPoll);
    try {
        std::fprintf(stderr, "Starting up...\n");
        dkernel_getArguments(argc, argv);
        std::fprintf(stderr, "Got arguments\n");
        dkernel_loadScripts();
        std::fprintf(stderr, "Scripts Loaded.\n");
        dkernel_configDialog();
        std::fprintf(stderr, "Config Dialog executed.\n");
        dkernel_initDemo();
        std::fprintf(stderr, "Demo inited successfully.\n");
        dkernel_mainLoop();
        std::fprintf(stderr, "Main loop ended successfully.\n");
        dkernel_closeDemo();
        return 0;
    } catch (const UsageError& e) {
        // an option the scripts turned bad (a start after their end): the usage line in the
        // log and on the terminal, nothing started
        dkernel_closeDemo();
        std::string line = usage_line(e.what());
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        terminal_write(line);
        return 2;
    } catch (const DemoQuit&) {
        dkernel_closeDemo();
        return 0;
    } catch (const DemoError& e) {
        try {
            dkernel_closeDemo();
        } catch (const DemoError&) {
            // a failure while shutting down must not hide the first error
        }
        // where first, as "path:line: message", for an editor; the error line stays the last
        std::string where = e.where.empty() ? "" : e.where + "\n";
        std::fprintf(stderr, "%sError: %s\n", where.c_str(), e.what());
        std::fflush(stderr);
        terminal_write(where + dkernel_format("Error: %s\n", e.what()));
        terminal_write("travek: the full log is " + working_folder() + "/stderr.txt\n");
        return 1;
    }
}
