// Reporting functions: format into a buffer of 1024 characters (longer texts are cut on
// purpose), then warn on standard error or raise the fatal error.
#include "kernel/report.h"

#include <cstdarg>
#include <cstdio>

#include "kernel/demo.h"
#include "kernel/section.h"

// vsnprintf always terminates the text. Each caller starts and ends its own va_list because a
// va_list can be walked only once.
static std::string format_args(const char* fmt, va_list args)
{
    char buffer[kMessageSize];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);   // cuts at 1023 characters
    return buffer;
}

std::string dkernel_format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = format_args(fmt, args);
    va_end(args);
    return text;
}

void dkernel_error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = format_args(fmt, args);
    va_end(args);
    // Never returns: the text travels to the catcher inside DemoError.
    throw DemoError(text);
}

void dkernel_warn(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = format_args(fmt, args);
    va_end(args);
    // The demo clock's time is printed with two decimals ahead of the message.
    std::fprintf(stderr, "Warning: second %.2f, message '%s'\n", demoSystem.runTime, text.c_str());
}

void section_error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = format_args(fmt, args);
    va_end(args);
    const Section* s = mySection;
    // Without a current section only the text is reported; dkernel_error throws, so the next line
    // runs only when s is set.
    if (!s) dkernel_error("%s", text.c_str());
    // Example: "name (2, 1.000000 -> 5.000000): text", made from the section type's name, layer,
    // start and end.
    dkernel_error("%s (%d, %f -> %f): %s", sectionFunction[s->type].name, s->layer, s->start, s->end,
                  text.c_str());
}

void parse_error(const char* message, const char* path, int line)
{
    dkernel_error("%s (file '%s', line %d)", message, path, line);
}
