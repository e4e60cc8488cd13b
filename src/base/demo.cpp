// The demo kernel's shared record, the playback state names and the stop signals.
#include "base/demo.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "base/report.h"

DemoSystem demoSystem;
// warnings name the second of the demo clock
static const bool warningsReadTheClock = (report_clock = &demoSystem.clock.runTime, true);
DemoOptions demoOptions;

void dkernel_resetDemo()
{
    demoSystem = DemoSystem{};
    demoOptions = DemoOptions{};
}

bool dkernel_recordingOver() { return demoSystem.config.record && demoSystem.clock.runTime > demoSystem.config.recordEnd; }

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

volatile sig_atomic_t stopSignal = 0;   // the first stop signal that came
sem_t stopPosted;                       // posted once per stop signal: wakes the watchdog
std::atomic<bool> stopSeen{false};      // the kernel saw the stop at one of its checks and ends in order

void on_stop_signal(int sig)
{
    if (!stopSignal) stopSignal = sig;
    sem_post(&stopPosted);   // safe in a signal handler
}

// Ends the process at once: the logs as far as they were written, then one line saying why.
[[noreturn]] void stop_now(const std::string& why)
{
    for (FILE* log : {stderr, stdout})
        if (ftrylockfile(log) == 0) {   // not while the kernel is stuck halfway through a line of it
            std::fflush(log);
            funlockfile(log);
        }
    const std::string line = why + "\n";
    const std::string logged = "\n" + line;   // the line the kernel was writing may have no end yet
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, logged.data(), logged.size());
    report_toTerminal(line);
    _exit(128 + stopSignal);
}

// Waits for a stop signal; the kernel then has kStopGraceSeconds to see it at one of its checks
// (between frames, every megabyte of a long read or parse) and end in order. A kernel stuck
// where it checks nothing (a read that never returns) is ended here, as is the player when a
// second stop signal comes.
void watchdog()
{
    while (sem_wait(&stopPosted) != 0) {
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStopGraceSeconds);
    bool again = false;   // a second stop signal came
    while (!stopSeen && !again) {
        timespec step{};
        clock_gettime(CLOCK_REALTIME, &step);
        step.tv_nsec += 50'000'000;   // looks again after 50 ms
        if (step.tv_nsec >= 1'000'000'000) {
            step.tv_sec++;
            step.tv_nsec -= 1'000'000'000;
        }
        again = sem_timedwait(&stopPosted, &step) == 0;
        if (!again && !stopSeen && std::chrono::steady_clock::now() >= deadline)
            stop_now(dkernel_format("Stopped by signal %d: the player came to no point where it could stop in order "
                                    "within %d s",
                                    static_cast<int>(stopSignal), kStopGraceSeconds));
    }
    while (!again) again = sem_wait(&stopPosted) == 0;
    stop_now("Stopped at once by a second stop signal");
}

}  // namespace

void dkernel_installSignals()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    sem_init(&stopPosted, 0, 0);
    std::thread(watchdog).detach();
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // installed before SDL starts: SDL then keeps ours instead of its own
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool dkernel_stopRequested()
{
    if (!stopSignal) return false;
    stopSeen = true;
    return true;
}

void dkernel_stopPoint()
{
    if (dkernel_stopRequested()) throw DemoQuit{};
}
