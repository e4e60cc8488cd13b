// The sample demo's models, generated from code and written both as 3DS and as LWO2 files
// into data/models/: a torus knot, a faceted gem (its faces own their corners, so the smoothed
// vertex normals stay flat), a landscape grid with texture coordinates and a terrain picture
// of its own heights as its texture (data/models/landscape.tga, next to the model: the object
// sections look for a model's textures in the model's folder), a morph pair (a sphere and a
// rounded cube) with the same points in the same order, and a moon: a sphere whose texture
// coordinates run once around it without a jump (the first column of points is repeated at
// the seam), for a normal map drawn over it. Both files of a model hold the same mesh: the player reads them into the
// same points (the 3DS file is Z-up, the LWO2 file Y-up) and the same texture coordinates
// (LWO2 stores v flipped).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image.h"
#include "noise.h"
#include "sample_data.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct SampleMesh {
    std::string name;
    std::vector<std::array<float, 3>> points;      // Y-up, as the player keeps them
    std::vector<std::array<uint32_t, 3>> triangles;   // counter-clockwise seen from outside
    std::vector<std::array<float, 2>> uv;          // per point, or empty
    std::array<float, 3> colour{0.8f, 0.8f, 0.8f};
    std::string texture;                           // texture file name, or empty
};

// ---------------------------------------------------------------- shapes

void add_quad_grid(SampleMesh& m, int columns, int rows, bool wrapColumns, bool wrapRows)
{
    const int stride = columns + (wrapColumns ? 0 : 1);
    const int lines = rows + (wrapRows ? 0 : 1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const uint32_t a = y * stride + x;
            const uint32_t b = y * stride + (x + 1) % stride;
            const uint32_t c = ((y + 1) % lines) * stride + x;
            const uint32_t d = ((y + 1) % lines) * stride + (x + 1) % stride;
            m.triangles.push_back({a, c, b});
            m.triangles.push_back({b, c, d});
        }
}

// Drops the triangles of no area: a grid wrapped round a sphere has them at the poles, where
// a row of points meets in one place. Their direction is undefined, and the outline render
// mode, which draws the faces turned away from the camera as lines, draws them as a dark
// star at a pole that faces the camera. The points stay, so the point order is unchanged.
void drop_degenerate(SampleMesh& m)
{
    std::erase_if(m.triangles, [&](const std::array<uint32_t, 3>& t) {
        const auto &p = m.points[t[0]], &q = m.points[t[1]], &r = m.points[t[2]];
        const float a[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, b[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 1e-12f;
    });
}

SampleMesh torus_knot()
{
    SampleMesh m;
    m.name = "knot";
    m.colour = {0.9f, 0.55f, 0.2f};
    const int along = 192, around = 12;
    const float p = 2, q = 3, tube = 0.35f;
    auto curve = [&](float t) {
        const float r = 2 + std::cos(q * t);
        return std::array<float, 3>{r * std::cos(p * t), std::sin(q * t), r * std::sin(p * t)};
    };
    for (int i = 0; i < along; ++i) {
        const float t = 2 * kPi * i / along;
        const auto c = curve(t), n = curve(t + 0.01f);
        float tan[3] = {n[0] - c[0], n[1] - c[1], n[2] - c[2]};
        // a frame around the curve: tangent, a side vector against the up axis, and their cross product
        float side[3] = {tan[2], 0, -tan[0]};
        float sl = std::sqrt(side[0] * side[0] + side[2] * side[2]);
        side[0] /= sl, side[2] /= sl;
        float up[3] = {tan[1] * side[2] - tan[2] * side[1], tan[2] * side[0] - tan[0] * side[2],
                       tan[0] * side[1] - tan[1] * side[0]};
        float ul = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
        for (float& v : up) v /= ul;
        for (int j = 0; j < around; ++j) {
            const float a = 2 * kPi * j / around;
            const float s = std::cos(a) * tube, u = std::sin(a) * tube;
            m.points.push_back({c[0] + s * side[0] + u * up[0], c[1] + s * side[1] + u * up[1], c[2] + s * side[2] + u * up[2]});
            m.uv.push_back({float(i) / along * 8, float(j) / around});
        }
    }
    // rings run along the curve: columns are the points around the tube
    for (int i = 0; i < along; ++i)
        for (int j = 0; j < around; ++j) {
            const uint32_t a = i * around + j, b = i * around + (j + 1) % around;
            const uint32_t c = ((i + 1) % along) * around + j, d = ((i + 1) % along) * around + (j + 1) % around;
            m.triangles.push_back({a, b, c});
            m.triangles.push_back({b, d, c});
        }
    return m;
}

SampleMesh gem()
{
    SampleMesh m;
    m.name = "gem";
    m.colour = {0.3f, 0.6f, 1.0f};
    const int sides = 8;
    const float crownY = 0.6f, girdleR = 1.0f, tableR = 0.55f, pavilionY = -1.2f;
    auto ring = [&](float r, float y, int i) {
        const float a = 2 * kPi * i / sides;
        return std::array<float, 3>{r * std::cos(a), y, -r * std::sin(a)};
    };
    auto triangle = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
        const uint32_t n = static_cast<uint32_t>(m.points.size());
        m.points.insert(m.points.end(), {a, b, c});
        m.triangles.push_back({n, n + 1, n + 2});
    };
    const std::array<float, 3> top{0, crownY, 0}, bottom{0, pavilionY, 0};
    for (int i = 0; i < sides; ++i) {
        const auto g0 = ring(girdleR, 0, i), g1 = ring(girdleR, 0, i + 1);
        const auto t0 = ring(tableR, crownY, i), t1 = ring(tableR, crownY, i + 1);
        triangle(top, t0, t1);          // table
        triangle(t0, g0, g1);           // crown facets
        triangle(t0, g1, t1);
        triangle(g1, g0, bottom);       // pavilion
    }
    return m;
}

// The landscape's height at (fx, fy), both 0 to 1 across the grid: about -1.2 to 1.2.
float landscape_height(float fx, float fy)
{
    return 0.8f * std::sin(fx * 7.1f) * std::cos(fy * 5.3f) + 0.4f * std::sin(fx * 17 + fy * 11);
}

SampleMesh landscape()
{
    SampleMesh m;
    m.name = "landscape";
    m.colour = {1, 1, 1};
    m.texture = "landscape.tga";
    const int cells = 64;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) {
            const float fx = float(x) / cells, fy = float(y) / cells;
            const float h = landscape_height(fx, fy);
            // rows run towards +z, so that the grid's triangles face up
            m.points.push_back({fx * 20 - 10, h, fy * 20 - 10});
            m.uv.push_back({fx, fy});
        }
    add_quad_grid(m, cells, cells, false, false);
    return m;
}

// The pair shares one point order: a sphere, and the same points pushed out to a rounded cube.
SampleMesh morph_shape(bool cube)
{
    SampleMesh m;
    m.name = cube ? "morph_cube" : "morph_sphere";
    m.colour = cube ? std::array<float, 3>{0.9f, 0.2f, 0.4f} : std::array<float, 3>{0.2f, 0.9f, 0.5f};
    const int columns = 32, rows = 16;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const float lat = kPi * y / rows, lon = 2 * kPi * x / columns;
            float p[3] = {std::sin(lat) * std::cos(lon), std::cos(lat), -std::sin(lat) * std::sin(lon)};
            if (cube) {
                const float k = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
                const float s = 0.8f / std::pow(k, 0.85f);   // not quite flat: a rounded cube
                for (float& c : p) c *= s;
            }
            m.points.push_back({p[0], p[1], p[2]});
            m.uv.push_back({float(x) / columns, float(y) / rows});
        }
    add_quad_grid(m, columns, rows, true, false);
    drop_degenerate(m);
    return m;
}

// A sphere of radius 1 for a normal map: u runs once around it (0 to 1, the seam's column of
// points repeated with u = 1), v from the north pole (0) to the south pole (1).
SampleMesh moon()
{
    SampleMesh m;
    m.name = "moon";
    m.colour = {0.85f, 0.82f, 0.75f};
    const int columns = 48, rows = 24;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) {
            const float lat = kPi * y / rows, lon = 2 * kPi * x / columns;
            m.points.push_back({std::sin(lat) * std::cos(lon), std::cos(lat), -std::sin(lat) * std::sin(lon)});
            m.uv.push_back({float(x) / columns, float(y) / rows});
        }
    add_quad_grid(m, columns, rows, false, false);
    drop_degenerate(m);
    return m;
}

// The landscape's texture: the colour of the ground at each height (water in the deepest
// hollows, sand, grass, rock, snow on the tops), broken up by noise and shaded by a light
// from the north-west so that the relief shows even where the texture is drawn unlit.
// Pixel (x, y) is the point (u, v) = ((x + 0.5) / size, (y + 0.5) / size) of the grid.
Image landscape_texture()
{
    constexpr int size = 512;
    Image image = image_make(size, size, 3);
    const float step = 1.0f / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (x + 0.5f) * step, v = (y + 0.5f) * step;
            const float detail = noise_fbm(u * 24, v * 24, 4, 41) - 0.5f;
            const float h = landscape_height(u, v) + 0.25f * detail;
            struct Band {
                float height;
                Rgba colour;
            };
            const Band bands[] = {{-1.2f, rgb(20, 50, 110)}, {-0.75f, rgb(40, 110, 160)}, {-0.6f, rgb(214, 196, 140)},
                                  {-0.4f, rgb(70, 130, 50)},  {0.2f, rgb(40, 90, 40)},     {0.55f, rgb(110, 90, 70)},
                                  {0.85f, rgb(150, 140, 130)}, {1.0f, rgb(245, 245, 250)}};
            Rgba c = bands[0].colour;
            for (size_t i = 1; i < std::size(bands); ++i)
                c = mix(c, bands[i].colour, smoothstep(bands[i].height - 0.12f, bands[i].height + 0.12f, h));
            // slope light: the height's change towards the light, in grid cells
            const float dx = landscape_height(u + step, v) - landscape_height(u - step, v);
            const float dy = landscape_height(u, v + step) - landscape_height(u, v - step);
            const float light = std::clamp(1.0f + (dx + dy) * 10.0f, 0.6f, 1.3f);
            image_set(image, x, y, {c.r * light, c.g * light, c.b * light, 1});
        }
    return image;
}

// ---------------------------------------------------------------- file formats

using Bytes = std::string;

uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
Bytes le16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
Bytes le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
Bytes be16(uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
Bytes be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
Bytes zstr(const std::string& s) { return s + Bytes(1, '\0'); }
Bytes even_str(const std::string& s) { return s.size() % 2 ? zstr(s) : zstr(s) + Bytes(1, '\0'); }

Bytes chunk3ds(uint32_t id, const Bytes& body) { return le16(id) + le32(static_cast<uint32_t>(body.size() + 6)) + body; }

Bytes encode_3ds(const SampleMesh& m)
{
    if (m.points.size() > 65535 || m.triangles.size() > 65535) throw std::runtime_error(m.name + ": too large for 3DS");
    auto colour = [](uint32_t id, const std::array<float, 3>& c) {
        return chunk3ds(id, chunk3ds(0x0010, le32(float_bits(c[0])) + le32(float_bits(c[1])) + le32(float_bits(c[2]))));
    };
    // No specular colour and no shininess strength: the models show no highlight, only
    // their own colours under the lights of the scenes.
    Bytes material = chunk3ds(0xA000, zstr(m.name)) + colour(0xA010, {0.1f, 0.1f, 0.1f}) + colour(0xA020, m.colour) +
                     colour(0xA030, {0, 0, 0}) + chunk3ds(0xA040, chunk3ds(0x0030, le16(40)));
    if (!m.texture.empty()) material += chunk3ds(0xA200, chunk3ds(0xA300, zstr(m.texture)));
    Bytes vertices = le16(static_cast<uint32_t>(m.points.size()));
    for (const auto& p : m.points)   // the file is Z-up: (x, y, z) is stored as (x, -z, y)
        vertices += le32(float_bits(p[0])) + le32(float_bits(-p[2])) + le32(float_bits(p[1]));
    Bytes faces = le16(static_cast<uint32_t>(m.triangles.size()));
    Bytes group = zstr(m.name) + le16(static_cast<uint32_t>(m.triangles.size()));
    for (size_t i = 0; i < m.triangles.size(); ++i) {
        const auto& t = m.triangles[i];
        faces += le16(t[0]) + le16(t[1]) + le16(t[2]) + le16(7);
        group += le16(static_cast<uint32_t>(i));
    }
    Bytes mesh = chunk3ds(0x4110, vertices) + chunk3ds(0x4120, faces + chunk3ds(0x4130, group));
    if (!m.uv.empty()) {
        Bytes uv = le16(static_cast<uint32_t>(m.uv.size()));
        for (const auto& t : m.uv) uv += le32(float_bits(t[0])) + le32(float_bits(t[1]));
        mesh += chunk3ds(0x4140, uv);
    }
    const Bytes object = chunk3ds(0x4000, zstr(m.name) + chunk3ds(0x4100, mesh));
    return chunk3ds(0x4D4D, chunk3ds(0x0002, le32(3)) + chunk3ds(0x3D3D, chunk3ds(0xAFFF, material) + object));
}

Bytes chunk_lwo(const char* id, const Bytes& body) { return Bytes(id, 4) + be32(static_cast<uint32_t>(body.size())) + body; }
Bytes sub_lwo(const char* id, const Bytes& body) { return Bytes(id, 4) + be16(static_cast<uint32_t>(body.size())) + body; }
Bytes vx(uint32_t i) { return i < 0xFF00 ? be16(i) : be32(0xFF000000u | i); }
Bytes bef(float f) { return be32(float_bits(f)); }

Bytes encode_lwo(const SampleMesh& m)
{
    Bytes chunks = chunk_lwo("TAGS", even_str(m.name));
    chunks += chunk_lwo("LAYR", be16(0) + be16(0) + bef(0) + bef(0) + bef(0) + even_str(m.name));
    Bytes points;
    for (const auto& p : m.points) points += bef(p[0]) + bef(p[1]) + bef(p[2]);
    chunks += chunk_lwo("PNTS", points);
    Bytes pols = "FACE", tags = "SURF";
    for (size_t i = 0; i < m.triangles.size(); ++i) {
        const auto& t = m.triangles[i];
        pols += be16(3) + vx(t[0]) + vx(t[1]) + vx(t[2]);
        tags += vx(static_cast<uint32_t>(i)) + vx(0);
    }
    chunks += chunk_lwo("POLS", pols) + chunk_lwo("PTAG", tags);
    if (!m.uv.empty()) {
        Bytes map = "TXUV" + be16(2) + even_str("UVMap");
        for (size_t i = 0; i < m.uv.size(); ++i)   // LWO2 keeps v flipped
            map += vx(static_cast<uint32_t>(i)) + bef(m.uv[i][0]) + bef(1 - m.uv[i][1]);
        chunks += chunk_lwo("VMAP", map);
    }
    if (!m.texture.empty()) chunks += chunk_lwo("CLIP", be32(1) + sub_lwo("STIL", even_str(m.texture)));
    Bytes surf = even_str(m.name) + even_str("") + sub_lwo("COLR", bef(m.colour[0]) + bef(m.colour[1]) + bef(m.colour[2]) + vx(0)) +
                 sub_lwo("DIFF", bef(1) + vx(0)) + sub_lwo("GLOS", bef(0.4f) + vx(0));
    if (!m.texture.empty()) {
        const Bytes header = sub_lwo("IMAP", even_str("\x80") + sub_lwo("CHAN", "COLR"));
        surf += sub_lwo("BLOK", header + sub_lwo("PROJ", be16(5)) + sub_lwo("IMAG", vx(1)));
    }
    chunks += chunk_lwo("SURF", surf);
    return "FORM" + be32(static_cast<uint32_t>(chunks.size() + 4)) + "LWO2" + chunks;
}

std::string write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace

std::vector<std::string> sample_write_models(const std::string& folder)
{
    const std::string dir = folder + "/data/models";
    std::filesystem::create_directories(dir);
    std::vector<std::string> written;
    for (const SampleMesh& m : {torus_knot(), gem(), landscape(), morph_shape(false), morph_shape(true), moon()}) {
        written.push_back(write(dir + "/" + m.name + ".3ds", encode_3ds(m)));
        written.push_back(write(dir + "/" + m.name + ".lwo", encode_lwo(m)));
    }
    written.push_back(dir + "/landscape.tga");
    image_save_tga(landscape_texture(), written.back());
    return written;
}
