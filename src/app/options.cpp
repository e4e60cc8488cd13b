// The command line: its options read into demoOptions, and laid over the script variables
// once every script is read; the settings a demo may not start with. Below start-up and the
// live reload, which both apply them.
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gfx/encoder.h"
#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "app/scheduler.h"
#include "script/section.h"
#include "script/variables.h"
#include "resources/texture.h"

// ---- Command line -------------------------------------------------------------------

constexpr float kMaxRecordFps = 1000.0f;   // frames per demo second a recording may ask for
// Seconds are floats; parse_seconds refuses anything outside 0 to this.
constexpr float kMaxSeconds = 100000.0f;   // --start and --end: seconds from 0 up to this
// Half of this, 16, is also the floor of the halved window of --low.
constexpr int kMinWindow = 32;             // --size: each side from this many pixels...
constexpr int kMaxWindow = 8192;           // ...up to this many (the largest viewports GL drivers give)
// The upper bound for --jobs and for the N of --part alike.
constexpr int kMaxJobs = 64;               // --jobs and --part: at most this many pieces

// The ranges written here and in the help text below repeat these constants in words, so a change
// to a constant needs both texts changed.
const char* const dkernel_usage =
    "usage: travek [--start S] [--end S] [--size WxH] [--window|--fullscreen] [--low] [--no-sound] "
    "[--loop] [--debug] [--record DIR] [--export FILE] [--crf N] [--preset NAME] [--jobs N] [--part K/N] [--fps N] [--watch] [--check] "
    "[--timeline FILE.svg] [--help] [FOLDER]";

const char* const dkernel_helpText =
    "usage: travek [--start S] [--end S] [--size WxH] [--window|--fullscreen] [--low] [--no-sound]\n"
    "              [--loop] [--debug] [--record DIR] [--export FILE] [--crf N]\n"
    "              [--preset NAME] [--jobs N] [--part K/N] [--fps N] [--watch] [--check]\n"
    "              [--timeline FILE.svg] [--help] [FOLDER]\n"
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
    "  --loop        start again at the start after the end (loop 1)\n"
    "  --debug       debug mode (debug 1): the playback keys, and a stop at the end\n"
    "  --record DIR  record every frame as DIR/%08d.tga and the music as it plays as\n"
    "                DIR/soundtrack.wav (44100 Hz stereo, in step with the frames); the\n"
    "                scripts cannot switch this off. DIR is created when missing.\n"
    "  --export FILE render the demo off screen (never in a window, also without a\n"
    "                display) and encode its frames and the music as it plays into the\n"
    "                video FILE, with ffmpeg, as it goes: no frames are written to disk.\n"
    "                The extension picks the kind: .mp4, .mov or .mkv (H.264 and AAC),\n"
    "                .webm (VP9 and Opus). Progress is shown on the terminal\n"
    "  --crf N       the encoder's quality for --export, lower is better: 0 to 51 for\n"
    "                H.264 (default 20, 28 with --low), 0 to 63 for VP9 (default 32)\n"
    "  --preset NAME the encoder's speed for --export: ultrafast, superfast, veryfast\n"
    "                (the default), faster, fast, medium, slow, slower, veryslow;\n"
    "                ultrafast with --low\n"
    "  --jobs N      --export in N parts by N processes at once, joined into FILE (.mp4,\n"
    "                .mkv or .mov): the same video, frame for frame, sooner\n"
    "  --part K/N    --export PIECE.mkv of part K of N only, to join with ffmpeg's concat\n"
    "                (for parts run on other machines)\n"
    "  --fps N       frames per demo second while recording or exporting (record_fps),\n"
    "                0 < N <= 1000\n"
    "  --watch       play on while the demo is edited: when a script, spline, picture, layer\n"
    "                file, model or the music changes, the demo is read and loaded again\n"
    "                within a second and goes on at the same second; pictures and models\n"
    "                whose files did not change are not read again. A change that fails\n"
    "                to load leaves the last good demo playing, with the error over the\n"
    "                picture, until a save that loads; a demo that cannot start waits for\n"
    "                the save that mends it. Window, sound, recording and texture_detail\n"
    "                settings take effect at the next start\n"
    "  --check       play nothing: read every script of FOLDER (default the working folder)\n"
    "                and load every file its sections name, without a window or sound, then\n"
    "                print every problem as 'path:line: message' and a count; exit status 1\n"
    "                when there is an error, 0 otherwise (warnings do not count)\n"
    "  --timeline FILE.svg\n"
    "                play nothing: draw the demo's timeline (a row per layer, a bar per\n"
    "                section, the music's loudness and beats) into FILE.svg, without a\n"
    "                window; with --watch, play and draw it again after every reload\n"
    "  --help        this text\n"
    "\n"
    "Options apply after every script is read; stderr.txt says which variables they changed.\n"
    "The logs stderr.txt and stdout.txt are written in the demo's folder; a fatal error is\n"
    "also printed here, with the path of the log.\n";

namespace {

// A whole argument as a finite number, or false.
bool parse_number(const char* text, float& out)
{
    // An empty argument is refused first: strtod would read nothing yet still leave end on the
    // terminator.
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    // The whole text must be used, so "12s" stops at 's' and fails; values outside double's range
    // and infinite or NaN spellings are refused.
    if (*end || errno == ERANGE || !std::isfinite(v)) return false;
    out = float(v);
    // A double in range can still overflow float: 1e300 becomes infinite here and is refused.
    return std::isfinite(out);
}

// A whole argument of one to five decimal digits, or -1.
int parse_side(const std::string& text)
{
    // Five digits keep v at most 99999, so the sum never overflows. A sign or a space is not a
    // digit, so "-1" and " 5" give -1.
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
    // Splits at the first x: "1920x1080" gives 1920 and 1080, while "1920x1080x2" leaves "1080x2"
    // as the height, which fails. A missing side gives -1 and fails the range.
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
    // Starts at 2, so any n below 2 still gives 2; e.g. 960 gives 512.
    int p = 2;
    while (p * 2 <= n) p *= 2;
    return p;
}

bool takes_value(const std::string& arg)
{
    // An option in neither this list nor is_flag is reported as unknown.
    return arg == "--record" || arg == "--fps" || arg == "--start" || arg == "--end" || arg == "--size" ||
           arg == "--timeline" || arg == "--export" || arg == "--crf" || arg == "--preset" || arg == "--jobs" ||
           arg == "--part";
}

bool is_flag(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "--window" || arg == "--fullscreen" || arg == "--low" ||
           arg == "--no-sound" || arg == "--loop" || arg == "--debug" || arg == "--check" || arg == "--watch";
}

// What a missing value should have been, for the usage line.
const char* value_kind(const std::string& arg)
{
    // Any other option reaching here is --start or --end.
    if (arg == "--record") return "a folder";
    if (arg == "--timeline" || arg == "--export") return "a file name";
    if (arg == "--preset") return "a preset name";
    if (arg == "--jobs") return "a number of processes";
    if (arg == "--part") return "K/N";
    if (arg == "--size") return "WIDTHxHEIGHT";
    if (arg == "--fps") return "a number";
    return "a number of seconds";
}

// One option with its value; false with the reason in message when the value is bad.
bool take_value(const std::string& arg, std::string value, DemoOptions& options, std::string& message)
{
    if (arg == "--record") {
        // An empty value is refused. Trailing slashes are then dropped but a lone "/" is kept, so
        // "out///" becomes "out".
        if (value.empty()) {
            message = "--record needs a folder";
            return false;
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        options.record = true;
        options.recordFolder = value;
    } else if (arg == "--export") {
        // A name ending in '/' is a folder; encoder_kind then picks the kind by extension and
        // refuses any other.
        if (value.empty() || value.back() == '/') {
            message = "--export needs a file name";
            return false;
        }
        if (!encoder_kind(value)) {
            message = "--export '" + value + "': the name must end in " + encoder_kindNames();
            return false;
        }
        options.exportFile = value;
    } else if (arg == "--crf") {
        // Up to 63 is accepted for every kind here; H.264's limit of 51 is checked in
        // export_clashes once the file's kind is known, whatever the order of the options.
        int crf = parse_side(value);
        if (crf < 0 || crf > 63) {
            message = "--crf '" + value + "' is not a whole number from 0 to 63";
            return false;
        }
        options.crf = crf;
    } else if (arg == "--jobs") {
        int jobs = parse_side(value);
        if (jobs < 1 || jobs > kMaxJobs) {
            message = "--jobs '" + value + "' is not a whole number from 1 to " + std::to_string(kMaxJobs);
            return false;
        }
        options.jobs = jobs;
    } else if (arg == "--part") {
        // "2/4" gives part 2 of 4. Without a slash, or with a side that is not digits, -1 results
        // and is refused, as is "5/4".
        const size_t slash = value.find('/');
        const int part = slash == std::string::npos ? -1 : parse_side(value.substr(0, slash));
        const int parts = slash == std::string::npos ? -1 : parse_side(value.substr(slash + 1));
        if (part < 1 || parts < 1 || part > parts || parts > kMaxJobs) {
            message = "--part '" + value + "' is not K/N with 1 <= K <= N <= " + std::to_string(kMaxJobs);
            return false;
        }
        options.part = part;
        options.parts = parts;
    } else if (arg == "--preset") {
        if (!encoder_isPreset(value)) {
            message = "--preset '" + value + "' is none of ultrafast, superfast, veryfast, faster, fast, medium, slow, "
                      "slower, veryslow";
            return false;
        }
        options.preset = value;
    } else if (arg == "--timeline") {
        if (value.empty() || value.back() == '/') {
            message = "--timeline needs a file name";
            return false;
        }
        options.timeline = value;
    } else if (arg == "--fps") {
        float fps = 0;
        // !(fps > 0) refuses 0; with the upper bound, 0 < fps <= 1000.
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
        // Only --start and --end reach here; each sets its own has-flag, so a 0 given on the
        // command line still counts as given.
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

// Options that --export cannot go with, or that need it; false with the reason in message.
bool export_clashes(const DemoOptions& o, std::string& message)
{
    // The checks run in this order, and only the first that matches sets message. Because the
    // branch for --jobs or --part without --export comes first, the later branches reach
    // encoder_kind(o.exportFile) only while exporting, when the name has a known kind.
    const bool exporting = !o.exportFile.empty();
    // A crf of 0 or more and a non-empty preset count as given. --jobs is limited to the libx264
    // kinds, and --part to a .mkv piece.
    if (!exporting && (o.crf >= 0 || !o.preset.empty()))
        message = std::string(o.crf >= 0 ? "--crf" : "--preset") + " applies to --export only";
    else if (exporting && o.record)
        message = "--export and --record exclude each other";
    else if (exporting && (o.watch || o.check || !o.timeline.empty()))
        message = std::string("--export and ") + (o.watch ? "--watch" : o.check ? "--check" : "--timeline") +
                  " exclude each other";
    else if (!exporting && (o.jobs > 0 || o.parts > 0))
        message = std::string(o.jobs > 0 ? "--jobs" : "--part") + " applies to --export only";
    else if (o.jobs > 0 && o.parts > 0)
        message = "--jobs and --part exclude each other";
    else if (o.parts > 0 && std::string(encoder_kind(o.exportFile)->extension) != ".mkv")
        message = "--part writes a .mkv file (the pieces are joined into the video's own kind)";
    else if (o.jobs > 0 && std::string(encoder_kind(o.exportFile)->videoCodec) != "libx264")
        message = "--jobs makes .mp4, .mkv or .mov videos";
    else if (exporting && o.crf > 51 && std::string(encoder_kind(o.exportFile)->videoCodec) == "libx264")
        message = dkernel_format("--crf %d is above 51, the most H.264 takes", o.crf);
    return !message.empty();
}

}  // namespace

OptionsResult dkernel_parseOptions(int argc, char** argv, DemoOptions& options, std::string& message)
{
    bool optionsEnd = false;
    bool window = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Anything not starting with '-', a lone "-", an empty argument and everything after "--"
        // is the folder; only the first is kept, and later ones are ignored.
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
        // "--name=value" is split only for long options, so "--start=5" gives arg "--start" and
        // value "5"; "-h=x" stays whole and is reported as unknown.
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
            // --help returns at once, so arguments after it are not checked.
            if (arg == "--help" || arg == "-h") return OptionsResult::Help;
            if (arg == "--window") window = true;
            if (arg == "--fullscreen") options.fullscreen = 1;
            if (arg == "--low") options.low = true;
            if (arg == "--no-sound") options.noSound = true;
            if (arg == "--loop") options.loop = true;
            if (arg == "--debug") options.debug = true;
            if (arg == "--check") options.check = true;
            if (arg == "--watch") options.watch = true;
            continue;
        }
        if (!takes_value(arg)) {
            message = "unknown option '" + arg + "'";
            return OptionsResult::Usage;
        }
        // A separate value is taken even when it begins with '-': "--start -1" hands -1 to
        // take_value, which refuses it.
        if (!inlineValue) {
            if (i + 1 >= argc) {
                message = arg + " needs " + value_kind(arg);
                return OptionsResult::Usage;
            }
            value = argv[++i];
        }
        if (!take_value(arg, value, options, message)) return OptionsResult::Usage;
    }
    // --window is kept in a local, so its clash with --fullscreen is found in either order;
    // fullscreen becomes 0 only after every check below has passed.
    if (window && options.fullscreen == 1) {
        message = "--window and --fullscreen exclude each other";
        return OptionsResult::Usage;
    }
    if (options.check && options.watch) {
        message = "--check and --watch exclude each other";
        return OptionsResult::Usage;
    }
    if (options.check && !options.timeline.empty()) {
        message = "--check and --timeline exclude each other";
        return OptionsResult::Usage;
    }
    if (export_clashes(options, message)) return OptionsResult::Usage;
    if (window) options.fullscreen = 0;
    // An --end of 0 means no end and clashes with no start: --start 30 --end 20 is refused, while
    // --start 30 --end 0 is not.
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
        demoSystem.config.record = 1;
        std::fprintf(stderr, "Command line: record 1, frames and sound track into '%s'\n", o.recordFolder.c_str());
    }
    if (!o.exportFile.empty()) {
        demoSystem.config.record = 1;
        std::fprintf(stderr, "Command line: record 1, frames and sound track encoded into '%s'\n", o.exportFile.c_str());
    }
    if (o.recordFps > 0) {
        demoSystem.config.recordFps = o.recordFps;
        std::fprintf(stderr, "Command line: record_fps %g\n", o.recordFps);
    }
    // Both values are set before the check below, so --start alone is still compared with the
    // scripts' demo_end; e.g. --start 50 against a demo_end of 40 throws UsageError.
    if (o.hasStart) {
        std::fprintf(stderr, "Command line: demo_start %g (the scripts said %g)\n", o.start, demoSystem.config.demoStart);
        demoSystem.config.demoStart = o.start;
    }
    if (o.hasEnd) {
        std::fprintf(stderr, "Command line: demo_end %g (the scripts said %g)\n", o.end, demoSystem.config.demoEnd);
        demoSystem.config.demoEnd = o.end;
    }
    // only a start the command line moved is refused: a plain start keeps what the scripts say
    if ((o.hasStart || o.hasEnd) && demoSystem.config.demoEnd > 0 && demoSystem.config.demoStart >= demoSystem.config.demoEnd)
        throw UsageError(dkernel_format("demo_start %g is not before demo_end %g", demoSystem.config.demoStart,
                                        demoSystem.config.demoEnd));
    GlDriver& d = glDriver;
    // --size is applied before --low, so --low halves the --size window rather than the scripts'
    // one.
    if (o.width > 0) {
        std::fprintf(stderr, "Command line: gl_width %d, gl_height %d (the scripts said %dx%d)\n", o.width,
                     o.height, d.settings.width, d.settings.height);
        d.settings.width = o.width;
        d.settings.height = o.height;
    }
    if (o.fullscreen >= 0) {
        std::fprintf(stderr, "Command line: gl_fullscreen %d (the scripts said %d)\n", o.fullscreen, d.settings.fullscreen);
        d.settings.fullscreen = o.fullscreen;
    }
    if (o.low) {
        // half the window; render targets (powers of two) no larger than it, so the frame is
        // drawn in its corner at that size and stretched over the window at the end of every frame
        int width = std::max(kMinWindow / 2, d.settings.width / 2), height = std::max(kMinWindow / 2, d.settings.height / 2);
        // Example: a 1920x1080 window halves to 960x540, whose largest powers of two not above are
        // 512 and 512; capped by targets of 1024x512, that gives 512x512.
        int rttWidth = std::min(d.settings.rttWidth, power_of_two_below(width));
        int rttHeight = std::min(d.settings.rttHeight, power_of_two_below(height));
        std::fprintf(stderr,
                     "Command line: --low: gl_width %d, gl_height %d, gl_rttWidth %d, gl_rttHeight %d, "
                     "gl_lowquality 1 (the scripts said %dx%d, render targets %dx%d, gl_lowquality %d)\n",
                     width, height, rttWidth, rttHeight, d.settings.width, d.settings.height, d.settings.rttWidth, d.settings.rttHeight, d.settings.lowquality);
        d.settings.width = width;
        d.settings.height = height;
        d.settings.rttWidth = rttWidth;
        d.settings.rttHeight = rttHeight;
        d.settings.lowquality = 1;
    }
    if (o.noSound) {
        std::fprintf(stderr, "Command line: sound 0 (the scripts said %d)\n", demoSystem.config.sound);
        demoSystem.config.sound = 0;
    }
    if (o.loop) {
        std::fprintf(stderr, "Command line: loop 1 (the scripts said %d)\n", demoSystem.config.loop);
        demoSystem.config.loop = 1;
    }
    if (o.debug) {
        std::fprintf(stderr, "Command line: debug 1 (the scripts said %d)\n", demoSystem.config.debug);
        demoSystem.config.debug = 1;
    }
    dkernel_fitRenderTargets();
}

// The smallest power of two not below n, at most the render targets' limit.
static int power_of_two_above(int n)
{
    // Example: 600 gives 1024 and 1080 gives 2048; doubling stops once p reaches
    // kMaxRenderTargetSide.
    int p = 2;
    while (p < n && p < kMaxRenderTargetSide) p *= 2;
    return p;
}

static bool set_by_scripts(const char* variable)
{
    // A variable counts as set by the scripts when its row records a file; a name with no row (-1)
    // counts as not set.
    const int row = variable_row(variable);
    return row >= 0 && !variablePlace[row].file.empty();
}

// The render targets follow the window: a window that does not fit the default 1024 x 512
// gets the next powers of two up on the side that is too large, so the picture is drawn at
// the window's size rather than stretched from a smaller one. Windows that fit keep 1024 x
// 512 (the default), so their frames stay as they were. The scripts' own gl_rttWidth,
// gl_rttHeight or gl_lowquality, and --low, are left as they are.
void dkernel_fitRenderTargets()
{
    GlDriver& d = glDriver;
    const bool chosen = set_by_scripts("gl_rttWidth") || set_by_scripts("gl_rttHeight") ||
                        set_by_scripts("gl_lowquality") || demoOptions.low;
    const char* why = demoOptions.low ? "as --low chose" : "as set";
    if (!chosen) {
        // std::max keeps the current target on a side that already fits. With 1024x512 targets, an
        // 800x600 window keeps 1024 wide but grows to 1024 high; a 1024x512 window keeps both
        // sides.
        const int width = std::max(d.settings.rttWidth, power_of_two_above(d.settings.width));
        const int height = std::max(d.settings.rttHeight, power_of_two_above(d.settings.height));
        why = width == d.settings.rttWidth && height == d.settings.rttHeight ? "the window fits the default" : "grown to fit the window";
        d.settings.rttWidth = width;
        d.settings.rttHeight = height;
    }
    std::fprintf(stderr, "Render targets: %dx%d for the %dx%d window (%s)\n", d.settings.rttWidth, d.settings.rttHeight, d.settings.width,
                 d.settings.height, why);
}

// The end of the last section of the played range; the loading screen is not counted.
static float last_section_end()
{
    // Starts from demo_start, so a range with no section in it ends at its own start; sections of
    // type 0 are skipped.
    float last = demoSystem.config.demoStart;
    for (const Section* s = demoSystem.timeline.sectionList; s; s = s->next)
        if (s->type != 0 && dkernel_inPlayedRange(*s)) last = std::max(last, s->end);
    return last;
}

std::vector<SettingProblem> dkernel_settingProblems()
{
    std::vector<SettingProblem> problems;
    // variable_row may give -1 for a name with no row, and dkernel_checkSettings then has no
    // script line to point at.
    auto problem = [&](const char* variable, std::string message) {
        problems.push_back({variable_row(variable), std::move(message)});
    };
    // Every float script variable must be finite, which also refuses NaN and infinities.
    for (const ScriptCommand& row : scriptCommand) {
        if (row.type != VarType::Float) continue;
        float v = *static_cast<const float*>(row.target);
        if (!std::isfinite(v)) problem(row.name, dkernel_format("%s must be a finite number, not %g", row.name, v));
    }
    if (tex_detail < 0 || tex_detail > 5)
        problem("texture_detail", dkernel_format("texture_detail %d is out of range (0 to 5)", tex_detail));
    // The recording checks run only while recording, and only when no earlier problem was found;
    // they too stop at the first problem.
    if (!demoSystem.config.record || !problems.empty()) return problems;

    // a recording must end: it neither loops nor pauses at its end, and its clock must advance
    const DemoSystem& ds = demoSystem;
    if (!(ds.config.recordFps > 0)) problem("record_fps", dkernel_format("record_fps %f must be greater than 0", ds.config.recordFps));
    else if (ds.config.recordFps > kMaxRecordFps)
        problem("record_fps", dkernel_format("record_fps %g is more than %g frames per second", ds.config.recordFps, kMaxRecordFps));
    else if (ds.config.demoEnd < 0)
        problem("demo_end", dkernel_format("demo_end %g is below 0: a recording needs an end", ds.config.demoEnd));
    else {
        const float recordEnd = dkernel_recordEnd();
        // Example: at 100000 s a float steps by 0.0078125, so record_fps 1000 (0.001 s a frame)
        // would leave the clock where it is and is refused, while 60 fps (about 0.0167 s) passes.
        float far = std::max(std::fabs(ds.config.demoStart), std::fabs(recordEnd));
        if (!(far + 1.0f / ds.config.recordFps > far))
            problem("record_fps", dkernel_format("record_fps %g is too fine for a demo clock at %g seconds: the frames "
                                                 "would not advance", ds.config.recordFps, far));
    }
    return problems;
}

float dkernel_recordEnd()
{
    // A demo_end of 0 means no end, so the recording stops with the last played section; a
    // negative demo_end is refused earlier for recordings.
    return demoSystem.config.demoEnd > 0 ? demoSystem.config.demoEnd : last_section_end();
}

// Settings whose values would make the player misbehave are refused before the window opens.
void dkernel_checkSettings()
{
    // Only the first problem is thrown; report_locate attaches the file and line of the script
    // that set its variable.
    const std::vector<SettingProblem> problems = dkernel_settingProblems();
    if (!problems.empty()) {
        DemoError error(problems[0].message);
        // an editor is sent to the script line that set the variable
        const VariablePlace place = problems[0].variable >= 0 ? variablePlace[problems[0].variable] : VariablePlace{};
        if (!place.file.empty()) report_locate(error, place.file, place.line);
        throw error;
    }
    if (!demoSystem.config.record) return;
    // the second a recording ends: demo_end, or when that is 0, the end of the last section
    demoSystem.config.recordEnd = dkernel_recordEnd();
    if (demoSystem.config.demoEnd == 0)
        std::fprintf(stderr, "Recording: demo_end is 0, the recording ends with the last section at %.2f\n",
                     demoSystem.config.recordEnd);
}

