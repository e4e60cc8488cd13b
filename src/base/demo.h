// The demo kernel's shared record, in records by writer and lifetime: the configuration, the
// timeline (section list and queues), the clock and playback state, keys and mouse, what
// sections share in a frame (current camera, beat level), the render-target ids, the process's
// arguments; what the command line asks for; the stop signals. Every module may read it; it includes nothing
// of the project but reporting. Start-up and shutdown live above, in app/startup.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct Section;
struct Camera;

constexpr int kKeyCount = 323;                    // SDL 1.2 key symbols 0 to 322
constexpr int kFrameBuffers = 10;                 // saveBuffer/renderBuffer slots
constexpr const char* log_separator =
    "============================================================\n";

// Playback state bits; 0 is playing.
constexpr uint8_t kStatePaused = 1, kStateRewind = 2, kStateForward = 4;

// Where the recording clock counts from: a run of playing frames begins at a second and a
// frame (the start, a restart, play after a pause or seek), and each recorded frame of the
// run shows that second plus its distance in frames over record_fps, computed afresh, so
// no rounding adds up however long the recording.
struct RecordClock {
    double base = 0;      // seconds: the clock at the run's first frame
    int baseFrame = 0;    // frameCount of that frame
    float fps = 0;        // record_fps the run is counted in
};

// The configuration: what the scripts' variables, the command line and start-up say. Read
// and checked at every start; a live reload reads it again and keeps the old one when the
// new demo fails to load. The debug keys toggle the overlays.
struct DemoConfig {
    std::string demoName;                // demo_name: window caption
    int configDialog = 0;                // config_dialog: stored only
    int showFps = 0;                     // fps: frame-rate overlay
    int showTiming = 0;                  // timing: timing overlay
    int debug = 0;                       // debug mode
    int record = 0;                      // record every frame to video/
    float recordFps = 0;                 // frames per demo second while recording
    int compressTga = 0;                 // run-length encoded TGA files
    int loop = 0;                        // restart after demo_end
    int sound = 0;                       // play music
    float bpm = 0;                       // tempo read by efxRenderMesh and by times in beats
    int beatsPerBar = 0;                 // beats in a bar, for times written as bar:beat
    int bench = 0;                       // print the benchmark score at shutdown
    float recordEnd = 0;                 // seconds: a recording ends after this second (set at start-up)
    float demoStart = 0;                 // seconds: first second played
    float demoEnd = 0;                   // seconds: last second played, 0 = no end
};

// The timeline: the sections read and the queues of the loading pass and of playing. Written
// by the parser and the scheduler; a live reload takes it aside with the section records
// (section_detach) and puts it back when the new demo fails.
struct DemoTimeline {
    Section* sectionList = nullptr;      // every section read, newest first
    Section* readyQueue = nullptr;       // sections still to start, by start second
    Section* runQueue = nullptr;         // active sections, by layer
    Section* loadingSection = nullptr;   // drives the loading screen; never joins the timeline
    int preloadCount = 0;                // preload steps of the loading pass
    int loadCount = 0;                   // sections to load
    int loadedCount = 0;                 // preload and load steps done
};

// The clock and the playback state: written by app/playback and the main loop from the
// start (or a restart) on; a live reload goes on with it.
struct DemoClock {
    uint8_t state = 0;                   // playback bits: 1 paused, 2 rewinding, 4 fast-forwarding
    float runTime = 0;                   // seconds: the demo clock
    RecordClock recordClock;             // written by playback when a run of playing frames begins
    float lastTime = 0;                  // seconds: wall clock at the previous frame
    float currentTime = 0;               // seconds: wall clock at this frame
    float timeStep = 0;                  // seconds the clock advanced this frame (0 unless playing)
    float frameTime = 0;                 // seconds: wall-clock length of the last frame
    int frameCount = 0;                  // frames since start or restart
    int drawFrom = 0;                    // frames before this one are played undrawn (a part of an export
                                         // catching up): sections start and end, only the sound section runs
    unsigned fpsFrames = 0;              // frames in the current fps window
    float fpsTime = 0;                   // seconds in the current fps window
    float fpsValue = 0;                  // last measured frames per second
    uint8_t exitDemo = 0;                // leave the loading pass or the main loop
};

// Keys and mouse: written by the event handler and the main loop each frame.
struct DemoInput {
    std::array<int, kKeyCount> keys{};   // 1 while the key is held
    int mouseX = 0, mouseY = 0;          // window pixels, read each frame
    int mouseDX = 0, mouseDY = 0;        // window centre minus mouse position; 0 unless a flying camera reads them
    uint8_t mouseButtons = 0;            // SDL button mask
};

// What sections share within a frame: written by the sections that publish it (camera,
// sound), read by later ones. It points into section records, so a live reload that drops
// them starts it afresh.
struct DemoFrame {
    Camera* currentCamera = nullptr;     // camera applied this frame, null at frame start
    float beat = 0;                      // 0..1 beat level from the sound section
    uint8_t mouseFlying = 0;             // 1: a flying camera steered by the mouse this frame (set by it)
};

// The render targets' texture slots: made with the window (gldrv_initViewport), kept while
// it lives.
struct DemoTargets {
    int frameTexture = 0;                // render target: scratch copy of the frame
    int auxTexture = 0;                  // render target: second scratch copy
    std::array<int, kFrameBuffers> bufferTexture{};  // render targets of buffers 0 to 9
};

// The process's arguments, as main was given them.
struct DemoArgs {
    int argc = 0;
    char** argv = nullptr;
    std::string dataFolder;              // first argument, kept but unused
};

// The kernel's shared record: one record for each writer and lifetime.
struct DemoSystem {
    DemoArgs args;
    DemoConfig config;
    DemoTimeline timeline;
    DemoClock clock;
    DemoInput input;
    DemoFrame frame;
    DemoTargets targets;
};

extern DemoSystem demoSystem;    // written by the kernel; read by every module

// The held-key table as the tuning keys of sections read it.
inline bool dkernel_keyHeld(int key) { return demoSystem.input.keys[key] != 0; }
inline bool dkernel_keyTake(int key)   // a held key counts once: it reads as released until pressed again
{
    bool held = demoSystem.input.keys[key] != 0;
    demoSystem.input.keys[key] = 0;
    return held;
}

// What the command line asks for. Applied over the script variables once every script is
// read, so no script can undo it. A plain start (no options) leaves everything as the
// scripts say.
struct DemoOptions {
    bool record = false;                 // --record DIR: record every frame, and the sound track
    std::string recordFolder = "video";  // where frames and the sound track go
    float recordFps = 0;                 // --fps N: frames per demo second; 0 when not given
    bool check = false;                  // --check: check the demo's files and report, do not play
    std::string folder;                  // the folder argument; empty when not given
    bool hasStart = false, hasEnd = false;
    float start = 0, end = 0;            // --start S, --end S: seconds, demo_start and demo_end
    int width = 0, height = 0;           // --size WxH: window pixels; 0 when not given
    int fullscreen = -1;                 // --window 0, --fullscreen 1; -1 when not given
    bool low = false;                    // --low: low quality at half the window size
    bool noSound = false;                // --no-sound: sound 0
    bool loop = false;                   // --loop: loop 1
    bool debug = false;                  // --debug: debug 1
    bool watch = false;                  // --watch: read and load the demo again when its files change
    std::string timeline;                // --timeline FILE: draw the timeline there (an absolute path once started)
    std::string exportFile;              // --export FILE: encode the frames and sound track into this video (absolute once started)
    int crf = -1;                        // --crf N: the encoder's quality (lower is better); -1 when not given
    std::string preset;                  // --preset NAME: the encoder's speed preset; empty when not given
    int jobs = 0;                        // --jobs N: the export rendered as N parts by N processes; 0 when not given
    int part = 0, parts = 0;             // --part K/N: export only part K of N (a .mkv piece to join); 0 when not given
};
extern DemoOptions demoOptions;          // written by dkernel_parseOptions at start-up; read by the kernel and frame capture

// The records of one start back to their zero state: configuration, timeline (the section
// records themselves are section_clearAll's), clock, input, frame and render targets; the
// arguments and the options stay.
void dkernel_resetPlay();
void dkernel_resetDemo();                           // the whole record back to its zero state, options included
bool dkernel_recordingOver();                       // recording, and the clock has passed the recording's end

extern const char* const stateStr[6];   // "play", "play - RW", ... indexed as dkernel_stateName picks
const char* dkernel_stateName(int state);   // the stateStr entry for a state

// SIGINT and SIGTERM ask the player to stop; the main loop and the loading pass end at their
// next check, as after Escape. Loops that can make one frame long (copies, layers, sprites,
// rays) call dkernel_stopPoint between their steps: the frame is then dropped and the main
// loop ends as between two frames. A player that has not seen the stop after
// kStopGraceSeconds (stuck in a read that never returns), or that a second stop signal
// reaches, is ended at once by a watchdog thread: the logs written so far, one line saying
// why, exit status 128 + the signal's number.
constexpr int kStopGraceSeconds = 5;
void dkernel_installSignals();
bool dkernel_stopRequested();                       // a stop signal arrived (asking tells the watchdog it was seen)
void dkernel_stopPoint();                           // throws DemoQuit when a stop signal arrived
