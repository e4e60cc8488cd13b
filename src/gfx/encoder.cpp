// The export's encoder: ffmpeg started with its standard input as the frames' pipe and
// descriptor 3 as the samples' pipe, its standard error read back into the log. It runs in a
// process group of its own, so Ctrl+C on the terminal reaches the player only (which then
// ends the export), and it is killed when the player dies, so no half-written file is
// finished as though it were whole.
#include "gfx/encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "base/report.h"
#include "music/soundlayer.h"

namespace {

constexpr VideoKind kKinds[] = {
    {".mp4", "mp4", "libx264", "aac", "192k"},
    {".mov", "mov", "libx264", "aac", "192k"},
    {".mkv", "matroska", "libx264", "aac", "192k"},
    {".webm", "webm", "libvpx-vp9", "libopus", "128k"},
};

constexpr int kDefaultCrfH264 = 20, kDraftCrfH264 = 28;   // visually clean; a quick look
constexpr int kDefaultCrfVp9 = 32, kDraftCrfVp9 = 40;
constexpr const char* kDefaultPreset = "veryfast";
constexpr const char* kDraftPreset = "ultrafast";
constexpr int kPipeBytes = 1 << 20;
constexpr double kFullDiskBytes = 1 << 20;   // less room than this left on the disk counts as full
constexpr double kLengthTolerance = 0.1;   // seconds: the sound's last coded packet may reach past the pictures   // the largest pipe an unprivileged process may ask for

// The x264 speed presets, fastest first; for VP9 the same names pick a deadline and cpu-used.
constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                    "medium",    "slow",      "slower",   "veryslow"};

struct Encoder {
    pid_t pid = -1;
    int video = -1, audio = -1, errors = -1;   // our ends of the three pipes
    std::string path;
    size_t frameBytes = 0;                     // width x height x 4, as ffmpeg was told
    std::vector<unsigned char> audioPending;   // samples not yet taken by the pipe
    size_t audioDone = 0;                      // bytes of audioPending already written
    std::string errorText;                     // what ffmpeg has said, not yet a whole line
    std::string firstError;                    // the first thing ffmpeg said
    double cpuSeconds = 0;                     // ffmpeg's processor time, once it ended
};

Encoder enc;

bool is_h264(const EncoderSettings& s) { return std::string(encoder_kind(s.path)->videoCodec) == "libx264"; }

int preset_index(const std::string& name)
{
    for (int i = 0; i < int(std::size(kPresets)); i++)
        if (name == kPresets[i]) return i;
    return -1;
}

void close_fd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Lines ffmpeg wrote go to the log as they come; the first is kept for the error message.
void take_errors(const char* text, size_t size)
{
    enc.errorText.append(text, size);
    size_t end;
    while ((end = enc.errorText.find('\n')) != std::string::npos) {
        std::string line = enc.errorText.substr(0, end);
        enc.errorText.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::fprintf(stderr, "ffmpeg: %s\n", line.c_str());
        if (enc.firstError.empty()) enc.firstError = line;   // the cause; what follows are its consequences
    }
}

// Reads what ffmpeg wrote; false at its end.
bool read_errors()
{
    char buffer[4096];
    ssize_t n = ::read(enc.errors, buffer, sizeof buffer);
    if (n > 0) take_errors(buffer, size_t(n));
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

std::string exit_reason(int status)
{
    if (WIFSIGNALED(status)) return dkernel_format("ffmpeg was killed by signal %d", WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && enc.firstError.empty()) return "ffmpeg could not be run";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return dkernel_format("ffmpeg ended with status %d", WEXITSTATUS(status));
    return "";
}

// ffmpeg's end: the rest of what it said, and why it failed; empty when it succeeded.
std::string wait_encoder()
{
    close_fd(enc.video);
    close_fd(enc.audio);
    if (enc.errors >= 0) {
        fcntl(enc.errors, F_SETFL, 0);   // blocking now: read to its end
        while (read_errors()) {}
        take_errors("\n", 1);
        close_fd(enc.errors);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(enc.pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    enc.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    enc.pid = -1;
    std::string reason = exit_reason(status);
    if (!reason.empty() && !enc.firstError.empty()) reason += ": " + enc.firstError;
    return reason;
}

// An unfinished video is not left behind to pass for a whole one.
void remove_unfinished()
{
    struct stat st;
    if (lstat(enc.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(enc.path.c_str());
}

[[noreturn]] void encoder_failed(const std::string& why)
{
    std::string reason = why;
    if (enc.pid > 0) {
        std::string ended = wait_encoder();
        if (!ended.empty()) reason = ended;
    }
    remove_unfinished();
    enc.audioPending.clear();
    dkernel_error("cannot write the video '%s': %s", enc.path.c_str(), reason.c_str());
}

// Writes what the samples' pipe takes now.
void write_audio()
{
    while (enc.audioDone < enc.audioPending.size()) {
        ssize_t n = ::write(enc.audio, enc.audioPending.data() + enc.audioDone, enc.audioPending.size() - enc.audioDone);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) encoder_failed(std::strerror(errno));
        enc.audioDone += size_t(n);
    }
    enc.audioPending.clear();
    enc.audioDone = 0;
}

bool audio_waiting() { return enc.audio >= 0 && enc.audioDone < enc.audioPending.size(); }

// Waits until the frames' pipe can take more (or, without frames to write, until every
// sample is written), meanwhile writing samples and reading ffmpeg's messages.
void wait_pipes(bool forVideo)
{
    while (forVideo || audio_waiting()) {
        pollfd fds[3] = {{enc.errors, POLLIN, 0}, {audio_waiting() ? enc.audio : -1, POLLOUT, 0},
                         {forVideo ? enc.video : -1, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            encoder_failed(std::strerror(errno));
        }
        // ffmpeg says nothing but errors; after one it may wait for ever for more input
        // before it ends, so the pipes are closed at once and its end awaited
        if (fds[0].revents && (!read_errors() || !enc.firstError.empty())) encoder_failed("ffmpeg stopped");
        if (fds[1].revents & (POLLERR | POLLHUP)) encoder_failed("ffmpeg stopped reading the sound track");
        if (fds[1].revents) write_audio();
        if (fds[2].revents & (POLLERR | POLLHUP)) encoder_failed("ffmpeg stopped reading the frames");
        if (forVideo && fds[2].revents) return;
    }
}

void write_video(const unsigned char* data, size_t size)
{
    while (size > 0) {
        wait_pipes(true);
        ssize_t n = ::write(enc.video, data, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) encoder_failed(std::strerror(errno));
        data += n;
        size -= size_t(n);
    }
}

// A descriptor of the child at a fixed number, open across exec.
void place_fd(int fd, int number)
{
    if (fd == number)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, number);
}

[[noreturn]] void run_ffmpeg(const std::vector<std::string>& args, int videoIn, int audioIn, int errorsOut)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // the samples' end first: 3 may be where the frames' end is now
    int audio = fcntl(audioIn, F_DUPFD_CLOEXEC, 10);
    int video = fcntl(videoIn, F_DUPFD_CLOEXEC, 10);
    place_fd(video, 0);
    place_fd(audio, 3);
    place_fd(errorsOut, 2);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) place_fd(null, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::string why = "cannot run ffmpeg: " + std::string(std::strerror(errno)) + " (install it: apt-get install ffmpeg)\n";
    ssize_t ignored = ::write(2, why.data(), why.size());
    (void)ignored;
    _exit(127);
}

void make_pipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0) dkernel_error("cannot start the encoder: %s", std::strerror(errno));
}

}  // namespace

const VideoKind* encoder_kind(const std::string& path)
{
    size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return nullptr;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const VideoKind& k : kKinds)
        if (ext == k.extension) return &k;
    return nullptr;
}

std::string encoder_kindNames() { return ".mp4, .mkv, .webm or .mov"; }

bool encoder_isPreset(const std::string& name) { return preset_index(name) >= 0; }

std::string encoder_pathProblem(const std::string& path)
{
    if (path.empty() || path.back() == '/') return "a file name is needed";
    if (!encoder_kind(path)) return "the name must end in " + encoder_kindNames();
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "there is no folder '" + folder + "'";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder '" + folder + "' cannot be written";
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "it is a link (nothing is written through one)";
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "it is a folder";
    return "";
}

std::vector<std::string> encoder_arguments(const EncoderSettings& s)
{
    const VideoKind& kind = *encoder_kind(s.path);
    const bool h264 = is_h264(s);
    std::string preset = !s.preset.empty() ? s.preset : s.draft ? kDraftPreset : kDefaultPreset;
    int crf = s.crf >= 0 ? s.crf : h264 ? (s.draft ? kDraftCrfH264 : kDefaultCrfH264) : (s.draft ? kDraftCrfVp9 : kDefaultCrfVp9);
    // frames arrive bottom row first; 4:2:0 colour needs even sides (an odd one gains a black edge)
    std::string filter = "vflip";
    if (s.width % 2 || s.height % 2) filter += ",pad=ceil(iw/2)*2:ceil(ih/2)*2";

    // the inputs are raw and fully described: nothing to probe, so ffmpeg reads neither pipe
    // ahead of the other before it starts (the samples come only with their frames)
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                  "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", dkernel_format("%dx%d", s.width, s.height),
                                  "-framerate", dkernel_format("%.6g", s.fps), "-i", "pipe:0",
                                  "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", std::to_string(kSndMixRate), "-ac", "2",
                                  "-i", "pipe:3", "-map", "0:v", "-map", "1:a", "-vf", filter,
                                  "-c:v", kind.videoCodec, "-pix_fmt", "yuv420p", "-crf", std::to_string(crf)};
    if (h264) {
        a.insert(a.end(), {"-preset", preset});
    } else {
        // the x264 names as VP9 speeds: the three fastest in real-time mode, the rest in good mode
        int i = std::max(0, preset_index(preset));
        const int cpuUsed[] = {8, 7, 6, 5, 4, 3, 2, 1, 0};
        a.insert(a.end(), {"-b:v", "0", "-row-mt", "1", "-deadline", i < 3 ? "realtime" : "good", "-cpu-used",
                           std::to_string(cpuUsed[i])});
    }
    if (s.piece)
        a.insert(a.end(), {"-c:a", "pcm_s16le"});
    else
        a.insert(a.end(), {"-c:a", kind.audioCodec, "-b:a", kind.audioRate});
    if (std::string(kind.format) == "mp4" || std::string(kind.format) == "mov") a.insert(a.end(), {"-movflags", "+faststart"});
    a.insert(a.end(), {"-f", kind.format, s.path});
    return a;
}

void encoder_open(const EncoderSettings& settings)
{
    encoder_abort();
    // a write to a pipe whose reader died is an error to report, not a signal that kills
    signal(SIGPIPE, SIG_IGN);
    int video[2], audio[2], errors[2];
    make_pipe(video);
    make_pipe(audio);
    make_pipe(errors);
    const std::vector<std::string> args = encoder_arguments(settings);
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    std::fprintf(stderr, "Export: %s\n", line.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) run_ffmpeg(args, video[0], audio[0], errors[1]);
    ::close(video[0]);
    ::close(audio[0]);
    ::close(errors[1]);
    enc = Encoder{};
    enc.path = settings.path;
    enc.frameBytes = size_t(settings.width) * settings.height * 4;
    enc.video = video[1];
    enc.audio = audio[1];
    enc.errors = errors[0];
    if (pid < 0) {
        close_fd(enc.video), close_fd(enc.audio), close_fd(enc.errors);
        dkernel_error("cannot start the encoder for '%s': %s", settings.path.c_str(), std::strerror(errno));
    }
    enc.pid = pid;
    fcntl(enc.video, F_SETPIPE_SZ, kPipeBytes);
    for (int fd : {enc.video, enc.audio, enc.errors}) fcntl(fd, F_SETFL, O_NONBLOCK);
}

void encoder_frame(const unsigned char* pixels, const int16_t* samples, size_t sampleFrames)
{
    if (enc.pid <= 0) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    enc.audioPending.insert(enc.audioPending.end(), bytes, bytes + sampleFrames * 4);
    write_audio();
    write_video(pixels, enc.frameBytes);
}

namespace {

// What ffprobe says the video's length is, in seconds; negative when it cannot read it.
double probed_seconds(const std::string& path)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execlp("ffprobe", "ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
               path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
    return std::strtod(text.c_str(), nullptr);
}

// Whether the file's disk has (almost) no room left.
bool disk_full(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    struct statvfs fs;
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
    return statvfs(folder.c_str(), &fs) == 0 && double(fs.f_bavail) * fs.f_frsize < kFullDiskBytes;
}

}  // namespace

int64_t encoder_close(double seconds)
{
    if (enc.pid <= 0) return 0;
    close_fd(enc.video);   // the end of the frames
    wait_pipes(false);     // every sample written
    close_fd(enc.audio);
    std::string failure = wait_encoder();
    if (!failure.empty()) encoder_failed(failure);
    struct stat st;
    if (stat(enc.path.c_str(), &st) != 0 || st.st_size == 0) encoder_failed("ffmpeg wrote nothing");
    // ffmpeg 5.1 ends with status 0 when a full disk cuts the file short while it moves the
    // index to the front (+faststart): the file is read back to see that it is whole
    const double probed = probed_seconds(enc.path);
    if (probed >= 0 && std::fabs(probed - seconds) <= kLengthTolerance) return int64_t(st.st_size);
    std::string why = probed < 0 ? dkernel_format("the file ffmpeg wrote (%lld bytes) cannot be read back",
                                                  static_cast<long long>(st.st_size))
                                 : dkernel_format("the file ffmpeg wrote holds %.2f s, not %.2f s", probed, seconds);
    if (disk_full(enc.path)) why += std::string(" (") + std::strerror(ENOSPC) + ", though ffmpeg did not say so)";
    encoder_failed(why);
    return int64_t(st.st_size);
}

void encoder_abort()
{
    if (enc.pid <= 0) return;
    kill(enc.pid, SIGKILL);
    wait_encoder();
    remove_unfinished();
}

bool encoder_isOpen() { return enc.pid > 0; }

double encoder_cpuSeconds() { return enc.cpuSeconds; }
