// Start-up and shutdown of the player: the command line (read in app/options), the logs,
// reading the scripts, the window and sound, the loading pass, the main loop, and closing everything again. The top
// of app/: it may include every other module.
#pragma once
#include <stdexcept>
#include <string>

#include "base/demo.h"
#include "app/options.h"

void dkernel_getArguments(int argc, char** argv);   // store argc/argv, dataFolder = argv[1]
void dkernel_loadScripts();                         // defaults, driver defaults, parse every script
void dkernel_configDialog();                        // a start-up step that does nothing
void dkernel_initDemo();                            // window, sound, counters, loading pass, font, timer
void dkernel_closeDemo();                           // shut down sound, video and SDL; print the score
std::string dkernel_benchScore();                   // "Score: %.2f" or empty when runTime <= 0
int dkernel_main(int argc, char** argv);            // the whole start-up sequence; returns the exit status
void dkernel_loadPoll();                            // during long loads: events and signals; quitting ends the process with status 0
