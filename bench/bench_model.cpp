// Model loading, the demo's start-up time: a generated mesh of 200,000 triangles (four objects
// of 50,000, each under the 3DS limit of 65535 points) written as 3DS and as LWO2, and the
// same grid as 100,000 quads in LWO2 (whose polygons are checked for concave ones), read
// through model_load (file through zziplib, reader, geometry pass, transparent split), and
// the steps alone: the file read, the reader on the file image, the geometry pass (of which
// polygon_triangles, the search for concave polygons and their triangles), and the
// cost of writing new pages of the size of the model's arrays. The
// baseline is a plain fread of the same file into memory, measured in the same run. At the
// end every figure is printed as a ratio to the plain read of its file, and model_load is
// set against the plain read plus the geometry pass.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/zfile.h"
#include "resources/model.h"
#include "support/model_writer.h"

namespace {

// The grid's pairs of triangles (a, c, b), (b, c, d) as the quads (a, c, d, b), in one layer
// per object, with the grid's u, v.
Bytes lwo_quads_file(const std::vector<TestMesh>& objects)
{
    Bytes chunks = lwo_tags({"Default"});
    for (const TestMesh& m : objects) {
        chunks += lwo_chunk("LAYR", be16(0) + be16(0) + bef(0) + bef(0) + bef(0) + lwo_str(""));
        chunks += lwo_points(m.points);
        std::vector<std::vector<uint32_t>> quads;
        for (size_t t = 0; t + 1 < m.triangles.size(); t += 2) {
            const auto &first = m.triangles[t], &second = m.triangles[t + 1];
            quads.push_back({first[0], first[1], second[2], first[2]});
        }
        chunks += lwo_pols(quads);
        std::vector<LwoUv> uv;
        for (size_t i = 0; i < m.uv.size(); ++i) uv.push_back({uint32_t(i), 0, m.uv[i][0], m.uv[i][1]});
        chunks += lwo_vmap(uv, false);
    }
    chunks += lwo_surf("Default", lwo_colr(0.8f, 0.8f, 0.8f) + lwo_value("DIFF", 1.0f));
    return lwo_file(chunks);
}

struct BenchFiles {
    std::string tds, lwo, quads;
    BenchFiles()
    {
        const std::vector<TestMesh> objects(4, test_grid_mesh(125, 200));   // 4 x 50,000 triangles
        const auto dir = std::filesystem::temp_directory_path();
        tds = (dir / ("bench_model_" + std::to_string(getpid()) + ".3ds")).string();
        lwo = (dir / ("bench_model_" + std::to_string(getpid()) + ".lwo")).string();
        quads = (dir / ("bench_model_quads_" + std::to_string(getpid()) + ".lwo")).string();
        write_bytes(tds, tds_mesh_file(objects));
        write_bytes(lwo, lwo_mesh_file(objects));
        write_bytes(quads, lwo_quads_file(objects));
    }
    ~BenchFiles()
    {
        std::filesystem::remove(tds);
        std::filesystem::remove(lwo);
        std::filesystem::remove(quads);
    }
    const std::string& path(int format) const { return format == 1 ? tds : format == 2 ? lwo : quads; }
};

const BenchFiles& files()
{
    static BenchFiles f;
    return f;
}

// 1: 3DS, 2: LWO2 triangles, 3: LWO2 quads
const char* format_name(int format) { return format == 1 ? "3ds" : format == 2 ? "lwo2" : "lwo2 quads"; }
std::unique_ptr<Model> read_model(int format, const std::vector<unsigned char>& bytes)
{
    return format == 1 ? HRead3dsScene(bytes.data(), bytes.size()) : readLWO(bytes.data(), bytes.size());
}

void plain_fread(benchmark::State& state)
{
    const std::string& path = files().path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // into new memory each time, as a loader would
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        const size_t size = static_cast<size_t>(std::ftell(f));
        std::fseek(f, 0, SEEK_SET);
        auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
        if (std::fread(bytes.get(), 1, size, f) != size) state.SkipWithError("short read");
        std::fclose(f);
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetLabel(format_name(static_cast<int>(state.range(0))));
}

void model_load_whole(benchmark::State& state)
{
    const std::string& path = files().path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Model* m = model_load(path.c_str());
        if (!m || m->objectCount() != 4) state.SkipWithError("not loaded");
        state.PauseTiming();
        model_freeAll();   // releasing 200,000 faces is not loading them
        state.ResumeTiming();
    }
    state.SetLabel(format_name(static_cast<int>(state.range(0))));
}

// A first load: every freed page is handed back to the system before each load, so the
// model's records land on new pages, as in a fresh process.
void model_load_cold(benchmark::State& state)
{
    const std::string& path = files().path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        model_freeAll();
        malloc_trim(0);
        state.ResumeTiming();
        Model* m = model_load(path.c_str());
        if (!m || m->objectCount() != 4) state.SkipWithError("not loaded");
    }
    model_freeAll();
    state.SetLabel(format_name(static_cast<int>(state.range(0))));
}

void zzip_read(benchmark::State& state)
{
    const std::string& path = files().path(static_cast<int>(state.range(0)));
    FileImage file;
    for (auto _ : state) {
        if (!model_readFile(path, file)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(file.bytes.data());
    }
    state.SetLabel(format_name(static_cast<int>(state.range(0))));
}

void reader_only(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    FileImage file;
    model_readFile(files().path(format), file);
    const std::vector<unsigned char>& bytes = file.bytes;
    for (auto _ : state) {
        auto m = read_model(format, bytes);
        benchmark::DoNotOptimize(m.get());
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetLabel(format_name(format));
}

void geometry_pass(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    FileImage file;
    model_readFile(files().path(format), file);
    const std::vector<unsigned char>& bytes = file.bytes;
    auto m = read_model(format, bytes);
    for (auto _ : state) {
        state.PauseTiming();
        for (MeshObject& o : m->objects)   // the same work every time: start from the vertices as read
            for (Vertex& v : o.vertices) {
                const Vertex read = v;
                v = Vertex{};
                for (int i = 0; i < 3; ++i) v.position[i] = read.position[i];
            }
        state.ResumeTiming();
        triangulatePolygons(m.get());
        calculateNormals(m.get());
        reorderFaces(m.get());
    }
    state.SetLabel(format_name(format));
}

void polygon_triangles(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    FileImage file;
    model_readFile(files().path(format), file);
    auto m = read_model(format, file.bytes);
    for (auto _ : state) triangulatePolygons(m.get());   // finds no concave polygon: the same work each time
    state.SetLabel(format_name(format));
}

// For comparison with model_load_cold: new pages of the size the model's arrays take, written
// once on ordinary pages (mapped and unmapped each time, so every page faults). Costly where
// page faults are, as in a virtual machine. The other figures run on reused heap memory.
void fresh_pages(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    FileImage file;
    model_readFile(files().path(format), file);
    const std::vector<unsigned char>& image = file.bytes;
    const auto m = read_model(format, image);
    size_t bytes = 0;
    for (const MeshObject& o : m->objects) {
        bytes += o.vertices.size() * sizeof(Vertex) + o.faces.size() * sizeof(Face) + o.cornerPool.size() * sizeof(FaceCorner);
        for (const TexCoordList& l : o.texCoordLists) bytes += l.entries.size() * sizeof(TexCoordEntry);
    }
    for (auto _ : state) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) state.SkipWithError("no memory");
        std::memset(p, 1, bytes);
        benchmark::DoNotOptimize(p);
        munmap(p, bytes);
    }
    state.SetLabel(format_name(format));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(fresh_pages)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_fread)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(model_load_whole)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(model_load_cold)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(zzip_read)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(reader_only)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(geometry_pass)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(polygon_triangles)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Collects the CPU time per iteration of every run (the machine may be shared: wall time would
// count other processes) and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            times_[run.report_label][run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (auto& [format, t] : times_) {
            const double base = t["plain_fread"];
            if (base <= 0) continue;
            std::printf("\n%s (%.2f ms plain fread), each step as a ratio to the plain fread:\n", format.c_str(), base);
            for (const auto& [name, value] : t) std::printf("  %-20s %8.2f ms  %7.2fx\n", name.c_str(), value, value / base);
            const double budget = base + t["geometry_pass"];
            std::printf("  model_load against plain fread + geometry pass: %.2fx\n", t["model_load_whole"] / budget);
            std::printf("  first load (model_load_cold) against plain fread + geometry pass: %.2fx\n",
                        t["model_load_cold"] / budget);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the heap, so that every iteration measures the loading work and
    // not how the allocator hands pages back; fresh_pages measures the first-touch cost apart.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    files();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
