// The progress of a recording or an export on the terminal the player was started from:
// frames done of the total, the demo second, the speed as a multiple of real time and the
// time left. On a terminal one line that updates in place (a few times a second); when that
// output is a file or a pipe, a plain line at every tenth of the way and at least every ten
// seconds. At the end one line saying what was written.
#pragma once
#include <string>

struct ProgressState {
    std::string label;      // "Exporting 'demo.mp4'"
    int total = 0;          // frames
    float fps = 25;         // frames per demo second
    double startSecond = 0; // the demo second of the first frame
};

// The line for done frames after wallSeconds; speed and time left once a frame is done.
std::string progress_line(const ProgressState& state, int done, double wallSeconds);
std::string progress_duration(double seconds);   // "45 s", "3 min 05 s", "1 h 02 min"
std::string progress_size(double bytes);         // "812 KB", "12.3 MB", "1.49 GB"

void progress_begin(const ProgressState& state);  // the clock starts
void progress_frame(int done);                    // after each frame: the line, when due
double progress_seconds();                        // wall seconds since progress_begin
void progress_end(const std::string& summary);    // the bar gone, the summary line (also in the log)
void progress_clear();                            // the bar gone from the terminal (before an error)
