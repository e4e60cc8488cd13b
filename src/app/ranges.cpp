/*
 * Splits an export's frames into parts and finds the frame each part's pre-roll starts at.
 * range_timeline reduces the played sections to seconds and two flags, and range_prerollFrame
 * walks back from just before a part until no section that keeps state or draws random numbers
 * reaches further back. Every frame-to-second step goes through dkernel_recordTime, so parts and a
 * straight export agree on every second.
 */
#include "app/ranges.h"

#include <algorithm>
#include <cmath>

#include "app/playback.h"
#include "app/scheduler.h"
#include "script/section.h"

namespace {

float frame_second(int frame, const RecordClock& clock) { return dkernel_recordTime(clock, frame); }

// Half-open, like the scheduler, which ends a section once runTime reaches its end.
bool runs_at(const TimedSection& s, float second) { return s.start <= second && second < s.end; }

// Whether the section runs at some frame of [first, end).
bool runs_within(const TimedSection& s, int first, int end, const RecordClock& clock)
{
    return range_firstFrame(s.start, clock) < end && s.end > frame_second(first, clock);
}

}  // namespace

FrameRange range_part(int total, int part, int parts)
{
    // The 64-bit product keeps total * k from overflowing. With total 10 and parts 3, the edges
    // are 0, 3, 6, 10, giving parts [0,3), [3,6) and [6,10).
    auto edge = [&](int k) { return int(int64_t(total) * k / parts); };
    return {edge(part - 1), edge(part)};
}

int range_firstFrame(float start, const RecordClock& clock)
{
    // The estimate starts two frames low, so float rounding can't place it past the answer, and
    // the loop then steps forward. With base 0, fps 25 and start 1.0: 25 - 2 = 23, then it steps
    // to 25.
    int frame = std::max(0, int(std::floor((double(start) - clock.base) * clock.fps)) - 2);
    while (frame_second(frame, clock) < start) frame++;
    return frame;
}

int range_prerollFrame(const std::vector<TimedSection>& sections, FrameRange part, const RecordClock& clock)
{
    // a section running before the part shows its previous frame's second at its first drawn
    // frame (its second moves on after it draws): one frame drawn before the part mends that
    int from = std::max(0, part.first - 1);
    // A fixed point. from only moves earlier and stops at 0, so the loop ends once a pass finds
    // nothing earlier.
    for (;;) {
        int earliest = from;
        const float second = frame_second(from, clock);
        for (const TimedSection& s : sections)
            if (s.keepsState && runs_at(s, second)) earliest = std::min(earliest, range_firstFrame(s.start, clock));
        const bool drawn = std::any_of(sections.begin(), sections.end(), [&](const TimedSection& s) {
            return s.drawsRandom && runs_within(s, from, part.end, clock);
        });
        for (const TimedSection& s : sections)
            if (drawn && s.drawsRandom && runs_within(s, 0, from, clock))
                earliest = std::min(earliest, range_firstFrame(s.start, clock));
        if (earliest == from) return from;
        from = earliest;
    }
}

std::vector<TimedSection> range_timeline()
{
    std::vector<TimedSection> sections;
    const DemoTimeline& t = demoSystem.timeline;
    for (const Section* s = t.sectionList; s; s = s->next) {
        // The loading section and type 0 are left out, as reload_sectionQueues does.
        if (s == t.loadingSection || s->type == 0 || !dkernel_inPlayedRange(*s)) continue;
        const SectionType& row = sectionFunction[s->type];
        sections.push_back({s->start, s->end, row.keepsState, row.drawsRandom});
    }
    return sections;
}
