#include "support/zip_writer.h"

#include <zlib.h>

#include <cstdint>

namespace {

void put16(std::string& out, unsigned v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); }
void put32(std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

}   // namespace

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& members, const std::string& comment)
{
    std::string out, directory;
    for (const auto& [name, data] : members) {
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50), put16(out, 10), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
        put32(out, crc), put32(out, uint32_t(data.size())), put32(out, uint32_t(data.size()));
        put16(out, unsigned(name.size())), put16(out, 0);
        out += name + data;
        put32(directory, 0x02014b50), put16(directory, 10), put16(directory, 10), put16(directory, 0);
        put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put32(directory, crc), put32(directory, uint32_t(data.size())), put32(directory, uint32_t(data.size()));
        put16(directory, unsigned(name.size())), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put16(directory, 0), put32(directory, 0), put32(directory, offset);
        directory += name;
    }
    const uint32_t directoryAt = static_cast<uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, unsigned(members.size()));
    put16(out, unsigned(members.size())), put32(out, uint32_t(directory.size())), put32(out, directoryAt);
    put16(out, unsigned(comment.size()));
    return out + comment;
}

