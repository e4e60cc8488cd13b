// The kernel's calls into the music layer. Every one is made only when the sound variable
// is set, so a demo with "sound 0" makes no sound call at all.
#pragma once

void sound_init();        // start the sound system at 44100 Hz (fatal "FMod: %s" on failure)
void sound_end();         // stop the music and close the sound system
void sound_pause();       // pause every channel
void sound_play();        // resume every channel
void sound_update();      // once per frame
int sound_channels();     // channels playing
float sound_cpu();        // processor use of the sound system, percent
