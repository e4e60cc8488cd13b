// Cost of the glow at 640 x 480 with a real window (run it under a virtual X server):
// efxGlow with a blur radius of 8 on top of a small scene, against the scene alone, one
// blended full-screen textured quad, one bare copy-and-draw pass, and the glow's own passes
// written out as plain OpenGL calls (the same copies and quads, no engine code in between).
// Every iteration ends with glFinish, so the figures are what the rasteriser spends. At the
// end the extra cost of each over the scene is printed, and the glow's cost as a ratio to
// its bare passes (budget: 1.1x), taken from a run that alternates the scene, the glow and
// the bare passes within every iteration.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/section_types.h"

#include "bench_scene.h"
#include "bench_window.h"

namespace {

constexpr const char* kScene = "scene";
constexpr const char* kGlow = "glow_radius_8";
constexpr const char* kBare = "bare_glow_passes";
constexpr const char* kQuad = "textured_quad";
constexpr const char* kCopyDraw = "copy_and_draw";
constexpr const char* kInterleaved = "glow_against_bare";
constexpr float kThreshold = 0.5f, kRadius = 8;
constexpr int kPasses = 2;          // one amplification quad
constexpr double kBudget = 1.1;     // the glow against its bare passes

void frame_copy()
{
    const GlDriver& d = glDriver;
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.geometry.viewportX, d.geometry.viewportY, d.geometry.viewportWidth, d.geometry.viewportHeight);
}

void quad(float du, float dv)
{
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    glTexCoord2f(du, dv), glVertex2f(0, 0);
    glTexCoord2f(du + u, dv), glVertex2f(1, 0);
    glTexCoord2f(du + u, dv + v), glVertex2f(1, 1);
    glTexCoord2f(du, dv + v), glVertex2f(0, 1);
}

void unit_view()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The glow's passes as plain calls: copy of the untouched frame, threshold quad, copy and
// one two-unit amplification quad, four blur passes of two copies and two batches of two
// quads each, and the untouched frame added on top.
void bare_glow_passes()
{
    const GLuint frame = tex_array[demoSystem.targets.frameTexture]->glId, aux = tex_array[demoSystem.targets.auxTexture]->glId;
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    glBindTexture(GL_TEXTURE_2D, aux);
    frame_copy();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    unit_view();

    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    glColor4f(kThreshold, kThreshold, kThreshold, 0);
    glBegin(GL_QUADS);
    glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(1, 1), glVertex2f(0, 1);
    glEnd();
    glBlendEquation(GL_FUNC_ADD);

    glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, frame);
    frame_copy();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, frame);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_ADD);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    const float corner[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    const float vertex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, corner[i][0], corner[i][1]);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, corner[i][0], corner[i][1]);
        glVertex2f(vertex[i][0], vertex[i][1]);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (float o : {1.f, 2.f, 4.f, 8.f}) {
        const float du = o / glDriver.settings.rttWidth, dv = o / glDriver.settings.rttHeight;
        frame_copy();
        glBegin(GL_QUADS);
        glColor4f(0, 0, 0, 0.5f), quad(-du, 0);
        glColor4f(0, 0, 0, 0.33f), quad(du, 0);
        glEnd();
        frame_copy();
        glBegin(GL_QUADS);
        glColor4f(0, 0, 0, 0.5f), quad(0, -dv);
        glColor4f(0, 0, 0, 0.33f), quad(0, dv);
        glEnd();
    }

    glBindTexture(GL_TEXTURE_2D, aux);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    quad(0, 0);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    tex_reset_bind();
}

// One blended full-screen textured quad of the frame texture.
void textured_quad()
{
    glBindTexture(GL_TEXTURE_2D, tex_array[demoSystem.targets.frameTexture]->glId);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    unit_view();
    glColor4f(1, 1, 1, 0.5f);
    glBegin(GL_QUADS);
    quad(0, 0);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    tex_reset_bind();
}

// One blur half as plain calls: the frame copied, then drawn back blended.
void copy_and_draw()
{
    glBindTexture(GL_TEXTURE_2D, tex_array[demoSystem.targets.frameTexture]->glId);
    frame_copy();
    textured_quad();
}

// An efxGlow section as the kernel loads and starts it.
void start_glow(Section& glow)
{
    glow.type = getSectionByName("efxGlow");
    glow.paramCount = 5;
    glow.param = {kThreshold, kThreshold, kThreshold, float(kPasses), kRadius};
    glow.duration = 10;
    mySection = &glow;
    load_efxGlow();
}

void BM_scene(benchmark::State& state)
{
    for (auto _ : state) {
        bench_drawScene();
        glFinish();
    }
}

void BM_glow(benchmark::State& state)
{
    Section glow;
    start_glow(glow);
    for (auto _ : state) {
        bench_drawScene();
        tex_reset_bind();
        render_efxGlow();
        glFinish();
    }
    mySection = nullptr;
}

// The glow and its bare passes, each on a fresh scene, alternating within every iteration
// with the scene alone, so that a change of load on the machine hits all three alike. The
// medians of the three give the ratio.
void BM_glow_against_bare(benchmark::State& state)
{
    Section glow;
    start_glow(glow);

    using Clock = std::chrono::steady_clock;
    auto timed = [](auto&& work) {
        const auto t0 = Clock::now();
        bench_drawScene();
        work();
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<double> scene, effect, bare;
    for (auto _ : state) {
        scene.push_back(timed([] {}));
        effect.push_back(timed([] {
            tex_reset_bind();
            render_efxGlow();
        }));
        bare.push_back(timed(bare_glow_passes));
        state.SetIterationTime((scene.back() + effect.back() + bare.back()) / 1e3);
    }
    mySection = nullptr;

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double s = median(scene), g = median(effect) - s, b = median(bare) - s;
    state.counters["scene_ms"] = s;
    state.counters["glow_ms"] = g;
    state.counters["bare_ms"] = b;
    state.counters["ratio"] = b > 0 ? g / b : 0;
}

template <void (*Passes)()> void BM_passes(benchmark::State& state)
{
    for (auto _ : state) {
        bench_drawScene();
        Passes();
        glFinish();
    }
}

// Prints the usual table, then the cost of each benchmark over the scene alone and the
// glow's cost as a ratio to its bare passes.
class EffectReporter : public benchmark::ConsoleReporter {
public:
    EffectReporter() : ConsoleReporter(OO_Tabular) {}   // plain text: the output usually goes to a log
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // with --benchmark_repetitions the median stands for the benchmark
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            if (run.iterations == 0 || run.time_unit != benchmark::kMillisecond) continue;
            const std::string name = run.run_name.function_name;
            (median ? medians_ : singles_)[name] = run.GetAdjustedRealTime();
            if (name == kInterleaved)
                for (const char* counter : {"glow_ms", "bare_ms", "ratio"})
                    if (auto it = run.counters.find(counter); it != run.counters.end())
                        interleaved_[counter] = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::map<std::string, double> ms = singles_;
        for (const auto& [name, value] : medians_) ms[name] = value;
        if (ms.count(kScene)) {
            const double scene = ms[kScene];
            auto extra = [&](const char* name) { return ms.count(name) ? ms[name] - scene : -1; };
            std::printf("\nmilliseconds per frame over the scene alone (%.3f ms):\n", scene);
            for (const char* name : {kQuad, kCopyDraw, kBare, kGlow})
                if (ms.count(name)) std::printf("  %-20s %8.3f ms\n", name, extra(name));
            const double glow = extra(kGlow), quad = extra(kQuad), pass = extra(kCopyDraw);
            if (glow > 0 && quad > 0 && pass > 0)
                std::printf("the glow costs %.1f textured quads or %.1f copy-and-draw passes\n", glow / quad,
                            glow / pass);
        }
        // the budget is judged on the interleaved runs: separate runs drift with the machine's load
        if (interleaved_.count("ratio")) {
            const double ratio = interleaved_["ratio"];
            std::printf("interleaved, over the scene: glow %.3f ms, its bare passes %.3f ms\n", interleaved_["glow_ms"],
                        interleaved_["bare_ms"]);
            std::printf("glow / its bare passes: %.3fx (budget %.1fx): %s\n", ratio, kBudget,
                        ratio <= kBudget ? "within budget" : "OVER BUDGET");
        }
    }

private:
    std::map<std::string, double> singles_, medians_;   // milliseconds per iteration
    std::map<std::string, double> interleaved_;         // counters of the interleaved run
};

}   // namespace

// Wall-clock time: the rasteriser works in threads of its own.
BENCHMARK(BM_scene)->Name(kScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_passes<textured_quad>)->Name(kQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_passes<copy_and_draw>)->Name(kCopyDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_passes<bare_glow_passes>)->Name(kBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_glow)->Name(kGlow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_glow_against_bare)->Name(kInterleaved)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!bench_openWindow()) return 1;
    EffectReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tex_freeAll();
    gldrv_close();
    return 0;
}
