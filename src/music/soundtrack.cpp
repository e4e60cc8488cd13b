// The recording's sound track. The header is brought up to date after every frame, so the
// file is a complete WAV whenever the player stops, also when it is killed.
#include "music/soundtrack.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/report.h"
#include "base/zfile.h"
#include "music/soundlayer.h"

namespace {

struct Soundtrack {
    int fd = -1;
    std::string path;
    float fps = 25;
    int64_t dataBytes = 0;           // bytes of samples written so far (the furthest frame)
    std::vector<int16_t> samples;    // one frame, interleaved stereo
};

Soundtrack track;

constexpr int kBytesPerFrame = 4;   // 16-bit stereo

void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

void put16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

[[noreturn]] void track_failed(int err)
{
    std::string path = track.path;
    ::close(track.fd);
    track.fd = -1;
    dkernel_error("cannot write the sound track '%s': %s", path.c_str(), std::strerror(err ? err : EIO));
}

void write_at(const void* data, size_t bytes, int64_t offset)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        ssize_t n = pwrite(track.fd, p, bytes, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) track_failed(n < 0 ? errno : ENOSPC);
        p += n;
        bytes -= size_t(n);
        offset += n;
    }
}

void write_header()
{
    unsigned char h[kWavHeaderSize] = {};
    // the sizes are 32-bit: a track beyond 4 GB keeps the largest size the format can say
    uint32_t data = uint32_t(std::min<int64_t>(track.dataBytes, 0xffffffffLL - kWavHeaderSize));
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);                                 // PCM
    put16(h + 22, 2);                                 // stereo
    put32(h + 24, kSndMixRate);
    put32(h + 28, kSndMixRate * kBytesPerFrame);
    put16(h + 32, kBytesPerFrame);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    write_at(h, sizeof h, 0);
}

}  // namespace

int64_t soundtrack_firstSample(int frame, float fps)
{
    // the product is exact in double for any frame count a recording reaches
    return int64_t(std::floor(double(frame) * kSndMixRate / double(fps) + 1e-6));
}

void soundtrack_open(const std::string& path, float fps)
{
    soundtrack_close();
    std::string why;
    int fd = zfile_createFd(path, why);
    if (fd < 0) dkernel_error("cannot write the sound track '%s': %s", path.c_str(), why.c_str());
    track.fd = fd;
    track.path = path;
    track.fps = fps;
    track.dataBytes = 0;
    write_header();
}

int64_t soundtrack_mix(int frame, float fps, std::vector<int16_t>& samples)
{
    samples.clear();
    if (frame < 0) return 0;
    int64_t first = soundtrack_firstSample(frame, fps);
    int64_t count = soundtrack_firstSample(frame + 1, fps) - first;
    if (count <= 0) return 0;
    samples.assign(size_t(2 * count), 0);
    // the silent output mixes only while the sound system runs; otherwise the frame is silence
    snd_silent_mix(samples.data(), int(count));
    return count;
}

void soundtrack_frame(int frame)
{
    if (track.fd < 0 || frame < 0) return;
    int64_t first = soundtrack_firstSample(frame, track.fps);
    int64_t count = soundtrack_mix(frame, track.fps, track.samples);
    if (count <= 0) return;
    int64_t offset = first * kBytesPerFrame;
    write_at(track.samples.data(), size_t(count) * kBytesPerFrame, kWavHeaderSize + offset);
    track.dataBytes = std::max(track.dataBytes, offset + count * kBytesPerFrame);
    write_header();
}

void soundtrack_close()
{
    if (track.fd < 0) return;
    int fd = track.fd;
    track.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        int err = errno;
        dkernel_error("cannot write the sound track '%s': %s", track.path.c_str(), std::strerror(err));
    }
}
