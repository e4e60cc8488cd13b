// Running the real kernel inside a test process: parse a demo folder's scripts, open the
// window, run the loading pass, then drive frames and input events by hand.
#pragma once
#include <SDL.h>

#include <string>

#include "script/section.h"

#include "support/demo_folder.h"

// chdir into the folder and read its scripts, after closing a window an earlier test left.
void kernel_parse(const DemoFolder& dir);

// kernel_parse, then initialise the demo (window, loading pass, font, timer). Fatal errors
// propagate as DemoError.
void kernel_start(const DemoFolder& dir);

// Open only the window and the driver, with the given size and panoramic setting.
void driver_start(int width = 640, int height = 480, int panoramic = 1);

void key_press(SDLKey key);                 // a key-down event through eventHandler
void key_release(SDLKey key);               // a key-up event through eventHandler
void run_frames(int n);                     // n calls of dkernel_doExec
unsigned char* read_window_pixel(int x, int y);   // RGB of the back buffer, y from the bottom

// For a recording demo that kernel_start opened: plays n frames, presses F1, plays n frames
// again, and expects the second recording of frames 0 to n - 1 to equal the first, byte for byte.
void expect_restart_repeats(const DemoFolder& dir, int n);

// Operation which of s's type, called as the kernel calls it.
void kernel_op(Section& s, SectionOp SectionType::*which);
// The message of the fatal error s's load stops with, or "" when it loads.
std::string kernel_loadError(Section& s);
