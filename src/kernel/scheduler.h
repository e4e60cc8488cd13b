// The timeline: the loading pass, the ready and run queues, and one frame of them. Below
// playback control and the main loop; it calls neither.
#pragma once
#include <SDL.h>

struct Section;

using EventHandler = void (*)(SDL_Event event);

// The loading pass. Between steps at most one pending event goes to handleEvent (the
// player passes playback's eventHandler); a quit or stop signal ends it with DemoQuit.
void init_sectionQueues(EventHandler handleEvent);
void process_sectionQueues();   // move sections between the queues for runTime and draw one frame
void reinit_sectionQueues();    // end every running section and rebuild the ready queue
bool dkernel_inPlayedRange(const Section& s);   // the section takes part in the played range
