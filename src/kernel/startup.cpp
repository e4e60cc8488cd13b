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

const char* const dkernel_usage = "usage: travek [--record DIR] [--fps N] [--help] [FOLDER]";

const char* const dkernel_helpText =
    "usage: travek [--record DIR] [--fps N] [--help] [FOLDER]\n"
    "Plays the demo whose .tvk scripts are in the working folder. Without options it does\n"
    "exactly what the scripts say.\n"
    "\n"
    "  --record DIR  record every frame as DIR/%08d.tga and the music as it plays as\n"
    "                DIR/soundtrack.wav (44100 Hz stereo, in step with the frames); the\n"
    "                scripts cannot switch this off. DIR is created when missing.\n"
    "  --fps N       frames per demo second while recording (record_fps), 0 < N <= 1000\n"
    "  --help        this text\n"
    "\n"
    "Options apply after every script is read. The logs stderr.txt and stdout.txt are written\n"
    "in the working folder; a fatal error is also printed here, with the path of the log.\n";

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

}  // namespace

OptionsResult dkernel_parseOptions(int argc, char** argv, DemoOptions& options, std::string& message)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") continue;   // the folder argument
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
        if (arg == "--help" || arg == "-h") {
            if (inlineValue) {
                message = "--help takes no value";
                return OptionsResult::Usage;
            }
            return OptionsResult::Help;
        }
        if (arg != "--record" && arg != "--fps") {
            message = "unknown option '" + arg + "'";
            return OptionsResult::Usage;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                message = arg + (arg == "--record" ? " needs a folder" : " needs a number");
                return OptionsResult::Usage;
            }
            value = argv[++i];
        }
        if (arg == "--record") {
            if (value.empty()) {
                message = "--record needs a folder";
                return OptionsResult::Usage;
            }
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            options.record = true;
            options.recordFolder = value;
        } else {
            float fps = 0;
            if (!parse_number(value.c_str(), fps) || !(fps > 0) || fps > kMaxRecordFps) {
                message = "--fps '" + value + "' is not a number of frames per second above 0 and up to 1000";
                return OptionsResult::Usage;
            }
            options.recordFps = fps;
        }
    }
    return OptionsResult::Run;
}

void dkernel_applyOptions()
{
    if (demoOptions.record) {
        demoSystem.record = 1;
        std::fprintf(stderr, "Command line: record 1, frames and sound track into '%s'\n",
                     demoOptions.recordFolder.c_str());
    }
    if (demoOptions.recordFps > 0) {
        demoSystem.recordFps = demoOptions.recordFps;
        std::fprintf(stderr, "Command line: record_fps %g\n", demoOptions.recordFps);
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
    case OptionsResult::Usage: std::fprintf(stderr, "travek: %s (%s)\n", message.c_str(), dkernel_usage); return 2;
    case OptionsResult::Run: break;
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
    } catch (const DemoQuit&) {
        dkernel_closeDemo();
        return 0;
    } catch (const DemoError& e) {
        try {
            dkernel_closeDemo();
        } catch (const DemoError&) {
            // a failure while shutting down must not hide the first error
        }
        std::fprintf(stderr, "Error: %s\n", e.what());
        std::fflush(stderr);
        terminal_write(dkernel_format("Error: %s\n", e.what()));
        terminal_write("travek: the full log is " + working_folder() + "/stderr.txt\n");
        return 1;
    }
}
