// Buffered reading over zziplib: scripts and splines are read a byte at a time by the line
// reader, which would otherwise cost one system call per byte.
#include "kernel/zfile.h"

#include <cstring>

std::unique_ptr<ZFile> ZFile::open(const std::string& path, const char* mode)
{
    ZZIP_FILE* f = zzip_fopen(path.c_str(), mode);
    if (!f) return nullptr;
    return std::unique_ptr<ZFile>(new ZFile(f));
}

ZFile::~ZFile() { zzip_fclose(file_); }

bool ZFile::fill()
{
    if (eof_) return false;
    zzip_ssize_t n = zzip_fread(buffer_, 1, sizeof buffer_, file_);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(n);
    return true;
}

int ZFile::getc()
{
    if (pos_ == len_ && !fill()) return -1;
    return buffer_[pos_++];
}

size_t ZFile::read(void* out, size_t bytes)
{
    auto* dst = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < bytes) {
        if (pos_ == len_ && !fill()) break;
        size_t n = std::min(bytes - done, len_ - pos_);
        std::memcpy(dst + done, buffer_ + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

bool ZFile::readAll(std::vector<unsigned char>& out, size_t limit)
{
    out.clear();
    unsigned char chunk[65536];
    for (;;) {
        size_t n = read(chunk, sizeof chunk);
        if (n == 0) return true;
        if (out.size() + n > limit) return false;
        out.insert(out.end(), chunk, chunk + n);
    }
}
