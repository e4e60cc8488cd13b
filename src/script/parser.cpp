// The script parser. Every line read is traced on standard error (up to a cap per file and per
// reading of the scripts); the first malformed line ends the program with a message naming the
// file and line.
#include "script/parser.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/beats.h"
#include "base/demo.h"
#include "base/names.h"
#include "base/report.h"
#include "script/section.h"
#include "script/variables.h"
#include "base/zfile.h"

// ---------------------------------------------------------------- name tables

static constexpr NameCode blendFunc[] = {
    {"ZERO", 0},
    {"ONE", 1},
    {"DST_COLOR", 0x0306},
    {"ONE_MINUS_DST_COLOR", 0x0307},
    {"SRC_ALPHA", 0x0302},
    {"ONE_MINUS_SRC_ALPHA", 0x0303},
    {"DST_ALPHA", 0x0304},
    {"ONE_MINUS_DST_ALPHA", 0x0305},
    {"CONSTANT_COLOR", 0x8001},
    {"ONE_MINUS_CONSTANT_COLOR", 0x8002},
    {"CONSTANT_ALPHA", 0x8003},
    {"ONE_MINUS_CONSTANT_ALPHA", 0x8004},
    {"SRC_ALPHA_SATURATE", 0x0308},
    {"SRC_COLOR", 0x0300},
    {"ONE_MINUS_SRC_COLOR", 0x0301},
};
static_assert(std::size(blendFunc) == 15);

static constexpr NameCode alphaFunc[] = {
    {"NEVER", 0x0200}, {"LESS", 0x0201},     {"EQUAL", 0x0202},  {"LEQUAL", 0x0203},
    {"GREATER", 0x0204}, {"NOTEQUAL", 0x0205}, {"GEQUAL", 0x0206}, {"ALWAYS", 0x0207},
};
static_assert(std::size(alphaFunc) == 8);

static constexpr NameCode renderMode[] = {
    {"vertexes", 1}, {"wireframe", 2},   {"color", 3}, {"flat", 4},     {"shaded", 5}, {"normals", 6},
    {"texture", 7},  {"environment", 8}, {"cell", 9},  {"outline", 10}, {"bump", 11},
};
static_assert(std::size(renderMode) == 11);

int getCodeByName(const char* name, const NameCode* table, int rows)
{
    for (int i = 0; i < rows; i++)
        if (strcasecmp(table[i].name, name) == 0) return table[i].code;
    return -1;
}

int getBlendCodeByName(const char* name) { return getCodeByName(name, blendFunc, std::size(blendFunc)); }
int getAlphaCodeByName(const char* name) { return getCodeByName(name, alphaFunc, std::size(alphaFunc)); }
int getRenderModeByName(const char* name) { return getCodeByName(name, renderMode, std::size(renderMode)); }

// ---------------------------------------------------------------- the parser

// A script time in seconds at the tempo known so far; a time in beats is worked out again once
// every script is read (parser_resolveTimes).
static float seconds_now(const ScriptTime& time)
{
    float seconds = 0;
    std::string why;
    return beats_seconds(time, demoSystem.config.bpm, demoSystem.config.beatsPerBar, seconds, why) ? seconds : 0;
}

// " (8b)" after a traced time given in beats or bars; "" for seconds.
static std::string as_written(const ScriptTime& time)
{
    return time.musical() ? " (" + beats_text(time) + ")" : "";
}

// Items of a value separated by blanks.
static int count_words(const std::string& value)
{
    int words = 0;
    for (size_t i = 0; i < value.size(); i++)
        if (!lines_isBlank(value[i]) && !lines_isEnd(value[i]) && (i == 0 || lines_isBlank(value[i - 1]))) words++;
    return words;
}

namespace {

// The trace shows every line read up to these caps, so that no file, however long (a script
// inflated from a small archive, say), writes more than a bounded trace; past them, one line
// per file says how many lines were read without it.
constexpr int kTracedLinesPerFile = 1000;
constexpr long kTracedLinesPerReading = 100000;   // of all scripts of one reading of the demo
long traceLinesLeft = LONG_MAX;                   // of the reading under way; no cap outside one
// Faulty lines a file lists while problems are collected (the check mode), for the same reason.
constexpr int kListedProblemsPerFile = 100;

// A faulty line while problems are collected.
struct LineFailure {
    std::string message;
};

// One script file being parsed: path, line number and the current section.
struct ScriptReader {
    const std::string& path;
    int line = 0;
    Section* section = nullptr;
    std::vector<ScriptProblem>* problems = nullptr;   // collect faulty lines here instead of stopping
    std::unique_ptr<Section> unknown;                 // takes the lines of a section of unknown type
    std::string said;                                 // what reading the current line says in the trace
    int untraced = 0;                                 // lines read since the trace stopped

    void note(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, fmt);
        said += dkernel_vformat(fmt, args);
        va_end(args);
    }
    void traceLine(bool faulty);
    void traceRest();

    // Faulty lines collected: the first kListedProblemsPerFile of a file, then one more that
    // counts the rest.
    int listed = 0, unlisted = 0, firstUnlisted = 0;
    void problem(const std::string& message);
    void problemsRest();

    // detail: what an editor's line says instead of the bare message (the name read, a hint)
    [[noreturn]] void fail(const char* message, const std::string& detail = "") const
    {
        if (problems) throw LineFailure{detail.empty() ? std::string(message) : detail};
        parse_error(message, path.c_str(), line, detail);
    }

    void header(const std::string& text);
    void sectionKey(const std::string& text);
    void globalVariable(const std::string& text);
};

// The current line's trace, or one more line without it; a faulty line is always shown, after
// the count of the lines read untraced before it.
void ScriptReader::traceLine(bool faulty)
{
    const bool traced = line <= kTracedLinesPerFile && traceLinesLeft > 0;
    if (traced || faulty) {
        traceRest();
        std::fprintf(stderr, "    Parsing file %s Line %i... %s", path.c_str(), line, said.c_str());
        if (traced) traceLinesLeft--;
    } else {
        untraced++;
    }
    said.clear();
}

void ScriptReader::traceRest()
{
    if (untraced > 0) std::fprintf(stderr, "    Parsing file %s: %d more lines read, not traced\n", path.c_str(), untraced);
    untraced = 0;
}

void ScriptReader::problem(const std::string& message)
{
    if (listed < kListedProblemsPerFile) {
        problems->push_back({path, line, message});
        listed++;
    } else if (unlisted++ == 0) {
        firstUnlisted = line;
    }
}

void ScriptReader::problemsRest()
{
    if (unlisted > 0)
        problems->push_back({path, firstUnlisted, dkernel_format("and %d more faulty lines from here on", unlisted)});
}

void ScriptReader::header(const std::string& text)
{
    // the first word after "[" without its last character (the closing bracket)
    size_t i = 1;
    while (i < text.size() && lines_isBlank(text[i])) i++;
    size_t w = i;
    while (i < text.size() && !lines_isBlank(text[i]) && !lines_isEnd(text[i])) i++;
    std::string name(text, w, i - w);
    if (!name.empty()) name.pop_back();

    std::string unknownType;   // what an editor's line says when the type is unknown
    if (getSectionByName(name.c_str()) < 0) {
        std::vector<std::string> known;
        for (const SectionType& t : sectionFunction) known.push_back(t.name);
        unknownType = "Unknown section '" + name + "'" + names_hint(name, known);
        if (problems) {   // its lines go to a section of its own, outside the demo
            unknown = std::make_unique<Section>();
            section = unknown.get();
            fail("Unknown section", unknownType);
        }
    }
    Section& s = section_new();
    section = &s;
    s.scriptFile = path;
    s.scriptLine = line;
    note("section name: %s created\n", name.c_str());
    s.type = getSectionByName(name.c_str());
    if (s.type < 0) {
        s.type = 0;
        fail("Unknown section", unknownType);
    }
}

enum class Key { Start, End, Layer, Blend, Alpha, Param, String, Spline, Modify, None };

static constexpr const char* scriptSectionCommand[] = {"start", "end",    "layer",  "blend", "alpha",
                                                       "param", "string", "spline", "modify"};

static Key section_key(const std::string& key)
{
    for (int i = 0; i < static_cast<int>(std::size(scriptSectionCommand)); i++)
        if (strcasecmp(key.c_str(), scriptSectionCommand[i]) == 0) {
            if (i == static_cast<int>(Key::Modify)) break;   // accepted by no section
            return static_cast<Key>(i);
        }
    // keys such as "float", "str" and "curve" act by their first letter
    switch (key.empty() ? '\0' : key[0]) {
    case 'f': return Key::Param;
    case 's': return Key::String;
    case 'c': return Key::Spline;
    default: return Key::None;
    }
}

void ScriptReader::sectionKey(const std::string& text)
{
    std::string key, value;
    getKeyValue(text, key, value);
    Section& s = *section;
    const char* v = value.c_str();

    switch (section_key(key)) {
    case Key::Start: {
        std::string why;
        if (!beats_parse(value, true, s.startTime, why)) fail("Invalid start", "start " + why);
        if (!(s.startTime.value >= 0)) fail("Invalid start");
        s.startLine = line;
        s.start = seconds_now(s.startTime);
        note("section start: %f%s\n", s.start, as_written(s.startTime).c_str());
        break;
    }
    case Key::End: {
        std::string why;
        if (!beats_parse(value, true, s.endTime, why)) fail("Invalid end", "end " + why);
        s.endLine = line;
        s.end = seconds_now(s.endTime);
        s.duration = s.end - s.start;
        // a time in beats is known only once the tempo is: checked when every script is read
        if (!s.startTime.musical() && !s.endTime.musical() && !(s.duration > 0)) fail("Invalid duration");
        note("section end: %f%s\n", s.end, as_written(s.endTime).c_str());
        break;
    }
    case Key::Layer:
        if (std::sscanf(v, "%d", &s.layer) != 1) fail("Invalid layer");
        note("section layer: %d\n", s.layer);
        break;
    case Key::Blend: {
        char src[kLineSize], dst[kLineSize];
        if (std::sscanf(v, "%255s %255s", src, dst) != 2) fail("Invalid blend");
        int from = getBlendCodeByName(src), to = getBlendCodeByName(dst);
        if (from < 0 || to < 0) fail("Invalid blend factor");
        s.blend = 1;
        s.blendSrc = from;
        s.blendDst = to;
        note("section blending: source %i and destination %i\n", from, to);
        break;
    }
    case Key::Alpha: {
        char func[kLineSize];
        float from = 0, to = 0;
        // the function and one or two references: a fourth item is as wrong as a missing one
        if (const int words = count_words(value); words != 2 && words != 3) fail("Invalid alpha");
        int items = std::sscanf(v, "%255s %f %f", func, &from, &to);
        if (items != 2 && items != 3) fail("Invalid alpha");
        int code = getAlphaCodeByName(func);
        if (code < 0) fail("Invalid alpha function");
        s.alpha = 1;
        s.alphaFunc = code;
        s.alphaFrom = from;
        s.alphaTo = items == 3 ? to : from;
        note("section alpha: from %f to %f\n", s.alphaFrom, s.alphaTo);
        break;
    }
    case Key::Param: {
        if (s.paramCount == kMaxParams) fail("Too many params");
        int n = getFloatVector(v, &s.param[s.paramCount], kMaxParams - s.paramCount);
        s.paramCount += n;
        note("%i parameters found\n", n);
        break;
    }
    case Key::String:
        if (s.stringCount == kMaxStrings) fail("Too many strings");
        s.string[s.stringCount++] = value;
        note("found string \"%s\"\n", v);
        break;
    case Key::Spline: {
        if (s.splineCount == kMaxSplines) fail("Too many splines");
        char file[kLineSize];
        int used = 0;
        if (std::sscanf(v, "%255s%n", file, &used) < 1) fail("Invalid spline");
        const int i = s.splineCount;
        // without its own duration: the section's, as known now
        ScriptTime duration{ScriptTime::Unit::Seconds, s.duration};
        const std::string rest = value.substr(static_cast<size_t>(used));
        const bool given = rest.find_first_not_of(" \t\r\n") != std::string::npos;
        std::string why;
        if (given && !beats_parse(rest, false, duration, why)) fail("Invalid spline", "spline duration " + why);
        s.splineFile[i] = file;
        s.splineLine[i] = line;
        s.splineTime[i] = duration;
        s.splineTakesSection[i] = !given && s.endLine > 0;
        s.splineDuration[i] = seconds_now(duration);
        s.splineCount++;
        note("new spline found\n");
        break;
    }
    case Key::Modify:
    case Key::None:
        note("Examined line: \"%s\" but ", text.c_str());
        // every name but "modify", which no section accepts
        std::vector<std::string> known(std::begin(scriptSectionCommand), std::end(scriptSectionCommand) - 1);
        fail("unknown section variable was found",
             "unknown section variable '" + key + "' was found" + names_hint(key, known));
    }
}

void ScriptReader::globalVariable(const std::string& text)
{
    std::string key, value;
    getKeyValue(text, key, value);
    for (size_t i = 0; i < scriptCommand.size(); i++) {
        const ScriptCommand& row = scriptCommand[i];
        if (strcasecmp(row.name, key.c_str()) != 0) continue;
        variablePlace[i] = {path, line};
        // a value that does not parse leaves the variable unchanged
        switch (row.type) {
        case VarType::Int: std::sscanf(value.c_str(), "%d", static_cast<int*>(row.target)); break;
        case VarType::Float: std::sscanf(value.c_str(), "%f", static_cast<float*>(row.target)); break;
        case VarType::String: *static_cast<std::string*>(row.target) = value; break;
        }
        note("done.\n");
        return;
    }
    std::vector<std::string> known;
    for (const ScriptCommand& row : scriptCommand) known.push_back(row.name);
    fail("Unknown variable", "Unknown variable '" + key + "'" + names_hint(key, known));
}

}   // namespace

void loadScriptFile(const std::string& path)
{
    std::fprintf(stderr, "    dkernel:loadScriptFile: Opening script file %s... ", path.c_str());
    FileImage script;
    bool opened = false;
    try {
        opened = zfile_load(path, script, kScriptCap);
    } catch (const DemoError&) {   // larger than a script may be
        std::fputc('\n', stderr);   // ends the trace line
        throw;
    }
    if (!opened) {
        DemoError error(dkernel_format("error opening script file '%s'", path.c_str()));
        error.where = report_where(path, 1, "cannot open the script");
        std::fputc('\n', stderr);   // ends the trace line
        throw error;
    }
    std::fprintf(stderr, "done.\n");
    parser_parseScript(script);
}

static void parse_script(const FileImage& script, std::vector<ScriptProblem>* problems)
{
    const std::string& path = script.name;
    ScriptReader reader{path, 0, nullptr, problems, nullptr, {}, 0, 0, 0, 0};
    TextCursor in{script};
    std::string text;
    LineNumber number;
    for (bool firstRead = true; my_fgets(text, kLineSize, in); firstRead = false) {
        reader.line = number.next(text);
        if (firstRead) skipByteOrderMark(text);
        char first = text[0];
        try {
            // '\0': a first line that held nothing but a byte order mark
            if (first == ';' || first == '\n' || first == '\r' || first == '\0')
                reader.note("comments found or empty line: ignoring this line.\n");
            else if (first == '[')
                reader.header(text);
            else if (reader.section)
                reader.sectionKey(text);
            else
                reader.globalVariable(text);
            reader.traceLine(false);
        } catch (const LineFailure& e) {
            reader.traceLine(false);
            reader.problem(e.message);
        } catch (DemoError& error) {
            if (problems) {
                reader.traceLine(false);
                reader.problem(error.what());
            } else {
                // errors of the line's readers (too many numbers, for one) name the line too;
                // the trace line ends here, so the editor's line starts a line of its own
                reader.traceLine(true);
                report_locate(error, path, reader.line);
                std::fputc('\n', stderr);
                throw;
            }
        }
    }
    reader.traceRest();
    reader.problemsRest();
}

void parser_parseScript(const FileImage& script) { parse_script(script, nullptr); }

void parser_parseScript(const FileImage& script, std::vector<ScriptProblem>& problems)
{
    parse_script(script, &problems);
}

void recurseDirectories(const std::string& folder)
{
    // one reading of the demo's scripts has its own cap on the trace
    struct TraceCap {
        TraceCap() { traceLinesLeft = kTracedLinesPerReading; }
        ~TraceCap() { traceLinesLeft = LONG_MAX; }
    } cap;
    // the file layer's walk: regular files only, links only inside the folder, bounded depth
    zfile_walk(folder, [](const std::string& path, const char* name) {
        if (std::strstr(name, ".tvk")) loadScriptFile(path);
    });
    parser_resolveTimes(nullptr);
}

// ---------------------------------------------------------------- times in beats

namespace {

// A time of a section that the final tempo cannot place.
struct TimeProblem {
    const char* message = nullptr;   // the parse error's text
    int line = 0;
    std::string detail;              // what the editor's line says
};

// One section's times in beats or bars, in seconds at the final tempo; false and the problem.
bool resolve_section(Section& s, TimeProblem& problem)
{
    const float bpm = demoSystem.config.bpm;
    const int perBar = demoSystem.config.beatsPerBar;
    auto seconds = [&](const ScriptTime& time, int line, float& out) {
        if (beats_seconds(time, bpm, perBar, out, problem.detail)) return true;
        problem.message = "Invalid time";
        problem.line = line;
        return false;
    };
    if (!seconds(s.startTime, s.startLine, s.start) || !seconds(s.endTime, s.endLine, s.end)) return false;
    s.duration = s.end - s.start;
    if (s.endLine > 0 && !(s.duration > 0)) {
        problem = {"Invalid duration", s.endLine,
                   dkernel_format("Invalid duration: end %s (%g s) is not after start %s (%g s) at %g bpm",
                                  beats_text(s.endTime).c_str(), s.end, beats_text(s.startTime).c_str(), s.start, bpm)};
        return false;
    }
    for (int i = 0; i < s.splineCount; i++) {
        if (s.splineTakesSection[i])
            s.splineDuration[i] = s.duration;
        else if (!seconds(s.splineTime[i], s.splineLine[i], s.splineDuration[i]))
            return false;
    }
    std::fprintf(stderr, "    %s:%d: %s from %f to %f\n", s.scriptFile.c_str(), s.scriptLine,
                 sectionFunction[s.type].name, s.start, s.end);
    return true;
}

bool has_musical_time(const Section& s)
{
    if (s.startTime.musical() || s.endTime.musical()) return true;
    for (int i = 0; i < s.splineCount; i++)
        if (s.splineTime[i].musical()) return true;
    return false;
}

}   // namespace

void parser_resolveTimes(std::vector<ScriptProblem>* problems)
{
    bool traced = false;
    for (Section* s = demoSystem.timeline.sectionList; s; s = s->next) {
        if (!has_musical_time(*s)) continue;
        if (!traced)
            std::fprintf(stderr, "Times in beats at %g bpm, %d beats a bar:\n", demoSystem.config.bpm, demoSystem.config.beatsPerBar);
        traced = true;
        TimeProblem problem;
        if (resolve_section(*s, problem)) continue;
        if (!problems) parse_error(problem.message, s->scriptFile.c_str(), problem.line, problem.detail);
        problems->push_back({s->scriptFile, problem.line, problem.detail});
    }
}

// ---------------------------------------------------------------- sections that never play as meant

std::vector<ScriptProblem> parser_sectionWarnings()
{
    std::vector<ScriptProblem> warnings;
    const DemoSystem& ds = demoSystem;
    for (const Section* s = ds.timeline.sectionList; s; s = s->next) {
        const std::string& file = s->scriptFile;
        if (s->endLine == 0) {
            warnings.push_back({file, s->scriptLine, "section without end: it never plays"});
            continue;
        }
        if (s->startLine > s->endLine)
            warnings.push_back({file, s->endLine,
                                dkernel_format("end before start: the length counts from second 0, not from the "
                                               "start %g read after it (write start before end)",
                                               s->start)});
        for (int i = 0; i < s->splineCount; i++)
            if (s->splineLine[i] < s->endLine && !s->splineTime[i].musical() && s->splineDuration[i] == 0)
                warnings.push_back({file, s->splineLine[i],
                                    "spline before end: it lasts no time and holds its last key (write the "
                                    "spline line after end, or give it a duration)"});
        if (s->type != 0 && ds.config.demoEnd > 0 && s->start >= ds.config.demoEnd)
            warnings.push_back({file, s->scriptLine,
                                dkernel_format("starts at %g, at or after the demo's end (demo_end %g): it never plays",
                                               s->start, ds.config.demoEnd)});
    }
    // the list runs newest first: the warnings in the order of the scripts
    std::reverse(warnings.begin(), warnings.end());
    return warnings;
}
