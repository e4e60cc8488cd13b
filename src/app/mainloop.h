// The main loop and its frame step, above the timeline and playback control.
#pragma once

void dkernel_mainLoop();        // until exitDemo: every pending event, then one frame
void dkernel_doExec();          // one frame: mouse, end of demo, draw, clock
// Called before every frame when set: the live reload's look at the demo's files.
extern void (*dkernel_beforeFrame)();
