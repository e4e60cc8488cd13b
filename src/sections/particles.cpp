// Particle sections: particleMatrix (a chain of sprites laid out by spherical steps, with a
// live edit mode in debug), particleObject (sprites on a model's vertices, shown through a
// moving window over the vertex order), particleTex (the bright pixels of a picture as sprites
// that fly apart or assemble) and pathway (a trail of sprites left along a spline path).
#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "render/camera.h"
#include "render/particles.h"
#include "render/random.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "sections/section_types.h"

namespace {

constexpr int kSpritesBetweenStopPoints = 65536;   // a stop request is looked at this often while sprites are gathered

struct ParticleMatrixVars : SectionVars {
    std::unique_ptr<ParticleSystem> ps;
    int depthOff = 0;        // depth test off while drawing (param 2 = 1)
    uint8_t edit = 0;        // edit mode allowed (param 4 = 1)
    float offset[4] = {};    // added to channels 0-3 of spline 1 while editing
};

struct SpriteState {
    int active = 0;
    float age = 0;           // seconds inside the window
};

struct ParticleObjectVars : SectionVars {
    Model* model = nullptr;
    int vertexTotal = 0;
    std::vector<SpriteState> sprites;   // one per vertex, in model order
    float size = 0;
    int texture = -1;
    float windowStart = 0, windowEnd = 0;   // fractions of the vertex order, from spline 1
};

struct PixelSprite {
    float position[3] = {};
    float scatter[3] = {};
    uint16_t column = 0, row = 0;
    uint8_t color[4] = {};
};

struct ParticleTexVars : SectionVars {
    std::vector<PixelSprite> sprites;
    int picture = -1;
    int texture = -1;
    int count = 0;
    float size = 0;
    float halfWidth = 0, halfHeight = 0;   // of the picture, in units
    float spacingX = 0, spacingY = 0;
};

struct PathwayVars : SectionVars {
    float emit[3] = {};      // the last path sample
    int texture = -1;
    float lastElapsed = 0;   // elapsed of the previous frame, or of the start
    std::unique_ptr<ParticleSystem> ps;
};

// A sprite count from a script, at most kMaxParticles ("Too many sprites" beyond it).
int particle_sectionCount(float value)
{
    const int n = section_paramInt(value);
    if (n > kMaxParticles) section_error("Too many sprites: %g (at most %d)", value, kMaxParticles);
    return n;
}

// A coin toss and a remainder of the generator, in the order the pictures and trails draw them.
float particle_randomComponent(uint32_t range)
{
    const float sign = (myRand() & 1) ? -1.0f : 1.0f;
    return sign * static_cast<float>(myRand() % range);
}

// The live edit keys of particleMatrix: 1 to 4 pick an offset, Q adds and A subtracts its step,
// R clears all; without left Alt one press changes an offset once.
void particleMatrix_keys(ParticleMatrixVars& v)
{
    constexpr float step[4] = {0.1f, 0.5f, 0.5f, 0.1f};
    for (int digit = 1; digit <= 4; digit++) {
        if (!dkernel_keyHeld(SDLK_0 + digit)) continue;
        if (dkernel_keyHeld(SDLK_q)) v.offset[digit - 1] += step[digit - 1];
        if (dkernel_keyHeld(SDLK_a)) v.offset[digit - 1] -= step[digit - 1];
    }
    if (dkernel_keyHeld(SDLK_r))
        for (float& o : v.offset) o = 0;
    if (!dkernel_keyHeld(SDLK_LALT)) {
        dkernel_keyTake(SDLK_q);
        dkernel_keyTake(SDLK_a);
    }
}

bool particleTex_bright(const uint8_t* rgb) { return rgb[0] + rgb[1] + rgb[2] > 152; }

}   // namespace

// ---------------------------------------------------------------- particleMatrix

void load_particleMatrix()
{
    Section& s = *mySection;
    if (s.paramCount != 7) section_error("7 params needed");
    if (s.stringCount != 1) section_error("1 string needed");
    if (s.splineCount != 3) section_error("3 splines needed");
    const int count = particle_sectionCount(s.param[0]);
    // the chain always places its first sprite
    if (count < 1) section_error("At least 1 sprite needed: %g", s.param[0]);

    auto vars = std::make_unique<ParticleMatrixVars>();
    vars->ps = particlesystem_init(count, s.param[3]);
    ParticleSystem& ps = *vars->ps;
    int texture = -1;
    if (s.param[5] == 0) {
        texture = tex_load(s.string[0]);
    } else if (s.param[5] == 1) {
        // truncated first, then checked: a number outside 0 to 9 names no render buffer
        const int buffer = section_bufferNumber(s.param[6]);
        if (buffer < 0)
            section_error("particleMatrix: Invalid texture buffer number: %i", section_paramInt(s.param[6]));
        texture = demoSystem.targets.bufferTexture[buffer];
    } else {
        section_error("imageMatrix: Invalid value for texture or buffer usage selection");
    }
    ps.textures = {texture};
    ps.textureCount = 1;
    for (ParticleSlot& p : ps.particles) {
        p.active = 1;
        p.color[0] = p.color[1] = p.color[2] = p.color[3] = 1;
        p.texture = 0;
    }
    if (s.param[1] == 1)
        tex_properties(texture, kTexModulate);
    else if (s.param[1] != 0)
        section_error("invalid modulation");
    particlesystem_load(&ps);
    vars->depthOff = s.param[2] == 1;
    vars->edit = s.param[4] == 1;
    s.vars = std::move(vars);
}

void render_particleMatrix()
{
    Section& s = *mySection;
    auto& v = s.varsAs<ParticleMatrixVars>();
    ParticleSystem& ps = *v.ps;
    section_applyBlendAlpha();
    AxisDrawing();

    SplineSample c;
    dkernel_getSpline(0, s.elapsed, c.data());
    particle_position(&ps, 0, c[0], c[1], c[2]);

    if (demoSystem.config.debug && v.edit) particleMatrix_keys(v);

    dkernel_getSpline(1, s.elapsed, c.data());
    const float step = c[0] + v.offset[0];
    const float azimuth = (c[1] + v.offset[1]) * 3.1415927f / 180.0f;
    const float elevation = (c[2] + v.offset[2]) * 3.1415927f / 180.0f;
    const float size = c[3] + v.offset[3];
    for (int i = 1; i < ps.count; i++) {
        const float theta = static_cast<float>(i) * elevation, phi = static_cast<float>(i) * azimuth;
        const float* prev = ps.particles[i - 1].position;
        particle_position(&ps, i, prev[0] + step * std::cos(theta) * std::sin(phi), prev[1] + step * std::sin(theta),
                          prev[2] + step * std::cos(theta) * std::cos(phi));
    }
    if (ps.count > 0) ps.size = size;

    dkernel_getSpline(2, s.elapsed, c.data());
    for (int i = 0; i < ps.count; i++) particle_color(&ps, i, c[0], c[1], c[2], c[3]);

    if (v.depthOff) glDisable(GL_DEPTH_TEST);
    particle_render(&ps);
    if (v.depthOff) glEnable(GL_DEPTH_TEST);
    section_undoBlendAlpha();
}

// ---------------------------------------------------------------- particleObject

void load_particleObject()
{
    Section& s = *mySection;
    if (s.paramCount != 1) section_error("1 float needed");
    if (s.stringCount != 3) section_error("3 strings needed");
    if (s.splineCount < 2) section_error("at least 2 splines needed");
    auto vars = std::make_unique<ParticleObjectVars>();
    const std::string path = s.string[0] + s.string[1];
    vars->model = model_load(path.c_str());
    if (!vars->model) section_error("error loading %s: %s", s.string[1].c_str(), model_error().c_str());
    // one sprite a vertex, drawn every frame: within the limit of every sprite section
    long long total = 0;
    for (const MeshObject& o : vars->model->objects) total += o.vertexCount();
    if (total > kMaxParticles) section_error("Too many sprites: %lld (at most %d)", total, kMaxParticles);
    vars->vertexTotal = static_cast<int>(total);
    vars->sprites.resize(vars->vertexTotal);
    vars->size = s.param[0];
    vars->texture = tex_loadUploaded(s.string[2], kTexModulate);
    s.vars = std::move(vars);
}

void render_particleObject()
{
    Section& s = *mySection;
    auto& v = s.varsAs<ParticleObjectVars>();
    section_applyBlend();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    section_splineTransform(0);
    SplineSample c;
    dkernel_getSpline(1, s.elapsed, c.data());
    v.windowStart = c[0], v.windowEnd = c[1];
    for (int i = 2; i < s.splineCount; i++) section_splineTransform(i);

    float right[3], up[3];
    particle_billboard(v.size, right, up);
    sprite_begin(right, up, v.vertexTotal);
    tex_bind(v.texture);
    const float width = v.windowEnd - v.windowStart;
    int k = 0;
    for (const MeshObject& o : v.model->objects) {
        for (const Vertex& vertex : o.vertices) {
            if (k % kSpritesBetweenStopPoints == 0) dkernel_stopPoint();
            SpriteState& sprite = v.sprites[k];
            const float f = static_cast<float>(k) / static_cast<float>(v.vertexTotal);
            k++;
            if (f < v.windowStart || f > v.windowEnd) {
                sprite.active = 0;
                continue;
            }
            if (sprite.active) {
                sprite.age += demoSystem.clock.frameTime;
            } else {
                sprite.active = 1;
                sprite.age = 0;
            }
            // a window of no width shows its sprites transparent rather than dividing by zero
            const float alpha = width > 0 ? (f - v.windowStart) / width * sprite.age : 0.0f;
            const float rgba[4] = {1, 1, 1, alpha};
            sprite_add(vertex.position, rgba);
        }
    }
    sprite_draw();
    sprite_end();
    glPopMatrix();
    section_undoBlend();
}

// ---------------------------------------------------------------- particleTex

void load_particleTex()
{
    Section& s = *mySection;
    if (s.paramCount != 9) section_error("9 params needed");
    if (s.stringCount != 2) section_error("2 strings needed");
    auto vars = std::make_unique<ParticleTexVars>();
    vars->picture = tex_load(s.string[0]);
    tex_persistent(vars->picture, 1);
    vars->size = s.param[1];
    // a range below 1 scatters nothing, as a range of 1 does
    const int range = std::max(1, section_paramInt(s.param[2]));

    const Texture& t = *tex_array[vars->picture];
    const std::vector<uint8_t> pixels = tex_pixelsRgb(vars->picture);
    int bright = 0;
    for (size_t i = 0; i < pixels.size(); i += 3) bright += particleTex_bright(&pixels[i]);
    if (bright > kMaxParticles) section_error("Too many sprites: %d (at most %d)", bright, kMaxParticles);
    vars->sprites.resize(bright);
    vars->count = bright;
    int n = 0;
    for (int y = 0; y < t.height; y++)
        for (int x = 0; x < t.width; x++) {
            const uint8_t* rgb = &pixels[(static_cast<size_t>(y) * t.width + x) * 3];
            if (!particleTex_bright(rgb)) continue;
            PixelSprite& p = vars->sprites[n++];
            for (float& component : p.scatter) component = particle_randomComponent(static_cast<uint32_t>(range));
            for (int k = 0; k < 3; k++) p.position[k] = p.scatter[k];
            p.column = static_cast<uint16_t>(x);
            p.row = static_cast<uint16_t>(y);
            p.color[0] = rgb[0], p.color[1] = rgb[1], p.color[2] = rgb[2];
        }

    vars->texture = tex_loadUploaded(s.string[1], kTexModulate);
    tex_upload(vars->picture);
    vars->halfWidth = t.width * s.param[0] / 2;
    vars->halfHeight = t.height * s.param[0] / 2;
    vars->spacingX = vars->spacingY = s.param[0];
    s.vars = std::move(vars);
}

void render_particleTex()
{
    Section& s = *mySection;
    auto& v = s.varsAs<ParticleTexVars>();
    // a section of no length stays at its start
    const float progress = s.duration > 0 ? s.elapsed / s.duration : 0.0f;
    const double f = s.param[8] == 0 ? 1.0 - progress : progress;
    const double g = (std::cos(f * std::numbers::pi) + 1) / 2;
    const float fade = s.duration > 0 ? (s.param[7] - s.param[6]) * s.elapsed / s.duration : 0.0f;
    const uint8_t alpha = static_cast<uint8_t>(section_paramInt(255 * (s.param[6] + fade)) & 0xFF);

    for (PixelSprite& p : v.sprites) {
        p.position[0] = static_cast<float>(g * p.scatter[0] + p.row * v.spacingX - v.halfHeight);
        p.position[1] = static_cast<float>(g * p.scatter[1] + p.column * v.spacingY - v.halfWidth);
        p.position[2] = static_cast<float>(g * p.scatter[2]);
        p.color[3] = alpha;
    }

    section_applyBlend();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(s.param[3], s.param[4], s.param[5]);
    glRotatef(-90, 0, 0, 1);
    float right[3], up[3];
    particle_billboard(v.size, right, up);
    sprite_begin(right, up, v.count);
    tex_bind(v.texture);
    for (const PixelSprite& p : v.sprites) sprite_addUb(p.position, p.color);
    sprite_draw();
    sprite_end();
    glPopMatrix();
    section_undoBlend();
}

// ---------------------------------------------------------------- pathway

void load_pathway()
{
    Section& s = *mySection;
    if (s.paramCount != 5) section_error("5 params needed");
    if (s.stringCount != 1) section_error("1 string needed");
    if (s.splineCount != 1) section_error("1 spline needed");
    auto vars = std::make_unique<PathwayVars>();
    vars->texture = tex_loadUploaded(s.string[0], kTexModulate);
    vars->ps = particlesystem_init(particle_sectionCount(s.duration * s.param[0]), s.param[1]);
    vars->ps->textures = {vars->texture};
    vars->ps->textureCount = 1;
    vars->lastElapsed = 0;
    s.vars = std::move(vars);
}

void init_pathway()
{
    Section& s = *mySection;
    auto& v = s.varsAs<PathwayVars>();
    ParticleSystem& ps = *v.ps;
    for (int i = 0; i < ps.count; i++) {
        particle_color(&ps, i, s.param[2], s.param[3], s.param[4], 1);
        particle_position(&ps, i, 0, 0, 0);
        particle_speed(&ps, i, 0, 0, 0);
        const float z = particle_randomComponent(100), y = particle_randomComponent(100);
        const float x = particle_randomComponent(100);
        particle_acceleration(&ps, i, 0.002f * x, 0.002f * y, 0.002f * z);
        ParticleSlot& p = ps.particles[i];
        p.active = 0;
        p.texture = 0;
        p.life = 1000;   // outlives any section
    }
    // the trail starts over at the section's clock of this start: its first frame steps it by
    // nothing, also when that clock is far from 0 (after a pause, a seek or a late start)
    v.lastElapsed = s.elapsed;
}

void render_pathway()
{
    Section& s = *mySection;
    auto& v = s.varsAs<PathwayVars>();
    ParticleSystem& ps = *v.ps;
    if (s.elapsed >= 0 && ps.count > 0) {
        // sprite i is left where the path was at second i / rate, once the section ran that long
        float t = 0;
        int i = 0;
        for (;;) {
            SplineSample c;
            dkernel_getSpline(0, t, c.data());
            v.emit[0] = c[0], v.emit[1] = c[1], v.emit[2] = c[2];
            if (!ps.particles[i].active) {
                ps.particles[i].active = 1;
                particle_position(&ps, i, v.emit[0], v.emit[1], v.emit[2]);
            }
            t += 1 / s.param[0];
            if (t > s.elapsed) break;
            if (++i == ps.count) break;
        }
    }
    AxisDrawing();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // additive, whatever the section's own blend settings
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    particle_update(s.elapsed - v.lastElapsed, &ps);
    particle_render(&ps);
    v.lastElapsed = s.elapsed;
    glDisable(GL_BLEND);
    glPopMatrix();
}
