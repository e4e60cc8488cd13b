// libFuzzer target: any script file is parsed to the end or refused with a fatal error.
// The parser traces every line on standard error: run with -close_fd_mask=2.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "kernel/demo.h"
#include "kernel/parser.h"
#include "kernel/report.h"
#include "kernel/section.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    path = "/dev/shm/fuzz-script-" + std::to_string(getpid()) + ".tvk";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    section_clearAll();
    try {
        loadScriptFile(path);
    } catch (const DemoError&) {
    }
    return 0;
}
