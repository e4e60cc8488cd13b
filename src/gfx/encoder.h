// The export's encoder: ffmpeg as a child process, fed the frames as raw RGB through one pipe
// and the sound track as raw 16-bit stereo samples through a second, in step, and writing
// the video file itself. The container follows the file's extension.
//
// Why a pipe to the ffmpeg program rather than linking libavcodec: the encoder then runs as
// a process of its own beside the renderer, on the other core, with no thread of ours; its
// failures (a codec missing, a full disk, a crash) end that process, not the player, and
// come back as its exit status and its last message; and the player links nothing new.
// Handing a frame to the pipe costs about a millisecond, waiting for ffmpeg included (the
// export's line in stderr.txt says how long it took in all; see bench/export.sh).
//
// Both pipes are written without blocking and drained together (poll), so the encoder can
// read whichever input it needs next: neither side waits on the other for ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A kind of video file: its extension, ffmpeg's name for the container, and the codecs.
struct VideoKind {
    const char* extension;   // ".mp4"
    const char* format;      // "mp4"
    const char* videoCodec;  // "libx264"
    const char* audioCodec;  // "aac"
    const char* audioRate;   // "192k"
};

const VideoKind* encoder_kind(const std::string& path);   // by the extension (any case); null when none fits
std::string encoder_kindNames();                           // ".mp4, .mkv, .webm or .mov"
bool encoder_isPreset(const std::string& name);            // an x264 speed preset, "ultrafast" to "veryslow"
// Why the video cannot be written at path (an unknown extension, a missing or unwritable
// folder, a folder or a link of that name); empty when it can.
std::string encoder_pathProblem(const std::string& path);

struct EncoderSettings {
    std::string path;        // the video file
    int width = 0, height = 0;
    float fps = 25;
    int crf = -1;            // -1: the kind's default
    std::string preset;      // empty: the default (the draft preset when draft)
    bool draft = false;      // --low: quick and small rather than good
    bool piece = false;      // a part of an export, to be joined: the sound as it is (16-bit PCM), coded once when joined
};

std::vector<std::string> encoder_arguments(const EncoderSettings& settings);   // ffmpeg's command line

void encoder_open(const EncoderSettings& settings);   // starts ffmpeg (fatal when it cannot start)
// One frame: width x height pixels as blue, green, red and a byte unused, rows from the bottom up, and its samples (interleaved
// stereo). Fatal, naming the file, when the encoder has stopped.
void encoder_frame(const unsigned char* pixels, const int16_t* samples, size_t sampleFrames);
// Everything written and ffmpeg waited for; fatal, naming the file, when it failed or when
// the file does not read back as seconds long (ffprobe). Returns the file's size in bytes.
int64_t encoder_close(double seconds);
void encoder_abort();   // after a failure elsewhere: ffmpeg ended, the unfinished file removed
bool encoder_isOpen();
double encoder_cpuSeconds();   // the processor time ffmpeg used, once encoder_close waited for it
