// The window the benchmarks draw in, opened as the player opens it (640 x 480 unless the
// caller's setup changes the driver record before the context is made).
#pragma once
#include <cstdio>
#include <functional>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"

// setup runs after the demo record is reset and the driver created, before the context
// is initialised. False, with the reason on the standard error, when no window opens.
inline bool bench_openWindow(const std::function<void()>& setup = {})
{
    try {
        dkernel_resetDemo();
        gldrv_create();
        if (setup) setup();
        gldrv_init();
        return true;
    } catch (const DemoError& e) {
        std::fprintf(stderr, "cannot open the window: %s\n", e.what());
        return false;
    }
}
