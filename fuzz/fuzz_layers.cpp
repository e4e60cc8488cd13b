// libFuzzer target: any render layer file's bytes are parsed into layers, or refused with a
// fatal error.
#include "fuzz_support.h"
#include "render/layers.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    const FileImage file = fuzz_image(data, size, "fuzz.lay");
    fuzz_run([&] { layers_parse(file); });
    return 0;
}
