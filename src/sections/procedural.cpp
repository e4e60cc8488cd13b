// Procedural sections: macroBox (layers of turned sky boxes around the camera, pulsing with
// the beat), paintex (a picture painted on from left to right with a column of sprites riding
// the edge) and ray (jagged additive lines whose kinks drift and are reseeded at random).
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "render/camera.h"
#include "render/particles.h"
#include "render/quad.h"
#include "render/random.h"
#include "resources/texture.h"
#include "sections/overlay.h"
#include "sections/section_types.h"

namespace {

// Work per frame grows with these script values: a count beyond them is refused at load
// (segments, layers) or cut for the frame (rays and glow passes, which splines give).
constexpr long long kMaxRaySegmentsPerFrame = 4096;    // rays x segments drawn in one frame
constexpr float kMaxRayWidth = 32;              // pixels of the widest glow pass: 32 passes at most

struct MacroBoxVars : SectionVars {
    SkyCube* box = nullptr;    // lives for the whole run
    float alphaFrom = 0;       // param 1
    float alphaTo = 0;         // param 2
    int layers = 0;            // param 0, truncated
    int buffer = -1;           // render buffer of param 5 when param 4 is 2
};

struct PaintexVars : SectionVars {
    std::unique_ptr<ParticleSystem> system;   // one sprite per pixel row
    ImageQuad quad;
    int texture = -1;                   // the picture
    int width = 0, height = 0;          // the picture's size after size limiting
    std::vector<uint8_t> rgb;           // its pixels as rows of width r, g, b triples
};

struct RayVars : SectionVars {
    float start[3] = {}, end[3] = {};
    float r = 0, g = 0, b = 0;
    int segments = 0;           // param 1, truncated
    float jitter = 0;           // 0 until the first frame
    float width = 0;            // pixels of the widest glow pass
    uint8_t mode = 0;           // param 0, truncated: 0 wanders, otherwise ends at the end point
    float reseed = 0;           // chance per ray of fresh kink offsets
    std::vector<std::array<float, 3>> kink;   // segments + 1 offsets, the first segments used
    int rays = 0;               // drawn this frame
};

// -1 when the call's lowest bit is 1, +1 otherwise.
float random_sign() { return (myRand() & 1u) ? -1.0f : 1.0f; }

// A random offset component: a magnitude of (myRand modulo range) thousandths of the jitter
// amplitude, then a random sign from a second call.
float random_offset(uint32_t range, float jitter)
{
    const float magnitude = static_cast<float>(myRand() % range) * 0.001f * jitter;
    return random_sign() * magnitude;
}

// All kink offsets afresh.
void recalculateRaySeed(RayVars& v)
{
    for (int j = 0; j < v.segments; j++)
        for (int k = 0; k < 3; k++) v.kink[j][k] = random_offset(1000, v.jitter);
}

// Glow passes of one segment: the widest and faintest first, the thin bright line last.
void ray_glowSegment(const RayVars& v, const float* p, const float* q)
{
    const float w = v.width;
    if (!(w > 0)) return;
    for (int k = 1;; k++) {
        glLineWidth(w - static_cast<float>(k - 1));
        glColor4f(v.r, v.g, v.b, static_cast<float>(k) / w);
        glBegin(GL_LINES);
        glVertex3fv(p);
        glVertex3fv(q);
        glEnd();
        if (!(w > static_cast<float>(k))) break;
    }
}


}   // namespace

// ---------------------------------------------------------------- macroBox

void load_macroBox()
{
    Section& s = *mySection;
    if (s.paramCount != 6) section_error("macrobox: 6 params needed");
    if (s.stringCount != 1) section_error("macrobox: 1 string needed");
    auto vars = std::make_unique<MacroBoxVars>();
    if (s.param[4] == 2) {
        vars->buffer = section_bufferNumber(s.param[5]);
        if (vars->buffer < 0)
            section_error("macrobox: Invalid texture buffer number: %i", section_paramInt(s.param[5]));
    }
    vars->box = skybox_make(s.string[0].c_str());
    skybox_upload(vars->box);
    vars->layers = section_count(0, kMaxMacroBoxLayers);
    vars->alphaFrom = s.param[1];
    vars->alphaTo = s.param[2];
    s.vars = std::move(vars);
}

void render_macroBox()
{
    const Section& s = *mySection;
    const auto& v = mySection->varsAs<MacroBoxVars>();
    Camera* camera = demoSystem.frame.currentCamera;
    if (!camera) section_error("no camera");

    section_applyBlend();
    float alpha = section_lerp(v.alphaFrom, v.alphaTo);
    if (s.param[3] == 1) alpha *= demoSystem.frame.beat;
    // with the box's replace mode the faces show the picture's colours with this alpha
    glColor4f(0, 0, 0, alpha);
    for (int i = 0; i < v.layers; i++) {
        // each layer turns the projection about (1, 2, 0), by a slowly growing angle
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glRotatef(s.elapsed + 26.0f * static_cast<float>(i), 1, 2, 0);
        if (s.param[4] == 1) skybox_render(v.box, camera, -1);
        if (s.param[4] == 2) skybox_render(v.box, camera, v.buffer);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    glColor4f(0, 0, 0, 1);
    // the camera's projection and view stay in place for the sections that follow
    camera_glprojection(camera);
    camera_glmatrix(camera);
    section_undoBlend();
}

// ---------------------------------------------------------------- paintex

void load_paintex()
{
    Section& s = *mySection;
    if (s.paramCount != 1) section_error("1 param needed");
    if (s.stringCount != 2) section_error("2 strings needed");
    if (s.splineCount != 1) section_error("1 spline needed");
    auto vars = std::make_unique<PaintexVars>();
    // the section keeps its own copy of the picture's colours, so the texture manager need
    // not keep the pixels after the upload
    vars->texture = tex_load(s.string[0]);
    tex_properties(vars->texture, kTexNoMipmaps);
    vars->rgb = tex_pixelsRgb(vars->texture);
    tex_upload(vars->texture);
    const Texture& t = *tex_array[vars->texture];
    vars->width = t.width;
    vars->height = t.height;

    vars->system = particlesystem_init(vars->height, s.param[0]);
    ParticleSystem* system = vars->system.get();
    system->textures = {tex_load(s.string[1])};
    system->textureCount = 1;
    tex_properties(system->textures[0], kTexNoMipmaps | kTexModulate);
    for (int i = 0; i < system->count; i++) {
        system->particles[i].active = 1;
        system->particles[i].texture = 0;
    }
    particlesystem_load(system);
    s.vars = std::move(vars);
}

void init_paintex()
{
    auto& v = mySection->varsAs<PaintexVars>();
    rect3d_init(&v.quad, v.texture, static_cast<float>(v.width), static_cast<float>(v.height));
}

void render_paintex()
{
    auto& v = mySection->varsAs<PaintexVars>();
    overlay_begin(OverlayBlend::SectionAlpha, false);

    // the quad shows the picture's columns 0 to f at their own places
    const float f = section_progress();
    ImageQuad& q = v.quad;
    const float x = q.left + f * (q.right - q.left);
    q.corner[1][0] = q.corner[2][0] = x;
    q.texcoord[1][0] = q.texcoord[2][0] = f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    section_splineTransform(0);
    rect3d_render(&q);

    // the sprites ride the edge, each coloured like the pixel of its row there
    const int column = std::clamp(section_paramInt(static_cast<float>(v.width) * f), 0, v.width - 1);
    ParticleSystem* system = v.system.get();
    for (int i = 0; i < v.height; i++) {
        particle_position(system, i, x, static_cast<float>(v.height - i) - q.top, 0);
        system->particles[i].active = 1;
        const uint8_t* p = &v.rgb[(static_cast<size_t>(i) * v.width + column) * 3];
        particle_color(system, i, p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 0.3f);
    }
    particle_render(system);

    glPopMatrix();
    overlay_end(OverlayBlend::SectionAlpha, false);
}

// ---------------------------------------------------------------- ray

void load_ray()
{
    Section& s = *mySection;
    if (s.paramCount != 2) section_error("2 params needed");
    if (s.splineCount != 2) section_error("2 splines needed");
    auto vars = std::make_unique<RayVars>();
    vars->mode = static_cast<uint8_t>(section_paramInt(s.param[0]));
    const int segments = section_paramInt(s.param[1]);
    if (segments > kMaxRaySegments)
        section_error("ray: Too many segments: %g (at most %d)", s.param[1], kMaxRaySegments);
    vars->segments = std::max(segments, 0);   // none: every ray draws nothing
    vars->kink.resize(static_cast<size_t>(vars->segments) + 1);
    // the jitter amplitude is still 0: every offset starts at zero, the numbers are still taken
    recalculateRaySeed(*vars);
    s.vars = std::move(vars);
}

// Each start (also after a restart, a pause or a seek) begins with the straight line the load
// left, so a restarted demo shows the same rays again once the generator is reseeded.
void init_ray()
{
    auto& v = mySection->varsAs<RayVars>();
    for (auto& offset : v.kink) offset = {0, 0, 0};
}

void render_ray()
{
    auto& v = mySection->varsAs<RayVars>();
    const float t = mySection->elapsed;
    SplineSample c{};
    dkernel_getSpline(0, t, c.data());
    for (int k = 0; k < 3; k++) v.start[k] = c[k], v.end[k] = c[3 + k];
    v.jitter = c[6];
    v.width = std::min(c[7], kMaxRayWidth);
    v.reseed = c[8];
    v.rays = std::max(section_paramInt(c[9]), 0);
    v.rays = static_cast<int>(std::min<long long>(v.rays, kMaxRaySegmentsPerFrame / std::max(v.segments, 1)));
    SplineSample colour{};
    dkernel_getSpline(1, t, colour.data());
    v.r = colour[0], v.g = colour[1], v.b = colour[2];

    glDisable(GL_TEXTURE_2D);
    // additive, whatever the section's own blend line says
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    const int n = v.segments;
    float step[3];
    for (int k = 0; k < 3; k++) step[k] = n > 0 ? (v.end[k] - v.start[k]) / static_cast<float>(n) : 0;
    for (int ray = 0; ray < v.rays; ray++) {
        dkernel_stopPoint();
        if (v.reseed > static_cast<float>(myRand() % 1000) * 0.001f) recalculateRaySeed(v);
        float p[3] = {v.start[0], v.start[1], v.start[2]};
        for (int j = 0; j < n; j++) {
            // the offsets drift a little at every ray and keep their drift from frame to frame
            std::array<float, 3>& offset = v.kink[j];
            for (int k = 0; k < 3; k++) offset[k] += random_offset(100, v.jitter);
            float q[3];
            for (int k = 0; k < 3; k++) {
                if (v.mode == 0)
                    q[k] = p[k] + offset[k] + step[k];
                else if (j == n - 1)
                    q[k] = v.end[k];
                else
                    q[k] = v.start[k] + offset[k] + static_cast<float>(j + 1) * step[k];
            }
            ray_glowSegment(v, p, q);
            for (int k = 0; k < 3; k++) p[k] = q[k];
        }
    }
    glLineWidth(1);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}
