// The edit loop on a demo folder (default: the built sample demo): a cold start (scripts,
// window, sound, loading pass), the live reload after a one-line change to one script, and
// the check mode and the timeline picture (its music read afresh), each timed in one process.
// Needs a display (xvfb-run).
//
//   cd build && xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "sleep 1; bench/bench_reload sample"
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::vector<double> reloads;
    bool reloaded = true;
    try {
        auto start = std::chrono::steady_clock::now();
        std::vector<CheckProblem> problems = check_demo();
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
    fs::remove_all(folder);

    std::sort(reloads.begin(), reloads.end());
    const double reload = reloads[reloads.size() / 2];
    std::fprintf(report, "demo: %s\n", source.c_str());
    std::fprintf(report, "cold start (scripts, window, sound, loading pass): %7.1f ms\n", cold * 1000);
    std::fprintf(report, "reload after a one-line change, median of %zu:      %7.1f ms  (%.0f%% of the cold start)%s\n",
                reloads.size(), reload * 1000, reload / cold * 100, reloaded ? "" : "  FAILED");
    std::fprintf(report, "check mode (no window):                            %7.1f ms  (%.0f%% of the cold start)\n",
                check * 1000, check / cold * 100);
    std::fprintf(report, "timeline picture (scripts, music, SVG):            %7.1f ms  (%.0f%% of the cold start)\n",
                timeline * 1000, timeline / cold * 100);
    return reloaded ? 0 : 1;
}
