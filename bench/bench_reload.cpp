// The edit loop on a demo folder (default: the built sample demo): a cold start to the first
// frame (scripts, window, sound, loading pass, one frame), the live reload after a one-line
// change to one script, and the check mode (the real loading pass off screen) and the
// timeline picture (its music read afresh), each timed in one process. The check runs first,
// so it pays for loading the GL driver that the cold start after it finds loaded: its share
// of the cold start is not flattered. Goal: the check within a third of the cold start.
// Needs a display (xvfb-run).
//
//   cd build && xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "sleep 1; bench/bench_reload sample"
#include <SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/check.h"
#include "base/demo.h"
#include "app/mainloop.h"
#include "base/report.h"
#include "app/startup.h"
#include "app/timeline_svg.h"
#include "app/watch.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One line of the script changed: its first "layer" line says the layer again with a comment.
void change_one_line(const fs::path& script, int round)
{
    std::string text = read_text(script);
    const size_t at = text.find("\nlayer ");
    const size_t end = text.find('\n', at + 1);
    const std::string line = text.substr(at + 1, end - at - 1);
    const size_t comment = line.find(" ;");
    text.replace(at + 1, line.size(), line.substr(0, comment) + " ; edit " + std::to_string(round));
    std::ofstream(script, std::ios::binary) << text;
}

extern "C" char** environ;

// Processor time a process has used so far (user and system, all its threads), in ms.
double cpu_ms(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));   // after the command's name
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

struct Timing {
    double wall = -1, cpu = -1;   // ms
};

// The player started with args, timed until done() holds (checked every millisecond) or,
// without done, until it exits; wall -1 when it could not be started or ended first.
Timing player_time(const fs::path& player, std::vector<std::string> args, const std::function<bool()>& done = nullptr)
{
    args.insert(args.begin(), player.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Timing t;
    if (posix_spawn(&pid, player.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return t;
    int status = 0;
    if (done) {
        while (!done()) {
            if (waitpid(pid, &status, WNOHANG) == pid) return t;   // ended before it was done
            usleep(1000);
        }
        t = {seconds_since(start) * 1000, cpu_ms(pid)};
        waitpid(pid, &status, 0);
        return t;
    }
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval& v) { return v.tv_sec * 1000.0 + v.tv_usec / 1000.0; };
    return {seconds_since(start) * 1000, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The check and a cold start as processes of their own, seven times each, alternating: the
// check to its exit, the start until its first recorded frame is written. Wall-clock time
// depends on what else the machine runs; processor time less so.
void compare_processes(const fs::path& folder, FILE* report)
{
    const fs::path player = fs::canonical("/proc/self/exe").parent_path().parent_path() / "travek";
    std::vector<double> checkWall, checkCpu, startWall, startCpu;
    for (int round = 0; round < 7; round++) {
        const Timing check = player_time(player, {"--check", folder.string()});
        const fs::path frames = folder / ("frames" + std::to_string(round));
        const Timing start = player_time(player, {"--record", frames.string(), "--end", "1", folder.string()},
                                         [&] { return fs::exists(frames / "00000000.tga"); });
        checkWall.push_back(check.wall), checkCpu.push_back(check.cpu);
        startWall.push_back(start.wall), startCpu.push_back(start.cpu);
    }
    const double cw = median(checkWall), cc = median(checkCpu), sw = median(startWall), sc = median(startCpu);
    std::fprintf(report, "as processes, median of 7 (wall clock / processor):\n");
    std::fprintf(report, "  cold start to the first frame (travek --record):  %7.1f ms / %7.1f ms\n", sw, sc);
    std::fprintf(report, "  check mode (travek --check):                      %7.1f ms / %7.1f ms  "
                         "(%.0f%% / %.0f%% of the cold start; goal 33%%)\n", cw, cc, cw / sw * 100, cc / sc * 100);
}

}   // namespace

int main(int argc, char** argv)
{
    const fs::path source = fs::absolute(argc > 1 ? argv[1] : "sample");
    if (!fs::exists(source / "demo.tvk")) {
        std::fprintf(stderr, "no demo in '%s' (give the folder of a built demo)\n", source.c_str());
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path folder = fs::temp_directory_path() / ("travek-bench-reload-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::copy(source, folder, fs::copy_options::recursive);
    if (chdir(folder.c_str()) != 0) return 1;
    // the trace of the start goes to the logs, as in the player; the figures to the terminal
    FILE* report = fdopen(dup(STDOUT_FILENO), "w");
    if (!report || !std::freopen("stderr.txt", "w", stderr) || !std::freopen("stdout.txt", "w", stdout)) return 1;

    double cold = 0, check = 0, timeline = 0;
    std::vector<CheckProblem> problems;
    std::vector<double> reloads;
    bool reloaded = true;
    try {
        auto start = std::chrono::steady_clock::now();
        problems = check_demo();
        // the notes of files no section names are information, not problems
        std::erase_if(problems, [](const CheckProblem& p) { return p.note; });
        check = seconds_since(start);

        start = std::chrono::steady_clock::now();
        std::string why;
        check_readScripts();
        if (!timeline_write("timeline.svg", why)) throw DemoError("timeline: " + why);
        timeline = seconds_since(start);

        demoOptions = DemoOptions{};
        demoOptions.watch = true;
        start = std::chrono::steady_clock::now();
        watch_startNoting();
        dkernel_loadScripts();
        dkernel_initDemo();
        watch_begin();
        dkernel_doExec();   // the first frame
        cold = seconds_since(start);
        for (int i = 0; i < 10; i++) dkernel_doExec();

        for (int round = 0; round < 7; round++) {
            change_one_line("scene8_finale.tvk", round);
            start = std::chrono::steady_clock::now();
            reloaded = watch_reload() && reloaded;
            reloads.push_back(seconds_since(start));
            dkernel_doExec();
        }
        watch_end();
        dkernel_closeDemo();
    } catch (const DemoError& e) {
        std::fprintf(report, "Error: %s\n", e.what());
        return 1;
    }
    std::sort(reloads.begin(), reloads.end());
    const double reload = reloads[reloads.size() / 2];
    std::fprintf(report, "demo: %s\n", source.c_str());
    std::fprintf(report, "cold start to the first frame:                     %7.1f ms\n", cold * 1000);
    std::fprintf(report, "reload after a one-line change, median of %zu:      %7.1f ms  (%.0f%% of the cold start)%s\n",
                reloads.size(), reload * 1000, reload / cold * 100, reloaded ? "" : "  FAILED");
    std::fprintf(report, "check mode (real loads off screen, no window):     %7.1f ms  (%.0f%% of the cold start; goal 33%%)%s\n",
                check * 1000, check / cold * 100, problems.empty() ? "" : "  PROBLEMS");
    std::fprintf(report, "timeline picture (scripts, music, SVG):            %7.1f ms  (%.0f%% of the cold start)\n",
                timeline * 1000, timeline / cold * 100);
    compare_processes(folder, report);
    fs::remove_all(folder);
    return reloaded ? 0 : 1;
}
