// libFuzzer target: any picture file goes through the player's own loading path (the checks
// before decoding, the decoder of its format, the format tests and the size limiting) and is
// loaded or refused with a fatal error; never a crash, a hang or a huge allocation.
// Seeds: run the picture tests with TRAVEK_FUZZ_SEEDS set to a folder, e.g.
//   TRAVEK_FUZZ_SEEDS=seeds build/tests/e2e_tests --gtest_filter='PictureFiles*:BadPictures*:Pictures*'
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/report.h"
#include "resources/texture.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // the extension lets a file without a signature be read as a TGA, as the player does
    path = "/dev/shm/fuzz-picture-" + std::to_string(getpid()) + ".tga";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // a small detail level, so that the scaler runs on most pictures
    tex_detail = size % 2 ? 1 : 5;
    try {
        tex_load(path);
    } catch (const DemoError&) {
    }
    tex_freeAll();
    return 0;
}
