// Playback control: the demo clock, the frame rate, the playback keys and the held-key table.
#pragma once
#include <SDL.h>

extern const char* const stateStr[6];   // "play", "play - RW", ... indexed by stateStr_index

void init_timer();                  // lastTime = wall clock now
void process_timer();               // clock step of a playing frame
void pause_timer();                 // clock step of a paused or seeking frame
void calculate_fps(float dt);       // refresh fpsValue about three times a second
void dkernel_pause();
void dkernel_play();
void dkernel_rewind();
void dkernel_fastforward();
void dkernel_restart();
void eventHandler(SDL_Event event); // one input event
const char* dkernel_stateName(int state);   // the stateStr entry for a state
float dkernel_wallClock();          // SDL ticks in seconds
