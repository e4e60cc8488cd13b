// Frame cost of the heavy effects (efxGlow, efxBoxBlur, efxRadialBlur, efxRadialGlow), each
// way they can run: the fixed passes copying the frame for each pass (gl_fast_effects 0),
// the fixed passes between framebuffer objects (gl_fast_effects 2) and the GLSL passes
// (gl_fast_effects 1; efxRadialBlur and efxRadialGlow with multipass keep the fixed passes). Each iteration draws the small scene, runs the
// section's render as the kernel would, and ends with glFinish; the table at the end gives
// each effect's cost over the scene alone, in milliseconds of processor time (all threads:
// the rasteriser's own too, which a loaded machine changes little) and of wall-clock time.
//
//   bench_heavy_effects [--size WxH] [benchmark options]
//
// The window is 640 x 480 unless --size says otherwise (for example 1280x720; the render
// targets then grow to the next powers of two, so that the frame is not cut down to them).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "script/section.h"
#include "resources/texture.h"
#include "sections/section_types.h"

#include "bench_scene.h"
#include "bench_window.h"

namespace {

struct EffectCase {
    const char* name;
    const char* type;
    std::vector<float> params;
    bool blend;   // the section's blend line: SRC_ALPHA ONE_MINUS_SRC_ALPHA
};

const EffectCase kCases[] = {
    {"glow_r6", "efxGlow", {0.6f, 0.6f, 0.6f, 2, 6}, false},
    {"glow_r10", "efxGlow", {0.7f, 0.7f, 0.9f, 2, 10}, false},
    {"boxblur_r8", "efxBoxBlur", {8}, false},
    {"radialblur_10_single", "efxRadialBlur", {10, 0, 0.6f, 0.6f, 0.02f, 0.02f, 0.5f, 0.4f, 0.5f, 0.4f}, true},
    {"radialblur_10_multi", "efxRadialBlur", {10, 1, 0.6f, 0.6f, 0.02f, 0.02f, 0.5f, 0.4f, 0.5f, 0.4f}, true},
    {"radialglow_12", "efxRadialGlow",
     {0.7f, 0.6f, 0.5f, 1, 12, 0, 0.5f, 0.5f, 0.03f, 0.03f, 0.67f, 0.49f, 0.63f, 0.49f}, false},
};

const char* const kWays[] = {"fixed", "glsl", "fbo"};   // by gl_fast_effects

void start(Section& s, const EffectCase& c)
{
    s.type = getSectionByName(c.type);
    s.paramCount = static_cast<int>(c.params.size());
    for (size_t i = 0; i < c.params.size(); i++) s.param[i] = c.params[i];
    if (c.blend) s.blend = 1, s.blendSrc = GL_SRC_ALPHA, s.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    s.duration = 10;
    s.elapsed = 5;
    mySection = &s;
    sectionFunction[s.type].load();
    if (sectionFunction[s.type].init) sectionFunction[s.type].init();
}

void BM_scene(benchmark::State& state)
{
    for (auto _ : state) {
        bench_drawScene();
        glFinish();
    }
}

void BM_effect(benchmark::State& state, const EffectCase& c, int fast)
{
    Section s;
    start(s, c);
    glDriver.settings.fastEffects = fast;
    for (auto _ : state) {
        bench_drawScene();
        tex_reset_bind();
        sectionFunction[s.type].render();
        glFinish();
    }
    mySection = nullptr;
}

// The usual table, then each effect's cost over the scene alone, by way.
class CostReporter : public benchmark::ConsoleReporter {
public:
    CostReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration || median) && run.iterations > 0) {
                wall_[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (!cpu_.count("scene")) return;
        std::printf("\n%dx%d, milliseconds per frame over the scene alone (%.3f ms processor, %.3f ms wall):\n",
                    glDriver.settings.width, glDriver.settings.height, cpu_["scene"], wall_["scene"]);
        std::printf("  %-22s %17s %17s %17s\n", "effect", "fixed cpu (wall)", "fbo cpu (wall)", "glsl cpu (wall)");
        for (const EffectCase& c : kCases) {
            std::printf("  %-22s", c.name);
            for (const char* way : {"fixed", "fbo", "glsl"}) {
                const std::string name = std::string(c.name) + "/" + way;
                if (cpu_.count(name))
                    std::printf("  %7.2f (%6.2f)", cpu_[name] - cpu_["scene"], wall_[name] - wall_["scene"]);
                else
                    std::printf(" %17s", "-");
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> wall_, cpu_;   // milliseconds per iteration
};

int next_power_of_two(int n)
{
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

}   // namespace

int main(int argc, char** argv)
{
    int width = 640, height = 480;
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            for (int j = i; j + 2 <= argc; j++) argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!bench_openWindow([&] {
            glDriver.settings.width = width, glDriver.settings.height = height;
            glDriver.settings.rttWidth = std::max(1024, next_power_of_two(width));
            glDriver.settings.rttHeight = std::max(512, next_power_of_two(height));
        }))
        return 1;
    // wall-clock time: the rasteriser works in threads of its own
    benchmark::RegisterBenchmark("scene", BM_scene)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    for (const EffectCase& c : kCases)
        for (int fast : {0, 2, 1})
            benchmark::RegisterBenchmark((std::string(c.name) + "/" + kWays[fast]).c_str(), BM_effect, c, fast)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
    CostReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tex_freeAll();
    gldrv_close();
    return 0;
}
