/*
 * Builds a zip archive in memory. Each member's local header and data go to out, while its
 * central-directory entry, holding that header's offset, collects in directory. The directory and
 * an end record pointing to it follow the last member. Times, dates, flags and extra fields are
 * all zero, and every size and offset is 32-bit.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Writes little-endian, the byte order of every zip number; put32 writes the low half first.
void put16(std::string& out, unsigned v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); }
void put32(std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

// Raw deflate (no zlib header), as zip members hold it.
std::string deflated(const std::string& data)
{
    z_stream z{};
    // A negative window size gives raw deflate; sizing the output with deflateBound lets a single
    // Z_FINISH call complete the stream.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}   // namespace

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& members, const std::string& comment,
                        ZipMethod method)
{
    const unsigned compression = method == ZipMethod::Deflate ? 8 : 0;
    const unsigned version = method == ZipMethod::Deflate ? 20 : 10;   // zip 2.0 has deflate
    std::string out, directory;
    for (const auto& [name, data] : members) {
        // The CRC is taken over the uncompressed data, whether the member is stored or deflated.
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const std::string body = method == ZipMethod::Deflate ? deflated(data) : data;
        // Local header: signature, version needed, flags, method, time and date, then CRC,
        // compressed size, full size, name length and an empty extra field.
        put32(out, 0x04034b50), put16(out, version), put16(out, 0), put16(out, compression), put16(out, 0), put16(out, 0);
        put32(out, crc), put32(out, uint32_t(body.size())), put32(out, uint32_t(data.size()));
        put16(out, unsigned(name.size())), put16(out, 0);
        out += name + body;
        put32(directory, 0x02014b50), put16(directory, version), put16(directory, version), put16(directory, 0);
        put16(directory, compression), put16(directory, 0), put16(directory, 0);
        put32(directory, crc), put32(directory, uint32_t(body.size())), put32(directory, uint32_t(data.size()));
        put16(directory, unsigned(name.size())), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        put16(directory, 0), put32(directory, 0), put32(directory, offset);
        directory += name;
    }
    const uint32_t directoryAt = static_cast<uint32_t>(out.size());
    out += directory;
    // End record: disk numbers zero, the member count for this disk and in total, the directory
    // size and offset, then the comment length, with the comment itself last.
    put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, unsigned(members.size()));
    put16(out, unsigned(members.size())), put32(out, uint32_t(directory.size())), put32(out, directoryAt);
    put16(out, unsigned(comment.size()));
    return out + comment;
}

