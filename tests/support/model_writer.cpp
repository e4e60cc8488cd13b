/*
 * Builds binary 3DS and LWO2 model files in memory for loader tests. Byte helpers encode integers
 * and floats little- or big-endian. Chunk helpers wrap a body in its id and length, and they nest
 * by taking other chunks' bytes as their body. test_grid_mesh and test_sphere_mesh produce
 * TestMesh data, which tds_mesh_file and lwo_mesh_file turn into whole files for write_bytes to
 * save.
 */
#include "support/model_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

uint32_t bits(float f)
{
    uint32_t u;
    // memcpy copies the float's bit pattern without type-punning through a pointer.
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// E.g. le16(0x1234) gives bytes 0x34, 0x12; only the low 16 bits of v are written.
Bytes le16(unsigned v) { return Bytes{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
Bytes le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
Bytes lef(float f) { return le32(bits(f)); }
Bytes be16(unsigned v) { return Bytes{char(v >> 8 & 0xFF), char(v & 0xFF)}; }
Bytes be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
Bytes bef(float f) { return be32(bits(f)); }
Bytes cstr(const std::string& s) { return s + Bytes(1, '\0'); }

// ---------------------------------------------------------------- 3DS

Bytes tds_chunk(unsigned id, const Bytes& body) { return le16(id) + le32(static_cast<uint32_t>(body.size() + 6)) + body; }
// Every chunk from tds_chunk has a 2-byte id and a 4-byte length that includes those 6 header
// bytes, so a 10-byte body gives length 16 and nested chunks add up from the inside out.
Bytes tds_file(const Bytes& body) { return tds_chunk(0x4D4D, body); }
Bytes tds_editor(const Bytes& body) { return tds_chunk(0x3D3D, body); }
Bytes tds_material(const std::string& name, const Bytes& more) { return tds_chunk(0xAFFF, tds_chunk(0xA000, cstr(name)) + more); }
Bytes tds_colour_f(unsigned id, float r, float g, float b) { return tds_chunk(id, tds_chunk(0x0010, lef(r) + lef(g) + lef(b))); }
Bytes tds_colour_b(unsigned id, int r, int g, int b)
{
    return tds_chunk(id, tds_chunk(0x0011, Bytes{char(r), char(g), char(b)}));
}
Bytes tds_percent_i(unsigned id, unsigned value) { return tds_chunk(id, tds_chunk(0x0030, le16(value))); }
Bytes tds_percent_f(unsigned id, float value) { return tds_chunk(id, tds_chunk(0x0031, lef(value))); }
Bytes tds_object(const std::string& name, const Bytes& mesh) { return tds_chunk(0x4000, cstr(name) + tds_chunk(0x4100, mesh)); }

Bytes tds_vertices(const std::vector<std::array<float, 3>>& points)
{
    Bytes b = le16(static_cast<unsigned>(points.size()));
    for (const auto& p : points) b += lef(p[0]) + lef(p[1]) + lef(p[2]);
    return tds_chunk(0x4110, b);
}

Bytes tds_faces(const std::vector<std::array<unsigned, 3>>& faces, const Bytes& sub)
{
    Bytes b = le16(static_cast<unsigned>(faces.size()));
    // Each face is three 16-bit indices followed by a fixed flag word of 7.
    for (const auto& f : faces) b += le16(f[0]) + le16(f[1]) + le16(f[2]) + le16(7);
    return tds_chunk(0x4120, b + sub);
}

Bytes tds_group(const std::string& material, const std::vector<unsigned>& faces)
{
    // A group lists its material's name, then the count and indices of the faces that use it.
    Bytes b = cstr(material) + le16(static_cast<unsigned>(faces.size()));
    for (unsigned f : faces) b += le16(f);
    return tds_chunk(0x4130, b);
}

Bytes tds_texcoords(const std::vector<std::array<float, 2>>& uv)
{
    Bytes b = le16(static_cast<unsigned>(uv.size()));
    for (const auto& t : uv) b += lef(t[0]) + lef(t[1]);
    return tds_chunk(0x4140, b);
}

// ---------------------------------------------------------------- LWO2

Bytes lwo_str(const std::string& s)
{
    // Pads to even length: "ab" plus its terminator is 3 bytes and gets one more zero, "abc" is
    // already 4, and "" becomes two zeros.
    Bytes b = cstr(s);
    if (b.size() % 2) b += '\0';
    return b;
}

Bytes lwo_vx(uint32_t index)
{
    // Indices below 0xFF00 take two bytes; larger ones take four with 0xFF in the top byte, so
    // 0x12345 gives FF 01 23 45.
    if (index < 0xFF00) return be16(index);
    return be32(0xFF000000u | index);
}

// Unlike 3DS, LWO2 lengths exclude the header, which is 4 bytes for chunks and 2 for sub-chunks.
Bytes lwo_chunk(const char* id, const Bytes& body) { return Bytes(id, 4) + be32(static_cast<uint32_t>(body.size())) + body; }
Bytes lwo_sub(const char* id, const Bytes& body) { return Bytes(id, 4) + be16(static_cast<unsigned>(body.size())) + body; }
// The FORM length also counts the 4 bytes of "LWO2".
Bytes lwo_file(const Bytes& chunks) { return "FORM" + be32(static_cast<uint32_t>(chunks.size() + 4)) + "LWO2" + chunks; }

Bytes lwo_points(const std::vector<std::array<float, 3>>& points)
{
    Bytes b;
    b.reserve(points.size() * 12);
    for (const auto& p : points) b += bef(p[0]) + bef(p[1]) + bef(p[2]);
    return lwo_chunk("PNTS", b);
}

Bytes lwo_pols(const std::vector<std::vector<uint32_t>>& polygons, unsigned flags)
{
    Bytes b = "FACE";
    for (const auto& p : polygons) {
        // The vertex count sits in the low 10 bits with the flags above them, so a triangle with
        // flags 0 writes 3.
        b += be16(static_cast<unsigned>(p.size()) | flags << 10);
        for (uint32_t v : p) b += lwo_vx(v);
    }
    return lwo_chunk("POLS", b);
}

Bytes lwo_tags(const std::vector<std::string>& names)
{
    Bytes b;
    for (const auto& n : names) b += lwo_str(n);
    return lwo_chunk("TAGS", b);
}

Bytes lwo_ptag(const char* type, const std::vector<std::array<uint32_t, 2>>& pairs)
{
    Bytes b(type, 4);
    for (const auto& p : pairs) b += lwo_vx(p[0]) + lwo_vx(p[1]);
    return lwo_chunk("PTAG", b);
}

Bytes lwo_surf(const std::string& name, const Bytes& subChunks) { return lwo_chunk("SURF", lwo_str(name) + lwo_str("") + subChunks); }
// Colour and value sub-chunks each end with a zero index from lwo_vx(0).
Bytes lwo_colr(float r, float g, float b) { return lwo_sub("COLR", bef(r) + bef(g) + bef(b) + lwo_vx(0)); }
Bytes lwo_value(const char* id, float value) { return lwo_sub(id, bef(value) + lwo_vx(0)); }

Bytes lwo_imag_block(uint32_t clip)
{
    const Bytes header = lwo_sub("IMAP", lwo_str("\x80") + lwo_sub("CHAN", "COLR") + lwo_sub("ENAB", be16(1)));
    return lwo_sub("BLOK", header + lwo_sub("PROJ", be16(5)) + lwo_sub("IMAG", lwo_vx(clip)));
}

Bytes lwo_clip(uint32_t index, const std::string& file) { return lwo_chunk("CLIP", be32(index) + lwo_sub("STIL", lwo_str(file))); }

Bytes lwo_vmap(const std::vector<LwoUv>& entries, bool vmad, const char* type)
{
    // The header is the 4-character type, dimension 2 and the map name; VMAD entries also write
    // the polygon index after the vertex.
    Bytes b = Bytes(type, 4) + be16(2) + lwo_str("UVMap");
    for (const LwoUv& e : entries) {
        b += lwo_vx(e.vertex);
        if (vmad) b += lwo_vx(e.polygon);
        b += bef(e.u) + bef(e.v);
    }
    return lwo_chunk(vmad ? "VMAD" : "VMAP", b);
}

// ---------------------------------------------------------------- whole meshes

TestMesh test_grid_mesh(int columns, int rows)
{
    // Builds a (columns + 1) x (rows + 1) point lattice over x and z from -5 to 5 with a wavy
    // height. E.g. columns 2, rows 1 gives 6 points and stride 3, and the quad a 0, b 1, c 3, d 4
    // becomes triangles {0, 3, 1} and {1, 3, 4}.
    TestMesh m;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) {
            const float fx = float(x) / columns, fy = float(y) / rows;
            m.points.push_back({fx * 10 - 5, std::sin(fx * 9) * std::cos(fy * 7), fy * 10 - 5});
            m.uv.push_back({fx, fy});
        }
    const unsigned stride = static_cast<unsigned>(columns) + 1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const unsigned a = y * stride + x, b = a + 1, c = a + stride, d = c + 1;
            m.triangles.push_back({a, c, b});
            m.triangles.push_back({b, c, d});
        }
    return m;
}

TestMesh test_sphere_mesh(int slices, int stacks, float radius)
{
    // Rows j = 0 and j = stacks lie at a pole, where cos(phi) is 0. So the first stack keeps only
    // its a, d, c triangle and the last keeps only its a, b, d one, while the seam column i =
    // slices repeats i = 0 with u 1. Slices 4 and stacks 2 give 15 points and 8 triangles.
    TestMesh m;
    const float pi = 3.14159265358979f;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i) {
            const float u = float(i) / slices, v = float(j) / stacks;
            const float theta = u * 2 * pi, phi = (v - 0.5f) * pi;
            m.points.push_back({radius * std::cos(phi) * std::sin(theta), radius * std::sin(phi),
                                radius * std::cos(phi) * std::cos(theta)});
            m.uv.push_back({u, v});
        }
    const unsigned stride = static_cast<unsigned>(slices) + 1;
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const unsigned a = j * stride + i, b = a + 1, c = a + stride, d = c + 1;
            if (j > 0) m.triangles.push_back({a, b, d});
            if (j < stacks - 1) m.triangles.push_back({a, d, c});
        }
    return m;
}

Bytes tds_mesh_file(const std::vector<TestMesh>& objects)
{
    Bytes editor;
    int n = 0;
    for (const TestMesh& m : objects) {
        // Objects this large are refused because 3DS counts and indices are written as 16 bits.
        if (m.points.size() > 65535 || m.triangles.size() > 65535)
            throw std::runtime_error("tds_mesh_file: an object of more than 65535 points or faces");
        Bytes mesh = tds_vertices(m.points) + tds_faces(m.triangles);
        if (!m.uv.empty()) mesh += tds_texcoords(m.uv);
        editor += tds_object("object" + std::to_string(n++), mesh);
    }
    return tds_file(tds_editor(editor));
}

Bytes lwo_mesh_file(const std::vector<TestMesh>& objects)
{
    Bytes chunks = lwo_tags({"Default"});
    for (const TestMesh& m : objects) {
        // Each object becomes its own layer with its own points, so its triangle indices start
        // from 0 just as in the TestMesh.
        chunks += lwo_chunk("LAYR", be16(0) + be16(0) + bef(0) + bef(0) + bef(0) + lwo_str(""));
        chunks += lwo_points(m.points);
        std::vector<std::vector<uint32_t>> polygons;
        polygons.reserve(m.triangles.size());
        for (const auto& t : m.triangles) polygons.push_back({t[0], t[1], t[2]});
        chunks += lwo_pols(polygons);
        if (!m.uv.empty()) {
            std::vector<LwoUv> uv;
            // The polygon field is 0 because a plain VMAP entry does not write it.
            for (size_t i = 0; i < m.uv.size(); ++i) uv.push_back({uint32_t(i), 0, m.uv[i][0], m.uv[i][1]});
            chunks += lwo_vmap(uv, false);
        }
    }
    // The surface is named after the only tag, "Default".
    chunks += lwo_surf("Default", lwo_colr(0.8f, 0.8f, 0.8f) + lwo_value("DIFF", 1.0f));
    return lwo_file(chunks);
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked once after writing, so a failure to open and a failure to write both
    // throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}
