// The player's file layer. Reading goes through zziplib (plain files, or files inside zip
// archives), closed on every path; only regular files are read, so a pipe or a device named
// like a data file cannot block or flood the player. Writing (logs, frames, screenshots, the
// recording's sound track) never follows a symbolic link. The folder walk is bounded.
#pragma once
#include <zzip/zzip.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr int kMaxFolderDepth = 64;   // folders deeper than this below the walk's start are skipped
constexpr size_t kFileImageMax = size_t(1) << 30;   // a file read whole may hold at most 1 GiB

// What a name looks like on disk, enough to tell that the file behind it changed: a live
// reload compares these. A member of a zip archive ("a/b.tvk", read from "a.zip") is stamped
// by its archive.
struct FileStamp {
    bool exists = false;
    unsigned mode = 0;             // the type bits: a file replaced by a folder differs
    long long size = 0;
    long long mtimeNs = 0;         // last change, nanoseconds
    unsigned long long inode = 0;  // an editor that saves by renaming gives a new one
    bool operator==(const FileStamp&) const = default;
};
// What one file of a kind may hold, read from the disk or inflated from an archive: a file over
// its cap is refused with an error naming the file and the cap (and is not read past it).
struct FileCap {
    size_t bytes;
    const char* kind;   // "a script", as the error says it
};
constexpr FileCap kAnyFileCap{kFileImageMax, "a file"};
constexpr FileCap kScriptCap{size_t(32) << 20, "a script"};
constexpr FileCap kSplineCap{size_t(64) << 20, "a spline file"};
constexpr FileCap kLayerFileCap{size_t(16) << 20, "a render-layer file"};

// A whole file in memory with the name it was read under: what every reader parses. Reading
// (zfile_load) and parsing are separate steps, so a parser can be fed bytes that never were a
// file (tests, fuzzing); the name is only used in messages.
struct FileImage {
    std::string name;                   // the file read: the name given, or the one in another letter case that was found
    std::vector<unsigned char> bytes;
    FileStamp stamp{};                  // the file before it was read, while watching (zfile_live)
};

class ZFile {
public:
    // Null when it cannot be opened; a fatal error when the name is not a regular file. A name
    // that cannot be opened as written is looked for in another letter case (zfile_caseFallback).
    static std::unique_ptr<ZFile> open(const std::string& path, const char* mode = "rb");
    ~ZFile();
    ZFile(const ZFile&) = delete;
    ZFile& operator=(const ZFile&) = delete;

    bool readAll(std::vector<unsigned char>& out, size_t limit);  // the rest of the file; false when longer than limit
    size_t sizeHint();                       // the size zziplib states, 0 when unknown
    const std::string& name() const { return name_; }    // the name it was opened under
    const FileStamp& stamp() const { return stamp_; }    // stamped before it was opened, while watching

private:
    ZFile(ZZIP_FILE* f, std::string name, FileStamp stamp) : file_(f), name_(std::move(name)), stamp_(stamp) {}
    static std::unique_ptr<ZFile> openAs(const std::string& path, const char* mode);
    size_t read(unsigned char* out, size_t bytes);   // up to bytes; fewer only at the end of the file
    ZZIP_FILE* file_;
    std::string name_;
    FileStamp stamp_;
    bool eof_ = false;
};

// A name not on disk may be a member of an archive: then the archive's own file is the one
// that must be regular.
void zfile_checkRegular(const std::string& path);   // fatal "'%s' is not a regular file" for folders, pipes, devices
bool zfile_isRegular(const std::string& path);      // false for folders, pipes, devices; true for a name not on disk
// The whole file into out (name, bytes and, while watching, stamp). False when it cannot be
// opened; a fatal error when it holds more than its cap, or when the name is not a regular
// file, as ZFile::open, which also finds a name written in another letter case.
bool zfile_load(const std::string& path, FileImage& out, const FileCap& cap = kAnyFileCap);
bool zfile_exists(const std::string& path);         // the name is taken (a file, a folder, a link, anything)

// Names written in another letter case. Demos are often made where letter case does not
// count: a model names "IMAGE1.JPG" for the file image1.jpg, a script "Data/Logo.PNG" for
// data/logo.png. When a name cannot be opened as written, it is looked for component by
// component: each component as written when that exists, else the entries of its folder (or
// of the zip archive the folder is) that differ from it only in letter case. Each folder and
// archive is listed at most once, until zfile_forgetListings; nothing is listed while names
// open as written.
constexpr int kMaxCaseMatches = 16;   // spellings followed at once; more are reported as several
struct ZFileMatch {
    std::string path;                   // the one file the name matches in another letter case; empty when none or several
    std::vector<std::string> several;   // every file it matches, when more than one does (sorted)
};
// Files only (regular files on disk, members of archives when archives is set); a name that
// exists as written matches nothing (its open failed for another reason).
ZFileMatch zfile_matchCase(const std::string& path, bool archives = true);
// After a failed open: the one file path matches in another letter case, with a warning the
// first time ("'Data/Logo.PNG' not found; using 'data/logo.png' (letter case differs)"); empty
// when none matches; fatal, listing them, when several do.
std::string zfile_caseFallback(const std::string& path, bool archives = true);
std::string zfile_caseMessage(const std::string& written, const std::string& found);   // the warning's text
void zfile_warnCase(const std::string& written, const std::string& found);          // the warning, once a name
std::string zfile_severalMessage(const std::vector<std::string>& several);          // "'a', 'b'"
// Forget the listings and the names warned about: files may have come and gone (a live
// reload, a new start). A change of working folder forgets them too.
void zfile_forgetListings();
int zfile_listingsMade();   // folders and archives listed since the last forgetting (for tests)
// Whether a file a cache read under the name file (stamped then), when asked for name, is
// still what that name gives: the file is unchanged, and when it was found in another letter
// case, no file of the name as written has appeared since. Only meaningful while watching.
bool zfile_sameFile(const std::string& name, const std::string& file, const FileStamp& stamp);

// Calls visit for every regular file under root (and every member of a zip archive found
// there, by the name it opens under: "dir/a/b.tvk" for member b.tvk of "dir/a.zip"; only files
// named ".zip" or ".ZIP" are archives to zziplib), in listing order, an archive's members
// before the archive. A link is followed only when its target lies inside root. Links that
// lead out of root or to folders already walked, folders deeper than kMaxFolderDepth,
// unreadable folders, and archive members base/zarchive leaves out are skipped with a warning.
// Each walk reads the archives anew (base/zarchive keeps them open until the next walk).
void zfile_walk(const std::string& root, const std::function<void(const std::string& path, const char* name)>& visit);

// Files the player writes: created or truncated, never through a symbolic link.
// -1 and the reason when that cannot be done.
int zfile_createFd(const std::string& path, std::string& why);
struct ZFileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using ZWriteFile = std::unique_ptr<FILE, ZFileCloser>;
ZWriteFile zfile_create(const std::string& path, std::string& why);   // null and the reason on failure
bool zfile_finish(ZWriteFile file, std::string& why);                  // flush and close; false and the reason on failure
bool zfile_makeFolder(const std::string& path, std::string& why);      // the folder and its parents; no link accepted as the last one

FileStamp zfile_stamp(const std::string& path);   // the name as it is now (FileStamp above)
// While a live reload watches the demo (from before its first reading), the caches of pictures
// and models stamp what they read and hand it out only while the stamp holds; a plain start
// reads each file once and stamps nothing.
void zfile_setLive(bool live);
bool zfile_live();

// Every name the player opens for reading (through ZFile, pictures, the folders of the walk)
// is told to the observer, when one is set: a live reload watches exactly what was read.
void zfile_setReadObserver(void (*observer)(const std::string& path));
void zfile_noteRead(const std::string& path);

// Long reads, and the parsing of long text files, check every megabyte whether the user or
// a signal asked to stop.
void zfile_setPoll(void (*poll)());
void (*zfile_poll())();              // the poll set, or null
void zfile_progress(size_t bytes);   // bytes read or parsed; polls once a megabyte has passed
