// Times in a script written as the music counts them: beats ("8b") and bar:beat ("4:2"), beside
// plain seconds ("12.5", "12.5s"). The parser keeps such a time as written and turns it into
// seconds once every script is read, at the demo's `bpm` and `beats_per_bar`, wherever those
// are set. Pure text and arithmetic: nothing here reads a file.
#pragma once
#include <string>

struct ScriptTime {
    enum class Unit { Seconds, Beats, BarBeat };
    Unit unit = Unit::Seconds;
    float value = 0;   // seconds, beats, or the bar (counted from 1)
    float beat = 0;    // BarBeat: the beat in the bar (counted from 1)
    bool musical() const { return unit != Unit::Seconds; }
};

// A time at the start of text: a number of seconds, "Ns", "Nb" or, when bars is true, "B:b".
// What follows after a blank is ignored, as for any number of a script. False and the reason
// (with a did-you-mean for a misspelt unit) when the text is not such a time.
bool beats_parse(const std::string& text, bool bars, ScriptTime& out, std::string& why);

// The time in seconds at bpm beats a minute and beatsPerBar beats a bar. False and the
// reason when the tempo or the bar cannot give one (a bpm of 0, a beat past its bar).
bool beats_seconds(const ScriptTime& time, float bpm, int beatsPerBar, float& seconds, std::string& why);

// "bar:beat" of a second, as the Return key prints it: "7:2.96" (bar and beat from 1).
std::string beats_barBeat(float seconds, float bpm, int beatsPerBar);

// The time as written, for trace lines: "8b", "4:2", "12.5".
std::string beats_text(const ScriptTime& time);
