// Start-up and shutdown of the player: the command line, the logs, the scripts, the window
// and sound, the loading pass, then the main loop.
#include "app/startup.h"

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
#include <new>

#include "gfx/capture.h"
#include "gfx/encoder.h"
#include "gfx/gldriver.h"
#include "gfx/offscreen.h"
#include "app/check.h"
#include "base/demo.h"
#include "base/logs.h"
#include "base/progress.h"
#include "app/mainloop.h"
#include "script/parser.h"
#include "app/playback.h"
#include "app/jobs.h"
#include "app/ranges.h"
#include "base/report.h"
#include "app/scheduler.h"
#include "script/section.h"
#include "render/random.h"
#include "app/text.h"
#include "app/timeline_svg.h"
#include "script/variables.h"
#include "app/watch.h"
#include "base/zfile.h"
#include "music/sound.h"
#include "render/modes.h"
#include "resources/model.h"
#include "resources/texture.h"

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
    if (dkernel_stopRequested()) demoSystem.clock.exitDemo = 1;
    if (demoSystem.clock.exitDemo) throw DemoQuit{};
}

// Shutdown steps that have run, so that each is safe before its subsystem started.
static bool soundStarted = false;
static bool videoStarted = false;
static bool recording = false;

void dkernel_getArguments(int argc, char** argv)
{
    demoSystem.args.argc = argc;
    demoSystem.args.argv = argv;
    if (argc > 1) demoSystem.args.dataFolder = argv[1];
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
    // before the command line narrows the range: a section after the scripts' end is a slip
    for (const ScriptProblem& w : parser_sectionWarnings())
        std::fprintf(stderr, "%s\n", report_where(w.path, w.line, "warning: " + w.message).c_str());
    dkernel_applyOptions();
}

void dkernel_configDialog() {}

// A part of an export (--part K/N) plays from the export's start like the whole export, so
// that the music, the beat analysis and the clock stand where they would, but draws only from
// its pre-roll on and encodes only its own frames; the recording ends with its last frame.
static void start_part()
{
    DemoSystem& ds = demoSystem;
    const int total = capture_totalFrames();
    if (demoOptions.parts > total)
        dkernel_error("--part %d/%d: the export has only %d frames", demoOptions.part, demoOptions.parts, total);
    const FrameRange part = range_part(total, demoOptions.part, demoOptions.parts);
    ds.clock.drawFrom = range_prerollFrame(range_timeline(), part, ds.clock.recordClock);
    ds.config.recordEnd = dkernel_recordTime(ds.clock.recordClock, part.end - 1);
    capture_setPart(part.first, part.end - part.first, dkernel_recordTime(ds.clock.recordClock, part.first));
    std::fprintf(stderr, "Part %d of %d: frames %d to %d of %d (seconds %.3f to %.3f), drawn from frame %d (%d frames of pre-roll)\n",
                 demoOptions.part, demoOptions.parts, part.first, part.end - 1, total,
                 dkernel_recordTime(ds.clock.recordClock, part.first), ds.config.recordEnd, ds.clock.drawFrom,
                 part.first - ds.clock.drawFrom);
}

void dkernel_initDemo()
{
    dkernel_checkSettings();
    if (demoSystem.config.record) {
        recording = true;
        capture_begin();
    }
    videoStarted = true;
    // a recording needs no window; an export never opens one
    glDriver.settings.offscreen = !demoOptions.exportFile.empty() || (demoSystem.config.record && offscreen_wanted());
    gldrv_init();
    if (demoSystem.config.sound) {
        soundStarted = true;
        sound_init();
    }
    init_control_vars();
    init_sectionQueues(eventHandler);
    rand_markStart();
    if (demoOptions.parts > 0) start_part();
    init_timer();
}

std::string dkernel_benchScore()
{
    if (!(demoSystem.clock.runTime > 0)) return "";
    // 60 frames per second scores 10000
    double score = demoSystem.clock.frameCount / demoSystem.clock.runTime * 10000.0 / 60.0;
    return dkernel_format("Score: %.2f", score);
}

void dkernel_closeDemo()
{
    if (demoSystem.config.sound && soundStarted) {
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
    if (demoSystem.config.bench) {
        std::string score = dkernel_benchScore();
        if (!score.empty()) std::printf("%s\n", score.c_str());
    }
    SDL_Quit();
}

namespace {

std::string usage_line(const std::string& message)
{
    return "travek: " + message + " (" + dkernel_usage + ")\n";
}

// Standard error and standard output go to the two logs, never through a link; the reason
// when that cannot be done.
bool open_logs(std::string& why)
{
    // the terminal first, before a log could take the number of a closed standard descriptor
    report_setTerminal(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    return logs_open(why, demoOptions.parts > 0 ? "-part" + std::to_string(demoOptions.part) : "");
}

}  // namespace

// A fatal error: the demo shut down, the error in the log and on the terminal; status 1.
static int stopped_by(const DemoError& e, bool& failed)
{
    try {
        dkernel_closeDemo();
    } catch (const DemoError&) {
        // a failure while shutting down must not hide the first error
    }
    // where first, as "path:line: message", for an editor; the error line stays the last
    std::string where = e.where.empty() ? "" : e.where + "\n";
    std::fprintf(stderr, "%sError: %s\n", where.c_str(), e.what());
    std::fflush(stderr);
    progress_clear();
    report_toTerminal(where + dkernel_format("Error: %s\n", e.what()));
    report_toTerminal("travek: the full log is " + logs_folder() + "/" + logs_errorName() + "\n");
    failed = true;
    return 1;
}

// One start of the demo and its play; failed is set when a fatal error stopped it.
static int start_and_play(int argc, char** argv, bool& failed)
{
    try {
        std::fprintf(stderr, "Starting up...\n");
        dkernel_getArguments(argc, argv);
        std::fprintf(stderr, "Got arguments\n");
        if (demoOptions.watch) watch_startNoting();
        dkernel_loadScripts();
        std::fprintf(stderr, "Scripts Loaded.\n");
        dkernel_configDialog();
        std::fprintf(stderr, "Config Dialog executed.\n");
        dkernel_initDemo();
        std::fprintf(stderr, "Demo inited successfully.\n");
        if (demoOptions.watch) watch_begin();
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
        report_toTerminal(line);
        return 2;
    } catch (const DemoQuit&) {
        try {
            dkernel_closeDemo();   // an export that did not reach its end fails here
        } catch (const DemoError& e) {
            return stopped_by(e, failed);
        }
        return 0;
    } catch (const DemoError& e) {
        return stopped_by(e, failed);
    } catch (const std::bad_alloc&) {   // outside any section: reading the scripts, say
        return stopped_by(DemoError("Out of memory"), failed);
    }
}

// Everything a failed start left, so that the next start begins as a new process would.
static void forget_demo()
{
    dkernel_resetPlay();
    section_clearAll();
    model_freeAll();
    tex_reset();
    text_reset();
    watch_end();
}

int dkernel_main(int argc, char** argv)
{
    std::string message;
    switch (dkernel_parseOptions(argc, argv, demoOptions, message)) {
    case OptionsResult::Help: std::fputs(dkernel_helpText, stdout); return 0;
    case OptionsResult::Usage: std::fprintf(stderr, "%s", usage_line(message).c_str()); return 2;
    case OptionsResult::Run: break;
    }
    if (demoOptions.check) return check_main(demoOptions.folder);
    // the timeline goes where the author asked, seen from where the player was started
    if (char here[4096]; !demoOptions.timeline.empty() && demoOptions.timeline[0] != '/' && getcwd(here, sizeof here))
        demoOptions.timeline = std::string(here) + "/" + demoOptions.timeline;
    if (!demoOptions.timeline.empty() && !demoOptions.watch) return timeline_main(demoOptions.timeline, demoOptions.folder);
    // a video that cannot be written is refused before anything is read or drawn
    if (const std::string& video = demoOptions.exportFile; !video.empty()) {
        const std::string why = encoder_pathProblem(video);
        if (!why.empty()) {
            std::fprintf(stderr, "travek: cannot export to '%s': %s\n", video.c_str(), why.c_str());
            return 2;
        }
        if (char here[4096]; video[0] != '/' && getcwd(here, sizeof here)) demoOptions.exportFile = std::string(here) + "/" + video;
    }
    // the parts run as processes of their own, from here, and their pieces are joined
    if (demoOptions.jobs > 0) return jobs_main(argc, argv, demoOptions);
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
    for (;;) {
        bool failed = false;
        const int status = start_and_play(argc, argv, failed);
        if (!failed || !demoOptions.watch) return status;
        // while watching, a demo that cannot start waits for the save that mends it
        const std::string waiting = "travek: waiting for a change to the demo's files to start again (Ctrl+C stops)\n";
        std::fputs(waiting.c_str(), stderr);
        report_toTerminal(waiting);
        if (!watch_waitForChange()) return status;
        forget_demo();
    }
}
