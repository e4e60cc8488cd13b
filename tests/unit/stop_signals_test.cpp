// Stop signals: a player stuck where it checks for none (a read that never returns) still ends,
// with its log complete, after the grace; a second signal ends it at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/demo.h"
#include "support/demo_folder.h"

namespace {

struct Stopped {
    bool ended = false;   // before the deadline
    int status = -1;      // exit status
};

// A child process that logs half a line into log, installs the stop signals and then blocks
// in a read that never returns; it is sent signals SIGTERMs and waited for (killed after a
// generous deadline, so that a missing watchdog fails the test instead of hanging it).
Stopped stop_stuck_child(const std::string& log, int signals)
{
    int ready[2], never[2];
    if (pipe(ready) != 0 || pipe(never) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stderr)) _exit(127);
        setvbuf(stderr, nullptr, _IOLBF, 1 << 16);   // as the player's log
        std::fprintf(stderr, "    dkernel:loadScriptFile: Opening script file ./x.tvk... ");
        dkernel_installSignals();
        [[maybe_unused]] ssize_t w = write(ready[1], "r", 1);
        char c;
        [[maybe_unused]] ssize_t r = read(never[0], &c, 1);   // nobody writes: blocks for ever
        _exit(0);
    }
    char c;
    [[maybe_unused]] ssize_t r = read(ready[0], &c, 1);
    for (int i = 0; i < signals; i++) {
        kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // one at a time
    }
    Stopped result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.ended = WIFEXITED(status);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (int fd : {ready[0], ready[1], never[0], never[1]}) close(fd);
    return result;
}

}   // namespace

TEST(StopSignals, EndAPlayerStuckInARead)
{
    struct Case {
        const char* name;
        int signals;
        const char* line;
    };
    const Case cases[] = {
        {"after the grace", 1, "Stopped by signal 15: the player came to no point where it could stop in order within 5 s"},
        {"at a second signal", 2, "Stopped at once by a second stop signal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoFolder dir;
        const Stopped stopped = stop_stuck_child(dir.file("stderr.txt"), c.signals);
        EXPECT_TRUE(stopped.ended);
        EXPECT_EQ(stopped.status, 128 + SIGTERM);
        // the half line written before the read is in the log, and ended
        EXPECT_EQ(dir.read("stderr.txt"),
                  std::string("    dkernel:loadScriptFile: Opening script file ./x.tvk... \n") + c.line + "\n");
    }
}
