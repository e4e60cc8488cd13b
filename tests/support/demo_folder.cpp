/*
 * Gives a test a private temporary folder, runs the player as a child process inside it and
 * collects its output. The folder lives as long as the object. run sends the child's standard
 * output and error to a sibling "<folder>.terminal" file. terminal() can read that file while run
 * is still waiting, and run deletes it once it has read it into the result.
 */
#include "support/demo_folder.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

DemoFolder::DemoFolder()
{
    // mkdtemp replaces the six X characters in place with a unique suffix and creates the
    // directory, so the buffer itself becomes the path.
    std::string templ = (fs::temp_directory_path() / "travek-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

DemoFolder::~DemoFolder()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

void DemoFolder::write(const std::string& relative, const std::string& content) const
{
    fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

std::string DemoFolder::read(const std::string& relative) const
{
    std::ifstream in(fs::path(path_) / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool DemoFolder::exists(const std::string& relative) const { return fs::exists(fs::path(path_) / relative); }

void DemoFolder::mkdir(const std::string& relative) const { fs::create_directories(fs::path(path_) / relative); }

static std::string read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string DemoFolder::terminal() const { return read_whole(path_ + ".terminal"); }

PlayerRun DemoFolder::run(const std::vector<std::string>& env, int timeoutSeconds,
                          const std::vector<std::string>& args, size_t addressSpace) const
{
    // the terminal: a file beside the folder, so that the player's own files stay as they are
    const std::string terminal = path_ + ".terminal";
    std::vector<char*> argv{const_cast<char*>("travek")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(path_.c_str()) != 0) _exit(127);
        // Both streams end up in the terminal file: stderr is reopened on it and descriptor 1 is
        // duplicated from it.
        if (!freopen(terminal.c_str(), "w", stderr) || dup2(fileno(stderr), 1) < 0) _exit(127);
        // putenv keeps the pointer, not a copy; the strings stay valid in the child's copy of env
        // until execv replaces the process.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
        const rlimit limit{addressSpace, addressSpace};
        // An addressSpace of 0 leaves the limit untouched.
        if (addressSpace && setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        execv(TRAVEK_BIN, argv.data());
        _exit(127);
    }
    PlayerRun result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        // Polls without blocking every 5 ms so the deadline can be checked; with timeoutSeconds 60
        // that is about 12000 polls.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The wait after SIGKILL reaps the killed child and fills status; a killed child is
            // not WIFEXITED, so the reported status becomes -1.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.stderrText = read("stderr.txt");
    result.stdoutText = read("stdout.txt");
    result.terminalText = read_whole(terminal);
    std::error_code ec;
    fs::remove(terminal, ec);
    return result;
}

void stop_player(const std::string& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Only processes whose working directory is exactly this path pass. A process that ends
        // mid-scan makes the read fail and set ec, so it is skipped.
        if (fs::read_symlink(entry.path() / "cwd", ec) != fs::path(folder) || ec) continue;
        if (fs::read_symlink(entry.path() / "exe", ec).filename() != "travek" || ec) continue;
        kill(std::stoi(name), SIGTERM);
    }
}

std::vector<std::string> split_lines(const std::string& text)
{
    // getline drops each '\n', so "a\n\nb\n" gives "a", "", "b" with no empty line after the final
    // newline, and "" gives no lines.
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
