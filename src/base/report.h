// Reporting: the fatal errors and warnings through which every module reports problems.
// A fatal error throws DemoError; main() catches it, shuts the demo down in order, writes
// "Error: %s\n" to standard error and exits with status 1. Tests catch it in-process.
#pragma once
#include <cstdarg>
#include <stdexcept>
#include <string>

struct DemoError : std::runtime_error {          // a fatal error; what() is the formatted message
    using std::runtime_error::runtime_error;
    std::string where;                           // "path:line: message" when it concerns a line of a file; main writes it first
};
// Memory that a file's contents asked for is not there (or more than a file may ask for): a
// fatal error that names the file; the section whose operation ran into it is named too.
struct OutOfMemory : DemoError {
    using DemoError::DemoError;
};
struct DemoQuit {};                              // the user quit during the loading pass: status 0

constexpr int kMessageSize = 1024;               // messages are cut to 1023 characters

std::string dkernel_vformat(const char* fmt, va_list args);                               // the same from a va_list
std::string dkernel_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));  // printf into a 1024-byte buffer
[[noreturn]] void dkernel_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));   // fatal error
extern const float* report_clock;                // the second warnings name: the demo clock once the kernel set it
void dkernel_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));                 // "Warning: second %.2f, message '%s'"
// Each warning handed to observer too (the check mode lists them), with the place it is about
// ("" and 0 when it names none); null: none.
void report_setWarningObserver(void (*observer)(const std::string& message, const std::string& path, int line));
// A warning about a line of a file: "path:line: warning: text" on standard error, then as dkernel_warn.
void dkernel_warnAt(const std::string& path, int line, const std::string& text);
// Fatal script error with file and line; the editor's line says detail (the message when empty).
[[noreturn]] void parse_error(const char* message, const char* path, int line, const std::string& detail = "");
std::string report_shownPath(const std::string& path);   // a path as messages show it: without a leading "./"
std::string report_where(const std::string& path, int line, const std::string& message);   // "path:line: message", without a leading "./"
void report_locate(DemoError& error, const std::string& path, int line);                  // place an error that does not say where yet at path:line

// The terminal the player was started from (its standard error before the logs took it): the
// final error and a live reload's lines go there as well as to the log. Unset (-1): nothing.
void report_setTerminal(int fd);
void report_toTerminal(const std::string& text);
int report_terminal();                             // that terminal's descriptor, or -1
