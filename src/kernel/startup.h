// Start-up and shutdown of the player: the command line, the logs, reading the scripts, the
// window and sound, the loading pass, the main loop, and closing everything again. The top
// of the kernel: it may include every other module.
#pragma once
#include <string>

#include "kernel/demo.h"

enum class OptionsResult { Run, Help, Usage };
// Reads the command line; on Usage, message is the one-line reason.
OptionsResult dkernel_parseOptions(int argc, char** argv, DemoOptions& options, std::string& message);
extern const char* const dkernel_usage;     // "usage: travek [--record DIR] [--fps N] [--check] [--help] [FOLDER]"
extern const char* const dkernel_helpText;  // what travek --help prints

void dkernel_getArguments(int argc, char** argv);   // store argc/argv, dataFolder = argv[1]
void dkernel_loadScripts();                         // defaults, driver defaults, parse every script
void dkernel_configDialog();                        // a start-up step that does nothing
void dkernel_initDemo();                            // window, sound, counters, loading pass, font, timer
void dkernel_closeDemo();                           // shut down sound, video and SDL; print the score
std::string dkernel_benchScore();                   // "Score: %.2f" or empty when runTime <= 0
int dkernel_main(int argc, char** argv);            // the whole start-up sequence; returns the exit status
void dkernel_applyOptions();                        // the command line over the script variables, with a trace line each
void dkernel_checkSettings();                       // refuse values that would make the player misbehave (fatal)
void dkernel_loadPoll();                            // during long loads: events and signals; quitting ends the process with status 0
