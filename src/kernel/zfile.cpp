// The file layer: reading over zziplib (whole files into a FileImage for the readers, or
// buffered reads), the bounded folder walk, and the creation of the files the player writes.
#include "kernel/zfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include "kernel/report.h"
#include "kernel/zarchive.h"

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
    auto file = ZFile::open(path, "rb");
    if (!file) return false;
    if (!file->readAll(out.bytes, cap.bytes))
        dkernel_error("'%s' holds more than %zu MB, the most %s may hold", path.c_str(), cap.bytes >> 20, cap.kind);
    return true;
}

bool zfile_exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || zarchive_exists(path);
}

std::unique_ptr<ZFile> ZFile::open(const std::string& path, [[maybe_unused]] const char* mode)
{
    zfile_noteRead(path);
    zfile_checkRegular(path);
    // text and binary read alike; archives are read through the directories kept open
    ZZIP_FILE* f = zarchive_fopen(path);
    if (!f) return nullptr;
    return std::unique_ptr<ZFile>(new ZFile(f));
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
