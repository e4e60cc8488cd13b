// Reporting functions: format into a buffer of 1024 characters (longer texts are cut on
// purpose), then warn on standard error or raise the fatal error.
#include "base/report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

std::string dkernel_vformat(const char* fmt, va_list args)
{
    char buffer[kMessageSize];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);   // cuts at 1023 characters
    return buffer;
}

static const float noClock = 0;
static void (*warningObserver)(const std::string&, const std::string&, int) = nullptr;
const float* report_clock = &noClock;

std::string dkernel_format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = dkernel_vformat(fmt, args);
    va_end(args);
    return text;
}

void dkernel_error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = dkernel_vformat(fmt, args);
    va_end(args);
    throw DemoError(text);
}

static void warn(const std::string& text, const std::string& path, int line)
{
    std::fprintf(stderr, "Warning: second %.2f, message '%s'\n", *report_clock, text.c_str());
    if (warningObserver) warningObserver(text, path, line);
}

void dkernel_warn(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = dkernel_vformat(fmt, args);
    va_end(args);
    warn(text, "", 0);
}

void dkernel_warnAt(const std::string& path, int line, const std::string& text)
{
    // Two lines on standard error: the located one here, then warn's "Warning: second" line.
    std::fprintf(stderr, "%s\n", report_where(path, line, "warning: " + text).c_str());
    warn(text, path, line);
}

void report_setWarningObserver(void (*observer)(const std::string&, const std::string&, int)) { warningObserver = observer; }

// rfind at position 0 only tests the prefix: "./a/b.tvk" shows as "a/b.tvk", and only one leading
// "./" goes.
std::string report_shownPath(const std::string& path) { return path.rfind("./", 0) == 0 ? path.substr(2) : path; }

std::string report_where(const std::string& path, int line, const std::string& message)
{
    return dkernel_format("%s:%d: %s", report_shownPath(path).c_str(), line, message.c_str());
}

void report_locate(DemoError& error, const std::string& path, int line)
{
    // The first place set wins, so an error already located at an inner file keeps that place when
    // outer code locates it again.
    if (error.where.empty()) error.where = report_where(path, line, error.what());
}

void parse_error(const char* message, const char* path, int line, const std::string& detail)
{
    // what() names the file and line in words for the final error message; where holds the detail
    // in the path:line form.
    DemoError error(dkernel_format("%s (file '%s', line %d)", message, path, line));
    error.where = report_where(path, line, detail.empty() ? message : detail);
    throw error;
}

static int terminalFd = -1;

void report_setTerminal(int fd) { terminalFd = fd; }

int report_terminal() { return terminalFd; }

void report_toTerminal(const std::string& text)
{
    if (terminalFd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        // Written in a loop since write may take only part of the text; an interrupted call is
        // retried, while any other failure or a zero write drops the rest silently.
        ssize_t n = ::write(terminalFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}
