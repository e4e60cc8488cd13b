/*
 * Runs one export as several copies of the player at once and joins their pieces with ffmpeg.
 * jobs_main forks one child per part through spawn. Each child reruns this executable with the
 * arguments jobs_partArguments builds, and its standard error goes to a file beside its piece.
 * wait_parts then polls the children, relays their progress lines from those files, and stops the
 * others when one fails. The pid list running is shared with the signal handler, so an interrupt
 * reaches every part. Once all parts succeed, write_list writes a concat list and
 * jobs_joinArguments builds the ffmpeg command; pieces, list and error files are removed on every
 * path out.
 */
#include "app/jobs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/report.h"
#include "gfx/encoder.h"

namespace {

struct Part {
    pid_t pid = -1;
    std::string piece, errors;   // the piece's file; where its standard error goes
    // The raw status from waitpid, read through succeeded; it stays 0 until the part is reaped.
    int status = 0;
};

// The parts running, for a stop signal to reach them (a kill of the player alone, not by the terminal).
std::vector<pid_t> running;

// Installed for SIGINT and SIGTERM by jobs_main. Entries set to -1, for parts never started or
// already reaped, are skipped, so a pid the system has handed out again is not signalled.
void stop_parts(int)
{
    for (pid_t pid : running)
        if (pid > 0) kill(pid, SIGTERM);
}

// Runs args (argv[0] a path or a program's name) with its standard error into errorsPath; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& args, const std::string& errorsPath, bool self)
{
    std::fflush(stderr);
    std::fflush(stdout);
    pid_t pid = fork();
    // fork gives -1 on failure and the child's pid to the parent, and both are returned as they
    // are; only the child, which sees 0, goes on below.
    if (pid != 0) return pid;
    // The child is sent SIGTERM if the parent dies, so a player killed outright leaves no part
    // rendering.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = ::open("/dev/null", O_RDWR);
    int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard input and output go to /dev/null, and standard error to the errors file, truncated
    // first; wait_parts reads that file for progress and jobs_main prints it when the part fails.
    if (null >= 0) dup2(null, 0), dup2(null, 1);
    if (errors >= 0) dup2(errors, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // self runs this same executable through /proc/self/exe, whatever argv[0] says; otherwise
    // argv[0] is looked up in PATH, as for ffmpeg.
    if (self)
        execv("/proc/self/exe", argv.data());
    else
        execvp(argv[0], argv.data());
    // Reached only when exec failed: the message lands in the errors file, and exit status 127 is
    // what the parent then sees as a failure.
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

int wait_for(pid_t pid)
{
    int status = 0;
    // Retries when a signal, such as one handled by the stop handler, interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void remove_files(const std::vector<Part>& parts)
{
    for (const Part& p : parts) ::unlink(p.piece.c_str()), ::unlink(p.errors.c_str());
}

// The progress lines a part wrote since the last call, each shown as "part K of N: ...".
// A part's terminal is its errors file, so it writes a plain line at every tenth of the way.
void relay_progress(const Part& p, int k, int parts, std::streamoff& shown)
{
    std::ifstream in(p.errors);
    in.seekg(shown);
    std::string line;
    // A last line without its newline makes getline reach end of file, so it is not shown and
    // shown stays before it; the next call reads it again once it is finished. Only lines
    // beginning "Exporting " are relayed.
    while (std::getline(in, line) && !in.eof()) {
        shown = in.tellg();
        if (line.rfind("Exporting ", 0) == 0) std::fprintf(stderr, "part %d of %d: %s\n", k, parts, line.c_str());
    }
}

// Waits for every part, showing their progress; on the first that fails the others are
// stopped. The failed part, or -1.
int wait_parts(std::vector<Part>& parts)
{
    int failed = -1;
    std::vector<std::streamoff> shown(parts.size(), 0);
    for (size_t done = 0; done < parts.size();) {
        int status = 0;
        // With WNOHANG, 0 means no part has finished yet; the progress of every part is then
        // relayed and the loop sleeps 200 ms. An error other than EINTR, such as no children left,
        // ends the loop.
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) {
            for (size_t i = 0; i < parts.size(); i++) relay_progress(parts[i], int(i) + 1, int(parts.size()), shown[i]);
            if (pid < 0 && errno != EINTR) break;
            usleep(200 * 1000);
            continue;
        }
        done++;
        for (size_t i = 0; i < parts.size(); i++) {
            if (parts[i].pid != pid) continue;
            parts[i].status = status;
            // The reaped pid leaves running, so the signal handler no longer targets it.
            running[i] = -1;
            // Only the first failure is recorded; the other parts get SIGTERM, end with failures
            // of their own and are still reaped by this loop.
            if (!succeeded(status) && failed < 0) {
                failed = int(i);
                for (const Part& other : parts)
                    if (other.pid != pid) kill(other.pid, SIGTERM);
            }
        }
    }
    // After success, one more relay shows the lines written since the last poll; after a failure
    // the whole errors file is printed instead.
    if (failed < 0)
        for (size_t i = 0; i < parts.size(); i++) relay_progress(parts[i], int(i) + 1, int(parts.size()), shown[i]);
    return failed;
}

double children_cpu()
{
    struct rusage usage {};
    // RUSAGE_CHILDREN sums the user and system time of children already waited for, here the parts
    // and the join.
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The concat demuxer's list: one piece a line, quoted.
std::string write_list(const std::vector<Part>& parts, const std::string& video)
{
    const std::string list = video + ".parts.txt";
    std::ofstream out(list);
    for (const Part& p : parts) {
        std::string quoted;
        // Example: a piece named a'b.mkv is written as file 'a'\''b.mkv', where the quote closes,
        // an escaped quote follows, and the quote reopens.
        for (char c : p.piece) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out << "file '" << quoted << "'\n";
    }
    // An empty result means the list could not be written, and jobs_main then treats the join as
    // failed.
    return out ? list : "";
}

}  // namespace

// Example: "out.mp4" and 3 give "out.mp4.part3.mkv".
std::string jobs_piecePath(const std::string& video, int part) { return video + ".part" + std::to_string(part) + ".mkv"; }

std::vector<std::string> jobs_partArguments(int argc, char** argv, int part, int parts, const std::string& piece)
{
    std::vector<std::string> args = {argv[0]};
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Only options before the first "--" are dropped; "--" itself and everything after it are
        // kept as they are.
        if (!optionsEnd && arg == "--") optionsEnd = true;
        // Example: for part 2, travek --jobs 4 --export v.mp4 demo becomes travek --export
        // v.mp4.part2.mkv --part 2/4 demo.
        if (!optionsEnd && (arg == "--jobs" || arg == "--export")) {
            i++;   // its value
            continue;
        }
        if (!optionsEnd && (arg.rfind("--jobs=", 0) == 0 || arg.rfind("--export=", 0) == 0)) continue;
        args.push_back(arg);
    }
    // before any "--", where options are still read
    const std::vector<std::string> own = {"--export", piece, "--part", std::to_string(part) + "/" + std::to_string(parts)};
    args.insert(args.begin() + 1, own.begin(), own.end());
    return args;
}

std::vector<std::string> jobs_joinArguments(const std::string& list, const std::string& video)
{
    // encoder_kind is dereferenced, so video must have a known extension; option parsing refuses
    // --jobs and --export otherwise.
    const VideoKind& kind = *encoder_kind(video);
    // -safe 0 lets the list hold any path. The video stream is copied unchanged, and only the
    // sound is coded, with the kind's codec and rate.
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0",
                                  "-i", list, "-map", "0:v", "-map", "0:a", "-c:v", "copy", "-c:a", kind.audioCodec,
                                  "-b:a", kind.audioRate};
    // +faststart moves the index to the front of .mp4 and .mov files.
    if (std::string(kind.format) == "mp4" || std::string(kind.format) == "mov") a.insert(a.end(), {"-movflags", "+faststart"});
    a.insert(a.end(), {"-f", kind.format, video});
    return a;
}

int jobs_main(int argc, char** argv, const DemoOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    const std::string& video = options.exportFile;
    std::vector<Part> parts(size_t(options.jobs));
    // a stop signal stops the parts, which then fail, so that the pieces are removed as after any failure
    running.assign(parts.size(), -1);
    signal(SIGINT, stop_parts);
    signal(SIGTERM, stop_parts);
    for (int k = 1; k <= options.jobs; k++) {
        Part& p = parts[size_t(k - 1)];
        p.piece = jobs_piecePath(video, k);
        p.errors = p.piece + ".err";
        p.pid = spawn(jobs_partArguments(argc, argv, k, options.jobs, p.piece), p.errors, true);
        running[size_t(k - 1)] = p.pid;
        // A part that cannot be started stops and reaps those already running, then removes what
        // they wrote.
        if (p.pid < 0) {
            std::fprintf(stderr, "travek: cannot start part %d: %s\n", k, std::strerror(errno));
            for (const Part& other : parts) if (other.pid > 0) kill(other.pid, SIGTERM), wait_for(other.pid);
            remove_files(parts);
            return 1;
        }
    }
    std::fprintf(stderr, "travek: exporting '%s' in %d parts at once\n", video.c_str(), options.jobs);
    const int failed = wait_parts(parts);
    if (failed >= 0) {
        const Part& p = parts[size_t(failed)];
        std::fprintf(stderr, "%stravek: part %d of %d failed, so no video was written\n", read_text(p.errors).c_str(), failed + 1,
                     options.jobs);
        remove_files(parts);
        return 1;
    }
    const std::string list = write_list(parts, video);
    const std::string joinErrors = video + ".join.err";
    // Without a list, join stays -1 and so does status, which succeeded does not accept, so the
    // failure path below runs.
    const pid_t join = list.empty() ? -1 : spawn(jobs_joinArguments(list, video), joinErrors, false);
    const int status = join > 0 ? wait_for(join) : -1;
    // Read now, before its file is removed below.
    const std::string why = read_text(joinErrors);
    remove_files(parts);
    ::unlink(list.c_str());
    ::unlink(joinErrors.c_str());
    // The video is removed after a failed join, so no partial file is left behind.
    if (!succeeded(status)) {
        ::unlink(video.c_str());
        std::fprintf(stderr, "%stravek: cannot join the parts into '%s'\n", why.c_str(), video.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // wall is steady-clock time since the start; the processor time adds up every part and ffmpeg,
    // so it can exceed wall on several cores.
    std::fprintf(stderr, "travek: wrote '%s' from %d parts in %.1f s (processor time of the parts and ffmpeg: %.1f s)\n",
                 video.c_str(), options.jobs, wall, children_cpu());
    return 0;
}
