// The timeline: the loading pass, the ready queue (by start second) and run queue (by
// layer), and one frame of the queues.
#include "app/scheduler.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "base/report.h"
#include "script/section.h"
#include "app/text.h"
#include "resources/texture.h"

namespace {

// Queue links of one of the two intrusive lists.
struct ReadyLinks {
    static Section*& next(Section* s) { return s->readyNext; }
    static Section*& prev(Section* s) { return s->readyPrev; }
    static bool before(const Section* s, const Section* queued) { return queued->start >= s->start; }
};
struct RunLinks {
    static Section*& next(Section* s) { return s->runNext; }
    static Section*& prev(Section* s) { return s->runPrev; }
    static bool before(const Section* s, const Section* queued) { return queued->layer >= s->layer; }
};

// Insert s in front of the first queued section that it goes before.
template <class L> void queue_insert(Section*& head, Section* s)
{
    Section* prev = nullptr;
    Section* at = head;
    while (at && !L::before(s, at)) {
        prev = at;
        at = L::next(at);
    }
    L::prev(s) = prev;
    L::next(s) = at;
    if (at) L::prev(at) = s;
    if (prev)
        L::next(prev) = s;
    else
        head = s;
}

template <class L> void queue_unlink(Section*& head, Section* s)
{
    if (L::prev(s))
        L::next(L::prev(s)) = L::next(s);
    else
        head = L::next(s);
    if (L::next(s)) L::prev(L::next(s)) = L::prev(s);
    L::next(s) = L::prev(s) = nullptr;
}

void call(Section* s, SectionOp SectionType::*op) { section_call(*s, sectionFunction[s->type].*op); }

float loading_clock(Uint32 startTicks) { return (SDL_GetTicks() - startTicks) * 0.001f; }

// The loading screen is redrawn at most this often: with thousands of sections, drawing it
// after every step would cost more than the loading itself.
constexpr Uint32 kLoadingRedrawMs = 1000 / 60;
Uint32 loadingDrawnAt = 0;

// Draws the loading screen when a redraw is due, or always with force (the first and the
// last draw). The progress drawn is always the current one.
void loading_draw(bool force)
{
    const Uint32 now = SDL_GetTicks();
    if (!force && now - loadingDrawnAt < kLoadingRedrawMs) return;
    loadingDrawnAt = now;
    section_call(*demoSystem.timeline.loadingSection, sectionFunction[0].render);
    gldrv_checkError("the loading screen");
}

// Between loading steps: at most one event; quitting ends the process with status 0.
void loading_poll(EventHandler handleEvent)
{
    SDL_Event event;
    if (SDL_PollEvent(&event)) handleEvent(event);
    if (dkernel_stopRequested()) demoSystem.clock.exitDemo = 1;
    if (demoSystem.clock.exitDemo) throw DemoQuit{};
}

// The load of one played section; an error in a file it names, or in its counts, sends the
// editor to the section's header.
void load_section(Section* s)
{
    try {
        section_load(*s);
    } catch (DemoError& error) {
        if (!s->scriptFile.empty()) report_locate(error, s->scriptFile, s->scriptLine);
        throw;
    }
}

// The loading section read last: it drives the loading screen.
Section* find_loadingSection()
{
    Section* loading = demoSystem.timeline.sectionList;
    while (loading && loading->type != 0) loading = loading->next;
    if (!loading) dkernel_error("Loading section not found");
    return loading;
}

// Notes the texture slots the loads take into sectionTextures, also when a load fails.
struct TextureClaims {
    TextureClaims() { tex_claimStart(); }
    ~TextureClaims() { sectionTextures = tex_claimStop(); }
};

}   // namespace

std::vector<int> sectionTextures;

bool dkernel_inPlayedRange(const Section& s)
{
    return (demoSystem.config.demoEnd > s.start || demoSystem.config.demoEnd == 0) && s.end > demoSystem.config.demoStart;
}

namespace {

// Runs step; a fatal error propagates, or is handed to failed when given. Whether it worked.
template <class Step> bool attempt(const SectionFailed& failed, const Section* s, Step&& step)
{
    if (!failed) {
        step();
        return true;
    }
    try {
        step();
        return true;
    } catch (const DemoError& error) {
        failed(error, s);
        return false;
    }
}

// Stands in for the loading section when the check mode found none: the preloads still run.
Section noLoadingSection;

}   // namespace

void init_sectionQueues(EventHandler handleEvent, const SectionFailed& failed)
{
    DemoSystem& ds = demoSystem;
    Uint32 startTicks = SDL_GetTicks();
    if (ds.config.debug) {
        std::printf("\n%s", log_separator);
        std::printf("loading: start\n");
    }

    Section* loading = nullptr;
    attempt(failed, nullptr, [&] { loading = find_loadingSection(); });
    ds.timeline.loadingSection = loading;

    ds.timeline.loadedCount = ds.timeline.preloadCount = ds.timeline.loadCount = 0;
    const SectionType& screen = sectionFunction[0];
    // the loading screen is drawn only when its section loaded, and never in the check mode
    // (no one looks at it there)
    const bool screenLoaded = loading && attempt(failed, loading, [&] {
        section_call(*loading, screen.preload);
        load_section(loading);
        section_call(*loading, screen.init);
    });
    auto draw = [&](bool force) {
        if (screenLoaded && !failed) loading_draw(force);
    };
    draw(true);

    ds.timeline.readyQueue = ds.timeline.runQueue = nullptr;
    if (ds.config.debug) std::printf("loading: section setup complete, %.2f seconds\n", loading_clock(startTicks));

    for (Section* s = ds.timeline.sectionList; s; s = s->next) {
        // the loading section counts and is loaded (again) like any other; it leaves the
        // ready queue after the load step and never joins the timeline
        if (!dkernel_inPlayedRange(*s)) continue;
        ds.timeline.loadCount++;
        if (attempt(failed, s, [&] { section_loadSplines(*s); })) queue_insert<ReadyLinks>(ds.timeline.readyQueue, s);
    }

    ds.timeline.preloadCount += kSectionTypeCount - 1;
    if (ds.config.debug) {
        std::printf("loading: build ready queue, %.2f seconds\n", loading_clock(startTicks));
        std::printf("loading: %d sections to be preloaded\n", ds.timeline.preloadCount);
    }

    Section& preloading = loading ? *loading : noLoadingSection;
    for (int type = 1; type < kSectionTypeCount; type++) {
        attempt(failed, &preloading, [&] { section_call(preloading, sectionFunction[type].preload); });
        ds.timeline.loadedCount++;
        draw(type == kSectionTypeCount - 1 && !ds.timeline.readyQueue);   // the last step shows the full bar
        loading_poll(handleEvent);
    }

    if (ds.config.debug) {
        std::printf("loading: sections preloaded, %.2f seconds\n", loading_clock(startTicks));
        std::printf("loading: %d sections to be loaded\n", ds.timeline.loadCount);
    }

    {
        TextureClaims claims;
        for (Section* s = ds.timeline.readyQueue; s; s = s->readyNext) {
            attempt(failed, s, [&] { load_section(s); });
            ds.timeline.loadedCount++;
            draw(s->readyNext == nullptr);   // the last draw shows the full bar
            loading_poll(handleEvent);
        }
    }
    if (loading && (loading->readyNext || loading->readyPrev || ds.timeline.readyQueue == loading))
        queue_unlink<ReadyLinks>(ds.timeline.readyQueue, loading);

    if (ds.config.debug) std::printf("\nloading: sections loaded, %.2f seconds\n", loading_clock(startTicks));
    if (screenLoaded) section_call(*loading, screen.end);
    attempt(failed, nullptr, [] { text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga"); });
}

void reload_sectionQueues()
{
    DemoSystem& ds = demoSystem;
    ds.timeline.loadingSection = find_loadingSection();
    ds.timeline.readyQueue = ds.timeline.runQueue = nullptr;
    ds.timeline.loadCount = ds.timeline.loadedCount = 0;
    for (Section* s = ds.timeline.sectionList; s; s = s->next) {
        if (s == ds.timeline.loadingSection || !dkernel_inPlayedRange(*s)) continue;
        ds.timeline.loadCount++;
        section_loadSplines(*s);
        queue_insert<ReadyLinks>(ds.timeline.readyQueue, s);
    }
    TextureClaims claims;
    for (Section* s = ds.timeline.readyQueue; s; s = s->readyNext) {
        load_section(s);
        ds.timeline.loadedCount++;
    }
    ds.timeline.readyQueue = nullptr;   // the queues are built at the current second by reinit_sectionQueues
}

// A frame played without drawing: the sound section alone runs (its beat analysis keeps the
// spectra of the frames before), every section's second moves on, and the music is mixed.
static void play_undrawn()
{
    DemoSystem& ds = demoSystem;
    static const int soundType = getSectionByName("sound");
    for (Section* s = ds.timeline.runQueue; s; s = s->runNext) {
        if (s->type == soundType) call(s, &SectionType::render);
        s->elapsed = ds.clock.runTime - s->start;
    }
    if (ds.config.record) gldrv_capture();
}

void process_sectionQueues()
{
    DemoSystem& ds = demoSystem;

    for (Section* s = ds.timeline.runQueue; s;) {
        Section* next = s->runNext;
        if (ds.clock.runTime >= s->end) {
            queue_unlink<RunLinks>(ds.timeline.runQueue, s);
            call(s, &SectionType::end);
        }
        s = next;
    }

    while (ds.timeline.readyQueue && ds.timeline.readyQueue->start <= ds.clock.runTime) {
        Section* s = ds.timeline.readyQueue;
        queue_unlink<ReadyLinks>(ds.timeline.readyQueue, s);
        // a window that passed completely between two frames is dropped without any call
        if (ds.clock.runTime < s->end) {
            s->elapsed = ds.clock.runTime - s->start;
            call(s, &SectionType::init);
            queue_insert<RunLinks>(ds.timeline.runQueue, s);
        }
    }

    if (ds.clock.frameCount < ds.clock.drawFrom) return play_undrawn();

    gldrv_initRender(1);
    ds.frame.currentCamera = nullptr;

    for (Section* s = ds.timeline.runQueue; s; s = s->runNext) {
        if (s->end > ds.clock.runTime) {
            call(s, &SectionType::render);   // section_call forgets the GL switches and bindings first
            s->elapsed = ds.clock.runTime - s->start;
        } else {
            dkernel_warn("Finished section not detected");
        }
    }

    gldrv_initRender(0);
    // recorded frames show what the user sees: in low quality after the stretch
    if (ds.config.record && !glDriver.settings.lowquality) gldrv_capture();
    gldrv_endRender();
    if (ds.config.record && glDriver.settings.lowquality) gldrv_capture();
    if (ds.config.showFps)
        drawFps();
    else if (ds.config.showTiming)
        drawTiming();
    drawBanner();
    gldrv_swap();
}

void reinit_sectionQueues()
{
    DemoSystem& ds = demoSystem;
    Section* running = ds.timeline.runQueue;
    ds.timeline.readyQueue = ds.timeline.runQueue = nullptr;
    while (running) {
        Section* next = running->runNext;
        call(running, &SectionType::end);
        running = next;
    }
    for (Section* s = ds.timeline.sectionList; s; s = s->next) {
        s->elapsed = 0;
        s->readyNext = s->readyPrev = s->runNext = s->runPrev = nullptr;
        // only sections the loading pass loaded may start
        if (s != ds.timeline.loadingSection && dkernel_inPlayedRange(*s) && s->end > ds.clock.runTime)
            queue_insert<ReadyLinks>(ds.timeline.readyQueue, s);
    }
}
