// The particle pool without a window: creation, the setters and the motion, ageing and fading
// of particle_update; and the generator's start mark that a restart returns to.
#include <gtest/gtest.h>

#include <cmath>

#include "base/report.h"
#include "render/particles.h"
#include "render/random.h"

TEST(Particles, GeneratorReturnsToTheMarkedStart)
{
    // what the loading pass drew stays drawn: a restart goes back to the mark, not the seed
    rand_seed(0, 0);
    myRand();
    rand_markStart();
    const uint32_t a = myRand(), b = myRand();
    rand_seed(0, 0);
    rand_toStart();
    EXPECT_EQ(myRand(), a);
    EXPECT_EQ(myRand(), b);
    rand_seed(0, 0);
    rand_markStart();
}

TEST(Particles, InitGivesInactiveZeroSlotsWithinTheLimit)
{
    auto ps = particlesystem_init(3, 1.5f);
    ASSERT_EQ(ps->count, 3);
    ASSERT_EQ(ps->particles.size(), 3u);
    EXPECT_EQ(ps->size, 1.5f);
    for (const ParticleSlot& p : ps->particles) {
        EXPECT_EQ(p.active, 0);
        EXPECT_EQ(p.life, 0);
        EXPECT_EQ(p.color[3], 0);
    }
    EXPECT_EQ(particlesystem_init(-5, 1)->count, 0);
    EXPECT_THROW(particlesystem_init(kMaxParticles + 1, 1), DemoError);
}

TEST(Particles, SettersTouchOnlyTheirField)
{
    auto ps = particlesystem_init(2, 1);
    ps->particles[1].active = 1;
    ps->particles[1].life = 7;
    particle_position(ps.get(), 1, 1, 2, 3);
    particle_speed(ps.get(), 1, 4, 5, 6);
    particle_acceleration(ps.get(), 1, 7, 8, 9);
    particle_color(ps.get(), 1, 0.1f, 0.2f, 0.3f, 0.4f);
    const ParticleSlot& p = ps->particles[1];
    EXPECT_EQ(p.position[2], 3);
    EXPECT_EQ(p.speed[0], 4);
    EXPECT_EQ(p.acceleration[1], 8);
    EXPECT_EQ(p.color[3], 0.4f);
    EXPECT_EQ(p.active, 1);
    EXPECT_EQ(p.life, 7);
    EXPECT_EQ(ps->particles[0].position[2], 0);
}

TEST(Particles, UpdateMovesWithTheOldSpeedAndFades)
{
    auto ps = particlesystem_init(2, 1);
    ParticleSlot& p = ps->particles[0];
    p.active = 1, p.life = 0.5f;
    particle_speed(ps.get(), 0, 1, 0, 0);
    particle_acceleration(ps.get(), 0, 2, 0, 0);
    particle_color(ps.get(), 0, 1, 1, 1, 1);
    ps->particles[1].life = 0.5f;   // inactive: untouched

    struct Step {
        float x, speed, life, alpha;
        int active;
    };
    // alpha falls by dt / life with the life left after the step
    const Step steps[] = {
        {0.25f, 1.5f, 0.25f, 0.0f, 1},
        {0.25f + 0.375f, 2.0f, 0.0f, 0.0f, 1},   // life exactly 0: faded out, no division
        {0.625f + 0.5f, 2.5f, -0.25f, 1.0f, 0},  // inactive after the third step
    };
    for (size_t i = 0; i < std::size(steps); i++) {
        particle_update(0.25f, ps.get());
        EXPECT_FLOAT_EQ(p.position[0], steps[i].x) << "step " << i;
        EXPECT_FLOAT_EQ(p.speed[0], steps[i].speed) << "step " << i;
        EXPECT_FLOAT_EQ(p.life, steps[i].life) << "step " << i;
        EXPECT_TRUE(std::isfinite(p.color[3])) << "step " << i;
        EXPECT_FLOAT_EQ(p.color[3], steps[i].alpha) << "step " << i;
        EXPECT_EQ(p.active, steps[i].active) << "step " << i;
    }
    EXPECT_EQ(ps->particles[1].life, 0.5f);
    // inactive from now on: nothing moves
    particle_update(0.25f, ps.get());
    EXPECT_FLOAT_EQ(p.position[0], 1.125f);
}
