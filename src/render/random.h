// The one random number generator: two 16-bit multiply-with-carry generators, reseeded at
// start and on restart so that random visuals repeat.
#pragma once
#include <cstdint>

uint32_t myRand();                         // next 32-bit random number
void rand_seed(uint32_t x, uint32_t y);    // 0 for either word selects its default
