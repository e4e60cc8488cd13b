// Cost of the particle system at 640 x 480 with a real window (run it under a virtual X
// server): 100,000 active particles of one texture moved by particle_update and drawn by
// particle_render every frame, against a bare program that draws the same quads (same
// positions, colours and texture coordinates) from a client-side vertex array built once.
// Every iteration clears the frame and ends with glFinish, so the figures include what the
// rasteriser spends. The two alternate within every iteration of the interleaved run, whose
// medians give the speed ratio bare / ours (goal: 0.8 or better).
//
// Also particleTex on all-bright pictures of 128, 256 and 512 pixels a side (up to 262,144
// sprites): the time per sprite should stay flat as the picture grows, and the C++ heap
// allocations per frame (counted by the operator new below) should be 0.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "render/particles.h"
#include "render/random.h"
#include "resources/texture.h"
#include "bench_window.h"

namespace {
std::atomic<long> allocations{0};
}

// the replaced pair below matches: every new is a malloc and every delete a free
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    allocations++;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kParticles = 100000;
constexpr float kSize = 0.01f;   // about 3 x 2 pixels in the panoramic band

float unit_random() { return static_cast<float>(myRand() % 20001) / 10000.0f - 1.0f; }

// The system of the benchmark: every particle active with a long life, spread over the view.
struct Scene {
    std::unique_ptr<ParticleSystem> ps;
    int texture = -1;
    std::vector<float> xyz, rgba, st;   // the bare program's quads

    Scene()
    {
        texture = tex_new(8, 8, GL_RGB, 3);
        tex_properties(texture, kTexModulate | kTexNoMipmaps);
        tex_upload(texture);
        rand_seed(0, 0);
        ps = particlesystem_init(kParticles, kSize);
        ps->textures = {texture};
        ps->textureCount = 1;
        for (int i = 0; i < kParticles; i++) {
            ParticleSlot& p = ps->particles[i];
            p.active = 1;
            p.life = 1e6f;
            particle_position(ps.get(), i, unit_random(), unit_random(), unit_random() * 0.5f);
            particle_speed(ps.get(), i, unit_random() * 1e-3f, unit_random() * 1e-3f, 0);
            particle_color(ps.get(), i, 1, 0.5f, 0.25f, 1);
        }
        // the bare quads: the same corners, colours and texture coordinates
        const float c[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}, t[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const ParticleSlot& p : ps->particles)
            for (int k = 0; k < 4; k++) {
                xyz.insert(xyz.end(), {p.position[0] + c[k][0] * kSize, p.position[1] + c[k][1] * kSize, p.position[2]});
                rgba.insert(rgba.end(), {p.color[0], p.color[1], p.color[2], p.color[3]});
                st.insert(st.end(), {t[k][0], t[k][1]});
            }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void view()
{
    gldrv_initRender(1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void ours()
{
    Scene& s = scene();
    view();
    particle_update(1.0f / 60, s.ps.get());
    particle_render(s.ps.get());
    glDisable(GL_BLEND);
    glFinish();
}

void bare()
{
    Scene& s = scene();
    view();
    glDepthMask(GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, tex_array[s.texture]->glId);
    tex_reset_bind();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.xyz.data());
    glColorPointer(4, GL_FLOAT, 0, s.rgba.data());
    glTexCoordPointer(2, GL_FLOAT, 0, s.st.data());
    glDrawArrays(GL_QUADS, 0, kParticles * 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glFinish();
}

void BM_ParticleSystem(benchmark::State& state)
{
    for (auto _ : state) ours();
    state.counters["particles"] = kParticles;
}

void BM_BareVertexArray(benchmark::State& state)
{
    for (auto _ : state) bare();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double interleavedRatio = 0;

void BM_ParticlesAgainstBare(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        bare();
        auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double>(t1 - t0).count());
        b.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(a.back() + b.back());
    }
    interleavedRatio = median(a) > 0 ? median(b) / median(a) : 0;
    state.counters["ours_ms"] = median(a) * 1e3;
    state.counters["bare_ms"] = median(b) * 1e3;
    state.counters["speed_vs_bare"] = interleavedRatio;
}

// ---------------------------------------------------------------- particleTex

// An uncompressed 24-bit TGA of side x side pixels, all (200, 200, 200).
std::string bright_picture(int side)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_particles_" + std::to_string(side) + ".tga")).string();
    std::vector<unsigned char> bytes(18 + 3 * side * side, 200);
    std::fill(bytes.begin(), bytes.begin() + 18, 0);
    bytes[2] = 2;
    bytes[12] = side & 0xFF, bytes[13] = side >> 8;
    bytes[14] = side & 0xFF, bytes[15] = side >> 8;
    bytes[16] = 24;
    bytes[17] = 0x20;   // top-left origin
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void BM_ParticleTexFrame(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    tex_detail = kDetailLevels - 1;   // keep the picture's own size
    static std::vector<std::unique_ptr<Section>> sections;
    Section& s = *sections.emplace_back(std::make_unique<Section>());
    s.type = getSectionByName("particleTex");
    s.start = 0, s.end = 10, s.duration = 10;
    s.paramCount = 9;
    const float params[9] = {2.0f / side, 0.5f / side, 4, 0, 0, 0, 1, 1, 0};
    std::copy(std::begin(params), std::end(params), s.param.begin());
    s.stringCount = 2;
    s.string[0] = bright_picture(side);
    s.string[1] = bright_picture(8);
    section_load(s);
    long frames = 0, allocated = 0;
    for (auto _ : state) {
        view();
        s.elapsed = static_cast<float>(frames % 100) * 0.1f;
        const long before = allocations.load();
        section_call(s, sectionFunction[s.type].render);
        if (frames > 0) allocated += allocations.load() - before;   // the first frame sizes the arrays
        glDisable(GL_BLEND);
        glFinish();
        frames++;
    }
    const double sprites = static_cast<double>(side) * side;
    state.counters["sprites"] = sprites;
    state.counters["time_per_sprite"] =
        benchmark::Counter(sprites * static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_frame"] = frames > 1 ? static_cast<double>(allocated) / (frames - 1) : 0;
}

}   // namespace

BENCHMARK(BM_ParticleSystem)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BareVertexArray)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParticlesAgainstBare)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_ParticleTexFrame)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv)
{
    if (!bench_openWindow()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("particles: speed against the bare vertex array %.2fx (goal 0.8x or better)\n", interleavedRatio);
    benchmark::Shutdown();
    return 0;
}
