/*
 * Drives the player's kernel inside the test process. kernel_parse and driver_start first tear
 * down whatever window and state an earlier test left. The other helpers then feed frames, key
 * events and section operations through the player's own entry points.
 */
#include "support/kernel_run.h"

#include <GL/gl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "app/mainloop.h"
#include "app/playback.h"
#include "base/report.h"
#include "app/startup.h"
#include "app/text.h"
#include "render/modes.h"
#include "resources/texture.h"
#include "support/frames.h"

// A test that runs after another in the same process starts from a closed window and an
// empty texture table, as the player does.
static void close_previous_window()
{
    // With video never initialised there is nothing to tear down; otherwise the cube map, textures
    // and text are reset while the window is still open, before gldrv_close.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    render_resetCubeMap();
    tex_freeAll();
    text_reset();
    gldrv_close();
}

void kernel_parse(const DemoFolder& dir)
{
    // The working directory is process-wide, so it stays in the folder for the rest of the test.
    if (chdir(dir.path().c_str()) != 0) throw std::runtime_error("chdir failed");
    close_previous_window();
    dkernel_resetDemo();
    dkernel_loadScripts();
}

void kernel_start(const DemoFolder& dir)
{
    kernel_parse(dir);
    dkernel_initDemo();
}

void driver_start(int width, int height, int panoramic)
{
    close_previous_window();
    dkernel_resetDemo();
    gldrv_create();
    glDriver.settings.width = width;
    glDriver.settings.height = height;
    glDriver.settings.panoramic = panoramic;
    gldrv_init();
}

static void key_event(Uint8 type, SDLKey key)
{
    // The event is zero-initialised, so every field other than type and sym, such as the
    // modifiers, is 0.
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    eventHandler(e);
}

void key_press(SDLKey key) { key_event(SDL_KEYDOWN, key); }
void key_release(SDLKey key) { key_event(SDL_KEYUP, key); }

void run_frames(int n)
{
    for (int i = 0; i < n; i++) dkernel_doExec();
}

unsigned char* read_window_pixel(int x, int y)
{
    static unsigned char rgb[3];
    // Alignment 1 lets glReadPixels write exactly three bytes into rgb; the buffer is static, so
    // each call overwrites the previous result.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb;
}

void kernel_op(Section& s, SectionOp SectionType::*which) { section_call(s, sectionFunction[s.type].*which); }

std::string kernel_loadError(Section& s)
{
    try {
        kernel_op(s, &SectionType::load);
    } catch (const DemoError& e) {
        return e.what();
    }
    return "";
}

void expect_restart_repeats(const DemoFolder& dir, int n)
{
    run_frames(n);
    std::vector<std::string> first;
    // The frames are read before F1 because the second pass writes the same file names.
    for (int i = 0; i < n; i++) first.push_back(dir.read(frame_name(i)));
    key_press(SDLK_F1);
    run_frames(n);
    for (int i = 0; i < n; i++) {
        ASSERT_FALSE(first[i].empty()) << "frame " << i;
        EXPECT_TRUE(dir.read(frame_name(i)) == first[i]) << "frame " << i;
    }
}
