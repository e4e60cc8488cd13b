// Playback control: the demo clock, the frame rate, the playback keys and the held-key table.
// Above the timeline (it rebuilds the queues on play and restart), below the main loop.
#pragma once
#include <SDL.h>

#include "base/demo.h"

void init_control_vars();           // the playback counters and clock back to demo_start, random seed reset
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
float dkernel_wallClock();          // SDL ticks in seconds
float dkernel_recordTime(const RecordClock& clock, int frame);   // the second a recorded frame shows
