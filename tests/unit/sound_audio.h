// Music files for the sound tests: a known signal, encoded to Ogg Vorbis (oggenc, from
// vorbis-tools) or MP3 (lame) in a temporary folder, and the means to find where in that
// signal a piece of decoded output lies.
#pragma once
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace sound_test {

// A temporary folder removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "travek_sound_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Three tones whose frequencies step up every second, so that both the second and the
// exact sample can be told from a short piece of output. Every second starts at a peak
// (cosines of whole frequencies), so music started there is not silent from its first
// sample. Interleaved stereo, -1..1.
inline float signal_frequency(int tone, int second)
{
    // whole numbers of Hz with no common divisor: no second of the signal repeats itself
    // within a shorter period, so a piece of output has one place in it
    static constexpr float base[3] = {301.0f, 2503.0f, 6113.0f};
    static constexpr float step[3] = {53.0f, 173.0f, 229.0f};
    return base[tone] + step[tone] * float(second);
}

inline std::vector<float> make_signal(int rate, double seconds)
{
    const size_t frames = size_t(seconds * rate);
    std::vector<float> out(2 * frames);
    for (size_t i = 0; i < frames; i++) {
        double t = double(i) / rate;
        int second = int(i / size_t(rate));
        double v = 0;
        for (int k = 0; k < 3; k++) v += 0.22 * std::cos(2 * std::numbers::pi * signal_frequency(k, second) * t);
        out[2 * i] = float(v);
        out[2 * i + 1] = float(0.8 * v);
    }
    return out;
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<unsigned char> read_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

enum class Codec { Ogg, Mp3 };
inline const char* codec_name(Codec c) { return c == Codec::Ogg ? "ogg" : "mp3"; }

// Encodes interleaved stereo samples; the path of the new file, or empty when the encoder failed.
inline std::string encode(const TempDir& dir, const std::string& name, const std::vector<float>& stereo, int rate,
                          Codec codec)
{
    std::vector<unsigned char> raw(stereo.size() * 2);
    for (size_t i = 0; i < stereo.size(); i++) {
        auto v = int16_t(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, stereo[i])) * 32767.0f));
        raw[2 * i] = uint8_t(v & 0xff);
        raw[2 * i + 1] = uint8_t((uint16_t(v) >> 8) & 0xff);
    }
    std::string rawPath = dir.file(name + ".raw");
    write_bytes(rawPath, raw);
    std::string out = dir.file(name + "." + codec_name(codec));
    char khz[32];
    std::snprintf(khz, sizeof khz, "%g", rate / 1000.0);
    std::string cmd = codec == Codec::Ogg
        ? "oggenc -Q -r -B 16 -C 2 -R " + std::to_string(rate) + " --raw-endianness 0 -q 6 -o '" + out + "' '" + rawPath + "'"
        : "lame --quiet -r -s " + std::string(khz) + " --bitwidth 16 --signed --little-endian -m s -b 128 '" + rawPath + "' '" + out + "'";
    if (std::system((cmd + " 2>/dev/null").c_str()) != 0) return {};
    // TRAVEK_SEED_DIR: the music files the tests write also seed the music fuzz target
    if (const char* seeds = std::getenv("TRAVEK_SEED_DIR")) {
        std::error_code ec;
        std::filesystem::create_directories(seeds, ec);
        std::filesystem::copy_file(out, std::filesystem::path(seeds) / (name + std::to_string(rate) + "." + codec_name(codec)),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return out;
}

// A signal of some seconds at 44100 Hz, encoded once as Ogg and as MP3 (empty when the
// encoder is missing), in a folder of its own.
struct EncodedMusic {
    TempDir dir;
    std::vector<float> signal;
    std::vector<unsigned char> file[2];
    explicit EncodedMusic(double seconds, int rate = 44100) : signal(make_signal(rate, seconds))
    {
        for (Codec c : {Codec::Ogg, Codec::Mp3}) file[int(c)] = read_bytes(encode(dir, "music", signal, rate, c));
    }
    // Writes one of the files into a folder as music.ogg or music.mp3; returns that name.
    std::string put(const std::string& folder, Codec c) const
    {
        if (file[int(c)].empty()) throw std::runtime_error("the encoder failed: install vorbis-tools and lame");
        std::string name = std::string("music.") + codec_name(c);
        write_bytes(folder + "/" + name, file[int(c)]);
        return name;
    }
};

// Mean squared difference between output frames and the signal from a frame on (left channel).
inline double mismatch(const std::vector<float>& signal, const std::vector<int16_t>& out, int64_t from, size_t frames)
{
    double sum = 0;
    for (size_t i = 0; i < frames; i++) {
        int64_t j = from + int64_t(i);
        double ref = (j >= 0 && size_t(j) < signal.size() / 2) ? signal[2 * j] : 0.0;
        double d = out[2 * i] / 32767.0 - ref;
        sum += d * d;
    }
    return sum / double(frames);
}

// The frame of the signal that the output starts at, searched within +-radius of a guess.
inline int64_t locate(const std::vector<float>& signal, const std::vector<int16_t>& out, int64_t guess, int radius,
                      size_t frames = 4096)
{
    int64_t best = guess;
    double bestErr = std::numeric_limits<double>::max();
    for (int64_t d = -radius; d <= radius; d++) {
        double e = mismatch(signal, out, guess + d, frames);
        if (e < bestErr) {
            bestErr = e;
            best = guess + d;
        }
    }
    return best;
}

}  // namespace sound_test
