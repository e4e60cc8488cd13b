// Parts of an export rendered by processes of their own (--part K/N, and --jobs N which runs
// them all and joins their pieces). The recording clock is frame-exact, so frame k of a part
// shows the very second frame k of a straight export shows; only sections that carry state
// from frame to frame (motion blur, particles with ages, trails, rays, deforming, repeating)
// and the random numbers drawn while playing tie a frame to the ones before it. A part
// therefore first renders, without encoding, from the first frame of the earliest such
// section that its frames depend on: its pre-roll.
#pragma once
#include <string>
#include <vector>

#include "base/demo.h"

struct FrameRange {
    int first = 0, end = 0;   // frames [first, end) of the whole export, counted from 0
};

// Part k (from 1) of n of an export of total frames: as even as whole frames allow.
FrameRange range_part(int total, int part, int parts);

// A section as the pre-roll sees it.
struct TimedSection {
    float start = 0, end = 0;   // seconds
    bool keepsState = false;    // a frame depends on the section's frames before it
    bool drawsRandom = false;   // draws random numbers while it plays
};


int range_firstFrame(float start, const RecordClock& clock);   // the first frame at or after the second
// The frame a part's pre-roll starts at: every section that keeps state and runs at that
// frame starts there too, and no random number is drawn before it when one is drawn in the
// part (the generator then stands where a straight export has it).
int range_prerollFrame(const std::vector<TimedSection>& sections, FrameRange part, const RecordClock& clock);

// The played sections of the timeline as the pre-roll sees them.
std::vector<TimedSection> range_timeline();
