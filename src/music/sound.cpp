// The kernel's calls into the music layer: starting and closing the sound system, pausing
// and resuming every channel, and the figures of the timing overlay.
#include "music/sound.h"

#include "base/demo.h"
#include "base/report.h"
#include "music/soundlayer.h"

void sound_init()
{
    // a recording mixes frame by frame into its sound track instead of playing to a device
    SndOutput output = demoSystem.config.record ? SndOutput::Silent : SndOutput::Device;
    if (!snd_init(output)) dkernel_error("FMod: %s", FMOD_ErrorString(snd_error()));
}

void sound_end() { snd_close(); }

void sound_pause() { snd_pause_all(true); }

void sound_play() { snd_pause_all(false); }

void sound_update() { snd_update(); }

int sound_channels() { return snd_channels_playing(); }

float sound_cpu() { return snd_cpu_usage(); }
