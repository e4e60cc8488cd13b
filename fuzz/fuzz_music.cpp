// libFuzzer target: any music file goes through the sound section as the player loads it
// (read through the file layer, opened by the music layer), then is started at a position
// taken from the input, mixed for a few frames through the silent output and measured by
// the beat code; or it is refused with a fatal error.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/demo.h"
#include "kernel/report.h"
#include "kernel/section.h"
#include "music/sound_section.h"
#include "music/soundlayer.h"
#include "sections/section_types.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    path = "/dev/shm/fuzz-music-" + std::to_string(getpid()) + ".ogg";
    snd_init(SndOutput::Silent);
    demoSystem.sound = 1;
    demoSystem.state = 0;
    demoSystem.timeStep = 0.04f;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);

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
    try {
        load_sound();
        init_sound();
        for (int i = 0; i < kFrames; i++) {
            render_sound();
            snd_silent_mix(mixed.data(), kSamplesPerFrame);
        }
        end_sound();
    } catch (const DemoError&) {
    }
    mySection = nullptr;
    return 0;
}
