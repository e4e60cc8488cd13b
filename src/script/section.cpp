// Section records, the registry and the common blending and alpha-test settings.
#include "script/section.h"

#include <GL/gl.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>

#include <deque>
#include <new>

#include "base/demo.h"
#include "base/report.h"

Section* mySection = nullptr;

// Owner of every section record; a deque keeps their addresses stable.
static std::deque<Section> sections;

Section& section_new()
{
    Section& s = sections.emplace_back();
    s.next = demoSystem.timeline.sectionList;
    demoSystem.timeline.sectionList = &s;
    return s;
}

void section_clearAll()
{
    demoSystem.timeline.sectionList = demoSystem.timeline.readyQueue = demoSystem.timeline.runQueue = demoSystem.timeline.loadingSection = nullptr;
    mySection = nullptr;
    sections.clear();
}

SectionStore section_detach()
{
    DemoSystem& ds = demoSystem;
    SectionStore store{std::move(sections), ds.timeline.sectionList, ds.timeline.readyQueue, ds.timeline.runQueue, ds.timeline.loadingSection};
    section_clearAll();
    return store;
}

void section_attach(SectionStore&& store)
{
    section_clearAll();
    sections = std::move(store.records);
    DemoSystem& ds = demoSystem;
    ds.timeline.sectionList = store.list;
    ds.timeline.readyQueue = store.ready;
    ds.timeline.runQueue = store.run;
    ds.timeline.loadingSection = store.loading;
    store = SectionStore{};
}

int getSectionByName(const char* name)
{
    for (int i = 0; i < kSectionTypeCount; i++)
        if (strcasecmp(sectionFunction[i].name, name) == 0) return i;
    return -1;
}

void dkernel_getSpline(int index, float time, float* out)
{
    MotionCalcStep(mySection->spline[index].get(), out, time);
}

void section_loadSplines(Section& s)
{
    const char* type = sectionFunction[s.type].name;
    for (int i = 0; i < s.splineCount; i++) {
        try {
            s.spline[i] = motion_load(s.splineFile[i]);
        } catch (DemoError& error) {
            // a file that cannot be read: the script line that names it
            if (!s.scriptFile.empty()) report_locate(error, s.scriptFile, s.splineLine[i]);
            throw;
        }
        motion_setDuration(*s.spline[i], s.splineDuration[i]);
        // too few channels read as 0: a picture shrinks to nothing, a camera looks nowhere
        const int reads = section_splineChannels(s.type, i), has = s.spline[i]->channels;
        if (has < reads) {
            std::string text = dkernel_format("%s section reads %d channels from spline %d, but '%s' has %d", type,
                                              reads, i, s.splineFile[i].c_str(), has);
            if (!s.scriptFile.empty())
                std::fprintf(stderr, "%s\n",
                             report_where(s.scriptFile, s.splineLine[i], "warning: " + text).c_str());
            dkernel_warn("%s", text.c_str());
        }
    }
}

void section_call(Section& s, SectionOp op)
{
    // put the caller's section back also when op stops with a fatal error
    struct Restore {
        Section* saved;
        ~Restore() { mySection = saved; }
    } restore{mySection};
    mySection = &s;
    try {
        if (op) op();   // a null operation does nothing
    } catch (const OutOfMemory& e) {
        section_error("%s", e.what());   // the file that asked, in the section that read it
    } catch (const std::bad_alloc&) {
        section_error("Out of memory");
    }
}

float section_progress() { return mySection->elapsed / mySection->duration; }

float section_lerp(float from, float to) { return from + (to - from) * section_progress(); }

float section_alphaRef(const Section& s)
{
    // the reference moves linearly from alphaFrom at the start to alphaTo at the end; the
    // product comes before the division, which rounds unlike section_lerp in the last bit
    return s.alphaFrom + (s.alphaTo - s.alphaFrom) * s.elapsed / s.duration;
}

void section_applyBlend()
{
    if (mySection->blend) {
        glEnable(GL_BLEND);
        glBlendFunc(mySection->blendSrc, mySection->blendDst);
    }
}

void section_undoBlend()
{
    if (mySection->blend) glDisable(GL_BLEND);
}

void section_applyBlendAlpha()
{
    section_applyBlend();
    if (mySection->alpha) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(mySection->alphaFunc, section_alphaRef(*mySection));
    }
}

void section_undoBlendAlpha()
{
    if (mySection->alpha) glDisable(GL_ALPHA_TEST);
    section_undoBlend();
}

void section_error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = dkernel_vformat(fmt, args);
    va_end(args);
    const Section* s = mySection;
    if (!s) dkernel_error("%s", text.c_str());
    const char* type = sectionFunction[s->type].name;
    DemoError error(dkernel_format("%s (%d, %f -> %f): %s", type, s->layer, s->start, s->end, text.c_str()));
    // an editor is sent to the section's header
    if (!s->scriptFile.empty()) {
        // "type: text", unless the text already names the type ("image: 1 string needed")
        bool named = text.rfind(std::string(type) + ":", 0) == 0;
        error.where = report_where(s->scriptFile, s->scriptLine, named ? text : std::string(type) + ": " + text);
    }
    throw error;
}
