// The check mode (travek --check [FOLDER]): every script is read, then the loading pass runs
// through the players' own loads on an OpenGL context off screen (never a window, no sound
// device), and every problem found is reported as "path:line: message" instead of stopping at
// the first. In app/, at the top, beside start-up.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct CheckProblem {
    std::string path;      // the script, or the layer file, the fault is in
    int line = 0;          // its line: the faulty line, or the header of the section naming the file
    std::string message;
    bool warning = false;  // reported, but not counted as an error
    bool note = false;     // information only (a data file no section names): not counted at all
};

// Checks the demo in the working folder: the problems sorted by path and line.
std::vector<CheckProblem> check_demo();
// The sections of the list read that pick chooses, loaded as the loading pass loads them in the
// context that is open, then dropped again (their vars, splines and the textures no played
// section uses; the random state as it was): their problems, unsorted, paths as the walk gave them.
struct Section;
std::vector<CheckProblem> check_sections(const std::function<bool(const Section&)>& pick);
// Only the first step: every script of the working folder read into the section list with
// its times worked out, the faulty lines collected (unsorted).
std::vector<CheckProblem> check_readScripts();
// Runs work with the script trace discarded; what stopped it ("" when nothing did).
std::string check_quietly(const std::function<void()>& work);
// One line a problem, then the count line; the exit status: 1 when there is an error, else 0.
int check_report(const std::vector<CheckProblem>& problems, FILE* out);
// The whole check of a folder (empty: the working folder); the script trace is discarded and
// the report goes to standard output. Returns the exit status.
int check_main(const std::string& folder);
