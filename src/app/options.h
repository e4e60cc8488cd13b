// The command line: reading the options, laying them over the script variables, and the
// settings a demo may not start with. In app/ with start-up, below start-up and the live
// reload, which both apply them.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "base/demo.h"

enum class OptionsResult { Run, Help, Usage };
struct UsageError : std::runtime_error {     // an option that the scripts' values make bad: exit status 2
    using std::runtime_error::runtime_error;
};
// Reads the command line; on Usage, message is the one-line reason.
OptionsResult dkernel_parseOptions(int argc, char** argv, DemoOptions& options, std::string& message);
extern const char* const dkernel_usage;     // "usage: travek [--start S] ... [--check] [--help] [FOLDER]": the one-line usage
extern const char* const dkernel_helpText;  // what travek --help prints

void dkernel_applyOptions();                        // the command line over the script variables, with a trace line each; UsageError when they clash
void dkernel_fitRenderTargets();                   // render targets grown to a window larger than them, unless chosen; the log says which
void dkernel_checkSettings();                       // refuse values that would make the player misbehave (fatal, placed at the script line that set the value)

// A value a demo cannot start with, and the variable it concerns (its row in scriptCommand).
struct SettingProblem {
    int variable = -1;
    std::string message;
};
std::vector<SettingProblem> dkernel_settingProblems();   // every such value; the recording's only when the others are sound
float dkernel_recordEnd();                               // the second a recording ends: demo_end, or the end of the last played section
