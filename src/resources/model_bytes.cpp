// The one out-of-line part of the bounds-checked model reading: the error a damaged file throws.
#include "resources/model_bytes.h"

#include <cstdarg>
#include <cstdio>

void ModelBytes::fail(const char* fmt, ...)
{
    char buffer[kMessageSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    throw ModelFormatError{buffer};
}
