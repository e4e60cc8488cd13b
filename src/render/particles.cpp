// The particle system and the sprite batch it draws through.
#include "render/particles.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>

#include "base/report.h"
#include "resources/texture.h"

std::unique_ptr<ParticleSystem> particlesystem_init(int count, float size)
{
    if (count > kMaxParticles) dkernel_error("Too many particles: %d (at most %d)", count, kMaxParticles);
    if (count < 0) count = 0;
    auto ps = std::make_unique<ParticleSystem>();
    ps->particles.resize(count);
    ps->count = count;
    ps->size = size;
    return ps;
}

void particlesystem_load(ParticleSystem* ps)
{
    const int entries = std::min(ps->textureCount, static_cast<int>(ps->textures.size()));
    for (int i = 0; i < entries; i++) tex_upload(ps->textures[i]);
}

static void set3(float* v, float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }

void particle_position(ParticleSystem* ps, int index, float x, float y, float z)
{
    set3(ps->particles[index].position, x, y, z);
}

void particle_speed(ParticleSystem* ps, int index, float x, float y, float z)
{
    set3(ps->particles[index].speed, x, y, z);
}

void particle_acceleration(ParticleSystem* ps, int index, float x, float y, float z)
{
    set3(ps->particles[index].acceleration, x, y, z);
}

void particle_color(ParticleSystem* ps, int index, float r, float g, float b, float a)
{
    float* c = ps->particles[index].color;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}

void particle_update(float dt, ParticleSystem* ps)
{
    for (ParticleSlot& p : ps->particles) {
        if (!p.active) continue;
        for (int k = 0; k < 3; k++) p.position[k] += p.speed[k] * dt;
        for (int k = 0; k < 3; k++) p.speed[k] += p.acceleration[k] * dt;
        p.life -= dt;
        if (p.life < 0) p.active = 0;
        // no life left: fully faded rather than a division by zero
        if (p.life == 0)
            p.color[3] = 0;
        else
            p.color[3] -= dt / p.life;
    }
}

void particle_render(ParticleSystem* ps)
{
    float right[3], up[3];
    particle_billboard(ps->size, right, up);
    sprite_begin(right, up, ps->count);
    int last = -1;   // no texture counts as bound yet
    const int entries = std::min(ps->textureCount, static_cast<int>(ps->textures.size()));
    for (const ParticleSlot& p : ps->particles) {
        if (!p.active) continue;
        // a slot naming no entry of the system's textures has nothing to be drawn with
        if (p.texture < 0 || p.texture >= entries) continue;
        const int t = ps->textures[p.texture];
        if (t != last) {
            sprite_draw();
            tex_bind(t);
            last = t;
        }
        sprite_add(p.position, p.color);
    }
    sprite_draw();
    sprite_end();
}

// ---------------------------------------------------------------- sprite batch

namespace {

// One corner: position, colour, texture coordinate, interleaved for one array pointer each.
struct SpriteVertex {
    float xyz[3];
    float rgba[4];
    float st[2];
};

struct SpriteBatch {
    std::vector<SpriteVertex> vertex;   // grows to the largest batch and stays
    size_t used = 0;                    // corners gathered so far this batch
    size_t drawn = 0;                   // corners already drawn
    float right[3] = {}, up[3] = {};
};

SpriteBatch batch;

constexpr float kCornerSt[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr float kCornerR[4] = {-1, 1, 1, -1};   // how much of R each corner adds
constexpr float kCornerU[4] = {1, 1, -1, -1};   // and of U

}   // namespace

void particle_billboard(float size, float* right, float* up)
{
    vector_billboardAxes(right, up);
    vector_scale(right, size, right);
    vector_scale(up, size, up);
}

void sprite_begin(const float* right, const float* up, int capacity)
{
    for (int k = 0; k < 3; k++) batch.right[k] = right[k], batch.up[k] = up[k];
    batch.used = batch.drawn = 0;
    if (capacity > kMaxParticles) capacity = kMaxParticles;
    if (capacity > 0 && batch.vertex.size() < 4 * static_cast<size_t>(capacity))
        batch.vertex.resize(4 * static_cast<size_t>(capacity));
    glDepthMask(GL_FALSE);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The next four corners of the batch, growing the arrays when a caller gathers more quads
// than it announced (the pointers are set again at every draw).
static SpriteVertex* sprite_next()
{
    if (batch.used + 4 > batch.vertex.size()) batch.vertex.resize(batch.vertex.size() * 2 + 64);
    SpriteVertex* v = &batch.vertex[batch.used];
    batch.used += 4;
    return v;
}

static void sprite_corners(SpriteVertex* v, const float* p)
{
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 3; k++) v[c].xyz[k] = p[k] + kCornerR[c] * batch.right[k] + kCornerU[c] * batch.up[k];
        v[c].st[0] = kCornerSt[c][0], v[c].st[1] = kCornerSt[c][1];
    }
}

void sprite_add(const float* position, const float* rgba)
{
    SpriteVertex* v = sprite_next();
    sprite_corners(v, position);
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++) v[c].rgba[k] = rgba[k];
}

void sprite_addUb(const float* position, const unsigned char* rgba)
{
    float f[4];
    for (int k = 0; k < 4; k++) f[k] = rgba[k] * (1.0f / 255);
    sprite_add(position, f);
}

void sprite_draw()
{
    if (batch.used == batch.drawn) return;
    const SpriteVertex* base = batch.vertex.data();
    glVertexPointer(3, GL_FLOAT, sizeof(SpriteVertex), base->xyz);
    glColorPointer(4, GL_FLOAT, sizeof(SpriteVertex), base->rgba);
    glTexCoordPointer(2, GL_FLOAT, sizeof(SpriteVertex), base->st);
    glDrawArrays(GL_QUADS, static_cast<GLint>(batch.drawn), static_cast<GLsizei>(batch.used - batch.drawn));
    batch.drawn = batch.used;
}

void sprite_end()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
}
