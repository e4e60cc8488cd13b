// The kernel's own work per frame: the queues, the section calls and spline evaluation,
// against a bare SDL + OpenGL loop that only clears and swaps. Needs a display (xvfb-run).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "sleep 1; build/bench/bench_kernel"
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "app/mainloop.h"
#include "app/scheduler.h"
#include "script/section.h"
#include "script/spline.h"

namespace {

void open_window()
{
    static bool open = false;
    if (open) return;
    open = true;
    dkernel_resetDemo();
    gldrv_create();
    gldrv_init();
}

// running sections of a type whose render is one glColor call, all due now, plus waiting
// ones whose start never comes
void make_sections(int running, int waiting)
{
    section_clearAll();
    demoSystem.clock.runTime = 0;
    demoSystem.config.demoEnd = 0;
    for (int i = 0; i < running + waiting; i++) {
        Section& s = section_new();
        s.type = getSectionByName("efxColor");
        s.start = i < running ? 0 : 1e6f;
        s.end = 2e6f;
        s.duration = s.end - s.start;
        s.layer = i % 7;
        s.paramCount = 3;
        s.param = {1, 1, 1};
    }
    reinit_sectionQueues();
    process_sectionQueues();   // the running ones start here
}

// One frame of the queues and the frame bracket, without the swap.
void BM_QueueFrame(benchmark::State& state)
{
    open_window();
    make_sections(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        process_sectionQueues();
        glFinish();
    }
    state.counters["sections"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_QueueFrame)->Args({0, 0})->Args({10, 0})->Args({100, 0})->Args({1000, 0})->Args({0, 1000})
    ->Unit(benchmark::kMicrosecond);

// A whole idle frame of the player (events, frame, clock) with a few cheap sections.
void BM_IdleDemoFrame(benchmark::State& state)
{
    open_window();
    make_sections(4, 0);
    for (auto _ : state) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        dkernel_doExec();
        glFinish();
    }
}
BENCHMARK(BM_IdleDemoFrame)->Unit(benchmark::kMicrosecond);

// The baseline: clear and swap a 640 x 480 window.
void BM_BareClearSwap(benchmark::State& state)
{
    open_window();
    for (auto _ : state) {
        glViewport(0, 0, 640, 480);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        SDL_GL_SwapBuffers();
        glFinish();
    }
}
BENCHMARK(BM_BareClearSwap)->Unit(benchmark::kMicrosecond);

// One evaluation of a 9-channel spline of 20 keys, as every image section does per frame.
void BM_SplineEvaluation(benchmark::State& state)
{
    Spline spline;
    for (int k = 0; k < 20; k++) {
        SplineKey& key = spline.keys.emplace_back();
        for (int c = 0; c < 9; c++) key.value[c] = static_cast<float>((k * 7 + c * 3) % 11);
    }
    spline.channels = 9;
    motion_setDuration(spline, 10);
    SplineSample out;
    float t = 0;
    for (auto _ : state) {
        MotionCalcStep(&spline, out.data(), t);
        benchmark::DoNotOptimize(out);
        t = t > 10 ? 0 : t + 0.013f;
    }
}
BENCHMARK(BM_SplineEvaluation);

}   // namespace

BENCHMARK_MAIN();
