// The folder walk over a zip archive of many small scripts, each read and parsed: the archive's
// directory is read once and every member opened straight from it, so the time grows with the
// number of members, not its square. Baselines in the same run: the same scripts as files of a
// folder, and a walk that opens every member by name with zzip_fopen (which reads the whole
// directory again for each). Needs no display.
//
//   build/bench/bench_archive
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zzip/zzip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "script/parser.h"
#include "script/section.h"
#include "base/zfile.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;

namespace {

const char* const kScript = "[efxInverse]\nstart 0\nend 1\nlayer 1\n";

std::string member_name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "s%05d.tvk", i);
    return name;
}

// A fresh folder with the scripts in "scripts.zip", or as files of "scripts/".
class Demo {
public:
    Demo(int scripts, bool archived)
    {
        std::string templ = (fs::temp_directory_path() / "travek-bench-XXXXXX").string();
        if (mkdtemp(templ.data())) path_ = templ;
        if (archived) {
            std::vector<std::pair<std::string, std::string>> members;
            for (int i = 0; i < scripts; i++) members.push_back({member_name(i), kScript});
            std::ofstream(path_ + "/scripts.zip", std::ios::binary) << zip_archive(members);
        } else {
            fs::create_directory(path_ + "/scripts");
            for (int i = 0; i < scripts; i++) std::ofstream(path_ + "/scripts/" + member_name(i)) << kScript;
        }
    }
    ~Demo()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The parser's trace goes nowhere while a benchmark runs.
class QuietTrace {
public:
    QuietTrace() : saved_(dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietTrace()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void walk_and_parse(benchmark::State& state, bool archived)
{
    const int scripts = static_cast<int>(state.range(0));
    Demo demo(scripts, archived);
    QuietTrace quiet;
    for (auto _ : state) {
        section_clearAll();
        recurseDirectories(demo.path());
    }
    section_clearAll();
    state.SetItemsProcessed(state.iterations() * scripts);
}

void BM_ArchiveWalk(benchmark::State& state) { walk_and_parse(state, true); }
void BM_FolderWalk(benchmark::State& state) { walk_and_parse(state, false); }

// Every member opened by name with zzip_fopen and read, in the archive's order.
void BM_ArchiveMembersByZzipFopen(benchmark::State& state)
{
    const int scripts = static_cast<int>(state.range(0));
    Demo demo(scripts, true);
    char buffer[256];
    for (auto _ : state)
        for (int i = 0; i < scripts; i++) {
            ZZIP_FILE* f = zzip_fopen((demo.path() + "/scripts/" + member_name(i)).c_str(), "rb");
            benchmark::DoNotOptimize(zzip_fread(buffer, 1, sizeof buffer, f));
            zzip_fclose(f);
        }
    state.SetItemsProcessed(state.iterations() * scripts);
}

}   // namespace

BENCHMARK(BM_ArchiveWalk)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMembersByZzipFopen)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
