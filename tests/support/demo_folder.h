// A demo folder in a temporary directory: write scripts and data files, run the player in
// it, read back its logs and recorded frames.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct PlayerRun {
    int status = -1;       // exit status (or -1 when killed)
    std::string stderrText;
    std::string stdoutText;
    std::string terminalText;   // what the player wrote to the standard error and output it was started with
};

class DemoFolder {
public:
    DemoFolder();                        // a fresh empty directory
    ~DemoFolder();                       // removed with its contents
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    void write(const std::string& relative, const std::string& content) const;   // makes parent folders
    std::string read(const std::string& relative) const;                         // empty when missing
    bool exists(const std::string& relative) const;
    void mkdir(const std::string& relative) const;

    // Run build/travek in the folder with the given extra environment ("NAME=value") and
    // command-line arguments, killed after timeoutSeconds; with addressSpace, in no more
    // address space than that many bytes (as under "ulimit -v").
    PlayerRun run(const std::vector<std::string>& env = {}, int timeoutSeconds = 60,
                  const std::vector<std::string>& args = {}, size_t addressSpace = 0) const;
    // What a player that run started has written to its terminal so far (another thread may
    // be in run); "" before it wrote anything.
    std::string terminal() const;

private:
    std::string path_;
};

// Ends the players running in the folder as Ctrl+C would (SIGTERM; other tests' players may
// share the virtual display, so no key is sent).
void stop_player(const std::string& folder);

// Lines of a text, each with its line end removed.
std::vector<std::string> split_lines(const std::string& text);
