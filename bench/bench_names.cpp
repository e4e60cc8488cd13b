// Names in another letter case: opening a file as written (no listing at all), opening it
// through a name in another letter case once its folder is listed, and the first lookup in a
// folder, which lists it; in folders of 100 and 10,000 files. No display needed.
//
//   build/bench/bench_names
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/report.h"
#include "base/zfile.h"

namespace fs = std::filesystem;

namespace {

// A folder of n small files "f0.spl" ... under a fresh temporary folder; removed at exit.
std::string make_folder(int n)
{
    static std::string root;
    if (root.empty()) {
        std::string templ = (fs::temp_directory_path() / "travek-bench-names-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        root = templ;
        std::atexit([] { fs::remove_all(root); });
    }
    const std::string folder = root + "/folder" + std::to_string(n);
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder);
    for (int i = 0; i < n; i++) std::ofstream(folder + "/f" + std::to_string(i) + ".spl") << "1 1 1\n";
    return folder;
}

void BM_OpenAsWritten(benchmark::State& state)
{
    const std::string path = make_folder(static_cast<int>(state.range(0))) + "/f7.spl";
    zfile_forgetListings();
    FileImage file;
    for (auto _ : state) benchmark::DoNotOptimize(zfile_load(path, file));
    if (zfile_listingsMade() != 0) state.SkipWithError("a name as written listed a folder");
}
BENCHMARK(BM_OpenAsWritten)->Arg(100)->Arg(10000);

void BM_OpenInAnotherCaseListed(benchmark::State& state)
{
    const std::string path = make_folder(static_cast<int>(state.range(0))) + "/F7.SPL";
    zfile_forgetListings();
    FileImage file;
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);   // the one warning
    for (auto _ : state) benchmark::DoNotOptimize(zfile_load(path, file));
    if (quiet && zfile_listingsMade() != 1) state.SkipWithError("the folder was listed more than once");
}
BENCHMARK(BM_OpenInAnotherCaseListed)->Arg(100)->Arg(10000);

void BM_FirstLookupListsTheFolder(benchmark::State& state)
{
    const std::string path = make_folder(static_cast<int>(state.range(0))) + "/F7.SPL";
    for (auto _ : state) {
        zfile_forgetListings();
        benchmark::DoNotOptimize(zfile_matchCase(path));
    }
}
BENCHMARK(BM_FirstLookupListsTheFolder)->Arg(100)->Arg(10000);

}   // namespace

BENCHMARK_MAIN();
