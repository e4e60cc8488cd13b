// Cost of drawing a shaded model at 640 x 480 with a real window (run it under a virtual X
// server): a sphere of about 20,000 and of about 200,000 triangles drawn through
// render_objectLayers with one shaded layer, on the buffered path and on the immediate-mode
// path, against a bare program that draws the same mesh from one vertex buffer and one index
// buffer with the same lighting and the same state. Each iteration draws one frame of each of
// the three in turn and ends every frame with glFinish, so the figures are what the whole
// pipeline spends; the medians give frames per second and the ratios of each path's frame rate
// to the bare program's (the goal for the buffered path: 0.9 or better).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "render/draw.h"
#include "render/layers.h"
#include "render/modes.h"
#include "resources/model.h"
#include "support/model_writer.h"
#include "bench_window.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kGoal = 0.9;

// Spheres of 2 * slices * (stacks - 1) triangles, written as LWO2 (32-bit indices) and read
// through the model cache as a demo would.
Model* sphere_model(int triangles)
{
    const int side = triangles == 20000 ? 100 : 316;
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/bench_objects_%d_%d.lwo", triangles, int(getpid()));
    write_bytes(path, lwo_mesh_file({test_sphere_mesh(side, side + 1, 1.0f)}));
    Model* model = model_load(path);
    std::remove(path);
    return model;
}

int model_triangles(const Model* m)
{
    int n = 0;
    for (const MeshObject& o : m->objects)
        for (const Face& f : o.faces) n += f.cornerCount - 2;
    return n;
}

void view()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, double(kWidth) / kHeight, 0.1, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.5, 0.8, 2.6, 0, 0, 0, 0, 1, 0);
    const float light[4] = {1, 1, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glColor4f(1, 1, 1, 1);
}

// The bare program: positions and normals interleaved in one buffer, the corners in an index
// buffer, one glDrawElements with the shaded layer's lighting, material and blend state.
struct BareMesh {
    GLuint vertices = 0, indices = 0;
    GLsizei count = 0;
    const Material* material = nullptr;

    explicit BareMesh(const Model& m)
    {
        std::vector<float> data;
        std::vector<uint32_t> index;
        uint32_t base = 0;
        for (const MeshObject& o : m.objects) {
            for (const Vertex& v : o.vertices) {
                data.insert(data.end(), v.position, v.position + 3);
                data.insert(data.end(), v.normal, v.normal + 3);
            }
            for (const Face& f : o.faces)
                for (int i = 1; i + 1 < f.cornerCount; i++)
                    for (int c : {0, i, i + 1}) index.push_back(base + f.corners[c].vertex);
            base += static_cast<uint32_t>(o.vertices.size());
            if (!material && !o.faces.empty()) material = o.faces[0].material;
        }
        glGenBuffers(1, &vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index.size() * sizeof(uint32_t)), index.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        count = static_cast<GLsizei>(index.size());
    }
    ~BareMesh()
    {
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &indices);
    }

    void draw() const
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        if (material) {
            const float ambient[4] = {material->ambient[0], material->ambient[1], material->ambient[2], 1};
            const float diffuse[4] = {material->diffuse[0], material->diffuse[1], material->diffuse[2], 1};
            const float specular[4] = {material->specular[0], material->specular[1], material->specular[2], 1};
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material->shininess);
        }
        glShadeModel(GL_SMOOTH);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glShadeModel(GL_FLAT);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }
};

struct Result {
    int triangles = 0;
    double bareMs = 0, bufferedMs = 0, immediateMs = 0;
};
std::map<int, Result> results;   // by requested size

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One frame of each of the three per iteration, in turn.
void BM_shaded_sphere(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Model* model = sphere_model(size);
    if (!model) {
        state.SkipWithError("model not read");
        return;
    }
    RenderLayer shaded;
    shaded.mode = kModeShaded;
    shaded.color = {1, 1, 1, 1};
    const std::vector<RenderLayer> layers = {shaded};
    const BareMesh bare(*model);

    using Clock = std::chrono::steady_clock;
    auto frame = [](auto&& draw) {
        const auto t0 = Clock::now();
        view();
        draw();
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    auto layered = [&](bool immediate) {
        render_immediate = immediate;
        render_objectLayers(model, layers, 0);
    };
    // warm-up: the buffered path builds its arrays at its first draw
    frame([&] { layered(false); });
    frame([&] { bare.draw(); });

    std::vector<double> bareMs, bufferedMs, immediateMs;
    for (auto _ : state) {
        bareMs.push_back(frame([&] { bare.draw(); }));
        bufferedMs.push_back(frame([&] { layered(false); }));
        immediateMs.push_back(frame([&] { layered(true); }));
        state.SetIterationTime((bareMs.back() + bufferedMs.back() + immediateMs.back()) / 1e3);
    }
    Result& r = results[size];
    r.triangles = model_triangles(model);
    r.bareMs = median(bareMs), r.bufferedMs = median(bufferedMs), r.immediateMs = median(immediateMs);
    state.counters["bare_ms"] = r.bareMs;
    state.counters["buffered_ms"] = r.bufferedMs;
    state.counters["immediate_ms"] = r.immediateMs;
    render_immediate = true;
    model_freeAll();
}

BENCHMARK(BM_shaded_sphere)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4);

}   // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!bench_openWindow([] { glDriver.settings.width = kWidth, glDriver.settings.height = kHeight, glDriver.settings.panoramic = 0; }))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nShaded sphere at %d x %d, frames per second (median frame) and ratio to the bare program:\n",
                kWidth, kHeight);
    for (const auto& [size, r] : results) {
        auto fps = [](double ms) { return ms > 0 ? 1000.0 / ms : 0; };
        const double buffered = r.bufferedMs > 0 ? r.bareMs / r.bufferedMs : 0;
        const double immediate = r.immediateMs > 0 ? r.bareMs / r.immediateMs : 0;
        std::printf("%7d triangles: bare %.1f fps, buffered %.1f fps (%.2fx), immediate %.1f fps (%.2fx); "
                    "buffered %s the %.1fx goal\n",
                    r.triangles, fps(r.bareMs), fps(r.bufferedMs), buffered, fps(r.immediateMs), immediate,
                    buffered >= kGoal ? "meets" : "MISSES", kGoal);
    }
    gldrv_close();
    return 0;
}
