// The main loop and its frame step: events go to playback control, frames to the timeline.
#include "app/mainloop.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "app/playback.h"
#include "base/report.h"
#include "app/scheduler.h"
#include "music/sound.h"

void (*dkernel_beforeFrame)() = nullptr;

void dkernel_mainLoop()
{
    DemoSystem& ds = demoSystem;
    if (ds.config.debug) {
        std::printf("\n%s", log_separator);
        std::printf("main demo loop!\n");
        std::printf("\n%s", log_separator);
    }
    while (!ds.clock.exitDemo) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            eventHandler(event);
        } else {
            if (dkernel_beforeFrame) dkernel_beforeFrame();
            try {
                dkernel_doExec();
            } catch (const DemoQuit&) {
                ds.clock.exitDemo = 1;   // stopped inside a long frame: the rest of it is not drawn
            }
        }
    }
}

namespace {

bool mouseTaken = false;   // the pointer was put at the window centre at the previous frame

// The mouse is read, and the pointer taken back to the window centre, only while a flying
// camera steers by it (debug mode); otherwise the pointer stays where the user puts it, so
// a window beside an editor does not take the mouse.
void read_mouse()
{
    DemoSystem& ds = demoSystem;
    const bool flying = ds.frame.mouseFlying;
    ds.frame.mouseFlying = 0;
    if (!flying) {
        mouseTaken = false;
        ds.input.mouseDX = ds.input.mouseDY = 0;
        ds.input.mouseButtons = 0;
        return;
    }
    int x = 0, y = 0;
    ds.input.mouseButtons = SDL_GetMouseState(&x, &y);
    ds.input.mouseX = x;
    ds.input.mouseY = y;
    // the first frame only centres the pointer: where it was is no turn of the camera
    ds.input.mouseDX = mouseTaken ? glDriver.settings.width / 2 - x : 0;
    ds.input.mouseDY = mouseTaken ? glDriver.settings.height / 2 - y : 0;
    SDL_WarpMouse(glDriver.settings.width / 2, glDriver.settings.height / 2);
    mouseTaken = true;
}

}   // namespace

void dkernel_doExec()
{
    DemoSystem& ds = demoSystem;

    read_mouse();

    if (ds.config.demoEnd > 0 && ds.clock.runTime > ds.config.demoEnd) {
        if (ds.config.loop) {
            dkernel_restart();
        } else if (ds.config.debug) {
            ds.clock.runTime = ds.config.demoEnd;
            dkernel_pause();
        } else {
            ds.clock.exitDemo = 1;
            return;
        }
    }

    if (ds.clock.state) {
        process_sectionQueues();
        pause_timer();
        if (ds.clock.state & kStateRewind) {
            ds.clock.runTime -= 10 * ds.clock.frameTime;
            if (ds.clock.runTime < ds.config.demoStart) {
                ds.clock.runTime = ds.config.demoStart;
                dkernel_pause();
            }
        } else if (ds.clock.state & kStateForward) {
            ds.clock.runTime += 10 * ds.clock.frameTime;
            if (ds.config.demoEnd > 0 && ds.clock.runTime > ds.config.demoEnd) {
                ds.clock.runTime = ds.config.demoEnd;
                dkernel_pause();
            }
        }
        reinit_sectionQueues();
    } else {
        process_sectionQueues();
        process_timer();
    }

    glColor4f(1, 1, 1, 1);
    if (ds.config.sound) sound_update();
}
