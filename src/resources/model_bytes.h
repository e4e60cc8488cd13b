// Bounds-checked reading of a model file image, shared by the 3DS (little-endian) and LWO2
// (big-endian) readers. Every read checks what is left before the current limit (the end of
// the chunk being read) and throws ModelFormatError when the bytes run out, so no reader can
// step outside the file or outside the chunk it is in. A limit never lies past the end of
// the file; a reader may set one past its parent's (a chunk longer than its parent says).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/report.h"
#include "resources/model.h"

class ModelBytes {
public:
    ModelBytes(const unsigned char* data, size_t size) : data_(data), size_(size), end_(size) {}

    size_t pos() const { return pos_; }
    size_t end() const { return end_; }                      // the current limit
    size_t left() const { return pos_ < end_ ? end_ - pos_ : 0; }   // 0 past the limit
    size_t size() const { return size_; }
    size_t fileLeft() const { return size_ - pos_; }        // to the end of the file, whatever the limit

    // Limit reading to [pos, newEnd); returns the previous limit for restoring.
    size_t limit(size_t newEnd, const char* what)
    {
        if (newEnd > end_ || newEnd < pos_) fail("%s runs past the end of its parent", what);
        size_t old = end_;
        end_ = newEnd;
        return old;
    }
    // Limit reading to [pos, newEnd) where newEnd may lie past the current limit, but not
    // past the end of the file; returns the previous limit for restoring.
    size_t limitInFile(size_t newEnd, const char* what)
    {
        if (newEnd > size_ || newEnd < pos_) fail("%s runs past the end of the file", what);
        size_t old = end_;
        end_ = newEnd;
        return old;
    }
    void restore(size_t oldEnd) { end_ = oldEnd; }
    // Move to any offset inside the file, whatever the limit (past a chunk that ran past its
    // parent); left() is 0 while the position is past the limit.
    void jump(size_t to)
    {
        if (to > size_) fail("a seek past the end of the file");
        pos_ = to;
    }
    void seek(size_t to)
    {
        if (to > end_) fail("a seek past the end of a chunk");
        pos_ = to;
    }
    void skip(size_t n) { seek(pos_ + need(n)); }

    uint8_t u8() { need(1); return data_[pos_++]; }
    uint16_t le16() { need(2); uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8); pos_ += 2; return v; }
    uint32_t le32()
    {
        need(4);
        const unsigned char* p = data_ + pos_;
        pos_ += 4;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    float lef() { uint32_t u = le32(); float f; std::memcpy(&f, &u, 4); return f; }
    uint16_t be16() { need(2); uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]); pos_ += 2; return v; }
    uint32_t be32()
    {
        need(4);
        const unsigned char* p = data_ + pos_;
        pos_ += 4;
        return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    float bef() { uint32_t u = be32(); float f; std::memcpy(&f, &u, 4); return f; }
    // LWO2 variable-length index: two bytes, or 0xFF and three more bytes.
    uint32_t vx()
    {
        if (u8ahead() != 0xFF) return be16();
        uint32_t v = be32();
        return v & 0xFFFFFF;
    }
    // A zero-terminated string of at most kModelNameMax characters within the limit.
    std::string str()
    {
        const size_t room = std::min(left(), static_cast<size_t>(kModelNameMax) + 1);
        const void* zero = std::memchr(data_ + pos_, 0, room);
        if (!zero) {
            if (room > kModelNameMax) fail("a string longer than %d characters", kModelNameMax);
            fail("a string without its terminating zero");
        }
        size_t n = static_cast<const unsigned char*>(zero) - (data_ + pos_);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n + 1;
        return s;
    }
    const unsigned char* here() const { return data_ + pos_; }
    // n bytes at once, for arrays whose length was checked once instead of per value
    const unsigned char* take(size_t n)
    {
        need(n);
        const unsigned char* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    static uint16_t le16at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
    static uint32_t le32at(const unsigned char* p)
    {
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    static float lefat(const unsigned char* p)
    {
        const uint32_t u = le32at(p);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    static float befat(const unsigned char* p)
    {
        const uint32_t u = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    size_t need(size_t n)
    {
        if (n > left()) fail("data runs past the end of its chunk");
        return n;
    }

    [[noreturn]] static void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

private:
    uint8_t u8ahead() { need(1); return data_[pos_]; }
    const unsigned char* data_;
    size_t size_;
    size_t end_;
    size_t pos_ = 0;
};

// Materials by name without regard to letter case; a later material of the same name
// replaces an earlier one, as a search from the newest would find it.
class MaterialIndex {
public:
    void add(Material* m) { byName_[key(m->name)] = m; }
    Material* find(const std::string& name) const
    {
        auto it = byName_.find(key(name));
        return it == byName_.end() ? nullptr : it->second;
    }

private:
    static std::string key(std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    std::unordered_map<std::string, Material*> byName_;
};
