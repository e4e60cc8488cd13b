// libFuzzer target: any script's bytes are parsed to the end or refused with a fatal error.
// The parser traces every line on standard error: run with -close_fd_mask=2.
#include "fuzz_support.h"
#include "script/parser.h"
#include "script/section.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    const FileImage script = fuzz_image(data, size, "fuzz.tvk");
    section_clearAll();
    fuzz_run([&] { parser_parseScript(script); });
    return 0;
}
