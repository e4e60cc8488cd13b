// libFuzzer target: any picture file goes through the player's own loading path (the checks
// before decoding, the decoder of its format, the format tests and the size limiting) and is
// loaded or refused with a fatal error; never a crash, a hang or a huge allocation.
// Seeds: run the picture tests with TRAVEK_FUZZ_SEEDS set to a folder, e.g.
//   TRAVEK_FUZZ_SEEDS=seeds build/tests/e2e_tests --gtest_filter='PictureFiles*:BadPictures*:Pictures*'
#include "fuzz_support.h"
#include "resources/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // tex_load opens the picture by name: the input goes through a file
    static FuzzFile file("picture", ".tga");
    const std::string& path = file.write(data, size);
    // a small detail level, so that the scaler runs on most pictures
    tex_detail = size % 2 ? 1 : 5;
    fuzz_run([&] { tex_load(path); });
    tex_freeAll();
    return 0;
}
