// The file layer: reading over zziplib (whole files into a FileImage for the readers, or
// buffered reads), the bounded folder walk, and the creation of the files the player writes.
#include "base/zfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "base/report.h"
#include "base/zarchive.h"

namespace {

void (*readPoll)() = nullptr;
void (*readObserver)(const std::string&) = nullptr;
bool live = false;
constexpr size_t kPollEvery = 1u << 20;   // bytes read between two polls

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

void zfile_setPoll(void (*poll)()) { readPoll = poll; }

void (*zfile_poll())() { return readPoll; }

void zfile_setReadObserver(void (*observer)(const std::string& path)) { readObserver = observer; }

void zfile_noteRead(const std::string& path)
{
    if (readObserver) readObserver(path);
}

void zfile_setLive(bool on) { live = on; }

bool zfile_live() { return live; }

FileStamp zfile_stamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // a member of an archive, "dir/a/b.tvk", is not on disk: its archive "dir/a.zip" is
        std::string name = path;
        bool found = false;
        for (size_t slash; !found && (slash = name.find_last_of('/')) != std::string::npos && slash > 0;) {
            name.resize(slash);
            for (const char* ext : {".zip", ".ZIP"})
                if (!found && ::stat((name + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode)) found = true;
            if (!found && ::stat(name.c_str(), &st) == 0) return {};   // a folder on disk: the file is missing
        }
        if (!found) return {};
    }
    FileStamp stamp;
    stamp.exists = true;
    stamp.mode = st.st_mode & S_IFMT;
    stamp.size = st.st_size;
    stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.inode = st.st_ino;
    return stamp;
}

void zfile_progress(size_t bytes)
{
    static size_t sincePoll = 0;   // bytes read or parsed since the last poll
    sincePoll += bytes;
    if (sincePoll >= kPollEvery && readPoll) {
        sincePoll = 0;
        readPoll();
    }
}

bool zfile_isRegular(const std::string& path) { return zarchive_irregular(path).empty(); }

void zfile_checkRegular(const std::string& path)
{
    const std::string irregular = zarchive_irregular(path);
    if (!irregular.empty()) dkernel_error("'%s' is not a regular file", irregular.c_str());
}

bool zfile_load(const std::string& path, FileImage& out, const FileCap& cap)
{
    out.name = path;
    out.bytes.clear();
    out.stamp = {};
    auto file = ZFile::open(path, "rb");
    if (!file) return false;
    out.name = file->name();
    out.stamp = file->stamp();
    if (!file->readAll(out.bytes, cap.bytes))
        dkernel_error("'%s' holds more than %zu MB, the most %s may hold", out.name.c_str(), cap.bytes >> 20, cap.kind);
    return true;
}

bool zfile_exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || zarchive_exists(path);
}

std::unique_ptr<ZFile> ZFile::openAs(const std::string& path, [[maybe_unused]] const char* mode)
{
    zfile_noteRead(path);
    zfile_checkRegular(path);
    // stamped before the read: a save during it is a change
    const FileStamp stamp = zfile_live() ? zfile_stamp(path) : FileStamp{};
    // text and binary read alike; archives are read through the directories kept open
    ZZIP_FILE* f = zarchive_fopen(path);
    if (!f) return nullptr;
    return std::unique_ptr<ZFile>(new ZFile(f, path, stamp));
}

std::unique_ptr<ZFile> ZFile::open(const std::string& path, const char* mode)
{
    if (auto file = openAs(path, mode)) return file;
    const std::string found = zfile_caseFallback(path);
    return found.empty() ? nullptr : openAs(found, mode);
}

ZFile::~ZFile() { zzip_fclose(file_); }

// Straight into the caller's memory, a poll's worth at a time.
size_t ZFile::read(unsigned char* out, size_t bytes)
{
    size_t done = 0;
    while (done < bytes && !eof_) {
        const zzip_ssize_t n = zzip_fread(out + done, 1, std::min(bytes - done, kPollEvery), file_);
        if (n <= 0) {
            eof_ = true;
            break;
        }
        done += static_cast<size_t>(n);
        zfile_progress(static_cast<size_t>(n));
    }
    return done;
}

size_t ZFile::sizeHint()
{
    ZZIP_STAT st{};
    if (zzip_fstat(file_, &st) != 0 || st.st_size <= 0) return 0;
    return static_cast<size_t>(st.st_size);
}

// The buffer starts at the size zziplib states (plain files and archive members alike) and one
// byte more, where the end of the file shows; a file longer than it said grows the buffer.
bool ZFile::readAll(std::vector<unsigned char>& out, size_t limit)
{
    out.clear();
    const size_t stated = sizeHint();
    if (stated > limit) return false;   // longer by its own account: not read at all
    const size_t room = limit < SIZE_MAX ? limit + 1 : limit;   // one byte past the limit tells a longer file
    out.resize(std::min(stated, room - 1) + 1);
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got >= room) break;
            out.resize(std::min(room, std::max(got * 2, size_t(4096))));
        }
        const size_t n = read(out.data() + got, out.size() - got);
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    if (got > limit) {
        out.clear();
        return false;
    }
    return true;
}

// ---- Folder walk ------------------------------------------------------------------------

namespace {

using Visit = std::function<void(const std::string&, const char*)>;
using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
    const Visit& visit;
    std::set<FolderId> visited;
    std::string root;   // the walk's start, resolved: links are followed only to places inside it
};

bool skipped_name(const char* name)
{
    return !std::strcmp(name, ".") || !std::strcmp(name, "..") || !strcasecmp(name, "Travek Visuals Engine.app");
}

// A link is followed only when it leads inside the walk's start: a demo is its folder. False,
// with a warning, for one that leads out; false, silently, for a dangling one.
bool link_followed(const Walk& w, const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr), &std::free);
    if (!target) return false;
    const std::string t = target.get();
    if (w.root == "/" || t == w.root || t.rfind(w.root + "/", 0) == 0) return true;
    dkernel_warn("link '%s' skipped: it leads out of the demo's folder", path.c_str());
    return false;
}

void walk_folder(Walk& w, const std::string& folder, int depth)
{
    struct DirCloser {
        void operator()(DIR* d) const { closedir(d); }
    };
    zfile_noteRead(folder);   // a script added to it is a change
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) {
        dkernel_warn("folder '%s' skipped: %s", folder.c_str(), errno_text(errno).c_str());
        return;
    }
    while (dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (skipped_name(name)) continue;
        std::string path = folder + "/" + name;
        if (path.size() >= PATH_MAX) {
            dkernel_warn("'%s' skipped: the path is too long", path.c_str());
            continue;
        }
        struct stat st {};
        // a dangling link, or a name we may not look at, is no script
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode) && (!link_followed(w, path) || ::stat(path.c_str(), &st) != 0)) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth + 1 > kMaxFolderDepth) {
                dkernel_warn("folder '%s' skipped: more than %d levels deep", path.c_str(), kMaxFolderDepth);
                continue;
            }
            if (!w.visited.insert({st.st_dev, st.st_ino}).second) {
                dkernel_warn("folder '%s' skipped: it leads to a folder already read", path.c_str());
                continue;
            }
            walk_folder(w, path, depth + 1);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            if (std::strstr(name, ".tvk")) dkernel_warn("'%s' skipped: not a regular file", path.c_str());
            continue;
        }
        zarchive_members(path, w.visit);
        w.visit(path, name);
    }
}

}  // namespace

void zfile_walk(const std::string& root, const Visit& visit)
{
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;   // a file, or missing
    zarchive_forget();   // the archives are read anew: they may have changed since the last walk
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(root.c_str(), nullptr), &std::free);
    Walk w{visit, {}, resolved ? resolved.get() : root};
    w.visited.insert({st.st_dev, st.st_ino});
    walk_folder(w, root, 0);
}

// ---- Names in another letter case ---------------------------------------------------------

namespace {

// An entry of a folder listing: a file or folder, or a zip archive NAME.zip listed as the
// folder NAME it opens as. Listings are sorted by the folded name, so that the entries of one
// name in any letter case are found without reading the whole listing.
struct ListedEntry {
    std::string folded;    // the name in lower case
    std::string name;
    std::string archive;   // the archive's path, for a folder that is one
    bool operator<(const ListedEntry& o) const { return folded < o.folded; }
};

std::string fold_case(std::string name)
{
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The listings made since the last forgetting, and the names already warned about.
struct CaseListings {
    std::string folder;                                             // the working folder they were made in
    std::map<std::string, std::vector<ListedEntry>> folders;        // folder -> entries (none when unreadable)
    std::map<std::string, std::vector<std::string>> archives;       // archive -> member names
    std::set<std::string> warned;                                   // names said to be found in another case
    int made = 0;                                                   // listings made
};
CaseListings caseListings;

// Where a spelling has got to: a path on disk, or a folder inside a zip archive.
struct Spelling {
    std::string text;      // the path so far, as it is opened
    std::string archive;   // the archive it lies in; empty on disk
    std::string inner;     // its path inside the archive, ending in '/' (empty at the top)
    bool respelt = false;  // a component so far is in another letter case than the name's
    bool operator<(const Spelling& o) const { return std::tie(text, archive, inner) < std::tie(o.text, o.archive, o.inner); }
};

std::string join_path(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool is_regular(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Listings hold for the working folder they were made in.
void listings_check_folder()
{
    char cwd[PATH_MAX];
    const std::string now = ::getcwd(cwd, sizeof cwd) ? cwd : "";
    if (now != caseListings.folder) {
        zfile_forgetListings();
        caseListings.folder = now;
    }
}

const std::vector<ListedEntry>& folder_entries(const std::string& folder)
{
    auto found = caseListings.folders.find(folder);
    if (found != caseListings.folders.end()) return found->second;
    caseListings.made++;
    std::vector<ListedEntry> entries;
    struct DirCloser {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    while (dir) {
        const dirent* entry = readdir(dir.get());
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({fold_case(name), name, ""});
        const std::string stem = zarchive_stem(name);
        if (!stem.empty() && is_regular(join_path(folder, name)))
            entries.push_back({fold_case(stem), stem, join_path(folder, name)});
    }
    std::sort(entries.begin(), entries.end());
    return caseListings.folders.emplace(folder, std::move(entries)).first->second;
}

const std::vector<std::string>& archive_members(const std::string& archive)
{
    auto found = caseListings.archives.find(archive);
    if (found != caseListings.archives.end()) return found->second;
    caseListings.made++;
    std::vector<std::string> members;
    // through the directory the archive layer keeps: its members whose names stay inside it
    zarchive_members(archive, [&](const std::string&, const char* name) { members.push_back(name); });
    return caseListings.archives.emplace(archive, std::move(members)).first->second;
}

bool same_ignoring_case(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The next component of a spelling inside an archive: the members under its folder whose
// next component is name as written, or (when none is) in another letter case.
void step_in_archive(const Spelling& at, const std::string& name, std::vector<Spelling>& out)
{
    std::set<std::string> exact, other;
    for (const std::string& member : archive_members(at.archive)) {
        if (member.compare(0, at.inner.size(), at.inner) != 0) continue;
        const std::string rest = member.substr(at.inner.size());
        const std::string component = rest.substr(0, rest.find('/'));
        if (component == name) exact.insert(component);
        else if (same_ignoring_case(component, name)) other.insert(component);
    }
    for (const std::string& component : exact.empty() ? other : exact)
        out.push_back({join_path(at.text, component), at.archive, at.inner + component + "/", at.respelt || exact.empty()});
}

// The next component of a spelling on disk: name as written when it exists (a file or
// folder, else an archive that opens as a folder of that name), else the entries of the
// folder that differ from it only in letter case.
void step_on_disk(const Spelling& at, const std::string& name, bool archives, std::vector<Spelling>& out)
{
    const std::string path = join_path(at.text, name);
    struct stat st {};
    if (name == "." || name == ".." || ::lstat(path.c_str(), &st) == 0) return out.push_back({path, "", "", at.respelt});
    if (archives)
        for (const char* ext : {".zip", ".ZIP"})
            if (is_regular(path + ext)) return out.push_back({path, path + ext, "", at.respelt});
    const std::vector<ListedEntry>& entries = folder_entries(at.text);
    const ListedEntry key{fold_case(name), "", ""};
    for (auto [it, end] = std::equal_range(entries.begin(), entries.end(), key); it != end; ++it) {
        if (it->archive.empty()) out.push_back({join_path(at.text, it->name), "", "", true});
        else if (archives) out.push_back({join_path(at.text, it->name), it->archive, "", true});
    }
}

// Whether a spelling names a file that can be opened: a regular file on disk, or a member.
bool is_file(const Spelling& s)
{
    if (s.archive.empty()) return is_regular(s.text);
    if (s.inner.empty()) return false;   // the archive's top is a folder
    const std::string member = s.inner.substr(0, s.inner.size() - 1);
    const std::vector<std::string>& members = archive_members(s.archive);
    return std::find(members.begin(), members.end(), member) != members.end();
}

}  // namespace

ZFileMatch zfile_matchCase(const std::string& path, bool archives)
{
    if (path.empty()) return {};
    listings_check_folder();
    std::vector<std::string> components;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::vector<Spelling> spellings{{path[0] == '/' ? "/" : "", "", "", false}};
    for (const std::string& name : components) {
        std::vector<Spelling> next;
        for (const Spelling& at : spellings) {
            if (at.archive.empty()) step_on_disk(at, name, archives, next);
            else step_in_archive(at, name, next);
            if (static_cast<int>(next.size()) > kMaxCaseMatches) break;
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end(),
                               [](const Spelling& a, const Spelling& b) { return !(a < b) && !(b < a); }),
                   next.end());
        spellings = std::move(next);
        if (spellings.empty()) return {};
    }
    // only names in another letter case: the name as written failed to open for another reason
    std::set<std::string> files;
    for (const Spelling& s : spellings)
        if (s.respelt && is_file(s)) files.insert(s.text);
    ZFileMatch match;
    if (files.size() == 1) match.path = *files.begin();
    if (files.size() > 1) match.several.assign(files.begin(), files.end());
    return match;
}

std::string zfile_caseMessage(const std::string& written, const std::string& found)
{
    return dkernel_format("'%s' not found; using '%s' (letter case differs)", written.c_str(), found.c_str());
}

void zfile_warnCase(const std::string& written, const std::string& found)
{
    if (caseListings.warned.insert(written).second) dkernel_warn("%s", zfile_caseMessage(written, found).c_str());
}

std::string zfile_severalMessage(const std::vector<std::string>& several)
{
    std::string list;
    for (const std::string& name : several) list += (list.empty() ? "'" : ", '") + name + "'";
    return list;
}

std::string zfile_caseFallback(const std::string& path, bool archives)
{
    const ZFileMatch match = zfile_matchCase(path, archives);
    if (!match.several.empty())
        dkernel_error("'%s' not found; several names differ from it only in letter case: %s", path.c_str(),
                      zfile_severalMessage(match.several).c_str());
    if (!match.path.empty()) zfile_warnCase(path, match.path);
    return match.path;
}

void zfile_forgetListings()
{
    const std::string folder = caseListings.folder;
    caseListings = CaseListings{};
    caseListings.folder = folder;
}

int zfile_listingsMade() { return caseListings.made; }

bool zfile_sameFile(const std::string& name, const std::string& file, const FileStamp& stamp)
{
    if (!(stamp == zfile_stamp(file))) return false;
    // found in another letter case: the name as written, appearing since, wins
    return name == file || !zfile_stamp(name).exists;
}

// ---- Writing ----------------------------------------------------------------------------

int zfile_createFd(const std::string& path, std::string& why)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
        ::close(fd);
        why = "not a regular file";
        return -1;
    }
    int err = errno;
    struct stat st {};
    if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        why = "it is a symbolic link, and the player does not write through links";
    else
        why = errno_text(err);
    return -1;
}

ZWriteFile zfile_create(const std::string& path, std::string& why)
{
    int fd = zfile_createFd(path, why);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        why = errno_text(errno);
        ::close(fd);
        return nullptr;
    }
    return ZWriteFile(f);
}

bool zfile_finish(ZWriteFile file, std::string& why)
{
    FILE* f = file.release();
    bool failed = std::fflush(f) != 0 || std::ferror(f);
    int err = errno;
    if (std::fclose(f) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed) why = errno_text(err ? err : EIO);
    return !failed;
}

bool zfile_makeFolder(const std::string& path, std::string& why)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        why = S_ISLNK(st.st_mode) ? "it is a symbolic link, and the player does not write through links"
                                  : "it is not a folder";
        return false;
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        struct stat pst {};
        if (::stat(parent.c_str(), &pst) != 0 && !zfile_makeFolder(parent, why)) return false;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        why = errno_text(errno);
        return false;
    }
    return true;
}
