/*
 * Two 16-bit multiply-with-carry generators, each keeping its carry in the upper half; a result
 * joins X's low half, shifted up, with Y's low half.
 */
#include "render/random.h"

static uint32_t SEED_X = 521288629, SEED_Y = 362436069;

uint32_t myRand()
{
    SEED_X = (SEED_X & 0xFFFF) * 23553 + (SEED_X >> 16);
    SEED_Y = (SEED_Y & 0xFFFF) * 24699 + (SEED_Y >> 16);
    return (SEED_X << 16) + (SEED_Y & 0xFFFF);
}

void rand_seed(uint32_t x, uint32_t y)
{
    // A zero word would stay zero forever, so a zero seed selects the default instead.
    SEED_X = x ? x : 521288629;
    SEED_Y = y ? y : 362436069;
}

static uint32_t START_X = 521288629, START_Y = 362436069;

void rand_markStart()
{
    START_X = SEED_X;
    START_Y = SEED_Y;
}

void rand_toStart()
{
    SEED_X = START_X;
    SEED_Y = START_Y;
}

uint64_t rand_state() { return (uint64_t(SEED_X) << 32) | SEED_Y; }

void rand_setState(uint64_t state)
{
    SEED_X = uint32_t(state >> 32);
    SEED_Y = uint32_t(state);
}
