// Zip archives for the file layer: the archives kept open with their directories, the opening of
// files without blocking, and zziplib's rule for the archive a name is read from.
#include "base/zarchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zzip/lib.h>
#include <zzip/plugin.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/report.h"

namespace {

constexpr const char* kArchiveExtensions[] = {".zip", ".ZIP"};   // the ones zziplib adds to a folder's name

// ---- Opening without blocking -------------------------------------------------------------

// Opens name for reading when it is a regular file, -1 otherwise: a pipe or a device named like
// a data file (or like an archive) would block the player, or feed it for ever. Opening does not
// wait for a writer; the descriptor is never a standard one (zziplib takes 0 for "not open").
int open_regular(const char* name)
{
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (fd <= STDERR_FILENO) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        fd = moved;
    }
    return fd;
}

int io_open(zzip_char_t* name, int, ...) { return open_regular(name); }

// zziplib's file access with every open through open_regular; no memory mapping, so a file cut
// short while it is read gives a short read, never a bus error.
zzip_plugin_io_t regular_io()
{
    static zzip_plugin_io_handlers io = [] {
        zzip_plugin_io_handlers handlers{};
        zzip_init_io(&handlers, 0);
        handlers.fd.open = io_open;
        return handlers;
    }();
    return &io;
}

// ---- Archives kept open -------------------------------------------------------------------

struct Member {
    std::string name;
    zzip_off_t entry = 0;   // where its directory entry is, as zzip_telldir tells it
};

struct Skipped {
    std::string name;
    const char* why;
};

struct Archive {
    std::string path;
    ZZIP_DIR* dir = nullptr;      // null: not an archive zziplib reads (or its directory is damaged)
    bool damaged = false;
    std::vector<Member> members;  // in the archive's order: names that stay inside it, the first of each name
    std::unordered_map<std::string, size_t> byName;   // index into members
    std::vector<Skipped> skipped;                     // members left out, and why
    unsigned long long lastUse = 0;

    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive()
    {
        // a member still being read keeps the directory until it is closed (zziplib counts them)
        if (dir) zzip_dir_close(dir);
    }
};

std::vector<std::shared_ptr<Archive>> kept;   // the archives open now; emptied by zarchive_forget
unsigned long long uses = 0;

// zziplib keeps an entry's length in 16 bits: a name near 64 KB long wraps it, and the entry
// after would be read from inside that name. Each entry must end before the next begins.
bool entry_fits(const ZZIP_DIR* dir, const ZZIP_DIRENT* entry)
{
    if (!dir->hdr) return true;   // the last entry
    return reinterpret_cast<const char*>(dir->hdr) > entry->d_name + std::strlen(entry->d_name);
}

void list_members(Archive& a)
{
    for (;;) {
        const zzip_off_t at = zzip_telldir(a.dir);
        const ZZIP_DIRENT* entry = zzip_readdir(a.dir);
        if (!entry) return;
        if (!entry_fits(a.dir, entry)) {
            a.damaged = true;
            return;
        }
        std::string name = entry->d_name;
        if (!zarchive_safeName(name))
            a.skipped.push_back({std::move(name), "its name is not a path inside the archive"});
        else if (!a.byName.try_emplace(name, a.members.size()).second)
            a.skipped.push_back({std::move(name), "an earlier member has the same name"});
        else
            a.members.push_back({std::move(name), at});
    }
}

std::shared_ptr<Archive> read_archive(const std::string& path)
{
    auto a = std::make_shared<Archive>();
    a->path = path;
    const int fd = open_regular(path.c_str());
    if (fd < 0) return a;
    zzip_error_t error = ZZIP_NO_ERROR;
    // on failure zziplib closes the descriptor with the directory it began
    a->dir = zzip_dir_fdopen_ext_io(fd, &error, nullptr, regular_io());
    if (!a->dir) return a;
    list_members(*a);
    if (a->damaged) {
        zzip_dir_close(a->dir);
        a->dir = nullptr;
        a->members.clear();
        a->byName.clear();
        a->skipped.clear();
    }
    return a;
}

// The archive at path, read at its first use and kept.
std::shared_ptr<Archive> archive(const std::string& path)
{
    for (const auto& a : kept)
        if (a->path == path) {
            a->lastUse = ++uses;
            return a;
        }
    if (kept.size() >= static_cast<size_t>(kMaxOpenArchives)) {
        auto oldest = std::min_element(kept.begin(), kept.end(),
                                       [](const auto& x, const auto& y) { return x->lastUse < y->lastUse; });
        kept.erase(oldest);
    }
    kept.push_back(read_archive(path));
    kept.back()->lastUse = ++uses;
    return kept.back();
}

bool is_kept(const std::string& path)
{
    return std::any_of(kept.begin(), kept.end(), [&](const auto& a) { return a->path == path; });
}

// zziplib's rule for a name that is not on disk: cut it at its last "/", then at the one
// before, and so on; the first part that names a file once ".zip" or ".ZIP" is added is the
// archive (whether or not it holds the member), the rest of the name the member.
struct Place {
    std::string archive;
    std::string member;
};

bool locate(const std::string& path, Place& place)
{
    if (path.size() >= PATH_MAX) return false;
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
        const std::string stem = path.substr(0, slash);
        for (const char* extension : kArchiveExtensions) {
            std::string candidate = stem + extension;
            struct stat st {};
            if (is_kept(candidate) || ::stat(candidate.c_str(), &st) == 0) {
                place = {std::move(candidate), path.substr(slash + 1)};
                return true;
            }
        }
    }
    return false;
}

// The member of an archive a name reads: null when there is none.
const Member* find_member(const Archive& a, const std::string& name)
{
    if (!a.dir) return nullptr;
    auto found = a.byName.find(name);
    return found == a.byName.end() ? nullptr : &a.members[found->second];
}

ZZIP_FILE* open_member(Archive& a, const Member& m)
{
    // zzip_file_open looks the name up entry by entry from the directory's first one: started
    // at the member's own entry it finds it at once, so reading every member of an archive
    // costs time in proportion to their number, not to its square
    zzip_dir_hdr* first = a.dir->hdr0;
    a.dir->hdr0 = reinterpret_cast<zzip_dir_hdr*>(reinterpret_cast<char*>(first) + m.entry);
    ZZIP_FILE* file = zzip_file_open(a.dir, m.name.c_str(), 0);
    a.dir->hdr0 = first;
    // a zziplib that looks names up otherwise still finds it the slow way
    if (!file && a.dir->errcode == ZZIP_ENOENT) file = zzip_file_open(a.dir, m.name.c_str(), 0);
    return file;
}


}  // namespace

std::string zarchive_stem(const std::string& path)
{
    for (const char* extension : kArchiveExtensions) {
        const size_t n = std::strlen(extension);
        if (path.size() > n && path.compare(path.size() - n, n, extension) == 0) return path.substr(0, path.size() - n);
    }
    return "";
}

bool zarchive_safeName(const std::string& name)
{
    if (name.empty() || name[0] == '/') return false;
    for (size_t start = 0; start < name.size();) {
        size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

ZZIP_FILE* zarchive_fopen(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX) return nullptr;
    struct stat st {};
    // a name on disk is read from the disk, through the same opening that refuses pipes
    if (::stat(path.c_str(), &st) == 0) return zzip_open_ext_io(path.c_str(), O_RDONLY, 0, nullptr, regular_io());
    Place place;
    if (!locate(path, place)) return nullptr;
    std::shared_ptr<Archive> a = archive(place.archive);
    const Member* member = find_member(*a, place.member);
    return member ? open_member(*a, *member) : nullptr;
}

bool zarchive_exists(const std::string& path)
{
    Place place;
    return locate(path, place) && find_member(*archive(place.archive), place.member);
}

std::string zarchive_irregular(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? "" : path;
    Place place;
    if (!locate(path, place) || ::stat(place.archive.c_str(), &st) != 0) return "";
    return S_ISREG(st.st_mode) ? "" : place.archive;
}

void zarchive_members(const std::string& path, const std::function<void(const std::string&, const char*)>& visit)
{
    const std::string stem = zarchive_stem(path);
    if (stem.empty()) return;   // not tried: opening every picture or frame as an archive costs its whole size
    // held here: the visits may read enough other archives to push this one out
    const std::shared_ptr<Archive> a = archive(path);
    if (a->damaged) dkernel_warn("archive '%s' skipped: its directory is damaged", path.c_str());
    for (const Skipped& s : a->skipped)
        dkernel_warn("member '%s' of '%s' skipped: %s", s.name.c_str(), path.c_str(), s.why);
    for (const Member& m : a->members) {
        if (m.name.back() == '/') continue;   // a folder
        const std::string member = stem + "/" + m.name;
        if (member.size() >= PATH_MAX) {
            dkernel_warn("member '%s' of '%s' skipped: the path is too long", m.name.c_str(), path.c_str());
            continue;
        }
        visit(member, m.name.c_str());
    }
}

void zarchive_forget() { kept.clear(); }
