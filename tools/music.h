// The sample demo's music: a synthesised track with a clear beat, encoded as Ogg Vorbis.
#pragma once
#include <string>
#include <vector>

// data/music/track.ogg: 48 seconds at 44100 Hz stereo, 120 beats per minute, in four parts
// that follow the demo's. Returns the paths written.
std::vector<std::string> sample_write_music(const std::string& folder);
