// Model files built in tests: byte-level builders of 3DS chunks (little-endian) and LWO2
// chunks (big-endian), from which the tests assemble both well-formed and damaged files, and
// whole-mesh writers for larger models (benchmarks, fuzz seeds). Bytes live in std::string.
// Depends on the standard library only, so benchmarks and fuzz targets can use it too.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::string;

// ---- primitives
Bytes le16(unsigned v);
Bytes le32(uint32_t v);
Bytes lef(float f);
Bytes be16(unsigned v);
Bytes be32(uint32_t v);
Bytes bef(float f);
Bytes cstr(const std::string& s);               // characters and the zero byte

// ---- 3DS
Bytes tds_chunk(unsigned id, const Bytes& body);           // 6-byte header (length counts it) and body
Bytes tds_file(const Bytes& body);                         // 0x4D4D around body
Bytes tds_editor(const Bytes& body);                       // 0x3D3D around body
Bytes tds_material(const std::string& name, const Bytes& more = {});   // 0xAFFF with 0xA000 name, then more
Bytes tds_colour_f(unsigned id, float r, float g, float b);            // colour chunk with a 0x0010 float triple
Bytes tds_colour_b(unsigned id, int r, int g, int b);                  // colour chunk with a 0x0011 byte triple
Bytes tds_percent_i(unsigned id, unsigned value);                      // percentage chunk with 0x0030
Bytes tds_percent_f(unsigned id, float value);                         // percentage chunk with 0x0031
Bytes tds_object(const std::string& name, const Bytes& mesh);          // 0x4000 with 0x4100 around mesh
Bytes tds_vertices(const std::vector<std::array<float, 3>>& points);   // 0x4110
Bytes tds_faces(const std::vector<std::array<unsigned, 3>>& faces, const Bytes& sub = {});   // 0x4120 (+ sub-chunks)
Bytes tds_group(const std::string& material, const std::vector<unsigned>& faces);        // 0x4130
Bytes tds_texcoords(const std::vector<std::array<float, 2>>& uv);                         // 0x4140

// ---- LWO2
Bytes lwo_str(const std::string& s);                     // zero-terminated, padded to an even length
Bytes lwo_vx(uint32_t index);                            // 2 bytes below 0xFF00, else 0xFF and 3 bytes
Bytes lwo_chunk(const char* id, const Bytes& body);      // id, 32-bit size, body
Bytes lwo_sub(const char* id, const Bytes& body);        // id, 16-bit size, body
Bytes lwo_file(const Bytes& chunks);                     // FORM size LWO2 chunks
Bytes lwo_points(const std::vector<std::array<float, 3>>& points);                   // PNTS
Bytes lwo_pols(const std::vector<std::vector<uint32_t>>& polygons, unsigned flags = 0);   // POLS FACE
Bytes lwo_tags(const std::vector<std::string>& names);                               // TAGS
Bytes lwo_ptag(const char* type, const std::vector<std::array<uint32_t, 2>>& pairs);  // PTAG (polygon, tag)
Bytes lwo_surf(const std::string& name, const Bytes& subChunks);                     // SURF with empty source
Bytes lwo_colr(float r, float g, float b);                                           // COLR sub-chunk
Bytes lwo_value(const char* id, float value);                                        // DIFF, GLOS... sub-chunk
Bytes lwo_imag_block(uint32_t clip);                                                 // BLOK with IMAP header and IMAG
Bytes lwo_clip(uint32_t index, const std::string& file);                             // CLIP with STIL
struct LwoUv {
    uint32_t vertex, polygon;   // polygon only for VMAD
    float u, v;
};
Bytes lwo_vmap(const std::vector<LwoUv>& entries, bool vmad, const char* type = "TXUV");

// ---- whole meshes
struct TestMesh {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<unsigned, 3>> triangles;
    std::vector<std::array<float, 2>> uv;   // per point, or empty
};
TestMesh test_grid_mesh(int columns, int rows);          // a wavy grid of 2 * columns * rows triangles with uv
// A UV sphere around the origin, faces counter-clockwise seen from outside (normals outward);
// u runs once around the y axis, v from the south pole (0) to the north pole (1).
TestMesh test_sphere_mesh(int slices, int stacks, float radius);
Bytes tds_mesh_file(const std::vector<TestMesh>& objects);   // one object each (at most 65535 points and faces)
Bytes lwo_mesh_file(const std::vector<TestMesh>& objects);   // one layer each, uv as a VMAP
void write_bytes(const std::string& path, const Bytes& bytes);   // throws std::runtime_error on failure
