// Cost of the distortion effects at 640 x 480 with a real window (run it under a virtual X
// server): efxSwirl, efxRenderMesh and efxDeform (n = 4, 32 x 32 mesh steps), each drawn
// by its section's render over a small scene, against the bare pass they all stand for:
// one copy of the frame and one plain full-screen textured quad, written as plain OpenGL
// calls (budget: 1.2x). Each effect is also set against its own mesh drawn undistorted
// with plain calls (the same copy, clear and number of primitives): that ratio is the
// engine's share, the rest is what the rasteriser spends on a finer mesh. Every
// measurement ends with glFinish, so the figures are what the rasteriser spends. The
// ratios come from one run that alternates the scene alone, the bare pass, the effects
// and their plain meshes within every iteration, so that a change of load on the machine
// hits all alike.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/section_types.h"

#include "bench_scene.h"
#include "bench_window.h"

namespace {

constexpr double kBudget = 1.2;

// The frame copied into the frame texture and the unit view set, as plain calls; the
// depth test is off until the caller's drawing is done.
void plain_copy_unit_view()
{
    const GlDriver& d = glDriver;
    glBindTexture(GL_TEXTURE_2D, tex_array[demoSystem.targets.frameTexture]->glId);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.geometry.viewportX, d.geometry.viewportY, d.geometry.viewportWidth, d.geometry.viewportHeight);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
}

// The pass every effect here stands for: the frame copied and drawn back as one
// full-screen textured quad.
void bare_pass()
{
    plain_copy_unit_view();
    gldrv_texscreenquad();
    glEnable(GL_DEPTH_TEST);
    tex_reset_bind();
}

// The swirl's mesh undistorted: a depth clear and 39 strips of 39 cells, four points each.
void plain_strips()
{
    plain_copy_unit_view();
    glClear(GL_DEPTH_BUFFER_BIT);
    const float u = glDriver.geometry.rttU / 39, v = glDriver.geometry.rttV / 39;
    auto put = [&](int a, int b) { glTexCoord2f(a * u, b * v), glVertex2f(a / 39.f, b / 39.f); };
    for (int b = 0; b < 39; b++) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int a = 0; a < 39; a++) put(a, b), put(a, b + 1), put(a + 1, b), put(a + 1, b + 1);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    tex_reset_bind();
}

// The render mesh undistorted: 20 x 20 quads.
void plain_quads()
{
    plain_copy_unit_view();
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    auto put = [&](int i, int j) { glTexCoord2f(i * u / 20, j * v / 20), glVertex2f(i / 20.f, j / 20.f); };
    glBegin(GL_QUADS);
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++) put(i, j), put(i + 1, j), put(i + 1, j + 1), put(i, j + 1);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    tex_reset_bind();
}

// The deform's mesh undistorted: a bilinear patch over the same domain, 32 x 32 steps.
void plain_evaluated()
{
    plain_copy_unit_view();
    const float u = glDriver.geometry.rttU, v = glDriver.geometry.rttV;
    // the frame's corners at (0, 0) and (1, 1) of the unit view, reached at u and v of the grid
    const GLfloat corners[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    const GLfloat tex[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    glMap2f(GL_MAP2_VERTEX_3, 0, v, 3, 2, 0, u, 6, 2, corners);
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, tex);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_TEXTURE_COORD_2);
    glMapGrid2f(32, 0, 1, 32, 0, 1);
    glEvalMesh2(GL_FILL, 0, 32, 0, 32);
    glDisable(GL_MAP2_VERTEX_3);
    glDisable(GL_MAP2_TEXTURE_COORD_2);
    glEnable(GL_DEPTH_TEST);
    tex_reset_bind();
}

// Effect sections as the kernel loads and starts them, half way through ten seconds.
std::deque<Section> sections;

Section& start_section(const char* type, std::vector<float> params, std::vector<std::vector<float>> splines)
{
    Section& s = sections.emplace_back();
    s.type = getSectionByName(type);
    s.start = 0, s.end = 10, s.duration = 10, s.elapsed = 5;
    s.paramCount = static_cast<int>(params.size());
    std::copy(params.begin(), params.end(), s.param.begin());
    s.splineCount = static_cast<int>(splines.size());
    for (size_t i = 0; i < splines.size(); i++) {
        auto spline = std::make_unique<Spline>();
        SplineKey key;
        std::copy(splines[i].begin(), splines[i].end(), key.value.begin());
        spline->keys.push_back(key);
        spline->channels = static_cast<int>(splines[i].size());
        motion_setDuration(*spline, 10);
        s.spline[i] = std::move(spline);
    }
    section_call(s, sectionFunction[s.type].load);
    section_call(s, sectionFunction[s.type].init);
    return s;
}

struct Effect {
    const char* name;
    Section* section;
    void (*plainMesh)();   // the same mesh undistorted, as plain calls
};
std::vector<Effect> effects;

void start_effects()
{
    preload_efxDeform();
    effects = {
        {"efxSwirl", &start_section("efxSwirl", {0, 1, 1}, {{0.5f, 0.5f, 0.4f, 4}}), plain_strips},
        {"efxRenderMesh", &start_section("efxRenderMesh", {4, 1, 1}, {}), plain_quads},
        {"efxDeform", &start_section("efxDeform", {4, 32, 32}, {{1, 2, 30, -20, 0}, {3, 0, 100, 0, 0}}),
         plain_evaluated},
    };
}

void render(Section& s)
{
    tex_reset_bind();
    section_call(s, sectionFunction[s.type].render);
}

using Clock = std::chrono::steady_clock;

template <class Work> double timed(Work&& work)
{
    const auto t0 = Clock::now();
    bench_drawScene();
    work();
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_scene(benchmark::State& state)
{
    for (auto _ : state) {
        bench_drawScene();
        glFinish();
    }
}

void BM_bare(benchmark::State& state)
{
    for (auto _ : state) {
        bench_drawScene();
        bare_pass();
        glFinish();
    }
}

void BM_effect(benchmark::State& state)
{
    Section& s = *effects[state.range(0)].section;
    state.SetLabel(effects[state.range(0)].name);
    for (auto _ : state) {
        bench_drawScene();
        render(s);
        glFinish();
    }
}

// What the interleaved run measured, printed at the end.
struct Interleaved {
    double scene = 0, bare = 0;
    std::vector<double> effect, plain;   // milliseconds over the scene, in the order of `effects`
} interleaved;

void BM_interleaved(benchmark::State& state)
{
    std::vector<double> scene, bare;
    std::vector<std::vector<double>> effect(effects.size()), plain(effects.size());
    for (auto _ : state) {
        double total = 0;
        total += scene.emplace_back(timed([] {}));
        total += bare.emplace_back(timed(bare_pass));
        for (size_t k = 0; k < effects.size(); k++) {
            total += effect[k].emplace_back(timed([&] { render(*effects[k].section); }));
            total += plain[k].emplace_back(timed(effects[k].plainMesh));
        }
        state.SetIterationTime(total / 1e3);
    }
    Interleaved& r = interleaved;
    r.scene = median(scene);
    r.bare = median(bare) - r.scene;
    r.effect.clear(), r.plain.clear();
    for (size_t k = 0; k < effects.size(); k++) {
        r.effect.push_back(median(effect[k]) - r.scene);
        r.plain.push_back(median(plain[k]) - r.scene);
        state.counters[std::string(effects[k].name) + "_ratio"] = r.bare > 0 ? r.effect.back() / r.bare : 0;
    }
}

void report_ratios()
{
    if (interleaved.effect.empty()) return;
    std::printf("\ninterleaved, milliseconds per frame over the scene alone (%.3f ms):\n", interleaved.scene);
    std::printf("  %-14s %8.3f ms\n", "bare pass", interleaved.bare);
    const Interleaved& r = interleaved;
    for (size_t k = 0; k < effects.size(); k++) {
        const double ratio = r.bare > 0 ? r.effect[k] / r.bare : 0;
        std::printf("  %-14s %8.3f ms  %.3fx the bare pass (budget %.1fx): %s\n", effects[k].name, r.effect[k], ratio,
                    kBudget, ratio <= kBudget ? "within budget" : "OVER BUDGET");
        std::printf("  %-14s %8.3f ms  %.3fx the bare pass; the effect is %.3fx its plain mesh\n", "  plain mesh",
                    r.plain[k], r.bare > 0 ? r.plain[k] / r.bare : 0, r.plain[k] > 0 ? r.effect[k] / r.plain[k] : 0);
    }
}

}   // namespace

// Wall-clock time: the rasteriser works in threads of its own.
BENCHMARK(BM_scene)->Name("scene")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bare)->Name("copy_and_textured_quad")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_effect)->Name("effect")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_interleaved)->Name("interleaved")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // the window 640 x 480 without the panoramic band: the frame is the whole window
    const bool open = bench_openWindow([] {
        demoSystem.config.bpm = 120;
        glDriver.settings.width = 640, glDriver.settings.height = 480, glDriver.settings.panoramic = 0;
    });
    if (!open) return 1;
    start_effects();
    benchmark::RunSpecifiedBenchmarks();
    report_ratios();
    benchmark::Shutdown();
    sections.clear();
    tex_freeAll();
    gldrv_close();
    return 0;
}
