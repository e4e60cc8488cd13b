// Beats and bars in script times, and their seconds.
#include "base/beats.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/names.h"
#include "base/report.h"

namespace {

// A number at p (as strtof reads it, a sign and an exponent included); false when none.
bool read_number(const char*& p, float& out)
{
    char* end = nullptr;
    out = std::strtof(p, &end);
    if (end == p) return false;
    p = end;
    return std::isfinite(out);
}

bool ends_word(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}   // namespace

bool beats_parse(const std::string& text, bool bars, ScriptTime& out, std::string& why)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') p++;
    out = ScriptTime{};
    if (!read_number(p, out.value)) {
        why = "'" + text + "' is not a time: write seconds (12.5), beats (8b) or bar:beat (4:2)";
        return false;
    }
    if (ends_word(*p)) return true;
    if (*p == ':' && bars) {
        p++;
        out.unit = ScriptTime::Unit::BarBeat;
        if (!read_number(p, out.beat) || !ends_word(*p)) {
            why = "'" + text + "' is not bar:beat: write the bar and the beat in it, both from 1 (4:2)";
            return false;
        }
        if (out.value < 1 || out.beat < 1) {
            why = "'" + text + "': bars and beats count from 1 (1:1 is second 0)";
            return false;
        }
        return true;
    }
    // a unit of letters right after the number
    const char* unit = p;
    while (std::isalpha(static_cast<unsigned char>(*p))) p++;
    const std::string name(unit, p);
    if (ends_word(*p) && (name == "s" || name == "b")) {
        if (name == "b") out.unit = ScriptTime::Unit::Beats;
        return true;
    }
    const std::vector<std::string> known = {"s", "b"};
    why = "'" + text + "': unknown unit '" + std::string(unit, std::max(p, unit + 1)) + "'" +
          names_hint(name, known) + " (seconds: 12.5 or 12.5s; beats: 8b" + (bars ? "; bar:beat: 4:2)" : ")");
    return false;
}

bool beats_seconds(const ScriptTime& time, float bpm, int beatsPerBar, float& seconds, std::string& why)
{
    if (!time.musical()) {
        seconds = time.value;
        return true;
    }
    if (!(bpm > 0) || !std::isfinite(bpm)) {
        why = dkernel_format("%s needs a tempo: bpm is %g", beats_text(time).c_str(), bpm);
        return false;
    }
    float beats = time.value;
    if (time.unit == ScriptTime::Unit::BarBeat) {
        if (beatsPerBar < 1) {
            why = dkernel_format("%s needs bars: beats_per_bar is %d", beats_text(time).c_str(), beatsPerBar);
            return false;
        }
        if (time.beat >= beatsPerBar + 1) {
            why = dkernel_format("%s: a bar has %d beats", beats_text(time).c_str(), beatsPerBar);
            return false;
        }
        beats = (time.value - 1) * static_cast<float>(beatsPerBar) + (time.beat - 1);
    }
    // in double, so that beat 1000 at 128 bpm is the nearest float to its second
    seconds = static_cast<float>(static_cast<double>(beats) * 60.0 / bpm);
    return true;
}

std::string beats_barBeat(float seconds, float bpm, int beatsPerBar)
{
    if (!(bpm > 0) || beatsPerBar < 1 || !(seconds >= 0)) return "-";
    // in hundredths of a beat, rounded once: the last moment of a bar rounds into the next
    // bar, never to a beat past the bar's last
    const long long hundredths = std::llround(static_cast<double>(seconds) * bpm / 60.0 * 100);
    const long long perBar = 100LL * beatsPerBar;
    return dkernel_format("%lld:%.2f", hundredths / perBar + 1, static_cast<double>(hundredths % perBar) / 100 + 1);
}

std::string beats_text(const ScriptTime& time)
{
    switch (time.unit) {
    case ScriptTime::Unit::Beats: return dkernel_format("%gb", time.value);
    case ScriptTime::Unit::BarBeat: return dkernel_format("%g:%g", time.value, time.beat);
    default: return dkernel_format("%g", time.value);
    }
}
