// libFuzzer target: any spline file is read and evaluated, or refused with a fatal error.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "kernel/report.h"
#include "kernel/spline.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    path = "/dev/shm/fuzz-spline-" + std::to_string(getpid()) + ".spl";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        auto spline = motion_load(path);
        SplineSample out;
        for (float duration : {0.0f, 3.0f}) {
            motion_setDuration(*spline, duration);
            for (float t : {-1.0f, 0.0f, 0.7f, 1.5f, 3.0f, 10.0f}) MotionCalcStep(spline.get(), out.data(), t);
        }
    } catch (const DemoError&) {
    }
    return 0;
}
