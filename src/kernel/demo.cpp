// The demo kernel's shared record, the playback state names and the stop signals.
#include "kernel/demo.h"

#include <signal.h>

#include "kernel/report.h"

DemoSystem demoSystem;
// warnings name the second of the demo clock
static const bool warningsReadTheClock = (report_clock = &demoSystem.runTime, true);
DemoOptions demoOptions;

void dkernel_resetDemo()
{
    demoSystem = DemoSystem{};
    demoOptions = DemoOptions{};
}

bool dkernel_recordingOver() { return demoSystem.record && demoSystem.runTime > demoSystem.recordEnd; }

const char* const stateStr[6] = {"play", "play - RW", "play - FF", "paused", "paused - RW", "paused - FF"};

const char* dkernel_stateName(int state)
{
    int base = (state & kStatePaused) ? 3 : 0;
    if (state & kStateRewind) return stateStr[base + 1];   // rewinding wins over fast-forward
    if (state & kStateForward) return stateStr[base + 2];
    return stateStr[base];
}

// ---- Signals ----------------------------------------------------------------------------

namespace {

volatile sig_atomic_t stopSignal = 0;

void on_stop_signal(int sig) { stopSignal = sig; }

}  // namespace

void dkernel_installSignals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // installed before SDL starts: SDL then keeps ours instead of its own
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool dkernel_stopRequested() { return stopSignal != 0; }

void dkernel_stopPoint()
{
    if (stopSignal != 0) throw DemoQuit{};
}
