// Throughput of the frame-capture path at 640 x 480: the run-length encoder alone (into
// /dev/null) and with the file written, the uncompressed writer, and, as the baseline, a
// plain fwrite of the same number of bytes into the same file. Counters are bytes of
// window pixels per second; at the end every figure is printed as a ratio to the baseline.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gfx/tga.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;
constexpr const char* kBaseline = "plain_fwrite";

// Recording creates a new file per frame. Rewriting one file would measure something else:
// ext4 flushes the old contents of a file truncated by "wb" when it is closed. So every
// iteration writes a new file, and the previous one is removed with the clock stopped.
class FreshFiles {
public:
    explicit FreshFiles(benchmark::State& state) : state_(state) {}
    ~FreshFiles() { std::filesystem::remove(path_); }
    const std::string& next()
    {
        state_.PauseTiming();
        if (!path_.empty()) std::filesystem::remove(path_);
        path_ = (std::filesystem::temp_directory_path()
                 / ("bench_capture_" + std::to_string(getpid()) + "_" + std::to_string(count_++) + ".tga")).string();
        state_.ResumeTiming();
        return path_;
    }

private:
    benchmark::State& state_;
    std::string path_;
    long count_ = 0;
};

using Pixels = std::vector<unsigned char>;

void put(Pixels& p, int x, int y, int r, int g, int b)
{
    unsigned char* q = &p[(static_cast<size_t>(y) * kWidth + x) * 3];
    q[0] = static_cast<unsigned char>(r), q[1] = static_cast<unsigned char>(g), q[2] = static_cast<unsigned char>(b);
}

// What a demo frame looks like: black letterbox bands, a sky gradient, flat shapes,
// a noisy particle area and a smoothly shaded object.
Pixels frame_pixels()
{
    Pixels p(kFrameBytes, 0);
    std::mt19937 rng(1);
    const int band = 60;
    for (int y = band; y < kHeight - band; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (y > 300)
                put(p, x, y, 20, 40 + (y - 300) / 2, 120 + (y - 300) / 3);          // sky: rows of one colour
            else if (x < 200)
                put(p, x, y, 180, 150, 90);                                      // flat wall
            else if (x < 400)
                put(p, x, y, (x * 7 + y * 3) & 255, (x * 3 + y * 5) & 255, 128); // shaded object
            else if (rng() % 4 == 0)
                put(p, x, y, rng() & 255, rng() & 255, rng() & 255);             // sparse particles
            else
                put(p, x, y, 10, 10, 30);                                        // dark background
        }
    return p;
}

Pixels gradient_pixels()   // every pixel differs from its neighbour: raw packets only
{
    Pixels p(kFrameBytes);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) put(p, x, y, x & 255, (x + y) & 255, y & 255);
    return p;
}

Pixels flat_pixels() { return Pixels(kFrameBytes, 0); }

Pixels noise_pixels()
{
    Pixels p(kFrameBytes);
    std::mt19937 rng(2);
    for (auto& b : p) b = static_cast<unsigned char>(rng());
    return p;
}

Pixels content(int which)
{
    switch (which) {
    case 0: return frame_pixels();
    case 1: return gradient_pixels();
    case 2: return flat_pixels();
    default: return noise_pixels();
    }
}

const char* content_name(int which)
{
    static const char* names[] = {"frame", "gradient", "flat", "noise"};
    return names[which];
}

void set_counters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

// The encoder and its buffered output, with the operating system's file cost left out.
void BM_rle_encode(benchmark::State& state)
{
    Pixels pixels = content(static_cast<int>(state.range(0)));
    FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) write_tga_rle_data(sink, pixels.data(), kWidth, kHeight);
    std::fclose(sink);
    state.SetLabel(content_name(static_cast<int>(state.range(0))));
    set_counters(state);
}

void BM_rle_save(benchmark::State& state)
{
    Pixels pixels = content(static_cast<int>(state.range(0)));
    FreshFiles files(state);
    for (auto _ : state) tga_save(files.next(), pixels.data(), kWidth, kHeight, 1);
    state.SetLabel(content_name(static_cast<int>(state.range(0))));
    set_counters(state);
}

// The capture path, compressed: pixels read back in the file's order need no swap.
void BM_rle_save_bgr(benchmark::State& state)
{
    Pixels pixels = content(static_cast<int>(state.range(0)));
    FreshFiles files(state);
    for (auto _ : state) tga_save_bgr(files.next(), pixels.data(), kWidth, kHeight, 1);
    state.SetLabel(content_name(static_cast<int>(state.range(0))));
    set_counters(state);
}

// tga_save's uncompressed path: swap red and blue in place, row by row.
void BM_plain_save(benchmark::State& state)
{
    Pixels pixels = frame_pixels();
    FreshFiles files(state);
    for (auto _ : state) tga_save(files.next(), pixels.data(), kWidth, kHeight, 0);
    set_counters(state);
}

// The capture path: pixels read back in the file's order, written without a swap.
void BM_plain_save_bgr(benchmark::State& state)
{
    Pixels pixels = frame_pixels();
    FreshFiles files(state);
    for (auto _ : state) tga_save_bgr(files.next(), pixels.data(), kWidth, kHeight, 0);
    set_counters(state);
}

void BM_plain_fwrite(benchmark::State& state)
{
    Pixels pixels = frame_pixels();
    FreshFiles files(state);
    for (auto _ : state) {
        FILE* file = std::fopen(files.next().c_str(), "wb");
        std::fwrite(pixels.data(), 1, pixels.size(), file);
        std::fclose(file);
    }
    set_counters(state);
}

// Wall-clock time: writing a file waits on more than this process's CPU.
BENCHMARK(BM_rle_encode)->Name("rle_encode")->DenseRange(0, 3)->UseRealTime();
BENCHMARK(BM_rle_save)->Name("rle_save")->DenseRange(0, 3)->UseRealTime();
BENCHMARK(BM_rle_save_bgr)->Name("rle_save_bgr")->DenseRange(0, 3)->UseRealTime();
BENCHMARK(BM_plain_save)->Name("plain_save")->UseRealTime();
BENCHMARK(BM_plain_save_bgr)->Name("plain_save_bgr")->UseRealTime();
BENCHMARK(BM_plain_fwrite)->Name(kBaseline)->UseRealTime();

// Prints the usual table, then each benchmark's throughput over the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark; it is reported
        // after the single runs and so replaces them.
        for (const Run& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            std::string name = run.run_name.str() + (run.report_label.empty() ? "" : " " + run.report_label);
            throughput_[name] = it->second.value;
            if (run.run_name.function_name == kBaseline) baseline_ = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (baseline_ <= 0) return;
        std::printf("\nthroughput in MB/s (10^6 bytes) of window pixels, and as a ratio to %s:\n", kBaseline);
        for (const auto& [name, value] : throughput_)
            std::printf("  %-36s %10.1f MB/s  %6.2fx\n", name.c_str(), value / 1e6, value / baseline_);
    }

private:
    std::map<std::string, double> throughput_;
    double baseline_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
