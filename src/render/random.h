// The one random number generator: two 16-bit multiply-with-carry generators, reseeded at
// start and on restart so that random visuals repeat.
#pragma once
#include <cstdint>

uint32_t myRand();                         // next 32-bit random number
void rand_seed(uint32_t x, uint32_t y);    // 0 for either word selects its default

// Sections draw numbers while loading as well as while playing. A restart does not load again,
// so it returns the generator to where the first frame found it: the kernel marks that state
// after the loading pass and goes back to it after reseeding on restart.
void rand_markStart();                     // the current state is where the first frame starts
void rand_toStart();                       // back to the marked state (the default seeds until marked)

// The generator's whole state, to put back after numbers were drawn that must not count (a
// live reload that failed).
uint64_t rand_state();
void rand_setState(uint64_t state);
