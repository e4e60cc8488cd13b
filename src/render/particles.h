// The particle system: a fixed pool of textured, camera-facing quads owned by one section.
// The pool emits nothing itself: its section places, colours and activates the particles;
// the pool integrates their motion, fades them and draws them. Also the sprite batch the
// particle sections draw their own sprites through: corners gathered into client-side arrays
// in one pass, then one GL_QUADS primitive per texture run.
#pragma once
#include <memory>
#include <vector>

#include "base/vector.h"

// Pools and sprite batches larger than this are refused: each sprite costs about 200 bytes
// between its slot and its corners, so this keeps one section under half a gigabyte.
constexpr int kMaxParticles = 2 * 1024 * 1024;

struct ParticleSlot {
    int active = 0;           // non-zero while the particle lives; others are skipped
    int texture = 0;          // index into the system's textures (not a texture index)
    Vector3 position = {};
    Vector3 speed = {};       // units per second
    Vector3 acceleration = {};   // units per second squared
    float life = 0;           // remaining seconds
    float color[4] = {};      // red, green, blue, alpha
};

struct ParticleSystem {
    std::vector<ParticleSlot> particles;   // count slots, zero-filled at creation
    int count = 0;
    std::vector<int> textures;             // texture indices, filled by the owning section
    int textureCount = 0;                  // entries of textures in use; set by the owning section
    float size = 0;                        // half the side of every quad, in modelview units
};

// count slots (all inactive, all fields 0) of half size size. A count below 0 counts as 0;
// above kMaxParticles it is a fatal error.
std::unique_ptr<ParticleSystem> particlesystem_init(int count, float size);
void particlesystem_load(ParticleSystem* ps);     // upload each of the textureCount textures, in order
void particle_position(ParticleSystem* ps, int index, float x, float y, float z);       // set slot index's position
void particle_speed(ParticleSystem* ps, int index, float x, float y, float z);          // set its speed
void particle_acceleration(ParticleSystem* ps, int index, float x, float y, float z);   // set its acceleration
void particle_color(ParticleSystem* ps, int index, float r, float g, float b, float a); // set its colour
void particle_update(float dt, ParticleSystem* ps);   // move, accelerate, age and fade every active particle
void particle_render(ParticleSystem* ps);             // draw every active particle facing the viewer

// The sprite batch. sprite_begin takes the billboard axes, already scaled to the half size
// (particle_billboard gives them); sprite_add gathers one quad: P - R + U, P + R + U, P + R - U,
// P - R - U with texture coordinates (0, 0), (1, 0), (1, 1), (0, 1); sprite_draw draws what
// was gathered as one GL_QUADS primitive with the bound texture and starts a new run. The
// arrays are kept between frames, so a batch no larger than an earlier one allocates nothing.
void particle_billboard(float size, float* right, float* up);   // modelview axes times size
void sprite_begin(const float* right, const float* up, int capacity);   // capacity: quads to come (a hint)
void sprite_add(const float* position, const float* rgba);      // one quad of a float colour
void sprite_addUb(const float* position, const unsigned char* rgba);   // one quad of a byte colour
void sprite_draw();                                             // the gathered quads as one primitive
void sprite_end();                                              // arrays off, colour opaque white
