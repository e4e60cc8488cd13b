// libFuzzer target: the input is a zip archive "a.zip" beside a script in a demo folder. The
// folder walk lists the archive's members and reads every one (scripts among them are parsed,
// their faulty lines collected); then members are read by name, as the loading pass reads the
// files scripts name: a spline, a render-layer file, a model, a script in a folder of the
// archive, a member that is not there and one whose name leaves the archive. Any bytes end in
// members read or refused: never a crash, a hang, or a file left open once the archive is let
// go. The walk traces and warns on standard error: run with -close_fd_mask=2.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "script/parser.h"
#include "script/section.h"
#include "script/spline.h"
#include "base/zarchive.h"
#include "render/layers.h"
#include "resources/model.h"

namespace {

// The demo folder, in memory-backed /dev/shm, one per process.
class FuzzDemo {
public:
    FuzzDemo() : path_("/dev/shm/fuzz-zip-" + std::to_string(getpid())), archive_(path_ + "/a.zip")
    {
        mkdir(path_.c_str(), 0700);
        if (FILE* f = std::fopen((path_ + "/beside.tvk").c_str(), "wb")) {
            std::fputs("[efxBoxBlur]\nstart 0\nend 1\nspline a/x.spl\n", f);
            std::fclose(f);
        }
    }
    ~FuzzDemo()
    {
        zarchive_forget();
        std::remove(archive_.c_str());
        std::remove((path_ + "/beside.tvk").c_str());
        rmdir(path_.c_str());
    }
    void write(const unsigned char* data, size_t size) const
    {
        if (FILE* f = std::fopen(archive_.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    std::string file(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_, archive_;
};

// Descriptors open on files of the demo folder.
int files_open_in(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d)) {
            char target[PATH_MAX] = {};
            if (readlink(("/proc/self/fd/" + std::string(e->d_name)).c_str(), target, sizeof target - 1) > 0)
                n += std::string(target).rfind(folder + "/", 0) == 0;
        }
        closedir(d);
    }
    return n;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    static const FuzzDemo demo;
    demo.write(data, size);
    section_clearAll();
    std::vector<ScriptProblem> problems;
    fuzz_run([&] {
        zfile_walk(demo.path(), [&](const std::string& path, const char* name) {
            fuzz_run([&] {
                FileImage image;
                if (zfile_load(path, image, kScriptCap) && std::strstr(name, ".tvk")) parser_parseScript(image, problems);
            });
        });
    });
    fuzz_run([&] { motion_load(demo.file("a/x.spl")); });
    fuzz_run([&] {
        FileImage image;
        if (zfile_load(demo.file("a/sub/l.lay"), image, kLayerFileCap)) layers_parse(image);
    });
    fuzz_run([&] {
        FileImage image;
        if (model_readFile(demo.file("a/m.3ds"), image)) model_parse(image.bytes.data(), image.bytes.size());
    });
    for (const char* name : {"a/sub/s.tvk", "a/none", "a/../beside.tvk"})
        fuzz_run([&] {
            FileImage image;
            zfile_load(demo.file(name), image, kScriptCap);
            zfile_exists(demo.file(name));
            zfile_stamp(demo.file(name));
        });
    section_clearAll();
    // every file the archive opened is closed with it
    zarchive_forget();
    if (files_open_in(demo.path()) != 0) std::abort();
    return 0;
}
