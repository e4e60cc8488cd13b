// The timeline: the loading pass, the ready and run queues, and one frame of them. Below
// playback control and the main loop; it calls neither.
#pragma once
#include <SDL.h>

#include <functional>
#include <vector>

struct Section;
struct DemoError;

using EventHandler = void (*)(SDL_Event event);
// A fatal error of the loading pass handed on instead of stopping it: the section whose step
// failed (null for the loading section not found and for the debug font).
using SectionFailed = std::function<void(const DemoError& error, const Section* section)>;

// The loading pass: the loading section, each played section's splines, the preloads, each
// played section's load, then the debug font. Between steps at most one pending event goes to
// handleEvent (the player passes playback's eventHandler); a quit or stop signal ends it with
// DemoQuit. A fatal error stops it, unless failed is given (the check mode): then each failed
// step is handed to failed and the pass goes on with the next section.
void init_sectionQueues(EventHandler handleEvent, const SectionFailed& failed = nullptr);
// The loading pass of a live reload, for a section list just read: the played sections' splines
// and loads, without the loading screen and without preloads (what they made stays). No event
// is handled meanwhile. A fatal error propagates; the sections read stay unloaded.
void reload_sectionQueues();
// The texture slots the loads of the played sections took, noted by the last loading pass
// (a live reload frees those its new demo no longer uses).
extern std::vector<int> sectionTextures;
void process_sectionQueues();   // move sections between the queues for runTime and draw one frame
void reinit_sectionQueues();    // end every running section and rebuild the ready queue
bool dkernel_inPlayedRange(const Section& s);   // the section takes part in the played range
