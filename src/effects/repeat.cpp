// efxRepeat: runs a section of another type again and again. The wrapper keeps a private
// section record of the named type (never in a kernel queue) and runs that type's
// operations on it: its load once, its init at the start of every repetition, its render
// while a repetition lasts, and its end once when the wrapper ends.
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "sections/section_types.h"

namespace {

struct RepeatVars : SectionVars {
    Section repeated;             // the private section the named type works on
    float period = 0;             // seconds from the start of one repetition to the next
    float length = 0;             // seconds each repetition lasts (cut at the period)
    float offset = 0;             // the repeated section's elapsed at the start of a repetition
    float repetitionEnd = 0;      // demo second at which the current repetition stops
    float timeBase = 0;           // the wrapper's elapsed when the current repetition started
    int running = 0;
};

const SectionType& repeated_type(const Section& r) { return sectionFunction[r.type]; }

// Seconds a repetition draws for: its length, cut at the period.
float repetition_window(const RepeatVars& v) { return std::min(v.length, v.period); }

// Moves the repeated section on by whole periods until its window ends after the clock,
// so that repetitions that lie wholly in the past are skipped. A few steps after the jump
// cover the rounding of the division; float seconds may not move at all for a period far
// below their resolution, so the steps are bounded.
void skip_past_repetitions(Section& r, const RepeatVars& v)
{
    const float now = demoSystem.clock.runTime, window = repetition_window(v);
    if (now < r.start + window) return;
    const double periods = std::floor((static_cast<double>(now) - (r.start + window)) / v.period) + 1;
    r.start = static_cast<float>(r.start + periods * v.period);
    r.end = r.start + r.duration;
    for (int step = 0; step < 4 && now >= r.start + window; step++) {
        r.start += v.period;
        r.end = r.start + r.duration;
    }
}

// A repetition is over once the clock has passed its last second, or has reached the start
// of the next one (a length of at least the period): that one then begins in the same frame.
bool repetition_over(const RepeatVars& v)
{
    const float now = demoSystem.clock.runTime;
    return now > v.repetitionEnd || now >= v.repeated.start + v.period;
}

}   // namespace

void load_efxRepeat()
{
    Section& s = *mySection;
    if (s.paramCount < 3) section_error("%d float(s) needed", 3);
    if (s.stringCount < 1) section_error("%d string(s) needed", 1);
    const int type = getSectionByName(s.string[0].c_str());
    if (type < 0) section_error("unknown section '%s'", s.string[0].c_str());
    // a repeat of a repeat would recurse; the loading section never joins the timeline
    if (type == 0 || type == s.type) section_error("section type '%s' cannot be repeated", s.string[0].c_str());
    // a period or length of zero would never move the repetitions on
    if (!(s.param[0] > 0) || !std::isfinite(s.param[0])) section_error("the period (param 0) must be a positive number of seconds");
    if (!(s.param[1] > 0) || !std::isfinite(s.param[1])) section_error("the length (param 1) must be a positive number of seconds");
    if (!std::isfinite(s.param[2])) section_error("the time offset (param 2) must be a number of seconds");

    auto vars = std::make_unique<RepeatVars>();
    vars->period = s.param[0], vars->length = s.param[1], vars->offset = s.param[2];
    Section& r = vars->repeated;
    r.type = type;
    r.start = s.start;
    r.duration = vars->length;
    r.end = r.start + r.duration;
    r.layer = s.layer;
    r.blend = s.blend, r.blendSrc = s.blendSrc, r.blendDst = s.blendDst;
    r.alpha = s.alpha, r.alphaFunc = s.alphaFunc, r.alphaFrom = s.alphaFrom, r.alphaTo = s.alphaTo;
    r.elapsed = vars->offset;
    r.paramCount = s.paramCount - 3;
    for (int i = 0; i < r.paramCount; i++) r.param[i] = s.param[i + 3];
    r.stringCount = s.stringCount - 1;
    for (int i = 0; i < r.stringCount; i++) r.string[i] = s.string[i + 1];
    r.splineCount = s.splineCount;
    for (int i = 0; i < r.splineCount; i++) {
        // the wrapper keeps its own splines; the repeated section gets copies
        if (s.spline[i]) r.spline[i] = std::make_unique<Spline>(*s.spline[i]);
        r.splineFile[i] = s.splineFile[i];
        r.splineDuration[i] = s.splineDuration[i];
    }
    s.vars = std::move(vars);
    section_call(r, repeated_type(r).load);
}

void init_efxRepeat()
{
    Section& s = *mySection;
    auto& v = s.varsAs<RepeatVars>();
    Section& r = v.repeated;
    r.start = s.start;
    r.end = r.start + r.duration;
    skip_past_repetitions(r, v);
    v.running = 0;
    v.timeBase = 0;
}

void render_efxRepeat()
{
    Section& s = *mySection;
    auto& v = s.varsAs<RepeatVars>();
    Section& r = v.repeated;
    if (v.running && repetition_over(v)) {
        // the next repetition starts a period after this one
        r.start += v.period;
        r.end = r.start + r.duration;
        skip_past_repetitions(r, v);
        v.running = 0;
    }
    if (!v.running) {
        if (demoSystem.clock.runTime < r.start) return;
        r.elapsed = v.offset;
        section_call(r, repeated_type(r).init);
        v.repetitionEnd = r.start + repetition_window(v);
        v.timeBase = s.elapsed;
        v.running = 1;
    }
    r.elapsed = v.offset + s.elapsed - v.timeBase;
    section_call(r, repeated_type(r).render);
}

// Only here: the named type's end does not run between repetitions.
void end_efxRepeat()
{
    Section& r = mySection->varsAs<RepeatVars>().repeated;
    section_call(r, repeated_type(r).end);
}
