// What every fuzz target shares. The readers that parse bytes get the input as a file image
// (no file is written); a reader that still opens its file by name (pictures through the
// texture slots, music through the sound section) gets the input written to one file in
// memory-backed /dev/shm. A fatal error is the reader refusing the input: an expected outcome.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/report.h"
#include "base/zfile.h"

// The input as a file image under name (messages quote it).
inline FileImage fuzz_image(const unsigned char* data, size_t size, const char* name)
{
    return FileImage{name, {data, data + size}};
}

// Runs body; a fatal error ends that input as the player would end, and is not a finding.
template <typename Body>
void fuzz_run(Body&& body)
{
    try {
        body();
    } catch (const DemoError&) {
    }
}

// One file per process for the readers that take a name; extension gives the kind
// (".tga" lets a picture without a signature be read as a TGA, as the player does).
class FuzzFile {
public:
    explicit FuzzFile(const char* kind, const char* extension)
        : path_("/dev/shm/fuzz-" + std::string(kind) + "-" + std::to_string(getpid()) + extension)
    {
    }
    ~FuzzFile() { std::remove(path_.c_str()); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // The input written whole; the file's name.
    const std::string& write(const unsigned char* data, size_t size)
    {
        if (FILE* f = std::fopen(path_.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return path_;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
