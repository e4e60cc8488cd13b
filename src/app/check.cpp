// The check mode: the scripts are read with every faulty line collected, then the loading pass
// runs as a start runs it, through the same loads, on an OpenGL context off screen (never a
// window), with each fatal error recorded where it is and the pass going on with the next
// section. Nothing here knows a load rule: what the loads refuse is what is reported.
#include "app/check.h"

#include <SDL.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>

#include "app/options.h"
#include "app/playback.h"
#include "app/scheduler.h"
#include "app/text.h"
#include "base/demo.h"
#include "base/report.h"
#include "base/zfile.h"
#include "gfx/gldriver.h"
#include "render/modes.h"
#include "render/random.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "script/parser.h"
#include "script/section.h"
#include "script/variables.h"

namespace {

// The text of whatever a step threw.
template <class F> std::string failure_of(F&& work)
{
    try {
        work();
    } catch (const DemoError& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
    return "";
}

// "path:line: message" split at the first ":N: ", as report_where writes it; false when it is not.
bool split_where(const std::string& where, CheckProblem& p)
{
    for (size_t colon = where.find(':'); colon != std::string::npos; colon = where.find(':', colon + 1)) {
        size_t digits = colon + 1;
        while (digits < where.size() && std::isdigit(static_cast<unsigned char>(where[digits]))) digits++;
        if (digits == colon + 1 || where.compare(digits, 2, ": ") != 0) continue;
        p.path = where.substr(0, colon);
        p.line = std::atoi(where.c_str() + colon + 1);
        p.message = where.substr(digits + 2);
        return true;
    }
    return false;
}

// A fatal error as a problem: at the place it names, else at the header of the section whose
// step failed, else at the demo's folder.
CheckProblem problem_of(const DemoError& e, const Section* s)
{
    CheckProblem p;
    if (!e.where.empty() && split_where(e.where, p)) return p;
    if (s && !s->scriptFile.empty()) return {s->scriptFile, s->scriptLine, e.what(), false};
    return {".", 0, e.what(), false};
}

// Warnings given while the loads run: at their place, else at the header of the section whose
// operation runs, else at the demo's folder.
std::vector<CheckProblem>* warnedTo = nullptr;
void warned(const std::string& message, const std::string& path, int line)
{
    if (!warnedTo) return;
    if (!path.empty()) return warnedTo->push_back({path, line, message, true});
    if (mySection && !mySection->scriptFile.empty())
        return warnedTo->push_back({mySection->scriptFile, mySection->scriptLine, message, true});
    warnedTo->push_back({".", 0, message, true});
}

// The values of the variables before any script set them (the check puts back those a
// script set to a value a demo cannot start with, so that the loads can run).
std::vector<VariableValue> defaults;

void reset_variable(int row)
{
    if (row >= 0 && row < static_cast<int>(defaults.size())) variable_set(scriptCommand[row], defaults[row]);
}

// Everything the loads made goes, then the context.
void drop_loads()
{
    section_clearAll();
    model_freeAll();
    render_resetCubeMap();
    tex_freeAll();
    text_reset();
    gldrv_close();
}

// The loading pass of a start, on a context off screen: each failed step a problem.
void run_loads(std::vector<CheckProblem>& problems)
{
    glDriver.settings.offscreen = true;   // also with a display: the check opens no window
    if (std::string why = failure_of([] { gldrv_init(false); }); !why.empty()) {
        problems.push_back({".", 0, why, false});
        return drop_loads();
    }
    init_control_vars();
    tex_setBuildLevels(false);   // nothing is drawn
    warnedTo = &problems;
    report_setWarningObserver(warned);
    const std::string why = failure_of([&] {
        init_sectionQueues([](SDL_Event) {}, [&](const DemoError& e, const Section* s) {
            problems.push_back(problem_of(e, s));
        });
    });
    if (!why.empty()) problems.push_back({".", 0, why, false});
    report_setWarningObserver(nullptr);
    warnedTo = nullptr;
    tex_setBuildLevels(true);
    drop_loads();
}

}   // namespace

namespace {

std::set<std::string> checkRead;   // every name the check read, as the folder walk writes names

// "./data//a.tga" and "data/a.tga" alike: as the walk names files, without the leading "./".
std::string walk_name(const std::string& path)
{
    std::string name;
    for (char c : path)
        if (c != '/' || name.empty() || name.back() != '/') name += c;
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    return name;
}

std::string folder_of(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

// Pictures, models and music, by the endings the players of such files give them.
bool is_data_file(const std::string& name)
{
    static constexpr const char* kEndings[] = {".tga", ".png", ".jpg", ".jpeg", ".bmp", ".gif", ".pcx",
                                               ".3ds", ".lwo", ".ogg", ".mp3"};
    for (const char* ending : kEndings) {
        const size_t n = std::strlen(ending);
        if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, ending) == 0) return true;
    }
    return false;
}

// The data files no section names, in the folders where sections name others (so neither a
// folder of recorded frames nor one of sources is listed): information for tidying a demo.
std::vector<CheckProblem> unnamed_data()
{
    std::set<std::string> folders;
    for (const std::string& read : checkRead) folders.insert(folder_of(read));
    std::vector<CheckProblem> notes;
    zfile_walk(".", [&](const std::string& path, const char* name) {
        const std::string file = walk_name(path);
        if (!is_data_file(name) || checkRead.count(file) || !folders.count(folder_of(file))) return;
        notes.push_back({file, 0, "no section names this file", false, true});
    });
    return notes;
}

// The files the strings of the sections name, by what their types' rows say each names: named
// also when a load stopped before it read them.
void note_namedFiles()
{
    for (const Section* s = demoSystem.timeline.sectionList; s; s = s->next) {
        const char* kinds = sectionFunction[s->type].strings;
        for (int i = 0; kinds[i] && i < s->stringCount; i++) {
            if (kinds[i] == kNamesFolder) continue;
            const bool inFolder = kinds[i] == kNamesModel && i > 0 && kinds[i - 1] == kNamesFolder;
            checkRead.insert(walk_name(inFolder ? s->string[i - 1] + s->string[i] : s->string[i]));
        }
    }
}

}   // namespace

std::vector<CheckProblem> check_readScripts()
{
    dkernel_defaultVariables();
    gldrv_create();   // the window's settings as a start has them before the scripts
    defaults.clear();
    for (const ScriptCommand& row : scriptCommand) defaults.push_back(variable_get(row));
    section_clearAll();
    zfile_forgetListings();   // the folders as they are now
    std::vector<ScriptProblem> scriptProblems;
    std::vector<CheckProblem> problems;
    zfile_walk(".", [&](const std::string& path, const char* name) {
        if (!std::strstr(name, ".tvk")) return;
        std::string why = failure_of([&] {
            FileImage script;
            if (!zfile_load(path, script, kScriptCap)) dkernel_error("error opening script file '%s'", path.c_str());
            parser_parseScript(script, scriptProblems);
        });
        if (!why.empty()) problems.push_back({path, 0, why, false});
    });
    parser_resolveTimes(&scriptProblems);
    for (const ScriptProblem& p : scriptProblems) problems.push_back({p.path, p.line, p.message, false});
    for (const ScriptProblem& p : parser_sectionWarnings()) problems.push_back({p.path, p.line, p.message, true});
    return problems;
}

// The scripts read and the loading pass run: the problems sorted by path and line, each once.
static std::vector<CheckProblem> check_demo_read()
{
    std::vector<CheckProblem> problems = check_readScripts();
    note_namedFiles();

    // settings a demo cannot start with, at the script line that set them; the loads then run
    // with the value a demo without the line gets
    for (const SettingProblem& p : dkernel_settingProblems()) {
        const VariablePlace place = p.variable >= 0 ? variablePlace[p.variable] : VariablePlace{};
        problems.push_back({place.file.empty() ? "." : place.file, place.line, p.message, false});
        reset_variable(p.variable);
    }
    run_loads(problems);

    for (CheckProblem& p : problems) p.path = report_shownPath(p.path);
    std::stable_sort(problems.begin(), problems.end(), [](const CheckProblem& a, const CheckProblem& b) {
        return a.path != b.path ? a.path < b.path : a.line < b.line;
    });
    // a file several sections name fails at each of them the same way
    const auto same = [](const CheckProblem& a, const CheckProblem& b) {
        return a.path == b.path && a.line == b.line && a.message == b.message && a.warning == b.warning;
    };
    std::vector<CheckProblem> once;
    for (const CheckProblem& p : problems)
        if (std::none_of(once.begin(), once.end(), [&](const CheckProblem& q) { return same(p, q); })) once.push_back(p);
    return once;
}


std::vector<CheckProblem> check_demo()
{
    checkRead.clear();
    zfile_setReadObserver([](const std::string& path) { checkRead.insert(walk_name(path)); });
    std::vector<CheckProblem> problems = check_demo_read();
    zfile_setReadObserver(nullptr);
    // after the problems, in the walk's order: what can be tidied, once what is wrong is read
    const std::vector<CheckProblem> notes = unnamed_data();
    problems.insert(problems.end(), notes.begin(), notes.end());
    return problems;
}

std::vector<CheckProblem> check_sections(const std::function<bool(const Section&)>& pick)
{
    // loaded as the loading pass loads them, in the context that is open; what they made goes
    // again, and the random numbers they drew do not count
    std::vector<CheckProblem> problems;
    const uint64_t random = rand_state();
    warnedTo = &problems;
    report_setWarningObserver(warned);
    tex_claimStart();
    for (Section* s = demoSystem.timeline.sectionList; s; s = s->next) {
        if (!pick(*s)) continue;
        try {
            section_loadSplines(*s);
            section_load(*s);
        } catch (const DemoError& e) {
            problems.push_back(problem_of(e, s));
        }
        s->vars.reset();
        for (auto& spline : s->spline) spline.reset();
    }
    for (int index : tex_claimStop())
        if (!std::binary_search(sectionTextures.begin(), sectionTextures.end(), index)) tex_release(index);
    report_setWarningObserver(nullptr);
    warnedTo = nullptr;
    rand_setState(random);
    return problems;
}

int check_report(const std::vector<CheckProblem>& problems, FILE* out)
{
    int errors = 0, warnings = 0;
    for (const CheckProblem& p : problems) {
        if (p.note) {
            std::fprintf(out, "%s: note: %s\n", p.path.c_str(), p.message.c_str());
            continue;
        }
        std::fprintf(out, "%s:%d: %s%s\n", p.path.c_str(), p.line, p.warning ? "warning: " : "", p.message.c_str());
        (p.warning ? warnings : errors)++;
    }
    std::fprintf(out, "%d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    std::fflush(out);
    return errors > 0 ? 1 : 0;
}

std::string check_quietly(const std::function<void()>& work)
{
    // the readers trace every line on standard error, and some loads talk on standard output:
    // neither is wanted in a report
    std::fflush(stdout);
    std::fflush(stderr);
    int saved[2] = {-1, -1};
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        saved[fd - STDOUT_FILENO] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) {
            dup2(quiet, fd);
            close(quiet);
        }
    }
    std::string why = failure_of(work);
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (saved[fd - STDOUT_FILENO] < 0) continue;
        dup2(saved[fd - STDOUT_FILENO], fd);
        close(saved[fd - STDOUT_FILENO]);
    }
    return why;
}

int check_main(const std::string& folder)
{
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "travek: cannot enter the folder '%s': %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<CheckProblem> problems;
    std::string why = check_quietly([&] { problems = check_demo(); });
    if (!why.empty()) problems.push_back({".", 0, why, false});
    return check_report(problems, stdout);
}
