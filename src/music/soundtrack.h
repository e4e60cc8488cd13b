// The recording's sound track: while recording, what the sound section plays is mixed frame
// by frame through the music layer's silent output and written to a WAV file beside the
// frames (44100 Hz, 16-bit stereo). Frame n owns the samples from n x 44100 / record_fps up to
// the next frame's first sample, so the track stays sample-exact to the pictures over any
// length (25 frames per second: exactly 1764 samples each). Where no music plays it is silent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kSoundtrackName = "soundtrack.wav";   // in the recording's folder
constexpr int kWavHeaderSize = 44;

void soundtrack_open(const std::string& path, float fps);   // fatal when the file cannot be created
void soundtrack_frame(int frame);                            // mix and write the samples of one frame
void soundtrack_close();                                     // nothing more is written
int64_t soundtrack_firstSample(int frame, float fps);        // first sample (at 44100 Hz) of a frame
// The samples a frame owns, mixed (interleaved stereo, silence without music); their count.
int64_t soundtrack_mix(int frame, float fps, std::vector<int16_t>& samples);
