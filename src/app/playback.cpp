// Playback control: the demo clock, the frame rate, the playback operations and the keys.
// Above the timeline: pausing, playing and restarting rebuild its queues at once.
#include "app/playback.h"

#include <cstdio>

#include "gfx/gldriver.h"
#include "base/beats.h"
#include "base/demo.h"
#include "app/scheduler.h"
#include "music/sound.h"
#include "render/random.h"

float dkernel_wallClock() { return SDL_GetTicks() * 0.001f; }

float dkernel_recordTime(const RecordClock& clock, int frame)
{
    // one division and one rounding to float, whatever the distance from the base
    return static_cast<float>(clock.base + (frame - clock.baseFrame) / static_cast<double>(clock.fps));
}

// A run of playing frames begins here: the next frame shows the current second.
static void begin_recordCount()
{
    demoSystem.clock.recordClock = {demoSystem.clock.runTime, demoSystem.clock.frameCount, demoSystem.config.recordFps};
}

void init_control_vars()
{
    demoSystem.clock.frameCount = 0;
    demoSystem.clock.fpsFrames = 0;
    demoSystem.clock.runTime = demoSystem.config.demoStart;
    demoSystem.clock.timeStep = 0;
    demoSystem.clock.frameTime = 0;
    demoSystem.clock.fpsTime = 0;
    demoSystem.clock.fpsValue = 0;
    demoSystem.clock.exitDemo = 0;
    begin_recordCount();
    rand_seed(0, 0);
}

void init_timer() { demoSystem.clock.lastTime = dkernel_wallClock(); }

void calculate_fps(float dt)
{
    DemoSystem& ds = demoSystem;
    ds.clock.fpsTime += dt;
    ds.clock.fpsFrames++;
    if (ds.clock.fpsTime > 0.3f) {
        ds.clock.fpsValue = ds.clock.fpsFrames / ds.clock.fpsTime;
        ds.clock.fpsTime = 0;
        ds.clock.fpsFrames = 0;
    }
}

void process_timer()
{
    DemoSystem& ds = demoSystem;
    if (ds.config.record) {
        // recorded frames advance the demo by exactly one frame however long they took
        ds.clock.frameTime = 1.0f / ds.config.recordFps;
        // a reload that changed the rate counts on from here in the new rate
        if (ds.clock.recordClock.fps != ds.config.recordFps) begin_recordCount();
    } else {
        ds.clock.currentTime = dkernel_wallClock();
        ds.clock.frameTime = ds.clock.currentTime - ds.clock.lastTime;
        ds.clock.lastTime = ds.clock.currentTime;
    }
    ds.clock.frameCount++;
    ds.clock.timeStep = ds.clock.frameTime;
    // a recorded frame shows the second the timeline meant for it, not a sum of rounded steps
    ds.clock.runTime = ds.config.record ? dkernel_recordTime(ds.clock.recordClock, ds.clock.frameCount) : ds.clock.runTime + ds.clock.frameTime;
    calculate_fps(ds.clock.frameTime);
    // a recording ends at its end: it neither loops nor pauses there (nor goes on for ever)
    if (dkernel_recordingOver()) ds.clock.exitDemo = 1;
    if (dkernel_stopRequested()) ds.clock.exitDemo = 1;
}

void pause_timer()
{
    DemoSystem& ds = demoSystem;
    ds.clock.currentTime = dkernel_wallClock();
    ds.clock.frameCount++;
    ds.clock.timeStep = 0;
    ds.clock.frameTime = ds.clock.currentTime - ds.clock.lastTime;
    ds.clock.lastTime = ds.clock.currentTime;
    calculate_fps(ds.clock.frameTime);
    if (dkernel_stopRequested()) ds.clock.exitDemo = 1;
}

void dkernel_pause()
{
    demoSystem.clock.state = kStatePaused;
    demoSystem.clock.timeStep = 0;
    if (demoSystem.config.sound) sound_pause();
}

void dkernel_play()
{
    if (demoSystem.clock.state == 0) return;
    demoSystem.clock.state = 0;
    begin_recordCount();
    // every section starts afresh at the current second: this also places the music
    reinit_sectionQueues();
    if (demoSystem.config.sound) sound_play();
}

void dkernel_rewind()
{
    demoSystem.clock.state = (demoSystem.clock.state & kStatePaused) | kStateRewind;
    if (demoSystem.config.sound) sound_pause();
}

void dkernel_fastforward()
{
    demoSystem.clock.state = (demoSystem.clock.state & kStatePaused) | kStateForward;
    if (demoSystem.config.sound) sound_pause();
}

void dkernel_restart()
{
    demoSystem.clock.state = 0;
    if (demoSystem.config.sound) {
        sound_end();
        sound_init();
    }
    init_control_vars();
    // the numbers the loading pass drew are not drawn again: start where the first frame did
    rand_toStart();
    reinit_sectionQueues();
    init_timer();
}

static void debug_key(SDLKey key)
{
    DemoSystem& ds = demoSystem;
    switch (key) {
    case SDLK_f:
        ds.config.showFps = !ds.config.showFps;
        ds.config.showTiming = 0;
        break;
    case SDLK_t:
        ds.config.showTiming = !ds.config.showTiming;
        ds.config.showFps = 0;
        break;
    case SDLK_RETURN:
        // the second, and where it falls in the music (bar:beat, both from 1)
        std::printf("%f %s\n", ds.clock.runTime, beats_barBeat(ds.clock.runTime, ds.config.bpm, ds.config.beatsPerBar).c_str());
        break;
    case SDLK_SPACE:
        if (ds.clock.state)
            dkernel_play();
        else
            dkernel_pause();
        break;
    case SDLK_F1: dkernel_restart(); break;
    case SDLK_F2: dkernel_rewind(); break;
    case SDLK_F3: dkernel_fastforward(); break;
    default: break;
    }
}

void eventHandler(SDL_Event event)
{
    DemoSystem& ds = demoSystem;
    switch (event.type) {
    case SDL_QUIT: ds.clock.exitDemo = 1; break;
    case SDL_KEYDOWN: {
        SDLKey key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) ds.clock.exitDemo = 1;
        if (key == SDLK_s) gldrv_screenshot();
        if (ds.config.debug) debug_key(key);
        if (key >= 0 && key < kKeyCount) ds.input.keys[key] = 1;
        break;
    }
    case SDL_KEYUP: {
        SDLKey key = event.key.keysym.sym;
        // releasing a seek key returns to the mode held before
        if (key == SDLK_F2 || key == SDLK_F3) {
            if (ds.clock.state & kStatePaused)
                dkernel_pause();
            else
                dkernel_play();
        }
        if (key >= 0 && key < kKeyCount) ds.input.keys[key] = 0;
        break;
    }
    default: break;
    }
}
