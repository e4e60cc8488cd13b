// The progress line and when it is written.
#include "base/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/report.h"

namespace {

constexpr double kTerminalInterval = 0.2;   // seconds between updates of a terminal's line
constexpr double kPlainInterval = 10;       // seconds between plain lines at most
constexpr int kPlainSteps = 10;             // a plain line at every tenth of the frames

// One shared state, replaced whole by progress_begin.
struct Progress {
    ProgressState state;
    std::chrono::steady_clock::time_point begin;
    // Far in the past, so the first progress_frame call after progress_begin is always due.
    double lastLine = -1e9;   // wall seconds of the last line
    int lastStep = -1;        // tenth of the way of the last plain line
    bool onTerminal = false;  // the line updates in place
    bool shown = false;       // a line is on the terminal
};

Progress progress;

double to_seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string progress_duration(double seconds)
{
    // Rounded to whole seconds first: 59.6 becomes 60 and shows as "1 min 00 s", not "60 s"; a
    // negative input shows "0 s".
    const long s = std::lround(std::max(0.0, seconds));
    if (s < 60) return dkernel_format("%ld s", s);
    if (s < 3600) return dkernel_format("%ld min %02ld s", s / 60, s % 60);
    return dkernel_format("%ld h %02ld min", s / 3600, s % 3600 / 60);
}

std::string progress_size(double bytes)
{
    if (bytes < 1e6) return dkernel_format("%.0f KB", bytes / 1e3);
    if (bytes < 1e9) return dkernel_format("%.1f MB", bytes / 1e6);
    return dkernel_format("%.2f GB", bytes / 1e9);
}

std::string progress_line(const ProgressState& s, int done, double wallSeconds)
{
    const int total = std::max(1, s.total);
    done = std::clamp(done, 0, total);
    // Shows the second of frame done - 1: startSecond 10, fps 25, done 50 and total 100 give 11.96
    // of 13.96.
    const double second = s.startSecond + std::max(0, done - 1) / double(s.fps);
    const double endSecond = s.startSecond + (total - 1) / double(s.fps);
    std::string line = dkernel_format("%s: frame %d of %d (%d%%), second %.1f of %.1f", s.label.c_str(), done, total,
                                      int(100.0 * done / total), second, endSecond);
    if (done > 0 && wallSeconds > 0) {
        // Speed is demo seconds made per wall second; time left scales the average wall time per
        // frame so far: 50 of 100 frames at 25 fps in 20 s give 0.10x and 20 s left.
        const double speed = done / double(s.fps) / wallSeconds;
        const double left = (total - done) * wallSeconds / done;
        line += dkernel_format(", %.2fx real time, %s left", speed, progress_duration(left).c_str());
    }
    return line;
}

void progress_begin(const ProgressState& state)
{
    progress = Progress{};
    progress.state = state;
    progress.begin = std::chrono::steady_clock::now();
    const int fd = report_terminal();
    progress.onTerminal = fd >= 0 && isatty(fd);
}

double progress_seconds() { return to_seconds(std::chrono::steady_clock::now() - progress.begin); }

void progress_frame(int done)
{
    if (report_terminal() < 0) return;
    const double now = progress_seconds();
    const int total = std::max(1, progress.state.total);
    if (progress.onTerminal) {
        // The last frame is written however soon it comes, so the line ends at the total.
        if (now - progress.lastLine < kTerminalInterval && done < total) return;
        // The carriage return goes back to the line's start, and the ESC [K sequence erases
        // whatever a longer earlier line left after it.
        report_toTerminal("\r" + progress_line(progress.state, done, now) + "\033[K");
        progress.shown = true;
    } else {
        // Tenths of the way: done 37 of 100 is step 3; a new line comes when the step changes or
        // when ten seconds have passed.
        const int step = std::min(done, total) * kPlainSteps / total;
        if (step == progress.lastStep && now - progress.lastLine < kPlainInterval) return;
        progress.lastStep = step;
        report_toTerminal(progress_line(progress.state, done, now) + "\n");
    }
    progress.lastLine = now;
}

void progress_clear()
{
    if (progress.shown) report_toTerminal("\r\033[K");
    progress.shown = false;
}

void progress_end(const std::string& summary)
{
    progress_clear();
    report_toTerminal(summary + "\n");
    // Standard error is the log once logs_open has moved it there, so the summary lands in both
    // places.
    std::fprintf(stderr, "%s\n", summary.c_str());
}
