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
    demoSystem.recordClock = {demoSystem.runTime, demoSystem.frameCount, demoSystem.recordFps};
}

void init_control_vars()
{
    demoSystem.frameCount = 0;
    demoSystem.fpsFrames = 0;
    demoSystem.runTime = demoSystem.demoStart;
    demoSystem.timeStep = 0;
    demoSystem.frameTime = 0;
    demoSystem.fpsTime = 0;
    demoSystem.fpsValue = 0;
    demoSystem.exitDemo = 0;
    begin_recordCount();
    rand_seed(0, 0);
}

void init_timer() { demoSystem.lastTime = dkernel_wallClock(); }

void calculate_fps(float dt)
{
    DemoSystem& ds = demoSystem;
    ds.fpsTime += dt;
    ds.fpsFrames++;
    if (ds.fpsTime > 0.3f) {
        ds.fpsValue = ds.fpsFrames / ds.fpsTime;
        ds.fpsTime = 0;
        ds.fpsFrames = 0;
    }
}

void process_timer()
{
    DemoSystem& ds = demoSystem;
    if (ds.record) {
        // recorded frames advance the demo by exactly one frame however long they took
        ds.frameTime = 1.0f / ds.recordFps;
        // a reload that changed the rate counts on from here in the new rate
        if (ds.recordClock.fps != ds.recordFps) begin_recordCount();
    } else {
        ds.currentTime = dkernel_wallClock();
        ds.frameTime = ds.currentTime - ds.lastTime;
        ds.lastTime = ds.currentTime;
    }
    ds.frameCount++;
    ds.timeStep = ds.frameTime;
    // a recorded frame shows the second the timeline meant for it, not a sum of rounded steps
    ds.runTime = ds.record ? dkernel_recordTime(ds.recordClock, ds.frameCount) : ds.runTime + ds.frameTime;
    calculate_fps(ds.frameTime);
    // a recording ends at its end: it neither loops nor pauses there (nor goes on for ever)
    if (dkernel_recordingOver()) ds.exitDemo = 1;
    if (dkernel_stopRequested()) ds.exitDemo = 1;
}

void pause_timer()
{
    DemoSystem& ds = demoSystem;
    ds.currentTime = dkernel_wallClock();
    ds.frameCount++;
    ds.timeStep = 0;
    ds.frameTime = ds.currentTime - ds.lastTime;
    ds.lastTime = ds.currentTime;
    calculate_fps(ds.frameTime);
    if (dkernel_stopRequested()) ds.exitDemo = 1;
}

void dkernel_pause()
{
    demoSystem.state = kStatePaused;
    demoSystem.timeStep = 0;
    if (demoSystem.sound) sound_pause();
}

void dkernel_play()
{
    if (demoSystem.state == 0) return;
    demoSystem.state = 0;
    begin_recordCount();
    // every section starts afresh at the current second: this also places the music
    reinit_sectionQueues();
    if (demoSystem.sound) sound_play();
}

void dkernel_rewind()
{
    demoSystem.state = (demoSystem.state & kStatePaused) | kStateRewind;
    if (demoSystem.sound) sound_pause();
}

void dkernel_fastforward()
{
    demoSystem.state = (demoSystem.state & kStatePaused) | kStateForward;
    if (demoSystem.sound) sound_pause();
}

void dkernel_restart()
{
    demoSystem.state = 0;
    if (demoSystem.sound) {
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
        ds.showFps = !ds.showFps;
        ds.showTiming = 0;
        break;
    case SDLK_t:
        ds.showTiming = !ds.showTiming;
        ds.showFps = 0;
        break;
    case SDLK_RETURN:
        // the second, and where it falls in the music (bar:beat, both from 1)
        std::printf("%f %s\n", ds.runTime, beats_barBeat(ds.runTime, ds.bpm, ds.beatsPerBar).c_str());
        break;
    case SDLK_SPACE:
        if (ds.state)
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
    case SDL_QUIT: ds.exitDemo = 1; break;
    case SDL_KEYDOWN: {
        SDLKey key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) ds.exitDemo = 1;
        if (key == SDLK_s) gldrv_screenshot();
        if (ds.debug) debug_key(key);
        if (key >= 0 && key < kKeyCount) ds.keys[key] = 1;
        break;
    }
    case SDL_KEYUP: {
        SDLKey key = event.key.keysym.sym;
        // releasing a seek key returns to the mode held before
        if (key == SDLK_F2 || key == SDLK_F3) {
            if (ds.state & kStatePaused)
                dkernel_pause();
            else
                dkernel_play();
        }
        if (key >= 0 && key < kKeyCount) ds.keys[key] = 0;
        break;
    }
    default: break;
    }
}
