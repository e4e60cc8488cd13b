// The timeline: the loading pass, the ready and run queues, and the main loop.
#pragma once

void init_sectionQueues();      // the loading pass
void process_sectionQueues();   // move sections between the queues for runTime and draw one frame
void reinit_sectionQueues();    // end every running section and rebuild the ready queue
void dkernel_mainLoop();        // until exitDemo: every pending event, then one frame
void dkernel_doExec();          // one frame: mouse, end of demo, draw, clock
bool dkernel_inPlayedRange(const struct Section& s);   // the section takes part in the played range
