// Distortion and layout effects: efxDeform (the frame on a Bézier surface whose control
// points follow splines), efxSwirl (a vortex around a moving centre), efxRenderMesh (the
// frame through a 20 x 20 mesh whose texture coordinates wobble) and efxViewport (narrows
// the frame viewport for the sections drawn after it in the frame). Each copies the frame
// at most once and draws one mesh; nothing is read back. They take the section's blend
// line where a type says so, never its alpha line.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "script/spline.h"
#include "render/camera.h"
#include "resources/texture.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

namespace {

// The frame copied into frameTexture; the texture stays bound for the drawing that follows.
void copy_frame()
{
    tex_bind(demoSystem.targets.frameTexture);
    gldrv_copyColorBuffer();
}

// ---------------------------------------------------------------- efxDeform records

struct DeformVars : SectionVars {
    uint8_t gridSize = 0;         // n: control points per side (8 bits: the value wraps)
    uint8_t stepsUp = 0;          // mesh steps along the first evaluator parameter
    uint8_t stepsAcross = 0;      // mesh steps along the second
    GLenum drawMode = GL_FILL;
    std::vector<float> rest;      // 3 floats per point; point (column i, row j) at index j + i * n
    std::vector<float> current;   // the last positions, kept between frames
};

// Shared by every efxDeform section: from its eye the rest grid exactly fills the view.
Camera* deformCamera = nullptr;

// ---------------------------------------------------------------- efxSwirl records

constexpr int kSwirlPoints = 40;                 // per side
constexpr float kSwirlStep = 0.025641026f;      // 1/39, added up in single precision

struct MeshPoint {
    float s = 0, t = 0;   // texture coordinate
    float x = 0, y = 0;   // vertex, unit view
};

struct SwirlVars : SectionVars {
    std::array<MeshPoint, kSwirlPoints * kSwirlPoints> grid;   // point (column a, row b) at a * 40 + b
    int clearFlag = 0;
    float alphaStart = 0, alphaEnd = 0;
    float centreX = 0, centreY = 0, radius = 0, strength = 0;   // the last spline values
};

// ---------------------------------------------------------------- efxRenderMesh records

constexpr int kMeshPoints = 21;   // per side: 20 x 20 cells

struct RenderMeshVars : SectionVars {
    std::array<MeshPoint, kMeshPoints * kMeshPoints> grid;   // point (column i, row j) at i * 21 + j
    unsigned mode = 0;            // compared unsigned: negative modes draw the plain mesh
    float alphaStart = 0, alphaEnd = 0;
};

// ---------------------------------------------------------------- efxViewport records

struct ViewportVars : SectionVars {
    int x = 0, y = 0, width = 0, height = 0;   // the last rectangle, window pixels
    int colorFlag = 0;                          // the section has a fill-colour spline
    float color[4] = {};
};

// The texture coordinate (x, y) of mesh point (i, j) in efxRenderMesh mode `mode`, as
// fractions of the frame, at section time `elapsed` and tempo `bpm`.
void render_mesh_coord(unsigned mode, int i, int j, float elapsed, float bpm, double& x, double& y)
{
    const double pi = M_PI;
    const double u = i / 20.0, v = j / 20.0;
    const float e = elapsed * bpm / 120;   // the beat clock
    const float t5 = e + 100;
    switch (mode) {
    case 0:
        x = u + 0.01, y = v + 0.01;
        break;
    case 1:
        x = u + 0.001 * (i - 10.5), y = v + 0.001 * (j - 10.5);
        break;
    case 2:
        x = u * std::cos(pi * (i + j - 21) / 50), y = v * std::cos(pi * (i - j) / 100);
        break;
    case 3: {
        // the column turns the x axis, the row the y axis
        const double cx = u + 0.003 * (i - 10.5) - 0.5, cy = v + 0.003 * (j - 10.5) - 0.5;
        const double cs = std::cos(pi * (i - 9) / 32), sn = std::sin(pi * (j - 9) / 32);
        x = cs * cx - sn * cy + 0.5, y = sn * cx + cs * cy + 0.5;
        break;
    }
    case 4: {
        // a twist that grows with the distance from the centre
        const double cx = u - 0.5, cy = v - 0.5;
        const double a = pi * std::sqrt((i - 10.5) * (i - 10.5) + (j - 10.5) * (j - 10.5)) / 64;
        x = 0.5 + cx * std::cos(a) - cy * std::sin(a), y = 0.5 + cx * std::sin(a) + cy * std::cos(a);
        break;
    }
    case 5:
        x = u + 0.02 * std::sin(21 * t5 * i * j / pi), y = v + 0.02 * std::tan(0.01 * i * j * t5);
        break;
    case 6: {
        const double a = pi * elapsed * bpm / 120;
        x = u + 0.02 * std::sin(0.1 * std::sin(a) * i * pi), y = v + 0.02 * std::cos(0.1 * std::cos(a) * j * pi);
        break;
    }
    case 7: {
        x = u + 0.001 * std::cos(21 * (e + 100.0) * i * j / pi);
        // where sin(cos(tan E)) is not positive the logarithm has no finite value: no offset then
        const double offset = 0.01 * std::log(std::sin(std::cos(std::tan(e))));
        y = v + (std::isfinite(offset) ? offset : 0.0);
        break;
    }
    case 8:
        x = u + 0.01 * std::cos(21 * (elapsed + 100.0) * i * j / pi);
        y = v + 0.01 * std::cos(0.01 * std::log(i * j + 2.0) * (elapsed + 100.0));
        break;
    default:
        x = u, y = v;
        break;
    }
}

}   // namespace

// ---------------------------------------------------------------- efxDeform

void preload_efxDeform()
{
    const float w = static_cast<float>(glDriver.settings.width), h = static_cast<float>(glDriver.settings.height);
    deformCamera = camera_init(1);
    camera_target(deformCamera, w / 2, h / 2, 0);
    camera_locate(deformCamera, w / 2, h / 2, h / 2);
    camera_angle(deformCamera, 0, 0, 0);
    camera_roll(deformCamera, 0);
    camera_fov_aspect(deformCamera, 90, w / h);
    camera_zplanes(deformCamera, 0.1f, 500);
}

void load_efxDeform()
{
    Section& s = *mySection;
    if (s.paramCount != 3) section_error("3 params needed");
    auto vars = std::make_unique<DeformVars>();
    vars->gridSize = static_cast<uint8_t>(section_paramInt(s.param[0]));
    vars->stepsUp = static_cast<uint8_t>(section_paramInt(s.param[1]));
    vars->stepsAcross = static_cast<uint8_t>(section_paramInt(s.param[2]));
    // a single point gives no surface, and the driver refuses orders above its limit
    GLint maxOrder = 8;
    glGetIntegerv(GL_MAX_EVAL_ORDER, &maxOrder);
    const int n = vars->gridSize;
    if (n < 2 || n > maxOrder) section_error("grid size %d out of range 2 to %d (the driver's largest evaluator order)", n, maxOrder);
    if (vars->stepsUp == 0 || vars->stepsAcross == 0) section_error("mesh steps must be 1 to 255");

    const float w = static_cast<float>(glDriver.settings.width), h = static_cast<float>(glDriver.settings.height);
    vars->rest.resize(3 * n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            float* p = &vars->rest[3 * (j + i * n)];
            p[0] = i * w / (n - 1), p[1] = j * h / (n - 1), p[2] = 0;
        }
    vars->current = vars->rest;
    s.vars = std::move(vars);
}

void render_efxDeform()
{
    Section& s = *mySection;
    auto& v = s.varsAs<DeformVars>();
    const int n = v.gridSize;
    section_applyBlend();
    copy_frame();
    camera_glprojection(deformCamera);
    camera_glmatrix(deformCamera);

    for (int k = 0; k < s.splineCount; k++) {
        SplineSample sample{};
        dkernel_getSpline(k, s.elapsed, sample.data());
        const int i = section_paramInt(sample[0]), j = section_paramInt(sample[1]);
        // a spline naming a point outside the grid moves nothing this frame
        if (i < 0 || i >= n || j < 0 || j >= n) continue;
        const int at = 3 * (j + i * n);
        for (int c = 0; c < 3; c++) v.current[at + c] = v.rest[at + c] + sample[2 + c];
    }

    // the first parameter runs up a column (consecutive points), the second across the columns
    glMap2f(GL_MAP2_VERTEX_3, 0, glDriver.geometry.rttV, 3, n, 0, glDriver.geometry.rttU, 3 * n, n, v.current.data());
    // texture coordinate = (second parameter, first parameter)
    static constexpr GLfloat texCorners[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, texCorners);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_TEXTURE_COORD_2);
    glMapGrid2f(v.stepsUp, 0, 1, v.stepsAcross, 0, 1);
    glEvalMesh2(v.drawMode, 0, v.stepsUp, 0, v.stepsAcross);
    glDisable(GL_MAP2_VERTEX_3);
    glDisable(GL_MAP2_TEXTURE_COORD_2);
    section_undoBlend();
}

// ---------------------------------------------------------------- efxSwirl

void load_efxSwirl()
{
    Section& s = *mySection;
    if (s.paramCount != 3) section_error("3 params needed");
    if (s.splineCount != 1) section_error("1 spline needed");
    auto vars = std::make_unique<SwirlVars>();
    vars->clearFlag = section_paramInt(s.param[0]);
    vars->alphaStart = s.param[1];
    vars->alphaEnd = s.param[2];
    s.vars = std::move(vars);
}

void render_efxSwirl()
{
    Section& s = *mySection;
    auto& v = s.varsAs<SwirlVars>();
    SplineSample sample{};
    dkernel_getSpline(0, s.elapsed, sample.data());
    v.centreX = sample[0], v.centreY = sample[1], v.radius = sample[2], v.strength = sample[3];

    // texture coordinates from this frame's geometry, so that a narrowed viewport's copy is
    // addressed as it was taken
    const float su = glDriver.geometry.rttU / (kSwirlPoints - 1), tv = glDriver.geometry.rttV / (kSwirlPoints - 1);
    float x = 0;
    for (int a = 0; a < kSwirlPoints; a++, x += kSwirlStep) {
        float y = 0;
        for (int b = 0; b < kSwirlPoints; b++, y += kSwirlStep) {
            MeshPoint& p = v.grid[a * kSwirlPoints + b];
            p.s = a * su, p.t = b * tv;
            const float dx = x - v.centreX, dy = y - v.centreY, d = std::sqrt(dx * dx + dy * dy);
            if (d < v.radius) {
                const float angle = std::atan2(dy, dx) + (v.radius - d) * v.strength;
                p.x = v.centreX + d * std::cos(angle), p.y = v.centreY + d * std::sin(angle);
            } else {
                p.x = x, p.y = y;
            }
            // the border stays where it is
            if (a == 0) p.x = 0;
            if (a == kSwirlPoints - 1) p.x = 1;
            if (b == 0) p.y = 0;
            if (b == kSwirlPoints - 1) p.y = 1;
        }
    }

    overlay_begin(OverlayBlend::Section);
    copy_frame();
    glClear(v.clearFlag ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, section_lerp(v.alphaStart, v.alphaEnd));
    auto put = [&](int a, int b) {
        const MeshPoint& p = v.grid[a * kSwirlPoints + b];
        glTexCoord2f(p.s, p.t);
        glVertex2f(p.x, p.y);
    };
    for (int b = 0; b < kSwirlPoints - 1; b++) {
        // the pairs repeated between cells only add empty triangles
        glBegin(GL_TRIANGLE_STRIP);
        for (int a = 0; a < kSwirlPoints - 1; a++) put(a, b), put(a, b + 1), put(a + 1, b), put(a + 1, b + 1);
        glEnd();
    }
    overlay_end(OverlayBlend::Section);
}

// ---------------------------------------------------------------- efxRenderMesh

void load_efxRenderMesh()
{
    Section& s = *mySection;
    if (s.paramCount != 3) section_error("3 params needed");
    auto vars = std::make_unique<RenderMeshVars>();
    vars->mode = static_cast<unsigned>(section_paramInt(s.param[0]));
    vars->alphaStart = s.param[1];
    vars->alphaEnd = s.param[2];
    // the outermost columns and rows are pushed out, so the frame's edge stretches over them
    auto place = [](int k) { return k == 0 ? -0.05f : k == kMeshPoints - 1 ? 1.05f : k * 0.05f; };
    for (int i = 0; i < kMeshPoints; i++)
        for (int j = 0; j < kMeshPoints; j++) {
            MeshPoint& p = vars->grid[i * kMeshPoints + j];
            p.x = place(i), p.y = place(j);
        }
    s.vars = std::move(vars);
}

void render_efxRenderMesh()
{
    Section& s = *mySection;
    auto& v = s.varsAs<RenderMeshVars>();
    for (int i = 0; i < kMeshPoints; i++)
        for (int j = 0; j < kMeshPoints; j++) {
            double x = 0, y = 0;
            render_mesh_coord(v.mode, i, j, s.elapsed, demoSystem.config.bpm, x, y);
            MeshPoint& p = v.grid[i * kMeshPoints + j];
            p.s = static_cast<float>(x * glDriver.geometry.rttU), p.t = static_cast<float>(y * glDriver.geometry.rttV);
        }

    copy_frame();
    overlay_begin(OverlayBlend::Section);
    glColor4f(1, 1, 1, section_lerp(v.alphaStart, v.alphaEnd));
    auto put = [&](int i, int j) {
        const MeshPoint& p = v.grid[i * kMeshPoints + j];
        glTexCoord2f(p.s, p.t);
        glVertex2f(p.x, p.y);
    };
    glBegin(GL_QUADS);
    for (int i = 0; i < kMeshPoints - 1; i++)
        for (int j = 0; j < kMeshPoints - 1; j++) put(i, j), put(i + 1, j), put(i + 1, j + 1), put(i, j + 1);
    glEnd();
    overlay_end(OverlayBlend::Section);
}

// ---------------------------------------------------------------- efxViewport

void load_efxViewport()
{
    Section& s = *mySection;
    if (s.splineCount != 1 && s.splineCount != 2) section_error("1 or 2 splines needed");
    auto vars = std::make_unique<ViewportVars>();
    vars->colorFlag = s.splineCount == 2 ? 1 : 0;
    s.vars = std::move(vars);
}

void render_efxViewport()
{
    Section& s = *mySection;
    auto& v = s.varsAs<ViewportVars>();
    GlDriver& d = glDriver;
    SplineSample sample{};
    dkernel_getSpline(0, s.elapsed, sample.data());
    v.x = section_paramInt(d.settings.width * sample[0]), v.y = section_paramInt(d.settings.height * sample[1]);
    v.width = section_paramInt(d.settings.width * sample[2]), v.height = section_paramInt(d.settings.height * sample[3]);
    if (v.colorFlag) {
        dkernel_getSpline(1, s.elapsed, sample.data());
        for (int c = 0; c < 4; c++) v.color[c] = sample[c];
    }

    // one pixel narrower and lower than asked; at least one pixel, and never more than a
    // render target holds, so that the copies of later sections stay inside their texture
    auto shrink = [](int size, int limit) { return size <= 1 ? 1 : size - 1 > limit ? limit : size - 1; };
    const int w = shrink(v.width, d.settings.rttWidth), h = shrink(v.height, d.settings.rttHeight);
    glViewport(v.x, v.y, w, h);
    // the driver recomputes the geometry at the end of the frame
    d.geometry.viewportX = v.x, d.geometry.viewportY = v.y;
    d.geometry.viewportWidth = w, d.geometry.viewportHeight = h;
    d.geometry.rttU = static_cast<float>(w) / d.settings.rttWidth;
    d.geometry.rttV = static_cast<float>(h) / d.settings.rttHeight;

    if (v.colorFlag) {
        glColor4fv(v.color);
        glDisable(GL_TEXTURE_2D);
        camera_set2d();
        gldrv_screenquad();
        camera_restore();
        glEnable(GL_TEXTURE_2D);
    }
    glClear(GL_DEPTH_BUFFER_BIT);
}

