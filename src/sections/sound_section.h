// The sound section (type "sound"): plays the demo's music in step with the timeline and
// measures the beat level that other sections read from demoSystem.frame.beat.
#pragma once
#include <array>
#include <vector>

#include "script/section.h"
#include "music/soundlayer.h"

constexpr int kBeatHistory = 512;              // spectrum sums kept, oldest first
constexpr size_t kMaxMusicBytes = 512u << 20;  // larger music files are refused as out of memory

struct SoundVars : SectionVars {
    SndStreamPtr stream;                       // the opened music stream
    int channel = -1;                          // channel of the last start
    std::vector<unsigned char> fileData;       // the whole music file; the stream reads it
    std::array<float, kBeatHistory> history{}; // spectrum sums of the last frames, oldest first
    float fillValue = 0;                       // history fill at init; param 0, read at load
    float threshold = 1.4f;                    // beat when sum / average exceeds it; param 1, read at load
    float decay = 4.0f;                        // beat level lost per demo second; param 2, read at load
    float beatLevel = 0;                       // 0..1
    int historyCount = 1;                      // entries in use, 1 to 512
    bool historyFull = false;                  // the last slot holds a sum: new sums shift the history

    // the stream reads fileData until it is closed, so it must go first
    ~SoundVars() override { stream.reset(); }
};
