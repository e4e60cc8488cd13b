// Live reload: the files the demo read, looked at before frames; reading and loading the demo
// again beside the one playing, and swapping the two only when the new one loaded.
#include "app/watch.h"

#include <SDL.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <thread>
#include <vector>

#include "gfx/gldriver.h"
#include "app/check.h"
#include "base/demo.h"
#include "base/logs.h"
#include "app/mainloop.h"
#include "script/parser.h"
#include "app/playback.h"
#include "base/report.h"
#include "app/scheduler.h"
#include "script/section.h"
#include "app/options.h"
#include "app/text.h"
#include "app/timeline_svg.h"
#include "script/variables.h"
#include "base/zfile.h"
#include "render/random.h"
#include "resources/model.h"
#include "resources/texture.h"
#include "sections/section_types.h"

namespace {

constexpr Uint32 kLookEveryMs = 200;   // a change is seen within this, and read one look later
constexpr long long kSlowReloadBytes = 1 << 20;   // changed files of this size take a visible while to read

// Variables a playing demo takes from a reload; the others (window, sound, recording, texture
// detail) are taken at the next start.
constexpr const char* kLiveVariables[] = {"fps", "timing", "debug", "loop", "bpm", "beats_per_bar", "demo_start", "demo_end"};

bool is_folder(const FileStamp& stamp) { return stamp.exists && stamp.mode == S_IFDIR; }

struct WatchedFile {
    std::string path;
    FileStamp stamp;   // as it was when read (or when last looked at, for a file a failed load did not reach)
};

// A folder's entries that a walk for scripts cares about (scripts and folders), hashed; listed
// again only when the folder's time changed, as it does for every file made in it.
struct FolderListing {
    long long mtimeNs = 0;
    size_t hash = 0;
};

// Everything the live reload keeps: set up by watch_startNoting, ended by watch_end.
struct WatchState {
    std::string folder;                       // the demo's folder by its path, made anew there or not
    bool folderGone = false;                  // nothing at that path at the last look
    std::map<std::string, FileStamp> noted;   // names the pass running read, stamped before they were read
    std::vector<WatchedFile> files;           // what the playing demo, and a load that failed since, read
    std::map<std::string, FolderListing> listings;   // of the watched folders
    Uint32 lastLook = 0;
    bool settling = false;                    // a change was seen at the last look
    std::vector<FileStamp> seen;              // the stamps that look saw
    bool announced = false;                   // a slow reload is due: the frame drawn now says so
    std::string bannerBefore;                 // what the band said before it announced the reload
};
WatchState watch;

size_t list_folder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) folder = is_folder(zfile_stamp(path + "/" + name));
            if (folder || std::strstr(name, ".tvk")) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& n : names) all += n + '/';
    return std::hash<std::string>{}(all);
}

// A watched name as it is now. A folder that is still one is told by what it lists, not by
// its time: a frame recorded into it, or an editor's temporary file, is no change.
FileStamp stamp_now(const std::string& path)
{
    FileStamp stamp = zfile_stamp(path);
    if (!is_folder(stamp)) return stamp;
    FolderListing& listing = watch.listings[path];
    if (listing.mtimeNs != stamp.mtimeNs || listing.hash == 0) listing = {stamp.mtimeNs, list_folder(path)};
    stamp.mtimeNs = 0;
    stamp.size = static_cast<long long>(listing.hash);
    return stamp;
}

void note_read(const std::string& path) { watch.noted.try_emplace(path, stamp_now(path)); }

bool is_live(const char* name)
{
    for (const char* live : kLiveVariables)
        if (std::strcmp(live, name) == 0) return true;
    return false;
}

// After the scripts were read again: a variable only a new start can take keeps its value,
// with a line saying so when the scripts changed it.
void keep_startVariables(const std::vector<VariableValue>& before)
{
    for (size_t i = 0; i < scriptCommand.size(); i++) {
        const ScriptCommand& row = scriptCommand[i];
        if (is_live(row.name)) continue;
        const VariableValue now = variable_get(row);
        if (now == before[i]) continue;
        std::fprintf(stderr, "Watch: %s %s takes effect at the next start; it stays %s\n", row.name,
                     variable_text(row, now).c_str(), variable_text(row, before[i]).c_str());
        variable_set(row, before[i]);
    }
}

// The flown cameras of the new demo take up where the old ones were: the cameras of one script
// are paired in the order the script gives them.
void keep_flights(Section* oldList)
{
    const int camera = getSectionByName("camera");
    auto nth_camera = [camera](Section* list, const std::string& file, int n) -> Section* {
        for (Section* s = list; s; s = s->next)
            if (s->type == camera && s->scriptFile == file && n-- == 0) return s;
        return nullptr;
    };
    std::map<std::string, int> counted;
    for (Section* s = demoSystem.timeline.sectionList; s; s = s->next) {
        if (s->type != camera) continue;
        Section* old = nth_camera(oldList, s->scriptFile, counted[s->scriptFile]++);
        if (old) camera_keepFlight(*old, *s);
    }
}

// The files to look at from now on: those the last pass read, stamped as read, and (after a
// load that failed) those it did not reach, stamped as they are now.
void watch_files(bool keepUnread)
{
    std::vector<WatchedFile> files;
    for (const auto& [path, stamp] : watch.noted) files.push_back({path, stamp});
    if (keepUnread)
        for (const WatchedFile& f : watch.files)
            if (!watch.noted.count(f.path)) files.push_back({f.path, stamp_now(f.path)});
    watch.files = std::move(files);
    watch.noted.clear();
    watch.settling = false;
}

bool contains(const std::vector<int>& sorted, int value) { return std::binary_search(sorted.begin(), sorted.end(), value); }

}   // namespace

namespace {

void watch_say(const std::string& line);

// The sections outside the played range are not loaded, so their mistakes would show only
// once the range moves to them: they are checked as the check mode checks them and reported,
// without stopping what plays. Run while reads are noted, so their files are watched too.
void report_unplayed()
{
    const auto unplayed = [](const Section& s) { return s.type != 0 && !dkernel_inPlayedRange(s); };
    bool any = false;
    for (const Section* s = demoSystem.timeline.sectionList; s && !any; s = s->next) any = unplayed(*s);
    if (!any) return;
    for (const CheckProblem& p : check_sections(unplayed)) {
        watch_say("Watch: outside the played range: " +
                  report_where(p.path, p.line, (p.warning ? "warning: " : "") + p.message) + "\n");
    }
}

// With --timeline, the picture of the demo as it now plays.
void draw_timeline()
{
    if (demoOptions.timeline.empty()) return;
    std::string why;
    if (timeline_write(demoOptions.timeline, why))
        std::fprintf(stderr, "Watch: the timeline is in '%s'\n", demoOptions.timeline.c_str());
    else
        std::fprintf(stderr, "Watch: cannot write the timeline '%s': %s\n", demoOptions.timeline.c_str(), why.c_str());
}

}   // namespace

void watch_startNoting()
{
    watch = WatchState{};
    zfile_forgetListings();   // a start after a failed one lists the folders afresh
    watch.folder = logs_folder();
    zfile_setReadObserver(note_read);
    zfile_setLive(true);   // the caches stamp what the first reading reads
}

void watch_begin()
{
    report_unplayed();
    zfile_setReadObserver(nullptr);
    watch.noted.erase(debugFont.path);   // the debug font is loaded once, not with the demo
    watch_files(false);
    watch.lastLook = SDL_GetTicks();
    tex_reuseSlots(true);   // the textures only an old demo used are freed at every reload
    dkernel_beforeFrame = watch_poll;
    draw_timeline();
}

void watch_end()
{
    dkernel_beforeFrame = nullptr;
    zfile_setReadObserver(nullptr);
    tex_reuseSlots(false);
    zfile_setLive(false);
    watch = WatchState{};
    text_banner.clear();
}

namespace {

// A line in the log and on the terminal.
void watch_say(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    report_toTerminal(line);
}

// The demo's folder as its path names it now; false while there is none. A folder made anew
// there (deleted and copied again, as sync tools and a change of branch do) is moved into,
// and the logs start again in it; every file then looks changed, and the demo is read from
// it as after an edit.
bool follow_folder()
{
    struct stat here {}, there {};
    if (::stat(watch.folder.c_str(), &there) != 0 || !S_ISDIR(there.st_mode)) {
        if (!watch.folderGone)
            watch_say("Watch: the folder '" + watch.folder + "' is gone; waiting for it to be made again\n");
        watch.folderGone = true;
        return false;
    }
    watch.folderGone = false;
    if (::stat(".", &here) == 0 && here.st_dev == there.st_dev && here.st_ino == there.st_ino) return true;
    if (chdir(watch.folder.c_str()) != 0) return false;
    // the old logs went with the old folder
    std::string why;
    if (!logs_open(why)) report_toTerminal("travek: " + why + "\n");
    watch_say("Watch: the folder '" + watch.folder + "' was made anew; the demo is read from it and the logs start again\n");
    return true;
}

// One look at the files: true when a change was seen at the look before and has stayed the
// same since (an editor may still be writing at the first); first names a changed file.
bool look_settled(std::string& first)
{
    std::vector<FileStamp> stamps;
    stamps.reserve(watch.files.size());
    first.clear();
    for (const WatchedFile& f : watch.files) {
        stamps.push_back(stamp_now(f.path));
        if (first.empty() && !(stamps.back() == f.stamp)) first = f.path;
    }
    if (first.empty()) {
        watch.settling = false;
        return false;
    }
    if (!watch.settling || stamps != watch.seen) {
        watch.settling = true;
        watch.seen = std::move(stamps);
        return false;
    }
    watch.settling = false;
    return true;
}

// Bytes of the changed files the look that settled saw: what the reload will read again.
long long changed_bytes()
{
    long long bytes = 0;
    for (size_t i = 0; i < watch.files.size() && i < watch.seen.size(); i++)
        if (!(watch.seen[i] == watch.files[i].stamp)) bytes += watch.seen[i].size;
    return bytes;
}

}   // namespace

void watch_poll()
{
    if (watch.announced) {
        // the frame before showed the band: the reload the band announced, with what it said before
        watch.announced = false;
        text_banner = watch.bannerBefore;
        watch_reload();
        return;
    }
    const Uint32 now = SDL_GetTicks();
    if (now - watch.lastLook < kLookEveryMs) return;
    watch.lastLook = now;
    std::string first;
    if (!follow_folder() || !look_settled(first)) return;
    std::fprintf(stderr, "Watch: '%s' changed at %.2f s\n", first.c_str(), demoSystem.clock.runTime);
    // reading big files again takes a while, and playback stops meanwhile: one frame first,
    // with the band saying so, so that the picture that stays on screen explains the pause
    if (const long long bytes = changed_bytes(); bytes >= kSlowReloadBytes) {
        watch.announced = true;
        watch.bannerBefore = text_banner;
        text_banner = dkernel_format("Reloading... %s (%.1f MB changed): playback pauses meanwhile", first.c_str(),
                                     static_cast<double>(bytes) / (1 << 20));
        std::fprintf(stderr, "Watch: %.1f MB changed; playback pauses while they are read\n",
                     static_cast<double>(bytes) / (1 << 20));
        return;
    }
    watch_reload();
}

bool watch_waitForChange()
{
    zfile_setReadObserver(nullptr);
    // what the failed start read; after a fatal error while playing, what the demo read
    watch_files(true);
    std::string first;
    while (!dkernel_stopRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
        if (!follow_folder() || !look_settled(first)) continue;
        std::fprintf(stderr, "Watch: '%s' changed\n", first.c_str());
        return true;
    }
    return false;
}

bool watch_reload()
{
    const Uint32 began = SDL_GetTicks();
    DemoSystem& ds = demoSystem;

    // everything the playing demo needs to play on when the new one fails to load
    const DemoSystem savedSystem = ds;
    const GlDriver savedDriver = glDriver;
    std::vector<VariableValue> before;
    for (const ScriptCommand& row : scriptCommand) before.push_back(variable_get(row));
    const std::vector<int> oldTextures = sectionTextures;
    std::array<SceneCacheEntry, kModelCacheSlots> savedCache;
    std::copy(std::begin(sceneCache), std::end(sceneCache), savedCache.begin());
    const int savedSceneCount = sceneCount;
    const uint64_t savedRandom = rand_state();
    SectionStore old = section_detach();

    // the new demo is read as a start reads it, noting every file; no event is handled meanwhile;
    // names in another letter case are looked for in listings made afresh
    watch.noted.clear();
    zfile_forgetListings();
    zfile_setReadObserver(note_read);
    void (*poll)() = zfile_poll();
    zfile_setPoll(nullptr);
    bool failed = false;
    std::string message, where;
    try {
        dkernel_defaultVariables();
        gldrv_create();
        recurseDirectories(".");
        dkernel_applyOptions();
        keep_startVariables(before);
        glDriver = savedDriver;   // the window's values, and all it measured since it opened
        dkernel_checkSettings();
        rand_seed(0, 0);
        reload_sectionQueues();
        report_unplayed();
    } catch (const DemoError& e) {
        failed = true;
        message = e.what();
        where = e.where;
    } catch (const std::bad_alloc&) {
        failed = true;
        message = "Out of memory";
    } catch (const std::exception& e) {   // a start after the end
        failed = true;
        message = e.what();
    }
    zfile_setReadObserver(nullptr);
    zfile_setPoll(poll);

    if (failed) {
        // back to the old demo: the textures and models the attempt read go, the records it
        // made are dropped, and every value is as it was
        for (int index : sectionTextures)
            if (!contains(oldTextures, index)) tex_release(index);
        sectionTextures = oldTextures;
        std::copy(savedCache.begin(), savedCache.end(), std::begin(sceneCache));
        sceneCount = savedSceneCount;
        section_attach(std::move(old));
        model_freeUncached();   // the models the attempt read, now that its records are gone
        ds = savedSystem;
        for (size_t i = 0; i < scriptCommand.size(); i++) variable_set(scriptCommand[i], before[i]);
        glDriver = savedDriver;
        rand_setState(savedRandom);
        init_timer();   // the time the attempt took is not played through
        watch_files(true);

        text_banner = where.empty() ? "Error: " + message : where;
        const std::string report = (where.empty() ? "" : where + "\n") + "Error: " + message + "\n";
        std::fprintf(stderr, "%sWatch: not reloaded; the last good demo plays on until a save that loads\n",
                     report.c_str());
        report_toTerminal(report);
        return false;
    }

    // the old demo ends: its running sections stop, its flown cameras hand over, its records,
    // and the textures and models only it used, go
    for (Section* s = old.run; s; s = s->runNext) section_call(*s, sectionFunction[s->type].end);
    keep_flights(old.list);
    old = SectionStore{};
    for (int index : oldTextures)
        if (!contains(sectionTextures, index)) tex_release(index);
    model_freeUncached();
    rand_markStart();
    reinit_sectionQueues();
    init_timer();   // the demo goes on at the second it paused at while the files were read
    watch_files(false);

    draw_timeline();
    const bool mended = !text_banner.empty();
    text_banner.clear();
    const std::string line = dkernel_format("Watch: reloaded in %.3f s; playing on at %.2f s%s\n",
                                            (SDL_GetTicks() - began) * 0.001f, ds.clock.runTime,
                                            mended ? " (the error is mended)" : "");
    std::fputs(line.c_str(), stderr);
    report_toTerminal(line);
    return true;
}
