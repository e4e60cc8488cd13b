// libFuzzer target: any music file goes through the sound section as the player loads it
// (read through the file layer, opened by the music layer), then is started at a position
// taken from the input, mixed for a few frames through the silent output and measured by
// the beat code; or it is refused with a fatal error.
#include <vector>

#include "fuzz_support.h"
#include "base/demo.h"
#include "script/section.h"
#include "sections/sound_section.h"
#include "music/soundlayer.h"
#include "sections/section_types.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    snd_init(SndOutput::Silent);
    demoSystem.config.sound = 1;
    demoSystem.clock.state = 0;
    demoSystem.clock.timeStep = 0.04f;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // the sound section opens its music by the name in its string: the input goes through a file
    static FuzzFile file("music", ".ogg");
    const std::string& path = file.write(data, size);

    constexpr int kFrames = 6, kSamplesPerFrame = 1764;
    Section section;
    section.type = getSectionByName("sound");
    section.end = 100;
    section.stringCount = 1;
    section.string[0] = path;
    // the first byte picks a start second, so that seeking is fuzzed too
    section.elapsed = size ? float(data[0] % 8) * 0.37f : 0;
    mySection = &section;
    std::vector<int16_t> mixed(2 * kSamplesPerFrame);
    fuzz_run([&] {
        load_sound();
        init_sound();
        for (int i = 0; i < kFrames; i++) {
            render_sound();
            snd_silent_mix(mixed.data(), kSamplesPerFrame);
        }
        end_sound();
    });
    mySection = nullptr;
    return 0;
}
