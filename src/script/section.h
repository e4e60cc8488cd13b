// Section records, the registry of the 39 section types and the settings every drawing
// section shares (blending and alpha test).
//
// Calling contract (only the kernel calls these, always with mySection set):
//   preload - once per type 1..38 in table order during the loading pass (mySection is the loading section)
//   load    - once per played section, after the kernel checked its counts: read files, allocate vars
//   init    - when the section becomes active, and again after every queue rebuild; cheap
//   render  - every frame while active, in layer order, after tex_reset_bind
//   end     - when the section stops being active or the queues are rebuilt
#pragma once
#include <array>
#include <deque>
#include <memory>
#include <string>

#include "base/beats.h"
#include "base/demo.h"
#include "script/spline.h"

constexpr int kMaxParams = 32, kMaxStrings = 32, kMaxSplines = 32;
constexpr int kSectionTypeCount = 39;

// Base of every section type's own record (the section's vars).
struct SectionVars {
    virtual ~SectionVars() = default;
};

struct Section {
    Section* next = nullptr;                 // next in demoSystem.timeline.sectionList (newest first)
    Section* readyNext = nullptr;            // ready queue links
    Section* readyPrev = nullptr;
    Section* runNext = nullptr;              // run queue links
    Section* runPrev = nullptr;
    int type = 0;                            // row of sectionFunction
    float start = 0;                         // seconds
    float end = 0;                           // seconds
    float duration = 0;                      // end - start, set when "end" is read
    int layer = 0;                           // lower layers are drawn first
    float elapsed = 0;                       // seconds: the section's own clock
    int blend = 0;                           // a "blend" line was given
    unsigned blendSrc = 0, blendDst = 0;     // GL blend factors
    int alpha = 0;                           // an "alpha" line was given
    unsigned alphaFunc = 0;                  // GL comparison
    float alphaFrom = 0, alphaTo = 0;        // alpha reference at start and end
    int paramCount = 0;
    std::array<float, kMaxParams> param{};
    int stringCount = 0;
    std::array<std::string, kMaxStrings> string;
    int splineCount = 0;
    std::array<std::unique_ptr<Spline>, kMaxSplines> spline;   // filled by the loading pass
    std::array<std::string, kMaxSplines> splineFile;
    std::array<float, kMaxSplines> splineDuration{};           // seconds
    std::unique_ptr<SectionVars> vars;       // the type's own record
    std::string scriptFile;                  // the script that holds the section, for messages
    int scriptLine = 0;                      // line of its header in that script
    std::array<int, kMaxSplines> splineLine{};   // script line of each "spline" line

    // Times as the script wrote them, when in beats or bars: start, end and the spline
    // durations are worked out again in seconds once every script is read.
    ScriptTime startTime, endTime;
    int startLine = 0, endLine = 0;                   // script lines of "start" and "end"
    std::array<ScriptTime, kMaxSplines> splineTime{};  // a duration given after the spline's file name
    std::array<bool, kMaxSplines> splineTakesSection{};   // no duration given, read after "end": the section's

    // The type's record, created on first use by load.
    template <class T> T& varsAs() { return *static_cast<T*>(vars.get()); }
};

using SectionOp = void (*)();

// One count a type's load needs, checked by the kernel before the load runs: the first rule a
// section breaks stops it with the rule's message (after the type's prefix).
enum class Counted : unsigned char { Params, Strings, Splines, ParamsOrSplines };   // the last: either count fits
enum class CountKind : unsigned char { Exactly, EitherOf, AtLeast, AtMost };
struct CountRule {
    Counted what = Counted::Params;
    CountKind kind = CountKind::Exactly;
    int a = 0, b = 0;               // the count; EitherOf: a or b
    const char* message = nullptr;  // printf format, %i the count given; null: no rule (ends the list)
};
constexpr int kMaxCountRules = 3;
constexpr int kMaxChannelEntries = 3;

// What each string of a section names, one letter a string in order: p picture, m model (in
// the folder of the string before it when that is an f), l render layer file, a music, f
// folder, - not a file. Strings past the letters name nothing.
constexpr char kNamesPicture = 'p', kNamesModel = 'm', kNamesLayerFile = 'l', kNamesMusic = 'a', kNamesFolder = 'f';

// One row of the registry: the type's name as scripts write it, its five operations, and what
// is true of it as data.
struct SectionType {
    const char* name;
    SectionOp preload, load, init, render, end;
    const char* prefix;                                  // before each count message ("" for none)
    std::array<CountRule, kMaxCountRules> counts;        // checked in order
    std::array<int, kMaxChannelEntries> channels;        // read from spline 0, 1, ...; the last non-zero entry
                                                         // holds for later splines; none: not read by channel
    const char* strings;                                 // what each string names (letters above)
    int limit;                                           // most copies, sprites or segments the load accepts (0: none)
    bool soundOnly;                                      // loaded only when sound is on (counts included)
    // What a range of an export must draw before its first frame (see app/ranges):
    bool keepsState = false;                             // a frame depends on the frames before it
    bool drawsRandom = false;                            // draws from the shared random numbers while playing
};

extern const std::array<SectionType, kSectionTypeCount> sectionFunction;   // the registry, in table order
extern Section* mySection;     // the section whose operation runs; set by the kernel before every call

[[noreturn]] void section_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));  // fatal error naming mySection
int getSectionByName(const char* name);                 // row 0..38 (case-insensitive) or -1
int section_splineChannels(int type, int index);        // channels the type reads from its spline index; 0 when it varies
bool section_countFits(const CountRule& rule, const Section& s);   // whether s's counts keep the rule
void section_load(Section& s);                          // s's counts checked against its row (section_error), then its load
int section_limit();                                    // the limit of mySection's row
void dkernel_getSpline(int index, float time, float* out);   // evaluate spline index of mySection
void section_loadSplines(Section& s);                   // read every spline file of s and spread its keys
void section_call(Section& s, SectionOp op);            // run op (unless null) with mySection = &s, then put mySection back

// Common blending and alpha-test settings of drawing sections.
float section_progress();                               // elapsed / duration of mySection: 0 at its start towards 1
float section_lerp(float from, float to);               // from at mySection's start, moving linearly to to at its end
float section_alphaRef(const Section& s);               // alphaFrom -> alphaTo over the section
void section_applyBlendAlpha();                         // enable what mySection's blend/alpha lines ask
void section_undoBlendAlpha();                          // disable alpha test, then blending
void section_applyBlend();                              // the blending half only
void section_undoBlend();

// All sections read from the scripts; owns the records for the whole run.
Section& section_new();                                 // a zeroed section put at the front of sectionList
void section_clearAll();                                // drop every section, the timeline afresh (tests and restart of a run)

// The sections of one demo with its list and queues, taken aside while a live reload reads
// another; their records stay where they are.
struct SectionStore {
    std::deque<Section> records;
    DemoTimeline timeline;   // the list and queues over them
};
SectionStore section_detach();                          // every section and the list and queues, leaving none
void section_attach(SectionStore&& store);              // those back, dropping every section read since
