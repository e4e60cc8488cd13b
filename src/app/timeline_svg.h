// The demo as a picture (travek --timeline FILE.svg): one row per layer, every section a bar
// from its start to its end labelled with its type and script line, the loading section
// apart, the music's loudness and the beat grid along the time axis, demo_start, demo_end and
// the played range, and sections that will never play marked as warnings. Written as SVG,
// plain text that opens in any browser and diffs in an editor. In app/, at the top,
// beside the check mode.
#pragma once
#include <string>
#include <vector>

struct TimelineBar {
    std::string type;          // the section type's name
    std::string where;         // "file:line" of its header
    float start = 0, end = 0;  // seconds
    int layer = 0;
    bool efx = false;          // a frame effect
    bool loading = false;      // the loading screen: drawn apart
    std::string warning;       // why it will never play ("no end", "after the demo's end"), or ""
};

struct TimelineInput {
    std::string title;                     // the demo's name
    std::vector<TimelineBar> bars;
    float demoStart = 0, demoEnd = 0;      // the scripts' range (0 end: none)
    float playStart = 0, playEnd = 0;      // what this run plays (the command line may narrow it)
    float bpm = 0;                         // the beat grid; 0: none
    int beatsPerBar = 4;
    std::vector<float> loudness;           // the music's peaks, 0..1, one per bucket from musicStart
    float loudnessBucket = 0;              // seconds per bucket
    float musicStart = 0;                  // the second the music starts (its sound section's start)
};

std::string timeline_svg(const TimelineInput& input);   // the whole SVG document

// The input from the sections read (demoSystem.timeline.sectionList) and the variables; the music's
// loudness is read from the file of the played sound section (kept from the last call while
// the file is unchanged).
TimelineInput timeline_fromDemo();
bool timeline_write(const std::string& path, std::string& why);   // the demo read so far into path

// travek --timeline FILE [FOLDER]: reads the scripts of FOLDER without a window, writes the
// picture and says where on the terminal; script problems are listed there too. The exit status.
int timeline_main(const std::string& path, const std::string& folder);
