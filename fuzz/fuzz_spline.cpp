// libFuzzer target: any spline file's bytes are parsed and evaluated, or refused with a
// fatal error.
#include "fuzz_support.h"
#include "script/spline.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    const FileImage file = fuzz_image(data, size, "fuzz.spl");
    fuzz_run([&] {
        auto spline = motion_parse(file);
        SplineSample out;
        for (float duration : {0.0f, 3.0f}) {
            motion_setDuration(*spline, duration);
            for (float t : {-1.0f, 0.0f, 0.7f, 1.5f, 3.0f, 10.0f}) MotionCalcStep(spline.get(), out.data(), t);
        }
    });
    return 0;
}
