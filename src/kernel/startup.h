// Start-up and shutdown of the player: the command line, the logs, reading the scripts, the
// window and sound, the loading pass, the main loop, and closing everything again. The top
// of the kernel: it may include every other module.
#pragma once
#include <stdexcept>
#include <string>

#include "kernel/demo.h"

enum class OptionsResult { Run, Help, Usage };
struct UsageError : std::runtime_error {     // an option that the scripts' values make bad: exit status 2
    using std::runtime_error::runtime_error;
};
// Reads the command line; on Usage, message is the one-line reason.
OptionsResult dkernel_parseOptions(int argc, char** argv, DemoOptions& options, std::string& message);
extern const char* const dkernel_usage;     // "usage: travek [--start S] ... [--check] [--help] [FOLDER]": the one-line usage
extern const char* const dkernel_helpText;  // what travek --help prints

void dkernel_getArguments(int argc, char** argv);   // store argc/argv, dataFolder = argv[1]
void dkernel_loadScripts();                         // defaults, driver defaults, parse every script
void dkernel_configDialog();                        // a start-up step that does nothing
void dkernel_initDemo();                            // window, sound, counters, loading pass, font, timer
void dkernel_closeDemo();                           // shut down sound, video and SDL; print the score
std::string dkernel_benchScore();                   // "Score: %.2f" or empty when runTime <= 0
int dkernel_main(int argc, char** argv);            // the whole start-up sequence; returns the exit status
void dkernel_applyOptions();                        // the command line over the script variables, with a trace line each; UsageError when they clash
void dkernel_checkSettings();                       // refuse values that would make the player misbehave (fatal)
void dkernel_loadPoll();                            // during long loads: events and signals; quitting ends the process with status 0
