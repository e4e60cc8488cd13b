// Start-up, configuration variables and shutdown of the player.
#include "kernel/demo.h"

#include <SDL.h>

#include <cstdio>

#include "gfx/gldriver.h"
#include "kernel/parser.h"
#include "kernel/playback.h"
#include "kernel/report.h"
#include "kernel/scheduler.h"
#include "kernel/section.h"
#include "kernel/text.h"
#include "music/sound.h"
#include "render/random.h"
#include "resources/texture.h"

DemoSystem demoSystem;

const std::array<ScriptCommand, kScriptCommands> scriptCommand = {{
    {"demo_name", VarType::String, &demoSystem.demoName},
    {"config_dialog", VarType::Int, &demoSystem.configDialog},
    {"fps", VarType::Int, &demoSystem.showFps},
    {"timing", VarType::Int, &demoSystem.showTiming},
    {"debug", VarType::Int, &demoSystem.debug},
    {"record", VarType::Int, &demoSystem.record},
    {"record_fps", VarType::Float, &demoSystem.recordFps},
    {"compress_tga", VarType::Int, &demoSystem.compressTga},
    {"loop", VarType::Int, &demoSystem.loop},
    {"sound", VarType::Int, &demoSystem.sound},
    {"bpm", VarType::Float, &demoSystem.bpm},
    {"bench", VarType::Int, &demoSystem.bench},
    {"demo_start", VarType::Float, &demoSystem.demoStart},
    {"demo_end", VarType::Float, &demoSystem.demoEnd},
    {"gl_fullscreen", VarType::Int, &glDriver.fullscreen},
    {"gl_panoramic", VarType::Int, &glDriver.panoramic},
    {"gl_info", VarType::Int, &glDriver.info},
    {"gl_width", VarType::Int, &glDriver.width},
    {"gl_height", VarType::Int, &glDriver.height},
    {"gl_bpp", VarType::Int, &glDriver.bpp},
    {"gl_zbuffer", VarType::Int, &glDriver.zbuffer},
    {"gl_stencil", VarType::Int, &glDriver.stencil},
    {"gl_accum", VarType::Int, &glDriver.accum},
    {"gl_multisampling", VarType::Int, &glDriver.multisampling},
    {"gl_rttWidth", VarType::Int, &glDriver.rttWidth},
    {"gl_rttHeight", VarType::Int, &glDriver.rttHeight},
    {"gl_lowquality", VarType::Int, &glDriver.lowquality},
    {"gl_gamma", VarType::Float, &glDriver.gamma},
    {"texture_detail", VarType::Int, &tex_detail},
}};

// Shutdown steps that have run, so that each is safe before its subsystem started.
static bool soundStarted = false;
static bool videoStarted = false;

void dkernel_getArguments(int argc, char** argv)
{
    demoSystem.argc = argc;
    demoSystem.argv = argv;
    if (argc > 1) demoSystem.dataFolder = argv[1];
}

void dkernel_loadScripts()
{
    demoSystem.demoName = "Travek Visuals Engine";
    demoSystem.configDialog = demoSystem.showFps = demoSystem.showTiming = demoSystem.debug = 0;
    demoSystem.record = demoSystem.loop = demoSystem.bench = 0;
    demoSystem.sound = 1;
    demoSystem.recordFps = 25.0f;
    demoSystem.bpm = 120.0f;
    demoSystem.demoStart = 0.0f;
    demoSystem.demoEnd = 20.0f;
    section_clearAll();
    std::fprintf(stderr, "dkernel: variables inited.\n");
    gldrv_create();
    std::fprintf(stderr, "OpenGL environment created.\n");
    recurseDirectories(".");
    std::fprintf(stderr, "Scripts loaded\n");
}

void dkernel_configDialog() {}

// Settings whose values would make the player misbehave are refused before the window opens.
static void dkernel_checkSettings()
{
    if (tex_detail < 0 || tex_detail > 5) dkernel_error("texture_detail %d is out of range (0 to 5)", tex_detail);
    if (demoSystem.record && !(demoSystem.recordFps > 0))
        dkernel_error("record_fps %f must be greater than 0", demoSystem.recordFps);
}

void dkernel_initDemo()
{
    dkernel_checkSettings();
    videoStarted = true;
    gldrv_init();
    if (demoSystem.sound) {
        soundStarted = true;
        sound_init();
    }
    init_control_vars();
    init_sectionQueues();
    text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga");
    init_timer();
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
    rand_seed(0, 0);
}

std::string dkernel_benchScore()
{
    if (!(demoSystem.runTime > 0)) return "";
    // 60 frames per second scores 10000
    double score = demoSystem.frameCount / demoSystem.runTime * 10000.0 / 60.0;
    return dkernel_format("Score: %.2f", score);
}

void dkernel_closeDemo()
{
    if (demoSystem.sound && soundStarted) {
        soundStarted = false;
        sound_end();
    }
    if (videoStarted) {
        videoStarted = false;
        tex_freeAll();   // GL objects go before the context
        gldrv_close();
    }
    if (demoSystem.bench) {
        std::string score = dkernel_benchScore();
        if (!score.empty()) std::printf("%s\n", score.c_str());
    }
    SDL_Quit();
}

int dkernel_main(int argc, char** argv)
{
    std::freopen("stderr.txt", "w", stderr);
    std::freopen("stdout.txt", "w", stdout);
    setvbuf(stderr, nullptr, _IOLBF, 1 << 16);
    setvbuf(stdout, nullptr, _IOLBF, 1 << 16);
    try {
        std::fprintf(stderr, "Starting up...\n");
        dkernel_getArguments(argc, argv);
        std::fprintf(stderr, "Got arguments\n");
        dkernel_loadScripts();
        std::fprintf(stderr, "Scripts Loaded.\n");
        dkernel_configDialog();
        std::fprintf(stderr, "Config Dialog executed.\n");
        dkernel_initDemo();
        std::fprintf(stderr, "Demo inited successfully.\n");
        dkernel_mainLoop();
        std::fprintf(stderr, "Main loop ended successfully.\n");
        dkernel_closeDemo();
        return 0;
    } catch (const DemoQuit&) {
        dkernel_closeDemo();
        return 0;
    } catch (const DemoError& e) {
        try {
            dkernel_closeDemo();
        } catch (const DemoError&) {
            // a failure while shutting down must not hide the first error
        }
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
}
