// Files read through zziplib (plain files, or files inside zip archives), closed on every path.
#pragma once
#include <zzip/zzip.h>

#include <memory>
#include <string>
#include <vector>

class ZFile {
public:
    static std::unique_ptr<ZFile> open(const std::string& path, const char* mode = "rb");  // null when it cannot be opened
    ~ZFile();
    ZFile(const ZFile&) = delete;
    ZFile& operator=(const ZFile&) = delete;

    int getc();                              // next byte, or -1 at the end of the file
    size_t read(void* out, size_t bytes);    // up to bytes; returns how many were read
    bool readAll(std::vector<unsigned char>& out, size_t limit);  // the rest of the file; false when longer than limit

private:
    explicit ZFile(ZZIP_FILE* f) : file_(f) {}
    bool fill();
    ZZIP_FILE* file_;
    unsigned char buffer_[4096];
    size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
};
