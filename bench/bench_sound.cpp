// The music layer's cost: decoding (and resampling) a music file plus one spectrum per
// drawn frame, against the real time the music lasts; and the cost of one spectrum.
//
// Reading the figures: "x_realtime" is seconds of music decoded per second of processor
// time (the baseline is real time: 1 means just fast enough). BM_Spectrum's time per
// iteration is one spectrum of the last 1024 output samples, and "frame_budget_share" that
// cost against one frame at 60 frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "../tests/unit/sound_audio.h"
#include "music/soundlayer.h"

using namespace sound_test;

namespace {

constexpr double kSeconds = 10.0;
constexpr int kFrameAudio = kSndMixRate / 25;   // output frames per drawn frame at 25 fps
constexpr double kFrameBudget = 1.0 / 60;       // seconds

struct Files {
    TempDir dir;
    std::vector<unsigned char> music[2], low[2];
    Files()
    {
        for (Codec c : {Codec::Ogg, Codec::Mp3}) {
            music[int(c)] = read_bytes(encode(dir, "music", make_signal(kSndMixRate, kSeconds), kSndMixRate, c));
            low[int(c)] = read_bytes(encode(dir, "low", make_signal(22050, kSeconds), 22050, c));
        }
    }
};

Files& files()
{
    static Files f;
    return f;
}

void start_silent()
{
    if (!snd_started()) snd_init(SndOutput::Silent);
    snd_spectrum_enable(true);
}

// Plays a whole file through the mixer, taking one spectrum per drawn frame.
void decode_file(benchmark::State& state, const std::vector<unsigned char>& bytes, bool spectrum)
{
    start_silent();
    auto s = snd_stream_open(bytes.data(), bytes.size());
    if (!s) {
        state.SkipWithError("the music could not be encoded or opened");
        return;
    }
    std::vector<int16_t> out(2 * kFrameAudio);
    for (auto _ : state) {
        snd_stream_seek(s.get(), 0);
        snd_stream_play(s.get());
        while (snd_channels_playing() > 0) {
            snd_silent_mix(out.data(), kFrameAudio);
            if (spectrum) benchmark::DoNotOptimize(snd_spectrum());
        }
        snd_stream_stop(s.get());
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeWithSpectrum(benchmark::State& state)
{
    decode_file(state, files().music[state.range(0)], true);
    state.SetLabel(codec_name(Codec(state.range(0))));
}
BENCHMARK(BM_DecodeWithSpectrum)->Arg(int(Codec::Ogg))->Arg(int(Codec::Mp3))->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state)
{
    decode_file(state, files().music[state.range(0)], false);
    state.SetLabel(codec_name(Codec(state.range(0))));
}
BENCHMARK(BM_DecodeOnly)->Arg(int(Codec::Ogg))->Arg(int(Codec::Mp3))->Unit(benchmark::kMillisecond);

void BM_DecodeResampledWithSpectrum(benchmark::State& state)
{
    decode_file(state, files().low[state.range(0)], true);
    state.SetLabel(std::string(codec_name(Codec(state.range(0)))) + " at 22050 Hz");
}
BENCHMARK(BM_DecodeResampledWithSpectrum)->Arg(int(Codec::Ogg))->Arg(int(Codec::Mp3))->Unit(benchmark::kMillisecond);

void BM_Spectrum(benchmark::State& state)
{
    start_silent();
    const auto& bytes = files().music[int(Codec::Ogg)];
    auto s = snd_stream_open(bytes.data(), bytes.size());
    std::vector<int16_t> out(2 * 4096);
    if (s) {
        snd_stream_play(s.get());
        snd_silent_mix(out.data(), 4096);   // music in the analysed window
    }
    for (auto _ : state) benchmark::DoNotOptimize(snd_spectrum());
    // the time per iteration is the cost of one spectrum; here also as a share of a frame
    state.counters["frame_budget_share"] = benchmark::Counter(
        double(state.iterations()) * kFrameBudget, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (s) snd_stream_stop(s.get());
}
BENCHMARK(BM_Spectrum)->Unit(benchmark::kMicrosecond);

}  // namespace

// Opening music followed by a long tail of junk (here 64 MB of zeros) against opening the
// same music alone: "tail_ratio" near 1 means the junk costs no more than a pass over it.
void BM_OpenWithJunkTail(benchmark::State& state)
{
    const std::vector<unsigned char>& clean = files().music[state.range(0)];
    std::vector<unsigned char> tailed = clean;
    tailed.resize(clean.size() + (64u << 20), 0);
    double cleanSeconds = 0, tailedSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(snd_stream_open(clean.data(), clean.size()));
        auto t1 = std::chrono::steady_clock::now();
        auto s = snd_stream_open(tailed.data(), tailed.size());
        auto t2 = std::chrono::steady_clock::now();
        if (!s) state.SkipWithError("the music with a tail did not open");
        cleanSeconds += std::chrono::duration<double>(t1 - t0).count();
        tailedSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["tail_ratio"] = tailedSeconds / std::max(cleanSeconds, 1e-9);
    state.SetLabel(codec_name(Codec(state.range(0))));
}
BENCHMARK(BM_OpenWithJunkTail)->Arg(int(Codec::Ogg))->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
